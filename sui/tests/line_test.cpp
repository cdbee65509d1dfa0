// The line widget: points from numbers, colour and width by read-back on
// real GL (premultiplied translucency, alpha 0, gray), content scale, and a
// line painter of a library file.
#include <gtest/gtest.h>

#include <vector>

#include "sui/widgets/sline.h"
#include "sui/core/widget_factory.h"
#include "sui_fixture.h"
#include "ui_fixture.h"

namespace {

using Line = clib::ref_ptr<sui::sline>;

// The colour of a pixel no widget has drawn over, compared against throughout.
const sui_test::rgba kBlack{0, 0, 0, 255};

// Colour channels only: the surface's alpha takes the blend too.
::testing::AssertionResult rgb_near(sui_test::rgba actual, const sui_test::rgba& expected) {
    // actual is a by-value copy; taking the expected alpha makes pixel_near compare only red,
    // green and blue.
    actual[3] = expected[3];
    return sui_test::pixel_near(actual, expected);
}

class LineTest : public sui_test::ui_fixture {
protected:
    void TearDown() override {
        // Widgets shown on the root are released before the base fixture's own teardown runs.
        root().release_all();
        sui_test::ui_fixture::TearDown();
    }
    // A line widget at the origin, made by the factory.
    static Line line(std::uint32_t color, float width) {
        // The factory's result is cast to sline; a null here fails the EXPECT below.
        Line l = Line::adopt(dynamic_cast<sui::sline*>(sui::create_widget(sui::sui_type_line)));
        EXPECT_NE(l.get(), nullptr);
        l->set_color(color);
        l->set_line_width(width);
        return l;
    }
};

// numbers is a flat list of x, y pairs: 3 or 5 numbers are rejected with zero points, 4 give 2
// points and 8 give 4.
TEST_F(LineTest, PointsFromNumbers) {
    struct Case {
        std::vector<float> numbers;
        int count;
        bool drawn;
    };
    // Half-pixel rows so a 1-pixel line covers exactly row 20.
    const Case cases[] = {
        {{5, 20.5f, 55}, 0, false},
        {{5, 20.5f, 55, 20.5f}, 2, true},
        {{5, 20.5f, 55, 20.5f, 60}, 0, false},
        {{5, 20.5f, 30, 20.5f, 30, 40.5f, 55, 40.5f}, 4, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.numbers.size());
        Line l = line(0xFFFFFFFFu, 1.0f);
        // A valid list set first shows that a rejected list clears the earlier points instead of
        // leaving them in place.
        l->set_points({1, 1, 2, 2});
        l->set_points(c.numbers);
        EXPECT_EQ(l->get_point_count(), c.count);
        if (c.count > 0) {
            // y goes up in GL units.
            EXPECT_EQ(l->get_points()[0], 5.0f);
            // A y of 20.5 is stored as -20.5.
            EXPECT_EQ(l->get_points()[1], -20.5f);
        }
        l->show();
        frame();
        // The red channel passes 200 on row 20 only when the list was accepted; row 21 stays black
        // either way for a 1-pixel line.
        EXPECT_EQ(at(10, 20)[0] > 200, c.drawn);
        EXPECT_TRUE(rgb_near(at(10, 21), kBlack));
        l->hide();
    }
    Line l = line(0xFFFFFFFFu, 1.0f);
    // A single pair is too few for a line.
    l->set_point_list({{1, 2}});
    EXPECT_EQ(l->get_point_count(), 0) << "one point";
    l->set_point_list({{1, 2}, {3, 4}});
    EXPECT_EQ(l->get_point_count(), 2);
}

TEST_F(LineTest, ColourWidthAndAlphaReadBack) {
    struct Case {
        const char* what;
        std::uint32_t color;
        float width;
        int widget_alpha;
        sui_test::rgba on;      // row 20
        sui_test::rgba beside;  // row 21
    };
    const sui_test::rgba red{255, 0, 0, 255};
    // Colours are ARGB: 0x80FF0000 has alpha 0x80 = 128, so red 255 × 128 / 255 ≈ 128 over black,
    // and widget alpha 128 gives the same. A 3-pixel line centred on row 20 covers rows 19 to 21;
    // the 1-pixel line covers row 20 only.
    const Case cases[] = {
        {"3 px red", 0xFFFF0000u, 3.0f, 255, red, red},
        {"1 px red", 0xFFFF0000u, 1.0f, 255, red, kBlack},
        // Premultiplied: half-transparent red over black is half red.
        {"half transparent", 0x80FF0000u, 3.0f, 255, {128, 0, 0, 255}, {128, 0, 0, 255}},
        {"half widget alpha", 0xFFFF0000u, 3.0f, 128, {128, 0, 0, 255}, {128, 0, 0, 255}},
        {"alpha byte 0", 0x00FF0000u, 3.0f, 255, kBlack, kBlack},
        {"widget alpha 0", 0xFFFF0000u, 3.0f, 0, kBlack, kBlack},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Line l = line(c.color, c.width);
        l->set_points({4, 20.5f, 60, 20.5f});
        l->set_alpha(c.widget_alpha);
        l->show();
        frame();
        EXPECT_TRUE(rgb_near(at(30, 20), c.on));
        EXPECT_TRUE(rgb_near(at(30, 21), c.beside));
        EXPECT_TRUE(rgb_near(at(30, 19), c.beside));
        // Row 23 lies past a 3-pixel line in every case.
        EXPECT_TRUE(rgb_near(at(30, 23), kBlack));
        EXPECT_TRUE(rgb_near(at(2, 20), kBlack)) << "before the first point";
        l->hide();
    }
}

TEST_F(LineTest, GrayProgramWhileDrawnGray) {
    Line l = line(0xFFFF0000u, 3.0f);
    l->set_points({4, 20.5f, 60, 20.5f});
    l->set_enable_gray(true);
    l->show();
    frame();
    // The red line drawn with gray on reads back with equal channels, bright enough to tell from
    // the background.
    const sui_test::rgba p = at(30, 20);
    EXPECT_EQ(p[0], p[1]);
    EXPECT_EQ(p[1], p[2]);
    EXPECT_GT(p[0], 20) << "a gray, not black";
}

TEST_F(LineTest, WideLineLeavesOtherOutlinesAtOnePixel) {
    Line wide = line(0xFFFF0000u, 5.0f);
    wide->set_points({4, 10.5f, 60, 10.5f});
    Line thin = line(0xFF00FF00u, 1.0f);
    thin->set_line_width(0.0f);  // GL refuses 0: drawn at the default width
    thin->set_points({4, 40.5f, 60, 40.5f});
    wide->show();
    thin->show();
    frame();
    // A 5-pixel line on row 10.5 covers rows 8 to 12, so row 12 is still red.
    EXPECT_TRUE(rgb_near(at(30, 12), {255, 0, 0, 255}));
    EXPECT_TRUE(rgb_near(at(30, 40), {0, 255, 0, 255}));
    // The thin line drawn after it covers row 40 only, so the wide width did not carry over into
    // its draw.
    EXPECT_TRUE(rgb_near(at(30, 42), kBlack));
}

// A component of the fixture writer's library placing a green 3-px line
// painter from (4, 10) to (60, 10) at the component's origin.
const char* const kLines =
    "{\"files\": {\"lines.sui\": {\"sui\": {\"elements\": ["
    "{\"type\": 3, \"props\": {}},"
    "{\"type\": 6, \"props\": {\"2\": 64, \"3\": 64}, \"frames\": [{\"painters\": ["
    "  {\"type\": 3, \"props\": {\"0\": 0, \"1\": 0, \"5\": \"rule\", \"25\": 4, \"26\": 10,"
    "   \"27\": 60, \"28\": 10, \"29\": 3, \"31\": 4278255360}}]}]}"
    "], \"names\": [[\"lines\", 1]]}}}}";

TEST_F(LineTest, FromALibraryFile) {
    test_support::roots_scope roots;
    // Writes the described files and returns their folder; an empty result means writing failed.
    const std::string dir = sui_test::cached_files(kLines);
    ASSERT_FALSE(dir.empty());
    roots.put_read("lines.sui", test_support::read_file(dir + "lines.sui"));
    // "lines:lines" names the library and then the element; the result is adopted, so this
    // reference belongs to the test.
    clib::ref_ptr<sui::sbase> lines = clib::ref_ptr<sui::sbase>::adopt(root().load_lib("lines:lines"));
    ASSERT_NE(lines.get(), nullptr);
    auto* rule = dynamic_cast<sui::sline*>(lines->find("rule"));
    ASSERT_NE(rule, nullptr);
    EXPECT_EQ(rule->get_line_color(), 0xFF00FF00u);
    EXPECT_EQ(rule->get_line_width(), 3.0f);
    EXPECT_EQ(rule->get_point_count(), 2);
    lines->show();
    frame();
    EXPECT_TRUE(rgb_near(at(30, 10), {0, 255, 0, 255}));
    // Width 3 on row 10 reaches row 9 too, but not row 14.
    EXPECT_TRUE(rgb_near(at(30, 9), {0, 255, 0, 255}));
    EXPECT_TRUE(rgb_near(at(30, 14), kBlack));
    EXPECT_TRUE(rgb_near(at(62, 10), kBlack)) << "past the end point";
    // The widget reference is dropped before the root's widgets and the registry are cleared, so
    // nothing stays loaded for later tests.
    lines = clib::ref_ptr<sui::sbase>();
    root().release_all();
    sui::sdata_manager::get_instance().clear();
}

// At content scale 2 the points stay in UI pixels.
class LineScaleTest : public LineTest {
protected:
    float content_scale() const override { return 2.0f; }
};

TEST_F(LineScaleTest, PointsInPixels) {
    Line l = line(0xFFFFFFFFu, 1.0f);
    l->set_points({10, 40.5f, 100, 40.5f});
    // x 10 is stored divided by the scale: 10 / 2 = 5.
    EXPECT_EQ(l->get_points()[0], 5.0f);
    l->show();
    frame();
    // Yet the line still covers pixel 50 of its span from 10 to 100 and stops before 110.
    EXPECT_TRUE(rgb_near(at(50, 40), {255, 255, 255, 255}));
    EXPECT_TRUE(rgb_near(at(50, 42), kBlack));
    EXPECT_TRUE(rgb_near(at(110, 40), kBlack));
}

}  // namespace
