/*
 * Builds an off-screen GL ES 2.0 surface of a chosen size through the platform layer, then reads
 * single RGBA pixels back from the current framebuffer and compares them per channel within a
 * tolerance, printing both colours when they differ.
 */
#pragma once
// A headless GL ES 2.0 surface for engine tests, with pixel read-back.
#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "engine/platform/gl_surface.h"

namespace engine_test {

using Rgba = std::array<int, 4>;

inline std::unique_ptr<engine::platform::GLSurface> makeHeadlessSurface(int w = 64, int h = 64,
                                                                        std::string* error = nullptr) {
    engine::platform::SurfaceConfig config;
    config.width = w;
    config.height = h;
    // The optional error pointer is handed straight to createHeadlessSurface, so any message it
    // writes reaches the caller.
    return engine::platform::createHeadlessSurface(config, error);
}

inline Rgba readPixel(int x, int y) {
    std::uint8_t p[4] = {0, 0, 0, 0};
    // Pixel rows are read tightly packed with no padding; the setting stays in effect for any
    // later reads in the same context.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return Rgba{p[0], p[1], p[2], p[3]};
}

// Per-channel comparison with the tolerance of 8-bit rendering.
inline ::testing::AssertionResult pixelNear(const Rgba& actual, const Rgba& expected, int tolerance = 2) {
    for (int i = 0; i < 4; ++i) {
        if (std::abs(actual[i] - expected[i]) > tolerance) {
            return ::testing::AssertionFailure()
                   << "pixel (" << actual[0] << ", " << actual[1] << ", " << actual[2] << ", " << actual[3]
                   << ") expected (" << expected[0] << ", " << expected[1] << ", " << expected[2] << ", "
                   << expected[3] << ")";
        }
    }
    return ::testing::AssertionSuccess();
}

}  // namespace engine_test
