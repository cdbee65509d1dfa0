#include "engine/draw/primitives.h"

#include <GLES2/gl2.h>

#include <cstdint>

#include "clib/memory/memory_manager.h"
#include "engine/shaders/gl_program.h"
#include "engine/shaders/gl_state_cache.h"
#include "engine/shaders/gl_calls.h"
#include "engine/shaders/shader_cache.h"
#include "engine/sprites/sprite_batch.h"

namespace engine {

namespace {

// The colour of drawLine and drawLineStrip.
float g_color[4] = {1.0f, 1.0f, 1.0f, 1.0f};

// The "u_color" location of the program last drawn with, keyed by the
// program's engine id (ids are never reused, unlike object addresses and GL
// names, so a program rebuilt after a shader-cache purge is looked up anew).
std::uint32_t g_locationProgramId = 0;
GLint g_colorLocation = -1;

// The program is fetched from the shader cache on every draw: a program kept
// from an earlier draw may have been destroyed by a purge of the cache.
GLProgram* begin(GLProgram* program, const float* rgba) {
    flushSpriteBatch();
    if (!program) program = ShaderCache::sharedShaderCache()->programForKey(kShader_Position_uColor);
    if (!program) return nullptr;
    program->use();
    program->setUniformsForBuiltins();
    if (g_locationProgramId != program->getEngineId()) {
        g_locationProgramId = program->getEngineId();
        g_colorLocation = program->getUniformLocationForName("u_color");
    }
    // The location belongs to the program actually in use.
    if (g_colorLocation >= 0) program->setUniformLocationWith4fv(g_colorLocation, rgba, 1);
    glStateEnableVertexAttribs(kVertexAttribFlag_Position);
    return program;
}

void drawArrays(GLenum mode, const float* xy, unsigned count) {
    glVertexAttribPointer(kVertexAttrib_Position, 2, GL_FLOAT, GL_FALSE, 0, xy);
    glCalls().drawArrays(mode, 0, static_cast<GLsizei>(count));
}

}  // namespace

void drawColor4F(float r, float g, float b, float a) {
    g_color[0] = r;
    g_color[1] = g;
    g_color[2] = b;
    g_color[3] = a;
}

void drawLine(const Point& from, const Point& to) {
    if (!begin(nullptr, g_color)) return;
    const float xy[4] = {from.x, from.y, to.x, to.y};
    drawArrays(GL_LINES, xy, 2);
}

void drawLineStrip(const float* xy, unsigned count, GLProgram* program) {
    if (!xy || count == 0 || !begin(program, g_color)) return;
    drawArrays(GL_LINE_STRIP, xy, count);
}

void drawLineStripWithColor(const float* rgba, const float* xy, unsigned count, GLProgram* program) {
    if (!rgba || !xy || count == 0 || !begin(program, rgba)) return;
    drawArrays(GL_LINE_STRIP, xy, count);
}

void drawTriangleFanWithColor(const float* rgba, const float* xy, unsigned count, GLProgram* program) {
    if (!rgba || !xy || count == 0 || !begin(program, rgba)) return;
    drawArrays(GL_TRIANGLE_FAN, xy, count);
}

void drawSolidPoly(const Point* points, unsigned count, float r, float g, float b, float a, GLProgram* program) {
    if (!points || count == 0) return;
    const float rgba[4] = {r, g, b, a};
    if (!begin(program, rgba)) return;
    auto& pool = clib::memory_manager::get_mutable_instance();
    auto* xy = static_cast<float*>(pool.allocate(sizeof(float) * 2 * count));
    if (!xy) return;
    for (unsigned i = 0; i < count; ++i) {
        xy[2 * i] = points[i].x;
        xy[2 * i + 1] = points[i].y;
    }
    drawArrays(GL_TRIANGLE_FAN, xy, count);
    pool.free(xy);
}

}  // namespace engine
