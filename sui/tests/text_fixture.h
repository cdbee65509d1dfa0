#pragma once
// Fonts pinned for the UI text tests, and a headless GL surface for the
// glyph atlases.
//
// The program's own fontconfig file offers only Debian's DejaVu fonts and
// WenQuanYi Micro Hei (the fallback for CJK), and the alias setting maps the
// UI's default font "Thonburi-Bold" to DejaVu Sans. Tests assert
// relationships (one glyph against another, against the engine's own
// rendering), not sizes of a device.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/platform/gl_surface.h"
#include "engine/platform/gl_view.h"
#include "engine/director/director.h"
#include "engine/shaders/gl_state_cache.h"
#include "engine/textures/image.h"
#include "sui/font/font_resources_manager.h"
#include "pinned_fonts.h"
#include "test_support.h"

namespace sui_test {

constexpr const char* kSans = "DejaVu Sans";
constexpr const char* kDejaVuDir = "/usr/share/fonts/truetype/dejavu/";

// The pinned fonts, with the UI's default font mapped to DejaVu Sans.
inline ::testing::Environment* make_font_environment() {
    return new test_support::pinned_fonts("Thonburi-Bold=DejaVu Sans");
}

// The view's scale (and the director's content scale) for a test's life.
inline void set_view_scale(float scale) {
    engine::GLView::sharedOpenGLView()->setContentScaleFactor(scale);
    engine::Director::sharedDirector()->setContentScaleFactor(scale);
}

// Width and height of one character as the engine renders it alone.
struct glyph_size {
    int w = 0, h = 0;
};
inline glyph_size engine_glyph(const char* text, const char* font, int pixel_size) {
    glyph_size size;
    auto* image = new engine::Image();
    if (image->initWithString(text, 0, 0, engine::Image::kAlignTopLeft, font, pixel_size)) {
        size.w = image->getWidth();
        size.h = image->getHeight();
    }
    image->release();
    return size;
}

// A headless GL ES 2.0 surface, view scale 1, and the font manager back at
// its defaults with no atlas, before and after each test.
class GlyphTest : public ::testing::Test {
protected:
    static constexpr int kWidth = 128;
    static constexpr int kHeight = 128;

    void SetUp() override {
        engine::platform::SurfaceConfig config;
        config.width = kWidth;
        config.height = kHeight;
        std::string error;
        surface_ = engine::platform::createHeadlessSurface(config, &error);
        ASSERT_NE(surface_, nullptr) << error;
        surface_->bindFramebuffer();
        engine::glStateInvalidateStateCache();
        set_view_scale(1.0f);
        reset_fonts();
    }

    void TearDown() override {
        reset_fonts();
        set_view_scale(1.0f);
        engine::glStateInvalidateStateCache();
        surface_.reset();
    }

    static void reset_fonts() {
        sui::font_resources_manager& fonts = sui::font_resources_manager::get_instance();
        if (fonts.in_batch()) fonts.end_create_texture();
        fonts.release_all();
        fonts.default_font_name = "Thonburi-Bold";
        fonts.lazy_destroy_time = 15000;
        fonts.set_texture_size_limit(0);
    }

    std::unique_ptr<engine::platform::GLSurface> surface_;
};

}  // namespace sui_test
