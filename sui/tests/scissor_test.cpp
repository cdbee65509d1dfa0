// Clip boxes against the pixels GL fills, read back from headless Mesa, in
// views whose scale and origin fall between pixels (a design size that does
// not divide the window, each resolution policy, content scale 2): clipping
// to a rectangle keeps exactly the pixels that filling it lights. The view's
// viewport is whole pixels while its scale and centring are not, so a box
// taken from the view's figures rather than from the viewport GL draws in
// is a pixel off.
#include <gtest/gtest.h>

#include <GLES2/gl2.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/director/director.h"
#include "engine/draw/primitives.h"
#include "engine/math/matrix_stack.h"
#include "engine/platform/gl_view.h"
#include "engine/platform/render_view.h"
#include "sui/core/scissor.h"
#include "ui_fixture.h"

namespace {

struct view_case {
    const char* name;
    int window_width, window_height;  // pixels
    float design_width, design_height;
    engine::ResolutionPolicy policy;
    float content_scale;
};

void PrintTo(const view_case& v, std::ostream* out) { *out << v.name; }

// Inclusive pixel ranges, y up from the bottom row; x1 < x0 when none.
struct span {
    int x0 = 0, y0 = 0, x1 = -1, y1 = -1;
    bool operator==(const span& o) const { return x0 == o.x0 && y0 == o.y0 && x1 == o.x1 && y1 == o.y1; }
};

std::ostream& operator<<(std::ostream& out, const span& s) {
    return out << "x " << s.x0 << ".." << s.x1 << ", y " << s.y0 << ".." << s.y1;
}

class ScissorViewTest : public sui_test::ui_fixture, public ::testing::WithParamInterface<view_case> {
protected:
    int design_width() const override { return int(GetParam().window_width / GetParam().content_scale); }
    int design_height() const override { return int(GetParam().window_height / GetParam().content_scale); }
    float content_scale() const override { return GetParam().content_scale; }
    void SetUp() override {
        sui_test::ui_fixture::SetUp();
        const view_case& v = GetParam();
        engine::GLView::sharedOpenGLView()->setDesignResolutionSize(v.design_width, v.design_height, v.policy);
        engine::RenderView::sharedView()->surface()->bindFramebuffer();
    }

    // Fills a rectangle of UI pixels (top-left origin, y down) under the
    // director's projection; with `clip`, fills the whole design clipped to
    // the rectangle instead.
    void fill(float x, float y, float width, float height, bool clip) {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        const float unit = 1.0f / GetParam().content_scale;
        const engine::Size design = engine::Director::sharedDirector()->getWinSize();
        engine::matrixStackMatrixMode(engine::MATRIX_MODELVIEW);
        engine::matrixStackPushMatrix();
        engine::matrixStackLoadIdentity();
        if (clip) {
            sui::scissor_clip c(sui::window_rect_of(x, y, width, height));
            const engine::Point all[4] = {{-10, -10}, {design.width + 10, -10}, {design.width + 10, design.height + 10},
                                          {-10, design.height + 10}};
            engine::drawSolidPoly(all, 4, 1, 1, 1, 1, nullptr);
        } else {
            const float l = x * unit, r = (x + width) * unit;
            const float b = design.height - (y + height) * unit, t = design.height - y * unit;
            const engine::Point box[4] = {{l, b}, {r, b}, {r, t}, {l, t}};
            engine::drawSolidPoly(box, 4, 1, 1, 1, 1, nullptr);
        }
        engine::matrixStackPopMatrix();
        glFinish();
    }

    span lit() const {
        const int w = pixel_width(), h = pixel_height();
        std::vector<std::uint8_t> p(std::size_t(w) * h * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
        span s{w, h, -1, -1};
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                if (p[(std::size_t(y) * w + x) * 4] < 128) continue;
                s.x0 = std::min(s.x0, x);
                s.y0 = std::min(s.y0, y);
                s.x1 = std::max(s.x1, x);
                s.y1 = std::max(s.y1, y);
            }
        }
        return s;
    }
};

TEST_P(ScissorViewTest, ClippingToARectangleKeepsThePixelsFillingItLights) {
    struct rect {
        float x, y, width, height;
    };
    // UI pixels.
    const rect rects[] = {{10, 9, 17, 12}, {3.4f, 20.3f, 30, 7.7f}, {0, 0, 21, 5.7f}};
    for (const rect& r : rects) {
        SCOPED_TRACE(std::to_string(r.x) + ", " + std::to_string(r.y) + " " + std::to_string(r.width) + " x " +
                     std::to_string(r.height));
        const sui::_srect box = sui::window_rect_of(r.x, r.y, r.width, r.height);
        for (float edge : {box.x, box.y, box.x + box.width, box.y + box.height})
            ASSERT_GT(std::fabs(edge - std::floor(edge) - 0.5f), 1.0f / 64.0f)
                << "an edge on a pixel's centre: GL's tie rule would decide";
        fill(r.x, r.y, r.width, r.height, false);
        const span filled = lit();
        ASSERT_LE(filled.x0, filled.x1) << "the rectangle is on the window";
        fill(r.x, r.y, r.width, r.height, true);
        EXPECT_EQ(lit(), filled);
    }
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
}

INSTANTIATE_TEST_SUITE_P(
    Views, ScissorViewTest,
    ::testing::Values(view_case{"design_of_the_window", 100, 70, 100, 70, engine::kResolutionExactFit, 1},
                      view_case{"show_all", 100, 70, 48, 32, engine::kResolutionShowAll, 1},
                      view_case{"no_border", 100, 70, 48, 32, engine::kResolutionNoBorder, 1},
                      view_case{"exact_fit_unequal_scales", 100, 70, 48, 32, engine::kResolutionExactFit, 1},
                      view_case{"content_scale_2_show_all", 100, 70, 48, 32, engine::kResolutionShowAll, 2}),
    [](const ::testing::TestParamInfo<view_case>& info) { return std::string(info.param.name); });

}  // namespace
