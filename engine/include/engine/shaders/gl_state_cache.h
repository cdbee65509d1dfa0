#pragma once
// A small cache of GL state that lets drawing code skip redundant GL calls:
// the current program, the blend factors, the 2D texture bound on each of 16
// texture units, the active unit, the enabled vertex attribute arrays and the
// blend switch. Main thread only.
//
// The cache is only right while every change of that state goes through it:
// code that must call glBindTexture or glActiveTexture itself reports the
// change with glStateTextureBound / glStateActiveTextureChanged.
#include <GLES2/gl2.h>

namespace engine {

// Vertex attribute indices and the flags of glStateEnableVertexAttribs.
enum {
    kVertexAttrib_Position = 0,
    kVertexAttrib_Color = 1,
    kVertexAttrib_TexCoords = 2,
};
enum {
    kVertexAttribFlag_None = 0,
    kVertexAttribFlag_Position = 1 << 0,
    kVertexAttribFlag_Color = 1 << 1,
    kVertexAttribFlag_TexCoords = 1 << 2,
    kVertexAttribFlag_PosColorTex = kVertexAttribFlag_Position | kVertexAttribFlag_Color | kVertexAttribFlag_TexCoords,
};
// Server-state flags of glStateEnable; only blending is handled.
enum { kGLServerState_AlphaBlend = 1 << 3 };

constexpr int kMaxActiveTexture = 16;

// Frees the matrix stacks, switches the vertex attribute arrays off and
// forgets everything else (the next calls reach GL).
void glStateInvalidateStateCache();
void glStateUseProgram(GLuint program);
// Forgets the program when it is the current one, then deletes it.
void glStateDeleteProgram(GLuint program);
void glStateBlendFunc(GLenum sfactor, GLenum dfactor);
// Makes texture unit `unit` (0..15) active; GL is called only on a change.
void glStateActiveTexture(GLuint unit);
// Binds a 2D texture on the active unit.
void glStateBindTexture2D(GLuint texture);
// Binds a 2D texture on a unit; the active unit is left on that unit.
void glStateBindTexture2DN(GLuint unit, GLuint texture);
// Binds colour on unit 0 and alpha on unit 1 for the two-texture programs,
// leaving unit 0 active.
void glStateBindTexturePair(GLuint color, GLuint alpha);
// Forgets the texture on every unit that has it bound, then deletes it.
void glStateDeleteTexture(GLuint texture);
// Records a bind (on the active unit) or an active-unit change that was made
// by calling GL directly.
void glStateTextureBound(GLuint texture);
void glStateActiveTextureChanged(GLuint unit);
// The unit the cache believes active (0..15).
GLuint glStateActiveTextureUnit();
void glStateEnable(unsigned flags);
void glStateEnableVertexAttribs(unsigned flags);
// Called by the director whenever it sets a projection.
void setProjectionMatrixDirty();

}  // namespace engine
