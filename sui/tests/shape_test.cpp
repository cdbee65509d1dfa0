// The rectangle and circle widgets: colours times the draw alpha, painter
// alpha, geometry, the gray program, read back from real GL.
#include <gtest/gtest.h>

#include "sui/data/spainter.h"
#include "sui/widgets/scomponent.h"
#include "sui/widgets/sshape.h"
#include "sui/core/widget_factory.h"
#include "sui_fixture.h"
#include "ui_fixture.h"

namespace {

using Rect = clib::ref_ptr<sui::srectangle>;
using Circle = clib::ref_ptr<sui::scircle>;

// The colour every test expects wherever no shape covers a pixel.
const sui_test::rgba kBlack{0, 0, 0, 255};

// Colour channels only: the surface's alpha takes the blend too.
::testing::AssertionResult rgb_near(sui_test::rgba actual, const sui_test::rgba& expected) {
    // `actual` is a copy, so overwriting its alpha with the expected one leaves only red, green
    // and blue for `pixel_near` to judge.
    actual[3] = expected[3];
    return sui_test::pixel_near(actual, expected);
}

// Fixture that builds rectangles through the widget factory and, between tests, releases every
// widget shown under the root before the base fixture's own teardown runs.
class ShapeTest : public sui_test::ui_fixture {
protected:
    void TearDown() override {
        root().release_all();
        sui_test::ui_fixture::TearDown();
    }
    static Rect rectangle(int x, int y, int w, int h, std::uint32_t fill) {
        // The factory returns a base pointer, and the cast relies on it making an `srectangle` for
        // `sui_type_rectangle`; `adopt` takes the new object's single reference without adding
        // another.
        Rect r = Rect::adopt(static_cast<sui::srectangle*>(sui::create_widget(sui::sui_type_rectangle)));
        r->set_position(x, y);
        r->set_width_height(w, h);
        r->set_fill_color(fill);
        return r;
    }
};

// The top byte of the fill is its alpha, scaled again by the widget alpha. For example,
// `0x80FF0000` at widget alpha 128 gives red 255 × 128/255 × 128/255 ≈ 64. A zero at either stage
// leaves the surface black.
TEST_F(ShapeTest, FillColourTimesTheDrawAlpha) {
    struct Case {
        std::uint32_t fill;
        int widget_alpha;  // 0..255, the draw alpha's source
        sui_test::rgba inside;
    };
    const Case cases[] = {
        {0xFFFF0000u, 255, {255, 0, 0, 255}},
        {0x80FF0000u, 255, {128, 0, 0, 255}},
        {0x80FF0000u, 128, {64, 0, 0, 255}},
        {0x00FF0000u, 255, kBlack},  // alpha byte 0: nothing, whatever the rest
        {0xFF00FF00u, 0, kBlack},
    };
    // Each case hides its rectangle at the end, so the next case's frame reads only its own.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fill);
        Rect r = rectangle(10, 10, 20, 12, c.fill);
        r->set_alpha(c.widget_alpha);
        r->show();
        frame();
        // The box spans x 10..29 and y 10..21, so (29, 21) is its last pixel, and x 30, y 22 and y
        // 9 lie just outside it.
        EXPECT_TRUE(rgb_near(at(15, 15), c.inside));
        EXPECT_TRUE(rgb_near(at(29, 21), c.inside)) << "the bottom-right pixel";
        EXPECT_TRUE(sui_test::pixel_near(at(30, 15), kBlack)) << "right of the box";
        EXPECT_TRUE(sui_test::pixel_near(at(15, 22), kBlack)) << "below the box";
        EXPECT_TRUE(sui_test::pixel_near(at(15, 9), kBlack)) << "above the box";
        r->hide();
    }
}

// A rectangle with either side 0 draws nothing, and growing the width afterwards makes it draw.
TEST_F(ShapeTest, SizeChangesAndZeroSize) {
    Rect r = rectangle(4, 4, 0, 10, 0xFFFFFFFFu);
    r->show();
    frame();
    EXPECT_TRUE(sui_test::pixel_near(at(4, 6), kBlack)) << "width 0 draws nothing";
    r->set_width(30);
    // After `set_width(30)`, the corners array holds the width and the negated height of 10 at
    // elements 4 and 5.
    EXPECT_EQ(r->get_corners()[4], 30.0f);
    EXPECT_EQ(r->get_corners()[5], -10.0f);
    frame();
    // The box now spans x 4..33, so x 32 is inside it.
    EXPECT_TRUE(sui_test::pixel_near(at(32, 6), {255, 255, 255, 255}));
    r->set_height(0);
    frame();
    EXPECT_TRUE(sui_test::pixel_near(at(6, 6), kBlack));
}

// A red fill drawn through the gray program comes out with three equal channels, strictly between
// black and full intensity.
TEST_F(ShapeTest, GrayProgramWhileDrawnGray) {
    Rect r = rectangle(0, 0, 16, 16, 0xFFFF0000u);
    r->set_enable_gray(true);
    r->show();
    frame();
    const sui_test::rgba p = at(8, 8);
    EXPECT_EQ(p[0], p[1]);
    EXPECT_EQ(p[1], p[2]);
    EXPECT_GT(p[0], 20) << "a gray, not black";
    EXPECT_LT(p[0], 200);
}

// A marked alpha (id 12) replaces a non-zero alpha byte of both colours with the painter alpha.
// For example, 100 = 0x64 turns `0xFF00FF00` into `0x6400FF00`. A zero alpha byte stays zero, and
// an unmarked alpha leaves the colours alone.
TEST_F(ShapeTest, PainterAlphaReplacesASetAlphaByte) {
    struct Case {
        std::uint32_t given;
        bool alpha_set;
        std::uint32_t kept;
    };
    const Case cases[] = {
        {0xFF00FF00u, true, 0x6400FF00u},
        {0x0000FF00u, true, 0x0000FF00u},
        {0xFF00FF00u, false, 0xFF00FF00u},
    };
    for (const Case& c : cases) {
        sui::spainter_rectangle painter(nullptr);
        painter.fill_color = c.given;
        painter.border_color = c.given;
        painter.width = 40;
        painter.height = 20;
        painter.alpha = 100;
        // Marks the ids of the fields set just above, so `init_from_lib` copies them.
        for (unsigned id : {25u, 26u, 27u, 28u}) painter.present.mark(id);
        if (c.alpha_set) painter.present.mark(12);
        Rect r = Rect::adopt(new sui::srectangle());
        // Returns 1 when the painter is a rectangle painter; the circle painter below yields 0.
        ASSERT_EQ(r->init_from_lib(&painter), 1);
        EXPECT_EQ(r->get_fill_color(), c.kept);
        EXPECT_EQ(r->get_border_color(), c.kept);
        EXPECT_EQ(r->get_width(), 40);
        EXPECT_EQ(r->get_height(), 20);
    }
    sui::spainter_circle circle_painter(nullptr);
    EXPECT_EQ(Rect::adopt(new sui::srectangle())->init_from_lib(&circle_painter), 0) << "another kind";
}

// The point list holds `segments` + 1 points, with the first point repeated at the end. At radius
// 50 and 4 segments this gives (50,0), (0,50), (-50,0), (0,-50), (50,0): 10 floats. At 36 segments
// it gives 37 points, or 74 floats.
TEST_F(ShapeTest, CirclePoints) {
    Circle c = Circle::adopt(static_cast<sui::scircle*>(sui::create_widget(sui::sui_type_circle)));
    ASSERT_NE(c.get(), nullptr);
    EXPECT_EQ(c->get_segment(), 36);
    EXPECT_TRUE(c->get_points().empty()) << "radius 0";
    c->set_radius(50);
    c->set_segment(4);
    const float want[10] = {50, 0, 0, 50, -50, 0, 0, -50, 50, 0};
    ASSERT_EQ(c->get_points().size(), 10u);
    for (int i = 0; i < 10; ++i) EXPECT_NEAR(c->get_points()[i], want[i], 1e-4f) << i;
    c->set_segment(36);
    EXPECT_EQ(c->get_points().size(), 74u);
    // No segments: no points, nothing drawn.
    for (int segments : {0, -3}) {
        c->set_segment(segments);
        EXPECT_TRUE(c->get_points().empty()) << segments;
    }
    // The segment count is still -3 from the loop, so this white circle has no points and its
    // centre stays black.
    c->set_fill_color(0xFFFFFFFFu);
    c->set_position(32, 32);
    c->show();
    frame();
    EXPECT_TRUE(sui_test::pixel_near(at(32, 32), kBlack));
}

// With 4 segments, a circle of radius 20 is a diamond whose corners lie 20 pixels from (32, 32).
// Its centre test uses (32, 36), which lies inside the diamond.
TEST_F(ShapeTest, CircleFillAndOutlineReadBack) {
    struct Case {
        std::uint32_t fill, border;
        float border_width;
        sui_test::rgba centre, rim;
    };
    // Radius 20 at (32, 32): the rim pixel is (52, 32).
    const Case cases[] = {
        {0xFF0000FFu, 0, 1.0f, {0, 0, 255, 255}, {0, 0, 255, 255}},
        {0, 0xFFFFFFFFu, 1.0f, kBlack, {255, 255, 255, 255}},
        {0, 0xFFFFFFFFu, 0.0f, kBlack, kBlack},  // width 0: no outline
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.border_width);
        Circle c = Circle::adopt(new sui::scircle());
        c->set_radius(20);
        c->set_segment(4);
        c->set_fill_color(k.fill);
        c->set_border_color(k.border);
        c->set_border_width(k.border_width);
        c->set_position(32, 32);
        c->show();
        frame();
        EXPECT_TRUE(sui_test::pixel_near(at(32, 36), k.centre));
        // The square's right corner: the outline passes through it.
        bool lit = false;
        // Scans x 48..52 on rows 32 and 31 for a strong red or blue, which tolerates where
        // rasterisation puts the corner's edge. The blue fill of the first case also counts as
        // lit.
        for (int x = 48; x <= 52; ++x) lit = lit || at(x, 32)[0] > 100 || at(x, 31)[0] > 100 || at(x, 31)[2] > 100;
        EXPECT_EQ(lit, k.rim != kBlack);
        c->hide();
    }
}

// A component 64 x 64 of the fixture writer's library that places a red
// rectangle painter "box" 20 x 10 at (4, 6) and a circle painter "dot".
const char* const kShapes =
    "{\"files\": {\"shapes.sui\": {\"sui\": {\"elements\": ["
    "{\"type\": 12, \"props\": {}},"
    "{\"type\": 11, \"props\": {}},"
    "{\"type\": 6, \"props\": {\"2\": 64, \"3\": 64}, \"frames\": [{\"painters\": ["
    "  {\"type\": 12, \"props\": {\"0\": 0, \"1\": 0, \"5\": \"box\", \"6\": 4, \"7\": 6,"
    "   \"25\": 4294901760, \"27\": 20, \"28\": 10}},"
    "  {\"type\": 11, \"props\": {\"0\": 1, \"1\": 0, \"5\": \"dot\", \"6\": 40, \"7\": 40}}]}]}"
    "], \"names\": [[\"shapes\", 2]]}}}}";

// `cached_files` writes the library text to disk and returns its directory. `put_read` hands that
// file to the roots scope, and `load_lib` then builds the named component from it.
TEST_F(ShapeTest, FromALibraryFile) {
    test_support::roots_scope roots;
    const std::string dir = sui_test::cached_files(kShapes);
    ASSERT_FALSE(dir.empty());
    roots.put_read("shapes.sui", test_support::read_file(dir + "shapes.sui"));
    clib::ref_ptr<sui::sbase> shapes = clib::ref_ptr<sui::sbase>::adopt(root().load_lib("shapes:shapes"));
    ASSERT_NE(shapes.get(), nullptr);
    auto* box = dynamic_cast<sui::srectangle*>(shapes->find("box"));
    auto* dot = dynamic_cast<sui::scircle*>(shapes->find("dot"));
    ASSERT_NE(box, nullptr);
    ASSERT_NE(dot, nullptr);
    EXPECT_EQ(box->get_fill_color(), 0xFFFF0000u);
    EXPECT_EQ(box->get_width(), 20);
    EXPECT_EQ(dot->get_radius(), 0u) << "the circle takes nothing of its painter";
    shapes->show();
    frame();
    // The box covers x 4..23 and y 6..15, so (5, 7) and (23, 15) lie inside it and (24, 7) and (5,
    // 16) lie just outside.
    EXPECT_TRUE(sui_test::pixel_near(at(5, 7), {255, 0, 0, 255}));
    EXPECT_TRUE(sui_test::pixel_near(at(23, 15), {255, 0, 0, 255}));
    EXPECT_TRUE(sui_test::pixel_near(at(24, 7), kBlack));
    EXPECT_TRUE(sui_test::pixel_near(at(5, 16), kBlack));
    // Drops the test's reference first, so that `release_all` and the clearing of the data manager
    // singleton leave nothing from this library for later tests.
    shapes = clib::ref_ptr<sui::sbase>();
    root().release_all();
    sui::sdata_manager::get_instance().clear();
}

// At content scale 2 the rectangle still covers its box in pixels.
class ShapeScaleTest : public ShapeTest {
protected:
    // Makes the fixture render at twice the design scale.
    float content_scale() const override { return 2.0f; }
};

TEST_F(ShapeScaleTest, RectangleCoversItsBoxInPixels) {
    Rect r = rectangle(5, 5, 10, 6, 0xFF00FF00u);
    r->show();
    frame();
    // Reads the box back in pixels from its screen rectangle rather than from its design
    // coordinates. The corner checks then hold at any scale.
    const sui::srect& s = r->get_screen_rect();
    const int x0 = int(s.x), y0 = int(s.y), x1 = int(s.x + s.width), y1 = int(s.y + s.height);
    EXPECT_TRUE(sui_test::pixel_near(at(x0, y0), {0, 255, 0, 255}));
    EXPECT_TRUE(sui_test::pixel_near(at(x1 - 1, y1 - 1), {0, 255, 0, 255}));
    EXPECT_TRUE(sui_test::pixel_near(at(x1, y0), kBlack));
    EXPECT_TRUE(sui_test::pixel_near(at(x0, y1), kBlack));
}

}  // namespace
