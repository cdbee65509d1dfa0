// Window pixels of node boxes against the pixels GL fills for the same
// boxes, read back from headless Mesa: in viewports offset from the window's
// corner and scaled by fractions of a pixel, under a model-view that moves
// and scales. The UI's clip boxes and the sprite batch's overlap test both
// stand on this mapping.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/draw/primitives.h"
#include "engine/draw/window_pixels.h"
#include "render_fixture.h"

namespace {

// Inclusive pixel ranges; x1 < x0 when nothing is there.
struct Span {
    int x0 = 0, y0 = 0, x1 = -1, y1 = -1;
    bool operator==(const Span& o) const { return x0 == o.x0 && y0 == o.y0 && x1 == o.x1 && y1 == o.y1; }
};

std::ostream& operator<<(std::ostream& out, const Span& s) {
    return out << "x " << s.x0 << ".." << s.x1 << ", y " << s.y0 << ".." << s.y1;
}

class WindowPixelsTest : public engine_test::RenderTest {
protected:
    void TearDown() override {
        glViewport(0, 0, kWidth, kHeight);
        RenderTest::TearDown();
    }

    // The pixels that are lit (y up from the bottom row).
    static Span lit() {
        std::vector<std::uint8_t> p(std::size_t(kWidth) * kHeight * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
        Span s{kWidth, kHeight, -1, -1};
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                if (p[(std::size_t(y) * kWidth + x) * 4] < 128) continue;
                s.x0 = std::min(s.x0, x);
                s.y0 = std::min(s.y0, y);
                s.x1 = std::max(s.x1, x);
                s.y1 = std::max(s.y1, y);
            }
        }
        return s;
    }

    // The pixels whose centres lie inside the rectangle; asserts that no
    // edge lies so near a centre that GL's tie rule would decide.
    static Span centresInside(const engine::WindowRect& w) {
        for (float edge : {w.left, w.right, w.bottom, w.top}) {
            const float off = edge - std::floor(edge);
            EXPECT_GT(std::fabs(off - 0.5f), 1.0f / 64.0f) << "a case with an edge on a pixel's centre";
        }
        return Span{int(std::ceil(w.left - 0.5f)), int(std::ceil(w.bottom - 0.5f)), int(std::ceil(w.right - 0.5f)) - 1,
                    int(std::ceil(w.top - 0.5f)) - 1};
    }
};

TEST_F(WindowPixelsTest, BoundsAreThePixelsGLFills) {
    struct Case {
        const char* name;
        GLint viewport[4];
        float move_x, move_y, scale;
        float box[4];  // left, bottom, right, top in the node's space
    };
    const Case cases[] = {
        {"the whole window", {0, 0, kWidth, kHeight}, 0, 0, 1, {10.2f, 5.7f, 30.4f, 20.1f}},
        {"offset and scaled by fractions", {7, 3, 50, 37}, 0, 0, 1, {10.2f, 5.7f, 40.4f, 50.3f}},
        {"a moved and scaled node", {7, 3, 50, 37}, 3.3f, -2.1f, 1.37f, {4, 6, 20, 25}},
        {"reaching out of the viewport", {5, 9, 40, 30}, 0, 0, 1, {-10.2f, 30.7f, 20.4f, 80.3f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        glViewport(c.viewport[0], c.viewport[1], c.viewport[2], c.viewport[3]);
        clear();
        engine::matrixStackPushMatrix();
        engine::matrixStackTranslatef(c.move_x, c.move_y, 0);
        engine::Mat4 scale;
        engine::mat4Scaling(&scale, c.scale, c.scale, 1);
        engine::matrixStackMultMatrix(&scale);
        const engine::Point corners[4] = {{c.box[0], c.box[1]}, {c.box[2], c.box[1]}, {c.box[2], c.box[3]},
                                          {c.box[0], c.box[3]}};
        engine::drawSolidPoly(corners, 4, 1, 1, 1, 1, nullptr);
        engine::WindowRect window;
        ASSERT_TRUE(engine::nodeBoxToWindow(c.box, &window));
        engine::matrixStackPopMatrix();
        glFinish();

        GLint viewport[4];
        engine::currentViewport(viewport);
        EXPECT_TRUE(std::equal(viewport, viewport + 4, c.viewport)) << "the viewport GL has";
        // GL draws nothing outside its viewport.
        Span want = centresInside(window);
        want.x0 = std::max(want.x0, int(c.viewport[0]));
        want.y0 = std::max(want.y0, int(c.viewport[1]));
        want.x1 = std::min(want.x1, int(c.viewport[0] + c.viewport[2] - 1));
        want.y1 = std::min(want.y1, int(c.viewport[1] + c.viewport[3] - 1));
        EXPECT_EQ(lit(), want);
    }
}

// A box given in world space (the projection alone) lands where the same
// box drawn under an empty model-view does.
TEST_F(WindowPixelsTest, WorldBoxesIgnoreTheModelView) {
    glViewport(7, 3, 50, 37);
    const float box[4] = {10.2f, 5.7f, 40.4f, 50.3f};
    engine::WindowRect plain, world;
    ASSERT_TRUE(engine::nodeBoxToWindow(box, &plain));
    engine::matrixStackPushMatrix();
    engine::matrixStackTranslatef(11, 13, 0);
    ASSERT_TRUE(engine::worldBoxToWindow(box, &world));
    engine::matrixStackPopMatrix();
    EXPECT_EQ(world.left, plain.left);
    EXPECT_EQ(world.bottom, plain.bottom);
    EXPECT_EQ(world.right, plain.right);
    EXPECT_EQ(world.top, plain.top);
}

TEST_F(WindowPixelsTest, PointsWithNoPlaceOnTheWindowAreRefused) {
    const GLint viewport[4] = {0, 0, 64, 64};
    engine::Mat4 perspective;
    ASSERT_NE(engine::mat4PerspectiveProjection(&perspective, 60, 1, 0.1f, 100), nullptr);
    engine::Mat4 ortho, doubling;
    engine::mat4OrthographicProjection(&ortho, 0, 64, 0, 64, -1024, 1024);
    engine::mat4Scaling(&doubling, 2, 2, 1);
    const float huge = std::numeric_limits<float>::max();
    struct Case {
        const char* name;
        const engine::Mat4* to_clip;
        engine::Vec3 point;
        bool placed;
    };
    const Case cases[] = {
        {"in front of the eye", &perspective, {1, 1, -10}, true},
        {"behind the eye", &perspective, {1, 1, 10}, false},
        {"at the eye", &perspective, {0, 0, 0}, false},
        {"out of float range", &doubling, {huge, huge, 0}, false},
        {"not a number", &ortho, {NAN, 1, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const engine::Vec3 points[2] = {{1, 1, c.to_clip == &perspective ? -10.0f : 0.0f}, c.point};
        engine::WindowRect window;
        EXPECT_EQ(engine::windowBoundsOf(*c.to_clip, viewport, points, 2, &window), c.placed);
    }
}

}  // namespace
