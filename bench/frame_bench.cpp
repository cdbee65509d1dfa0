// Frames of an empty scene on a headless GL ES 2.0 surface (uncapped), and
// the GL program switches and uniform uploads of a frame of quads with and
// without the program and state caches.
#include <benchmark/benchmark.h>

#include <GLES2/gl2.h>

#include <memory>
#include <string>

#include "director_stage.h"
#include "engine/director/director.h"
#include "engine/math/matrix_stack.h"
#include "engine/platform/director_caller.h"
#include "engine/platform/frame_driver.h"
#include "engine/platform/gl_surface.h"
#include "engine/platform/gl_view.h"
#include "engine/platform/render_view.h"
#include "engine/scene/scene.h"
#include "engine/shaders/gl_calls.h"
#include "engine/shaders/gl_program.h"
#include "engine/shaders/gl_state_cache.h"
#include "engine/shaders/shader_cache.h"

namespace {

namespace pf = engine::platform;

// Calls counted by the wrappers below; BM_QuadFrameGLCalls zeroes both before its loop and divides
// them by the iteration count afterwards.
long g_useProgram = 0;
long g_uniforms = 0;
// Copy of the GL call table taken before the wrappers are installed, so each wrapper forwards to
// the saved entry point instead of to itself.
engine::GLCalls g_real;

// Comma operator: the count goes up first, then the call is forwarded.
void countUseProgram(GLuint p) { ++g_useProgram, g_real.useProgram(p); }
void countUniform4fv(GLint l, GLsizei n, const GLfloat* v) { ++g_uniforms, g_real.uniform4fv(l, n, v); }
void countUniformMatrix(GLint l, GLsizei n, GLboolean t, const GLfloat* v) {
    ++g_uniforms, g_real.uniformMatrix4fv(l, n, t, v);
}

void BM_EmptySceneFrame(benchmark::State& state) {
    std::shared_ptr<pf::ManualFrameDriver> driver;
    // range(0) and range(1) are the surface width and height, 960x640 or 2048x1536 from the
    // registrations below.
    if (!bench::start_director(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), driver)) {
        state.SkipWithError("no headless GL ES 2.0 context");
        return;
    }
    for (auto _ : state) {
        driver->step(1);
        glFinish();  // count the frame only once it is drawn
    }
    state.SetItemsProcessed(state.iterations());  // items/s = frames per second
    bench::stop_director(*driver);
}
// Real time is used so the wait in glFinish counts towards each frame.
BENCHMARK(BM_EmptySceneFrame)->Args({960, 640})->Args({2048, 1536})->Unit(benchmark::kMicrosecond)->UseRealTime();

// One frame of 200 quads in runs of 10 per program, alternating two
// programs, each with the same matrices and colour: through the caches
// (range 1) or with every call going to GL (range 0).
void BM_QuadFrameGLCalls(benchmark::State& state) {
    // Arg 0 takes the uncached branch, Arg 1 the cached one.
    const bool cached = state.range(0) != 0;
    std::shared_ptr<pf::ManualFrameDriver> driver;
    if (!bench::start_director(256, 256, driver)) {
        state.SkipWithError("no headless GL ES 2.0 context");
        return;
    }
    engine::ShaderCache* cache = engine::ShaderCache::sharedShaderCache();
    engine::GLProgram* programs[2] = {cache->programForKey(kShader_Position_uColor),
                                      cache->programForKey(kShader_Position_uColorGray)};
    const GLint colorLocation[2] = {programs[0]->getUniformLocationForName("u_color"),
                                    programs[1]->getUniformLocationForName("u_color")};
    const GLfloat color[4] = {1, 0.5f, 0.25f, 1};
    static const GLfloat quad[] = {0, 0, 10, 0, 0, 10, 10, 10};
    // Reset before g_real copies the table, so the copy holds the table as reset; the wrappers are
    // swapped in only after the copy.
    engine::resetGLCalls();
    g_real = engine::glCalls();
    engine::glCalls().useProgram = countUseProgram;
    engine::glCalls().uniform4fv = countUniform4fv;
    engine::glCalls().uniformMatrix4fv = countUniformMatrix;
    // Zeroed after setup so only calls made inside the timed loop are counted.
    g_useProgram = g_uniforms = 0;
    constexpr int kQuads = 200;
    for (auto _ : state) {
        for (int i = 0; i < kQuads; ++i) {
            // Runs of ten quads alternate programs: i = 25 gives 25 / 10 = 2, 2 % 2 = 0, so
            // program 0; 200 quads make 20 runs.
            const int which = (i / 10) % 2;
            engine::GLProgram* program = programs[which];
            if (cached) {
                program->use();
                program->setUniformsForBuiltins();
                program->setUniformLocationWith4fv(colorLocation[which], color, 1);
                engine::glStateEnableVertexAttribs(engine::kVertexAttribFlag_Position);
            } else {
                // Every quad rebuilds the MVP from the matrix stack and calls useProgram and both
                // uniform uploads through the table unconditionally, so this branch reports 200
                // switches and 400 uploads a frame.
                engine::Mat4 projection, modelView, mvp;
                engine::matrixStackGetMatrix(engine::MATRIX_PROJECTION, &projection);
                engine::matrixStackGetMatrix(engine::MATRIX_MODELVIEW, &modelView);
                engine::mat4Multiply(&mvp, &projection, &modelView);
                engine::glCalls().useProgram(program->getProgram());
                engine::glCalls().uniformMatrix4fv(
                    program->getUniformLocation(engine::GLProgram::kUniformMVPMatrixIndex), 1, GL_FALSE, mvp.mat);
                engine::glCalls().uniform4fv(colorLocation[which], 1, color);
                // Called on GL directly, not through the table, so it is never counted.
                glEnableVertexAttribArray(engine::kVertexAttrib_Position);
            }
            // A client-side array of four corners of a 10x10 square, drawn as a two-triangle
            // strip; the pointer is set again for every quad.
            glVertexAttribPointer(engine::kVertexAttrib_Position, 2, GL_FLOAT, GL_FALSE, 0, quad);
            glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        }
        // Makes each iteration's time include the GPU work of all 200 quads.
        glFinish();
    }
    // One iteration is one frame, so the counters become per-frame averages.
    const double frames = static_cast<double>(state.iterations());
    state.counters["program_switches_per_frame"] = g_useProgram / frames;
    state.counters["uniform_uploads_per_frame"] = g_uniforms / frames;
    // Restores the call table so code after this benchmark no longer goes through the counting
    // wrappers.
    engine::resetGLCalls();
    bench::stop_director(*driver);
}
BENCHMARK(BM_QuadFrameGLCalls)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

// Supplies main, which runs every registered benchmark with its arguments.
BENCHMARK_MAIN();
