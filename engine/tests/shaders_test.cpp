// GL programs, the shader cache, the GL state cache and the capability
// probe, on real GL ES 2.0 (Mesa, headless).
#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/math/matrix_stack.h"
#include "engine/shaders/gl_calls.h"
#include "engine/shaders/gl_program.h"
#include "engine/shaders/gl_state_cache.h"
#include "engine/shaders/shader_cache.h"
#include "engine/support/configuration.h"
#include "gl_fixture.h"
#include "test_support.h"

using engine_test::Rgba;
using engine_test::pixelNear;
using engine_test::readPixel;

namespace {

// Counts the GL calls made through the engine's call table.
struct CallCounts {
    // One counter per wrapped entry point, raised by the matching count* forwarder below; tests
    // compare them with the number of calls they expect the engine's caches to let through to GL.
    int useProgram = 0, blendFunc = 0, activeTexture = 0, bindTexture = 0, enable = 0, disable = 0;
    int enableAttrib = 0, disableAttrib = 0, uniform1i = 0, uniform4fv = 0, uniformMatrix = 0;
};
// Kept global because the forwarders are plain function pointers with no user argument, so the
// only place they can count is shared state.
CallCounts g_counts;
// Copy of the call table taken before the counters go in; the forwarders call through it so GL
// still does the work. Filled after the swap instead, each forwarder would call itself without
// end.
engine::GLCalls g_real;

// The comma operator counts first, then hands the same arguments to the real entry point, so
// counting never changes what GL sees.
void countUseProgram(GLuint p) { ++g_counts.useProgram, g_real.useProgram(p); }
void countBlendFunc(GLenum s, GLenum d) { ++g_counts.blendFunc, g_real.blendFunc(s, d); }
void countActiveTexture(GLenum u) { ++g_counts.activeTexture, g_real.activeTexture(u); }
void countBindTexture(GLenum t, GLuint n) { ++g_counts.bindTexture, g_real.bindTexture(t, n); }
void countEnable(GLenum c) { ++g_counts.enable, g_real.enable(c); }
void countDisable(GLenum c) { ++g_counts.disable, g_real.disable(c); }
// The attribute forwarders stand in for the table's enableVertexAttribArray and
// disableVertexAttribArray fields, assigned in installCounters.
void countEnableAttrib(GLuint i) { ++g_counts.enableAttrib, g_real.enableVertexAttribArray(i); }
void countDisableAttrib(GLuint i) { ++g_counts.disableAttrib, g_real.disableVertexAttribArray(i); }
void countUniform1i(GLint l, GLint v) { ++g_counts.uniform1i, g_real.uniform1i(l, v); }
void countUniform4fv(GLint l, GLsizei n, const GLfloat* v) { ++g_counts.uniform4fv, g_real.uniform4fv(l, n, v); }
// Counts calls, not matrices: an upload of n matrices in one call adds one.
void countUniformMatrix(GLint l, GLsizei n, GLboolean t, const GLfloat* v) {
    ++g_counts.uniformMatrix, g_real.uniformMatrix4fv(l, n, t, v);
}

// Order matters: reset first so g_real captures real entry points rather than counters left by an
// earlier install, copy, zero the counts, then overwrite the live table. Fields not assigned below
// keep their real pointers and are not counted.
void installCounters() {
    engine::resetGLCalls();
    g_real = engine::glCalls();
    g_counts = CallCounts();
    // A reference into the live table, so each assignment redirects engine calls at once.
    engine::GLCalls& c = engine::glCalls();
    c.useProgram = countUseProgram;
    c.blendFunc = countBlendFunc;
    c.activeTexture = countActiveTexture;
    c.bindTexture = countBindTexture;
    c.enable = countEnable;
    c.disable = countDisable;
    c.enableVertexAttribArray = countEnableAttrib;
    c.disableVertexAttribArray = countDisableAttrib;
    c.uniform1i = countUniform1i;
    c.uniform4fv = countUniform4fv;
    c.uniformMatrix4fv = countUniformMatrix;
}

// One headless 32x32 surface serves the whole suite; each test makes it current, binds its
// framebuffer and resets the call table and state cache, so counters or cached bindings from one
// test never reach the next.
class ShadersTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string error;
        // release() hands the surface to the raw static pointer, which TearDownTestSuite deletes;
        // on failure the maker's error text goes into the assertion message.
        surface_ = engine_test::makeHeadlessSurface(32, 32, &error).release();
        ASSERT_NE(surface_, nullptr) << error;
    }
    // Shared cache and configuration are purged while the surface still exists, and the state
    // cache is invalidated so the next suite starts from unknown GL state rather than stale
    // bindings.
    static void TearDownTestSuite() {
        engine::ShaderCache::purgeSharedShaderCache();
        engine::Configuration::purgeConfiguration();
        engine::glStateInvalidateStateCache();
        delete surface_;
        surface_ = nullptr;
    }
    void SetUp() override {
        // Checked again per test because a failed ASSERT in SetUpTestSuite only leaves that
        // function; without this, tests would run on a null surface.
        ASSERT_NE(surface_, nullptr);
        ASSERT_TRUE(surface_->makeCurrent());
        surface_->bindFramebuffer();
        glViewport(0, 0, 32, 32);
        // Undoes any counters a previous test installed; the invalidation makes the cache forget
        // bindings GL may no longer hold.
        engine::resetGLCalls();
        engine::glStateInvalidateStateCache();
    }
    void TearDown() override {
        engine::resetGLCalls();
        // Deleted through the state cache so it also forgets these names on every unit it has them
        // bound.
        for (GLuint t : textures_) engine::glStateDeleteTexture(t);
        textures_.clear();
    }

    // A 1x1 texture holding one texel (RGBA, or alpha only).
    GLuint makeTexture(const Rgba& texel, bool alphaOnly = false) {
        GLuint name = 0;
        glGenTextures(1, &name);
        // Bound through the cache on unit 0 so the cache's record matches GL;
        // TextureBindsFollowTheActiveUnit relies on the last texture made being the one bound on
        // unit 0.
        engine::glStateBindTexture2DN(0, name);
        // Nearest filtering with no mipmaps keeps the 1x1 texture complete under GL ES 2.0 and
        // samples its one texel exactly, so the expected pixels need no interpolation.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        // Alignment 1 because the alpha-only upload is a single byte, which the default 4-byte row
        // alignment would not describe.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        // Each Rgba channel is narrowed to a byte; an alpha-only texture takes only the fourth
        // one, so its colour channels are ignored.
        const std::uint8_t rgba[4] = {std::uint8_t(texel[0]), std::uint8_t(texel[1]), std::uint8_t(texel[2]),
                                      std::uint8_t(texel[3])};
        if (alphaOnly)
            glTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA, 1, 1, 0, GL_ALPHA, GL_UNSIGNED_BYTE, &rgba[3]);
        else
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        // Recorded so TearDown deletes it; a test that deletes a texture itself must also remove
        // it here.
        textures_.push_back(name);
        return name;
    }

    static engine::platform::GLSurface* surface_;
    std::vector<GLuint> textures_;
};

engine::platform::GLSurface* ShadersTest::surface_ = nullptr;

// Draws a quad over the whole surface with the program (matrices at identity).
void drawQuad(engine::GLProgram* program, const float color[4]) {
    // Two triangles as a strip covering clip space from -1 to 1, so the centre pixel at 16,16 is
    // always drawn; the texture coordinates spread the single texel over the whole quad.
    static const GLfloat positions[] = {-1, -1, 1, -1, -1, 1, 1, 1};
    static const GLfloat texCoords[] = {0, 0, 1, 0, 0, 1, 1, 1};
    // The same colour on all four vertices, so interpolation yields a constant colour at every
    // pixel.
    GLfloat colors[16];
    for (int v = 0; v < 4; ++v) std::memcpy(colors + 4 * v, color, 4 * sizeof(GLfloat));
    // use() comes first so setUniformsForBuiltins writes into this program rather than whichever
    // one was current.
    program->use();
    program->setUniformsForBuiltins();
    // Attributes are switched on through the cache so its record of enabled arrays stays in step
    // with GL.
    engine::glStateEnableVertexAttribs(engine::kVertexAttribFlag_PosColorTex);
    glVertexAttribPointer(engine::kVertexAttrib_Position, 2, GL_FLOAT, GL_FALSE, 0, positions);
    glVertexAttribPointer(engine::kVertexAttrib_Color, 4, GL_FLOAT, GL_FALSE, 0, colors);
    glVertexAttribPointer(engine::kVertexAttrib_TexCoords, 2, GL_FLOAT, GL_FALSE, 0, texCoords);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

TEST_F(ShadersTest, EveryBuiltInProgramDrawsItsFormula) {
    struct Case {
        const char* key;
        float vertexColor[4];
        Rgba texel;
        bool alphaOnlyTexel;
        int alphaTexelRed;  // red of the unit-1 texel, -1 for none
        float uColor[4];    // -1 in the first slot: no u_color
        Rgba expected;
    };
    // Same values as the glClearColor call in the loop; a case expects it only when every fragment
    // is discarded.
    const Rgba clearColor{10, 20, 30, 255};
    const Case cases[] = {
        {"ShaderPositionTextureColor", {1, 0.5f, 1, 1}, {200, 100, 50, 255}, false, -1, {-1}, {200, 50, 50, 255}},
        // alpha test: a fully transparent texel is discarded, anything else drawn
        {"ShaderPositionTextureColorAlphaTest", {1, 1, 1, 1}, {200, 100, 50, 0}, false, -1, {-1}, clearColor},
        {"ShaderPositionTextureColorAlphaTest", {1, 1, 1, 1}, {200, 100, 50, 128}, false, -1, {-1},
         {200, 100, 50, 128}},
        // grey = 0.299 r + 0.587 g + 0.114 b of the texel; the vertex colour is not applied
        {"ShaderPositionTextureColorGray", {0.5f, 0.5f, 0.5f, 0.5f}, {200, 100, 50, 255}, false, -1, {-1},
         {124, 124, 124, 255}},
        {"ShaderPositionColor", {0.2f, 0.4f, 0.6f, 1}, {0, 0, 0, 0}, false, -1, {-1}, {51, 102, 153, 255}},
        {"ShaderPositionTexture", {0, 0, 0, 0}, {200, 100, 50, 255}, false, -1, {-1}, {200, 100, 50, 255}},
        {"ShaderPositionTexture_uColor", {0, 0, 0, 0}, {200, 100, 50, 255}, false, -1, {0.5f, 1, 0, 1},
         {100, 100, 0, 255}},
        // A8: vertex rgb, vertex alpha x texel alpha (an alpha-only texture)
        {"ShaderPositionTextureA8Color", {1, 0, 0.5f, 1}, {0, 0, 0, 128}, true, -1, {-1}, {255, 0, 128, 128}},
        {"ShaderPositionTextureA8ColorGray", {1, 0, 0.5f, 1}, {0, 0, 0, 128}, true, -1, {-1}, {91, 91, 91, 128}},
        {"ShaderPosition_uColor", {0, 0, 0, 0}, {0, 0, 0, 0}, false, -1, {0.2f, 0.4f, 0.6f, 0.8f},
         {51, 102, 153, 204}},
        // ETC alpha: colour from unit 0, alpha from the red of unit 1
        {"ShaderETCAlpha", {1, 1, 1, 1}, {200, 100, 50, 255}, false, 77, {-1}, {200, 100, 50, 77}},
        {"ShaderETCAlpha", {0.5f, 1, 1, 1}, {200, 100, 50, 10}, false, 255, {-1}, {100, 100, 50, 255}},
        {"ShaderETCAlphaGray", {1, 1, 1, 1}, {200, 100, 50, 255}, false, 77, {-1}, {124, 124, 124, 77}},
        {"ShaderPosition_uColorGray", {0, 0, 0, 0}, {0, 0, 0, 0}, false, -1, {1, 0, 0.5f, 1}, {91, 91, 91, 255}},
    };
    engine::ShaderCache* cache = engine::ShaderCache::sharedShaderCache();
    // Twelve programs; the cases name every one of the twelve keys, some twice with different
    // inputs.
    ASSERT_EQ(cache->count(), 12u);
    // With blending off the framebuffer holds the fragment output as is, so a texel alpha of 128
    // reads back as 128 instead of being mixed with the clear colour.
    glDisable(GL_BLEND);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        engine::GLProgram* program = cache->programForKey(c.key);
        ASSERT_NE(program, nullptr);
        glClearColor(10 / 255.0f, 20 / 255.0f, 30 / 255.0f, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        // A fresh texture per case, deleted only in TearDown; one per case keeps values from an
        // earlier case out of the binding.
        const GLuint color = makeTexture(c.texel, c.alphaOnlyTexel);
        GLuint alpha = 0;
        // Only the ETC cases get a second texture; its red channel carries the alpha, e.g. 77
        // becomes the pixel's alpha in both ETC cases that use 77.
        if (c.alphaTexelRed >= 0) alpha = makeTexture(Rgba{c.alphaTexelRed, 0, 0, 255});
        // Colour texture on unit 0, alpha texture on unit 1; alpha stays 0 for programs without
        // the second sampler.
        engine::glStateBindTexturePair(color, alpha);
        if (c.uColor[0] >= 0) {
            // Uniform uploads go to the current program, so it must be in use before u_color is
            // set.
            program->use();
            program->setUniformLocationWith4fv(program->getUniformLocationForName("u_color"), c.uColor, 1);
        }
        drawQuad(program, c.vertexColor);
        // pixelNear absorbs rounding, e.g. grey 0.299*200 + 0.587*100 + 0.114*50 = 124.2 is
        // expected as 124, and A8 grey 0.299*255 + 0.114*127.5 = 90.8 as 91.
        EXPECT_TRUE(pixelNear(readPixel(16, 16), c.expected));
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
}

TEST_F(ShadersTest, SamplersOfTheTwoTextureProgramsPointAtUnitsZeroAndOne) {
    for (const char* key : {"ShaderETCAlpha", "ShaderETCAlphaGray"}) {
        engine::GLProgram* program = engine::ShaderCache::sharedShaderCache()->programForKey(key);
        ASSERT_NE(program, nullptr);
        GLint unit = -1;
        // Reads back the integer GL stores in the sampler uniform, i.e. the texture unit it
        // samples from.
        glGetUniformiv(program->getProgram(), program->getUniformLocation(engine::GLProgram::kUniformSamplerIndex),
                       &unit);
        EXPECT_EQ(unit, 0) << key;
        glGetUniformiv(program->getProgram(),
                       program->getUniformLocation(engine::GLProgram::kUniformSamplerAlphaIndex), &unit);
        EXPECT_EQ(unit, 1) << key;
    }
    // A program without the alpha sampler still loads, with location -1.
    engine::GLProgram* plain = engine::ShaderCache::sharedShaderCache()->programForKey("ShaderPositionColor");
    ASSERT_NE(plain, nullptr);
    // -1 is GL's value for a uniform the program does not have.
    EXPECT_EQ(plain->getUniformLocation(engine::GLProgram::kUniformSamplerAlphaIndex), -1);
    // An unknown key and a null key both give nullptr rather than a program.
    EXPECT_EQ(engine::ShaderCache::sharedShaderCache()->programForKey("NoSuchProgram"), nullptr);
    EXPECT_EQ(engine::ShaderCache::sharedShaderCache()->programForKey(nullptr), nullptr);
}

TEST_F(ShadersTest, RepeatedStateAndUniformValuesIssueOneGLCall) {
    engine::GLProgram* a = engine::ShaderCache::sharedShaderCache()->programForKey("ShaderPosition_uColor");
    engine::GLProgram* b = engine::ShaderCache::sharedShaderCache()->programForKey("ShaderPositionColor");
    installCounters();
    a->use();
    a->use();
    b->use();
    b->use();
    // Four use() calls but only two switches of program, so only two reach GL.
    EXPECT_EQ(g_counts.useProgram, 2);

    const GLint location = a->getUniformLocationForName("u_color");
    const GLfloat red[4] = {1, 0, 0, 1};
    const GLfloat green[4] = {0, 1, 0, 1};
    a->use();
    a->setUniformLocationWith4fv(location, red, 1);
    // The program remembers the last value sent to each location; the same four floats again are
    // dropped, different ones go up.
    a->setUniformLocationWith4fv(location, red, 1);
    EXPECT_EQ(g_counts.uniform4fv, 1);
    a->setUniformLocationWith4fv(location, green, 1);
    EXPECT_EQ(g_counts.uniform4fv, 2);

    a->setUniformsForBuiltins();
    const int uploads = g_counts.uniformMatrix;  // 0 or 1: the program may hold this matrix already
    a->setUniformsForBuiltins();
    EXPECT_EQ(g_counts.uniformMatrix, uploads);
    // A translation changes the modelview matrix, so the next builtin upload differs from the
    // cached one; the pop restores the stack for later tests.
    engine::matrixStackMatrixMode(engine::MATRIX_MODELVIEW);
    engine::matrixStackPushMatrix();
    engine::matrixStackTranslatef(0.5f, 0, 0);
    a->setUniformsForBuiltins();  // a new matrix goes up
    engine::matrixStackPopMatrix();
    EXPECT_EQ(g_counts.uniformMatrix, uploads + 1);

    engine::glStateBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    engine::glStateBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    // The cache compares the source and destination factors as a pair; only a change of either one
    // reaches GL.
    EXPECT_EQ(g_counts.blendFunc, 1);
    engine::glStateBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    EXPECT_EQ(g_counts.blendFunc, 2);

    engine::glStateEnable(engine::kGLServerState_AlphaBlend);
    engine::glStateEnable(engine::kGLServerState_AlphaBlend);
    engine::glStateEnable(0);
    engine::glStateEnable(0);
    // Flags 0 asks for no server state, so blending is switched off once; the repeat of each
    // request is filtered, leaving one enable and one disable.
    EXPECT_EQ(g_counts.enable, 1);
    EXPECT_EQ(g_counts.disable, 1);

    engine::glStateEnableVertexAttribs(engine::kVertexAttribFlag_PosColorTex);
    engine::glStateEnableVertexAttribs(engine::kVertexAttribFlag_PosColorTex);
    engine::glStateEnableVertexAttribs(engine::kVertexAttribFlag_Position);
    EXPECT_EQ(g_counts.enableAttrib, 3);
    // The first request enables three arrays, the repeat does nothing, and position alone disables
    // colour and texture coordinates: 3 enables, 2 disables.
    EXPECT_EQ(g_counts.disableAttrib, 2);

    // After an invalidation the next request reaches GL again.
    engine::glStateInvalidateStateCache();
    b->use();
    // 4 = 2 from the first block, 1 when a->use() switched back from b, and 1 for b->use() after
    // the invalidation, which would otherwise have been filtered.
    EXPECT_EQ(g_counts.useProgram, 4);
}

TEST_F(ShadersTest, InvalidatingSwitchesTheVertexArraysOffInGL) {
    engine::glStateEnableVertexAttribs(engine::kVertexAttribFlag_PosColorTex);
    engine::glStateInvalidateStateCache();
    for (GLuint index : {engine::kVertexAttrib_Position, engine::kVertexAttrib_Color, engine::kVertexAttrib_TexCoords}) {
        GLint enabled = -1;
        glGetVertexAttribiv(index, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
        // Invalidating switches every engine attribute array off in GL, so a cache that now
        // assumes nothing is enabled agrees with the driver.
        EXPECT_EQ(enabled, GL_FALSE) << "attribute " << index;
    }
    // The cache agrees with GL: asking for position alone enables only that.
    installCounters();
    engine::glStateEnableVertexAttribs(engine::kVertexAttribFlag_Position);
    EXPECT_EQ(g_counts.enableAttrib, 1);
    EXPECT_EQ(g_counts.disableAttrib, 0);
    engine::resetGLCalls();
}

TEST_F(ShadersTest, TextureBindsFollowTheActiveUnit) {
    const GLuint t1 = makeTexture(Rgba{1, 2, 3, 4});
    const GLuint t2 = makeTexture(Rgba{5, 6, 7, 8});
    installCounters();
    engine::glStateBindTexture2DN(0, t1);
    engine::glStateBindTexture2DN(0, t1);
    // The first bind of t1 on unit 0 goes up, the repeat is filtered.
    EXPECT_EQ(g_counts.bindTexture, 1);  // t2 was bound last on unit 0, so t1 goes up once

    // The same texture on another unit is a different binding.
    engine::glStateBindTexture2DN(1, t1);
    // The cache tracks each unit separately; the query below reads unit 1, which this bind left
    // active.
    EXPECT_EQ(g_counts.bindTexture, 2);
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), t1);

    // A two-texture bind leaves unit 0 active, so a plain bind lands on unit 0.
    engine::glStateBindTexturePair(t1, t2);
    GLint active = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    // Checked both in GL and in the cache, since a mismatch would send the next plain bind to the
    // wrong unit.
    EXPECT_EQ(active, GL_TEXTURE0);
    EXPECT_EQ(engine::glStateActiveTextureUnit(), 0u);
    engine::glStateBindTexture2D(t2);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), t2);
    // Direct GL calls bypass the cache, so unit 0 is made active again before the cache is
    // trusted, keeping its record of the active unit true.
    glActiveTexture(GL_TEXTURE1);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glActiveTexture(GL_TEXTURE0);
    EXPECT_EQ(static_cast<GLuint>(bound), t2);
}

TEST_F(ShadersTest, DeletingATextureForgetsItOnEveryUnit) {
    GLuint alpha = makeTexture(Rgba{1, 2, 3, 4});
    const GLuint color = makeTexture(Rgba{5, 6, 7, 8});
    engine::glStateBindTexturePair(color, alpha);  // alpha on unit 1, unit 0 active
    engine::glStateDeleteTexture(alpha);
    // alpha was the first texture made, so erasing the front keeps TearDown from deleting it a
    // second time.
    textures_.erase(textures_.begin());
    // GL may hand the same name out again; the cache must bind it anew.
    const GLuint fresh = makeTexture(Rgba{9, 9, 9, 9});
    // If the cache still listed the deleted name on unit 1, it could skip this bind and GL would
    // keep nothing bound there.
    engine::glStateBindTexturePair(color, fresh);
    glActiveTexture(GL_TEXTURE1);
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glActiveTexture(GL_TEXTURE0);
    EXPECT_EQ(static_cast<GLuint>(bound), fresh);
}

TEST_F(ShadersTest, CompileAndLinkFailuresLogTheDriversMessage) {
    test_support::log_capture log;
    {
        engine::GLProgram* program = new engine::GLProgram();
        // The fragment source is not valid GLSL, so initialisation reports false.
        EXPECT_FALSE(program->initWithVertexShaderByteArray(
            "attribute vec4 a_position; void main() { gl_Position = a_position; }", "void main() { oops }"));
        // Linking is still called on the failed program; its result is not checked here.
        program->link();
        program->release();
    }
    bool compileLogged = false;
    for (const std::string& line : log.lines())
        if (line.find("fragment shader failed to compile: ") != std::string::npos &&
            line.size() > line.find(": ") + 3)
            compileLogged = true;
    EXPECT_TRUE(compileLogged);

    log.clear();
    engine::GLProgram* program = new engine::GLProgram();
    // The fragment shader reads a varying that the vertex shader never declares.
    EXPECT_TRUE(program->initWithVertexShaderByteArray(
        "attribute vec4 a_position; void main() { gl_Position = a_position; }",
        "precision lowp float; varying vec4 v_missing; void main() { gl_FragColor = v_missing; }"));
    // Both stages compile, but the fragment stage's varying has no match in the vertex stage, so
    // the link fails and returns false.
    EXPECT_FALSE(program->link());
    program->release();
    EXPECT_TRUE(log.contains("failed to link: "));
}

// A deferred program costs nothing until it is needed: its compile and
// link (and their failures) happen at the first use.
TEST_F(ShadersTest, DeferredProgramIsBuiltAtItsFirstUse) {
    // One attribute binding, applied before linking, which is why the position's location below
    // equals the engine's index.
    const engine::GLProgram::Attribute position[] = {{kAttributeNamePosition, engine::kVertexAttrib_Position}};
    test_support::log_capture log;
    engine::GLProgram* broken = new engine::GLProgram();
    broken->initDeferred("attribute vec4 a_position; void main() { gl_Position = a_position; }",
                         "void main() { oops }", position, 1);
    // initDeferred only stores the sources; an empty log shows no compile was tried.
    EXPECT_TRUE(log.lines().empty()) << "nothing is compiled yet";
    // The first use builds the program, so the compile error appears only now.
    broken->use();
    EXPECT_TRUE(log.contains("fragment shader failed to compile: "));
    broken->release();
    // Using a program that did not link is GL's invalid operation.
    while (glGetError() != GL_NO_ERROR) {
    }

    // The GL errors from using the broken program were drained above, so the final glGetError
    // check sees only this half.
    engine::GLProgram* program = new engine::GLProgram();
    program->initDeferred(
        "attribute vec4 a_position; void main() { gl_Position = a_position; }",
        "precision lowp float; uniform vec4 u_color; void main() { gl_FragColor = u_color; }", position, 1);
    // Any query builds it: the program is linked, with the position bound
    // where the engine's vertex arrays feed it.
    const GLuint name = program->getProgram();
    ASSERT_NE(name, 0u);
    GLint linked = GL_FALSE;
    glGetProgramiv(name, GL_LINK_STATUS, &linked);
    EXPECT_EQ(linked, GL_TRUE);
    EXPECT_EQ(glGetAttribLocation(name, kAttributeNamePosition), static_cast<GLint>(engine::kVertexAttrib_Position));
    // A second query returns the same name rather than building again.
    EXPECT_EQ(program->getProgram(), name) << "built once";
    program->use();
    const GLfloat green[4] = {0, 1, 0, 1};
    program->setUniformLocationWith4fv(program->getUniformLocationForName("u_color"), green, 1);
    const GLfloat square[] = {-1, -1, 1, -1, -1, 1, 1, 1};
    engine::glStateEnableVertexAttribs(engine::kVertexAttribFlag_Position);
    glVertexAttribPointer(engine::kVertexAttrib_Position, 2, GL_FLOAT, GL_FALSE, 0, square);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    // A green centre pixel shows the built program runs with u_color as set.
    EXPECT_TRUE(pixelNear(readPixel(16, 16), Rgba{0, 255, 0, 255}));
    // Deleted while current, it is gone at once.
    program->release();
    EXPECT_EQ(glIsProgram(name), GL_FALSE);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(ShadersTest, PurgedCacheIsRebuiltWithFreshPrograms) {
    engine::ShaderCache* first = engine::ShaderCache::sharedShaderCache();
    const GLuint oldName = first->programForKey("ShaderETCAlphaGray")->getProgram();
    engine::ShaderCache::purgeSharedShaderCache();
    // Purging deletes the GL programs, not just the cache's entries.
    EXPECT_EQ(glIsProgram(oldName), GL_FALSE);
    // Without this the state cache could still record the deleted program as current, and if GL
    // reused that name, the new program's use() would be filtered.
    engine::glStateInvalidateStateCache();
    engine::ShaderCache* second = engine::ShaderCache::sharedShaderCache();
    // The rebuilt cache holds all twelve programs again.
    EXPECT_EQ(second->count(), 12u);
    EXPECT_NE(second->programForKey("ShaderETCAlphaGray"), nullptr);
}

TEST(Capabilities, ParsedFromTheExtensionsString) {
    struct Case {
        const char* extensions;
        bool pvrtc, s3tc, atitc, bgra;
    };
    const Case cases[] = {
        {nullptr, false, false, false, false},
        {"", false, false, false, false},
        {"GL_IMG_texture_compression_pvrtc GL_IMG_texture_format_BGRA888", true, false, false, true},
        {"GL_OES_texture_compression_S3TC", false, true, false, false},
        {"GL_EXT_texture_compression_s3tc GL_OES_rgb8_rgba8", false, true, false, false},
        {"GL_AMD_compressed_ATC_texture", false, false, true, false},
        {"GL_ATI_texture_compression_atitc", false, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extensions ? c.extensions : "(null)");
        // The maximum size is passed straight through; in every case here ETC comes out false and
        // NPOT true whatever the string holds.
        const engine::GLCapabilities caps = engine::parseGLCapabilities(c.extensions, 2048);
        EXPECT_EQ(caps.maxTextureSize, 2048);
        EXPECT_EQ(caps.supportsPVRTC, c.pvrtc);
        EXPECT_EQ(caps.supportsS3TC, c.s3tc);
        EXPECT_EQ(caps.supportsATITC, c.atitc);
        EXPECT_EQ(caps.supportsBGRA8888, c.bgra);
        EXPECT_FALSE(caps.supportsETC);
        EXPECT_TRUE(caps.supportsNPOT);
    }
}

TEST_F(ShadersTest, ConfigurationProbesTheCurrentContext) {
    engine::Configuration* configuration = engine::Configuration::sharedConfiguration();
    // 64 is the smallest maximum texture size GL ES 2.0 allows, so any conforming context passes.
    EXPECT_GE(configuration->getMaxTextureSize(), 64);
    EXPECT_FALSE(configuration->getGLExtensions().empty());
    EXPECT_FALSE(configuration->isSupportsETC());
    // Purged so a later test probes the context afresh instead of reading these values.
    engine::Configuration::purgeConfiguration();
}

}  // namespace
