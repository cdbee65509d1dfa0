#pragma once
// The headless GL ES 2.0 surface of a bench program, made on first use and
// bound; with pixels_2d, also a 2D projection in pixels (y up from the
// bottom-left) and an empty model-view. surface is null when no GL is there.
// ui_screen: the same for the UI, whose origin is the top-left corner.
// Every surface opened here comes after the client's heap policy, which
// decides where the driver's staging blocks live.
#include <GLES2/gl2.h>

#include <cstdio>
#include <memory>
#include <string>

#include "app/heap_policy.h"
#include "engine/director/director.h"
#include "engine/math/matrix.h"
#include "engine/math/matrix_stack.h"
#include "engine/platform/gl_surface.h"

namespace bench {

// Viewport and a 2D projection in pixels (y up from the bottom-left), with an
// empty model-view, for the current GL context.
inline void set_pixels_2d(int width, int height) {
    glViewport(0, 0, width, height);
    engine::matrixStackMatrixMode(engine::MATRIX_PROJECTION);
    engine::matrixStackLoadIdentity();
    engine::Mat4 ortho;
    engine::mat4OrthographicProjection(&ortho, 0, float(width), 0, float(height), -1024, 1024);
    engine::matrixStackMultMatrix(&ortho);
    engine::matrixStackMatrixMode(engine::MATRIX_MODELVIEW);
    engine::matrixStackLoadIdentity();
}

struct headless_screen {
    std::unique_ptr<engine::platform::GLSurface> surface;

    headless_screen(int width, int height, bool pixels_2d) {
        engine::platform::SurfaceConfig config;
        config.width = width;
        config.height = height;
        std::string error;
        apply_heap_policy();
        surface = engine::platform::createHeadlessSurface(config, &error);
        if (!surface) {
            // The cases skip with a short note; the cause goes here.
            std::fprintf(stderr, "bench: no headless GL surface: %s\n", error.c_str());
            return;
        }
        surface->bindFramebuffer();
        if (pixels_2d) set_pixels_2d(width, height);
    }
};

// A UI bench's surface: pixels_2d, the director's window of that size, and
// the UI's origin moved to the top-left corner.
struct ui_screen : headless_screen {
    ui_screen(int width, int height) : headless_screen(width, height, true) {
        if (!surface) return;
        engine::Director::sharedDirector()->setWinSizeInPoints(engine::Size(float(width), float(height)));
        engine::matrixStackTranslatef(0, float(height), 0);
    }
};

}  // namespace bench
