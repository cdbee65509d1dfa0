/*
 * Mirrors part of GL state: the current program, the blend factors and blend enable, the active
 * texture unit, the texture bound on each unit, and three vertex attribute arrays. Each setter
 * calls GL only when the requested value differs from the cached one, and flushes the pending
 * sprite batch just before that call. Queued sprites therefore draw under the state they were
 * queued with. The value -1 and the two Known flags mark unknown state, so the next setter always
 * reaches GL. glStateTextureBound and glStateActiveTextureChanged record changes made to GL
 * outside these setters.
 */
#include "engine/shaders/gl_state_cache.h"

#include "engine/math/matrix_stack.h"
#include "engine/shaders/gl_calls.h"
#include "engine/sprites/sprite_batch.h"

namespace engine {

namespace {

// Uses -1 for an unknown program, blend factor or binding. activeKnown and serverStateKnown mark
// the fields that have no spare value.
struct StateCache {
    GLint program = -1;
    GLint blendSrc = -1;
    GLint blendDst = -1;
    GLint bound[kMaxActiveTexture];
    GLuint activeUnit = 0;
    bool activeKnown = false;
    bool attribPosition = false;
    bool attribColor = false;
    bool attribTexCoords = false;
    unsigned serverState = 0;
    bool serverStateKnown = false;

    StateCache() { forgetTextures(); }
    void forgetTextures() {
        for (GLint& t : bound) t = -1;
    }
};

StateCache& cache() {
    static StateCache c;
    return c;
}

// Flushes and calls GL only when the array's enabled state actually changes.
void setAttrib(bool& current, bool wanted, GLuint index) {
    if (current == wanted) return;
    flushSpriteBatch();
    current = wanted;
    if (wanted)
        glCalls().enableVertexAttribArray(index);
    else
        glCalls().disableVertexAttribArray(index);
}

}  // namespace

// Pending sprites are drawn, the sprite batch's GL objects are released and the matrix stacks are
// freed before the cache forgets its state. After that the program, blend factors, textures,
// active unit and server state are all unknown.
void glStateInvalidateStateCache() {
    flushSpriteBatch();
    spriteBatchReleaseGL();
    matrixStackFreeAll();
    StateCache& c = cache();
    c.program = -1;
    c.blendSrc = c.blendDst = -1;
    c.forgetTextures();
    c.activeUnit = 0;
    c.activeKnown = false;
    // The arrays are switched off in GL too, so that GL agrees with the cache:
    // an array left on would be read from a buffer that may be gone by the
    // next draw.
    c.attribPosition = c.attribColor = c.attribTexCoords = false;
    glCalls().disableVertexAttribArray(kVertexAttrib_Position);
    glCalls().disableVertexAttribArray(kVertexAttrib_Color);
    glCalls().disableVertexAttribArray(kVertexAttrib_TexCoords);
    c.serverState = 0;
    c.serverStateKnown = false;
}

void glStateUseProgram(GLuint program) {
    StateCache& c = cache();
    // After a delete the cache holds 0 rather than -1, so using program 0 again issues no GL call.
    if (static_cast<GLint>(program) != c.program) {
        flushSpriteBatch();
        c.program = static_cast<GLint>(program);
        glCalls().useProgram(program);
    }
}

void glStateDeleteProgram(GLuint program) {
    // Sprites queued with this program are drawn before it is deleted.
    flushSpriteBatch();
    StateCache& c = cache();
    // GL keeps a deleted program alive while it is current: unbinding it
    // frees it now.
    if (static_cast<GLint>(program) == c.program) {
        glCalls().useProgram(0);
        c.program = 0;
    }
    glCalls().deleteProgram(program);
}

void glStateBlendFunc(GLenum sfactor, GLenum dfactor) {
    StateCache& c = cache();
    // If either factor differs, both factors are sent again.
    if (static_cast<GLint>(sfactor) != c.blendSrc || static_cast<GLint>(dfactor) != c.blendDst) {
        flushSpriteBatch();
        c.blendSrc = static_cast<GLint>(sfactor);
        c.blendDst = static_cast<GLint>(dfactor);
        glCalls().blendFunc(sfactor, dfactor);
    }
}

void glStateActiveTexture(GLuint unit) {
    // Units at or above kMaxActiveTexture are ignored here and in the other unit setters, since
    // bound has only that many slots.
    if (unit >= kMaxActiveTexture) return;
    StateCache& c = cache();
    if (!c.activeKnown || c.activeUnit != unit) {
        flushSpriteBatch();
        c.activeUnit = unit;
        c.activeKnown = true;
        glCalls().activeTexture(GL_TEXTURE0 + unit);
    }
}

void glStateBindTexture2D(GLuint texture) {
    StateCache& c = cache();
    // The check and the record use the slot of the cached active unit. That unit must have been
    // set with glStateActiveTexture or reported with glStateActiveTextureChanged.
    GLint& slot = c.bound[c.activeUnit];
    if (slot != static_cast<GLint>(texture)) {
        flushSpriteBatch();
        slot = static_cast<GLint>(texture);
        glCalls().bindTexture(GL_TEXTURE_2D, texture);
    }
}

void glStateBindTexture2DN(GLuint unit, GLuint texture) {
    if (unit >= kMaxActiveTexture) return;
    glStateActiveTexture(unit);
    glStateBindTexture2D(texture);
}

void glStateBindTexturePair(GLuint color, GLuint alpha) {
    // Alpha is bound on unit 1 first, so unit 0 is left active for later glStateBindTexture2D
    // calls.
    glStateBindTexture2DN(1, alpha);
    glStateBindTexture2DN(0, color);
}

void glStateDeleteTexture(GLuint texture) {
    // Sprites that may sample this texture are drawn before it is deleted.
    flushSpriteBatch();
    StateCache& c = cache();
    // GL unbinds a deleted texture from every unit, so forget it everywhere.
    for (GLint& slot : c.bound)
        if (slot == static_cast<GLint>(texture)) slot = -1;
    glCalls().deleteTextures(1, &texture);
}

void glStateTextureBound(GLuint texture) {
    StateCache& c = cache();
    // Records a binding made directly in GL on the cached active unit, without a flush or a GL
    // call.
    c.bound[c.activeUnit] = static_cast<GLint>(texture);
}

void glStateActiveTextureChanged(GLuint unit) {
    if (unit >= kMaxActiveTexture) return;
    StateCache& c = cache();
    c.activeUnit = unit;
    c.activeKnown = true;
}

GLuint glStateActiveTextureUnit() { return cache().activeUnit; }

void glStateEnable(unsigned flags) {
    StateCache& c = cache();
    // Only the alpha-blend bit is used, and other bits in flags are ignored. For example, flags of
    // 0 after blending was on disable GL_BLEND and clear the bit.
    const bool wanted = (flags & kGLServerState_AlphaBlend) != 0;
    const bool current = (c.serverState & kGLServerState_AlphaBlend) != 0;
    if (!c.serverStateKnown || wanted != current) {
        flushSpriteBatch();
        if (wanted)
            glCalls().enable(GL_BLEND);
        else
            glCalls().disable(GL_BLEND);
        c.serverState = wanted ? (c.serverState | kGLServerState_AlphaBlend)
                               : (c.serverState & ~static_cast<unsigned>(kGLServerState_AlphaBlend));
        c.serverStateKnown = true;
    }
}

void glStateEnableVertexAttribs(unsigned flags) {
    StateCache& c = cache();
    // Each array follows its own bit in flags, so leaving a flag out switches that array off.
    setAttrib(c.attribPosition, (flags & kVertexAttribFlag_Position) != 0, kVertexAttrib_Position);
    setAttrib(c.attribColor, (flags & kVertexAttribFlag_Color) != 0, kVertexAttrib_Color);
    setAttrib(c.attribTexCoords, (flags & kVertexAttribFlag_TexCoords) != 0, kVertexAttrib_TexCoords);
}

void setProjectionMatrixDirty() {}

}  // namespace engine

