// The label: layout (alignment, lines, wrapping, outline quads), text in
// UTF-8 and GBK, and drawing on real GL with its clip, at content scale 1
// and 2.
#include <gtest/gtest.h>

#include <GLES2/gl2.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>

#include "engine/sprites/sprite_batch.h"
#include "sui/data/sdata.h"
#include "sui/data/sdata_library.h"
#include "sui/data/spainter.h"
#include "sui/core/scissor.h"
#include "sui/widgets/slabel.h"
#include "sui/core/widget_factory.h"
#include "roots_fixture.h"
#include "sui_fixture.h"
#include "test_widget.h"
#include "text_fixture.h"
#include "ui_fixture.h"

namespace {

const auto* const g_fonts = ::testing::AddGlobalTestEnvironment(sui_test::make_font_environment());

using Label = clib::ref_ptr<sui::slabel>;
Label make_label(const char* text) {
    Label l = Label::adopt(new sui::slabel());
    l->set_text_utf8(text);
    return l;
}

// The union of a label's glyph quads in its node space (points, y up).
struct quad_box {
    float left = 1e9f, right = -1e9f, top = -1e9f, bottom = 1e9f;
};
// Takes the min and max corners of the glyphs from index `from` up to but not including `to`. The
// default `to` runs to the end of the render list, and an index past the list's size stops the
// loop. An empty range leaves the inverted starting values, so left stays above right.
quad_box quads_of(const sui::slabel& l, std::size_t from = 0, std::size_t to = ~std::size_t(0)) {
    quad_box b;
    const auto& glyphs = l.get_render_list();
    for (std::size_t i = from; i < glyphs.size() && i < to; ++i) {
        // Each glyph's pos holds four corners as x,y pairs, so c steps through 0, 2, 4, 6: even
        // entries are x and odd entries are y.
        for (int c = 0; c < 8; c += 2) {
            b.left = std::min(b.left, glyphs[i].pos[c]);
            b.right = std::max(b.right, glyphs[i].pos[c]);
            // The y axis points up, so the top edge is the largest y and the bottom edge the
            // smallest.
            b.top = std::max(b.top, glyphs[i].pos[c + 1]);
            b.bottom = std::min(b.bottom, glyphs[i].pos[c + 1]);
        }
    }
    return b;
}

class LabelTest : public sui_test::ui_fixture {
protected:
    int design_width() const override { return 96; }
    int design_height() const override { return 64; }
    // The base fixture tears down first, and then all font resources are released, so no loaded
    // font carries into the next test.
    void TearDown() override {
        sui_test::ui_fixture::TearDown();
        sui::font_resources_manager::get_instance().release_all();
    }

    // The element NAME:NAME of the library NAME.sui that mksui.py writes from
    // the description, and the label painter in it called label.
    struct library_label {
        clib::ref_ptr<sui::sbase> widget;
        sui::slabel* label = nullptr;
    };
    // Fetches the cached files generated for the description and makes NAME.sui readable through
    // the roots scope. It then loads the element "NAME:NAME" and looks up the child called
    // `label`. The label stays null if the load failed or the child is not an slabel, which
    // callers check with ASSERT_NE.
    library_label load_label(test_support::roots_scope& roots, const char* description, const std::string& name,
                             const char* label) {
        const std::string dir = sui_test::cached_files(description);
        roots.put_read(name + ".sui", test_support::read_file(dir + name + ".sui"));
        library_label out;
        out.widget = clib::ref_ptr<sui::sbase>::adopt(root().load_lib((name + ":" + name).c_str()));
        if (out.widget) out.label = dynamic_cast<sui::slabel*>(out.widget->find(label));
        return out;
    }
    // The root's loaded widgets are released first, and then the data manager's records are
    // cleared.
    void unload_libraries() {
        root().release_all();
        sui::sdata_manager::get_instance().clear();
    }
};

// This covers nine alignments, each with auto-size and with a fixed 100 x 50 box. With W = 100, tw
// = 30 and a centred layout, the left edge is (100 - 30) / 2 = 35, and a right layout gives 70.
// With H = 50 and lh = 20, a bottom layout puts the top at -30 and a middle layout at -15.
TEST_F(LabelTest, AlignmentTableWithAndWithoutAutoSize) {
    const std::uint32_t horizontal[] = {sui::sui_text_layout_left, sui::sui_text_layout_center,
                                        sui::sui_text_layout_right};
    const std::uint32_t vertical[] = {sui::sui_text_layout_top, sui::sui_text_layout_middle,
                                      sui::sui_text_layout_bottom};
    for (bool fixed : {false, true}) {
        for (std::uint32_t h : horizontal) {
            for (std::uint32_t v : vertical) {
                // The trace prints the combined flag value, since the flags are combined by
                // addition.
                SCOPED_TRACE(std::to_string(h + v) + (fixed ? " fixed 100 x 50" : " auto-size"));
                Label l = make_label("Hi!");
                l->set_layout(h + v);
                if (fixed) l->set_width_height(100, 50);
                const float tw = float(l->get_text_width()), lh = float(l->get_line_height());
                ASSERT_GT(tw, 0.0f);
                // Under auto-size the box is exactly the text width by one line height, so there
                // is no slack and every alignment expects left 0 and top 0.
                const float W = fixed ? 100.0f : tw, H = fixed ? 50.0f : lh;
                EXPECT_EQ(l->get_width(), int(W));
                EXPECT_EQ(l->get_height(), int(H));
                EXPECT_EQ(l->get_auto_size(), !fixed);
                const quad_box q = quads_of(*l);
                const float want_left = h == sui::sui_text_layout_left ? 0.0f
                                        : h == sui::sui_text_layout_right ? W - tw
                                                                          : (W - tw) / 2;
                EXPECT_FLOAT_EQ(q.left, want_left);
                EXPECT_FLOAT_EQ(q.top - q.bottom, lh) << "glyphs are one line high";
                const float want_top = v == sui::sui_text_layout_top ? 0.0f
                                       : v == sui::sui_text_layout_bottom ? -(H - lh)
                                                                          : -(H - lh) / 2;
                EXPECT_FLOAT_EQ(q.top, want_top);
            }
        }
    }
    // The worked example: a 50-pixel text in a 100-pixel widget.
    Label l = make_label("Hi!");
    // Making the box twice the text width leaves slack equal to tw. For tw = 50 that gives width
    // 100, so a right layout's offset_x is 50 and a centred layout's is 25.
    const int tw = l->get_text_width();
    l->set_width_height(tw * 2, 30);
    l->set_layout(sui::sui_text_layout_right + sui::sui_text_layout_top);
    EXPECT_FLOAT_EQ(l->get_offset_x(), float(tw));
    l->set_layout(sui::sui_text_layout_center + sui::sui_text_layout_top);
    EXPECT_FLOAT_EQ(l->get_offset_x(), tw / 2.0f);
}

TEST_F(LabelTest, EmptyTextAndNewlines) {
    Label empty = make_label("");
    EXPECT_EQ(empty->get_width(), 0);
    // An empty text still gets one line height, here 20 at the default size and scale, and zero
    // width.
    EXPECT_EQ(empty->get_height(), 20) << "font size x scale";
    EXPECT_TRUE(empty->get_render_list().empty());

    // One line: a newline hides the rest.
    Label single = make_label("ab\ncd");
    // In single-line mode only the glyphs before the newline are laid out, so "ab\ncd" yields two
    // quads and the width of "ab".
    EXPECT_EQ(single->get_render_list().size(), 2u);
    EXPECT_EQ(single->get_text_width(), make_label("ab")->get_text_width());

    // Turning multi-line on takes effect at the next layout.
    single->set_is_multiline(true);
    // Changing the flag alone does not lay the text out again, so the count stays 2 until the text
    // is set again.
    EXPECT_EQ(single->get_render_list().size(), 2u);
    const int width_before = single->get_width(), height_before = single->get_height();
    single->set_text_utf8("ab\ncd");
    ASSERT_EQ(single->get_render_list().size(), 4u);
    // A break records the index of the first glyph on the new line. The newline itself adds no
    // glyph, so 4 glyphs give the break {2}.
    EXPECT_EQ(single->get_line_breaks(), std::vector<int>{2});
    EXPECT_EQ(single->get_width(), width_before) << "lines leave an auto size as it was";
    EXPECT_EQ(single->get_height(), height_before);
    const float lh = float(single->get_line_height());
    const quad_box first = quads_of(*single, 0, 2), second = quads_of(*single, 2, 4);
    EXPECT_FLOAT_EQ(first.left, 0.0f);
    EXPECT_FLOAT_EQ(second.left, 0.0f) << "each line starts at the left";
    EXPECT_FLOAT_EQ(first.top, 0.0f);
    EXPECT_FLOAT_EQ(second.top, -lh);
    // After two lines the offset sits two line heights down, for example -40 when lh is 20. Its x
    // is the width of the last line.
    EXPECT_FLOAT_EQ(single->get_offset_y(), -2 * lh);
    EXPECT_FLOAT_EQ(single->get_offset_x(), float(make_label("cd")->get_text_width())) << "last line's width";
    single->set_text_utf8("ab\n");
    // The text ends in a newline, so the last line is empty and offset_x returns to 0.
    EXPECT_EQ(single->get_offset_x(), 0.0f) << "a text ending in a newline";
}

// Scripts pass any number as a size or a scale: the line height (font size
// x vertical scale) saturates at int's range, and a NaN scale gives 0. The
// font size itself is held to the largest one whose glyph atlas fits.
TEST_F(LabelTest, LineHeightSaturatesOutOfIntRange) {
    struct Case {
        int size;
        float scale_y;
        int line_height;
    };
    // INT_MAX as a font size is expected to come back clamped to this largest size.
    const int largest = sui::font_resources_manager::get_instance().max_font_size();
    // Worked case: 20 x 1.5 = 30. A product beyond int's range saturates to INT_MAX or INT_MIN by
    // its sign, infinity gives INT_MAX, and NaN gives 0.
    const Case cases[] = {
        {20, 1.5f, 30},
        {INT_MAX, 1.0f, largest},
        {INT_MAX, 1e30f, INT_MAX},
        {20, 1e30f, INT_MAX},
        {20, -1e30f, INT_MIN},
        {20, INFINITY, INT_MAX},
        {20, NAN, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + " x " + std::to_string(c.scale_y));
        Label l = make_label("");
        // The scale is set before the font size, and then the empty text is set again to force a
        // layout. With empty auto-sized text the height equals the line height.
        l->setScaleY(c.scale_y);
        l->set_font_size(c.size);
        l->set_text_utf8("");
        EXPECT_EQ(l->get_line_height(), c.line_height);
        EXPECT_EQ(l->get_height(), c.line_height);
    }
}

TEST_F(LabelTest, WrapsOnlyAtAFixedSize) {
    Label l = make_label("");
    l->set_is_multiline(true);
    l->set_text_utf8("WWWW");
    EXPECT_TRUE(l->get_line_breaks().empty()) << "auto-size never wraps";
    // Width cases are built from the width w of one "W", so the expected breaks do not depend on
    // the font's metrics.
    const int w = make_label("W")->get_text_width();
    struct Case {
        const char* text;
        int width;
        std::vector<int> breaks;
    };
    // Width 2w fits two glyphs a line, and 2w - 1 fits only one. A box 1 wide still keeps one
    // glyph on each line, so "WWW" breaks at 1 and 2. In "WW\nWW" the newline gives the only
    // break.
    const Case cases[] = {
        {"WWWW", 2 * w, {2}},            // two a line
        {"WWWW", 2 * w - 1, {1, 2, 3}},  // one a line
        {"W", 1, {}},                    // a glyph wider than the box alone does not wrap
        {"WWW", 1, {1, 2}},
        {"WW\nWW", 2 * w, {2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " in " + std::to_string(c.width));
        // A fixed height of 100 turns auto-size off, and setting the text again relayouts with the
        // new width.
        l->set_width_height(c.width, 100);
        l->set_text_utf8(c.text);
        EXPECT_EQ(l->get_line_breaks(), c.breaks);
    }
}

TEST_F(LabelTest, LongTextsBreakPastSixteenBits) {
    // 40,000 glyphs on lines of 100,000 pixels: glyph indexes and line
    // starts go far past 32767.
    const int a = make_label("a")->get_text_width();
    ASSERT_GT(a, 0);
    Label l = make_label("");
    l->set_is_multiline(true);
    l->set_width_height(100000, 20);
    l->set_text_utf8(std::string(40000, 'a').c_str());
    // Whole glyphs a line. For example, a = 10 gives per_line = 10000, breaks at 10000, 20000 and
    // 30000, and four lines.
    const int per_line = 100000 / a;
    const auto& breaks = l->get_line_breaks();
    // Ceiling division gives the number of lines, and one fewer is the number of breaks.
    ASSERT_EQ(breaks.size(), std::size_t((40000 + per_line - 1) / per_line - 1));
    for (std::size_t i = 0; i < breaks.size(); ++i) ASSERT_EQ(breaks[i], int(i + 1) * per_line) << i;
    // The last glyph sits on the last line, at its place in the line.
    const float lh = float(l->get_line_height());
    // Glyph 39999 sits on the last line, whose top is minus lh times the number of breaks. With a
    // = 10 its left edge is (39999 % 10000) x 10 = 99990.
    const quad_box last = quads_of(*l, 39999, 40000);
    EXPECT_FLOAT_EQ(last.top, -lh * float(breaks.size()));
    EXPECT_FLOAT_EQ(last.left, float((39999 % per_line) * a));
}

TEST_F(LabelTest, TtfOffsetAndGbkText) {
    struct Case {
        const char* font;
        int size, want;
    };
    // In this table, names ending in a TTF or TTC extension, in either letter case, get a nonzero
    // offset that follows the size (20 gives 4, 10 gives 2). A bare family name or an empty name
    // gets 0.
    const Case cases[] = {{"x.ttf", 20, 4}, {"fonts/Y.TTC", 20, 4}, {"a.ttf", 10, 2}, {"Arial", 20, 0}, {"", 20, 0}};
    Label l = make_label("");
    for (const Case& c : cases) {
        int out = -1;
        EXPECT_EQ(l->get_ttf_offset(c.font, c.size, &out), c.want) << c.font;
        // The value written through the pointer equals the returned value in every case.
        EXPECT_EQ(out, c.want) << c.font;
    }
    const std::string utf8 = "\xe4\xbd\xa0\xe5\xa5\xbd", gbk = "\xc4\xe3\xba\xc3";
    // Setting the text in GBK must give back the matching UTF-8 and the same GBK bytes. The text
    // counts 2 characters, while get_character_len reports 4.
    l->set_text_gbk(gbk.c_str());
    EXPECT_EQ(l->get_text_utf8(), utf8);
    EXPECT_EQ(l->get_text_gbk(), gbk);
    EXPECT_EQ(l->get_text_len(), 2);
    EXPECT_EQ(l->get_character_len(), 4);
    l->set_text_utf8("a\xf0\x9f\x98\x80");  // no GBK form
    // Each of the five input bytes becomes one '?', the ASCII 'a' included, so a failed conversion
    // replaces the whole text.
    EXPECT_STREQ(l->get_text_gbk(), "?????");
    l->set_text_gbk("\x81");  // cut short
    // A GBK lead byte with no trail byte converts to an empty text, and so does a null pointer.
    EXPECT_STREQ(l->get_text_utf8(), "");
    l->set_text_gbk(nullptr);
    EXPECT_STREQ(l->get_text_utf8(), "");
}

TEST_F(LabelTest, OneQuadAGlyphOrFiveWithAnOutline) {
    struct Case {
        const char* what;
        std::uint32_t border;
        float alpha;
        std::uint32_t per_glyph;
    };
    // The border colour's top byte is its alpha. An alpha of 0 draws one quad a glyph, and any
    // alpha that stays above 0 after the label's alpha is applied draws five.
    const Case cases[] = {
        {"no outline", 0x00FF0000u, 1.0f, 1},
        {"outline", 0xFF00FF00u, 1.0f, 5},
        {"faint outline", 0x01FF0000u, 1.0f, 5},
        {"faint outline at half alpha", 0x01FF0000u, 0.5f, 1},  // trunc(1 x 0.5) = 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Label l = make_label("abc");
        l->set_border_color(c.border);
        // Converts the alpha to 0..255 with rounding: 1.0 gives 255 and 0.5 gives 128. That makes
        // the faint border 1 x 128 / 255, which truncates to 0.
        l->set_alpha(int(c.alpha * 255 + 0.5f));
        // Draw items exist only once a frame has drawn the shown label. Hiding it and drawing
        // another frame afterwards keeps each case's label on screen alone.
        l->show();
        frame();
        std::uint32_t quads = 0;
        for (const auto& item : l->get_draw_items()) quads += item.quads;
        // Three glyphs times the quads a glyph.
        EXPECT_EQ(quads, 3 * c.per_glyph);
        EXPECT_EQ(l->get_draw_items().size(), 1u) << "one batch for one atlas";
        l->hide();
        frame();
    }
}

TEST_F(LabelTest, FromElementAndPainterRecords) {
    sui::sdata_label record(nullptr);
    record.font_name = "fonts/Title.ttf";
    record.font_size = 30.7f;
    record.font_color = 0xFF112233u;
    record.layout = sui::sui_text_layout_center + sui::sui_text_layout_top;
    record.border_color = 0x80FF0000u;
    record.border_weight = 1.5f;
    record.multi_line = true;  // given a value but not marked: not applied
    // Only the fields whose ids are marked present are applied. multi_line is set but unmarked, so
    // the label stays single-line.
    for (unsigned id : {18u, 19u, 21u, 22u, 25u, 26u}) record.present.mark(id);
    // Made through the widget factory by type id and cast down, since the factory returns the base
    // type.
    Label l = Label::adopt(static_cast<sui::slabel*>(sui::create_widget(sui::sui_type_label)));
    ASSERT_NE(l.get(), nullptr);
    ASSERT_EQ(l->init_from_data(&record), 1);
    EXPECT_STREQ(l->get_font_name(), "fonts/Title.ttf");
    // The record's float font size 30.7 becomes the integer 30.
    EXPECT_EQ(l->get_font_size(), 30);
    EXPECT_EQ(l->get_font_color(), 0xFF112233u);
    EXPECT_EQ(l->get_layout(), record.layout);
    EXPECT_EQ(l->get_border_color(), 0x80FF0000u);
    EXPECT_EQ(l->get_border_weight(), 1.5f);
    EXPECT_FALSE(l->get_is_multiline());
    // A record of another kind is refused.
    sui::sdata_textbox other(nullptr);
    EXPECT_EQ(l->init_from_data(&other), 0);

    // A painter gives the text and a fixed size.
    sui::spainter_label painter(nullptr);
    painter.text = "Painted";
    painter.width = 80;
    painter.height = 30;
    // A painter sets the text and a fixed size, which turns auto-size off. It is applied on top of
    // the record loaded above.
    ASSERT_EQ(l->init_from_lib(&painter), 1);
    EXPECT_STREQ(l->get_text_utf8(), "Painted");
    EXPECT_EQ(l->get_width(), 80);
    EXPECT_EQ(l->get_height(), 30);
    EXPECT_FALSE(l->get_auto_size());
}

// A UI library "hud": a label style (red, left and top) and a component
// 96 x 40 whose frame places a label painter "hp" with the text "HP", 40 x 24
// at (4, 4), on that style.
const char* const kHud =
    "{\"files\": {\"hud.sui\": {\"sui\": {\"elements\": ["
    "{\"type\": 2, \"props\": {\"19\": 20.0, \"21\": 4294901760, \"22\": 17}},"
    "{\"type\": 6, \"props\": {\"2\": 96, \"3\": 40}, \"frames\": [{\"painters\": ["
    "  {\"type\": 2, \"props\": {\"0\": 0, \"1\": 0, \"5\": \"hp\", \"6\": 4, \"7\": 4,"
    "   \"25\": \"HP\", \"26\": 40, \"27\": 24}}]}]}"
    "], \"names\": [[\"red_text\", 0], [\"hud\", 1]]}}}}";

// The style's colour and layout reach the painter's label. The painter's position puts the label's
// screen rect at (4, 4), and then every strongly red pixel must fall inside that rect.
TEST_F(LabelTest, FromALibraryFileToThePixels) {
    test_support::roots_scope roots;
    const library_label hud = load_label(roots, kHud, "hud", "hp");
    sui::slabel* hp = hud.label;
    ASSERT_NE(hp, nullptr);
    EXPECT_STREQ(hp->get_text_utf8(), "HP");
    EXPECT_EQ(hp->get_font_color(), 0xFFFF0000u);
    EXPECT_EQ(hp->get_layout(), 17u);
    EXPECT_EQ(hp->get_width(), 40);
    EXPECT_EQ(hp->get_height(), 24);
    hud.widget->show();
    frame();
    const sui::srect& r = hp->get_screen_rect();
    EXPECT_EQ(int(r.x), 4);
    EXPECT_EQ(int(r.y), 4);
    int red = 0, outside = 0;
    for (int y = 0; y < pixel_height(); ++y) {
        for (int x = 0; x < pixel_width(); ++x) {
            const sui_test::rgba p = at(x, y);
            // Counts a pixel as red when R is at least 128 and both G and B are at most 40.
            if (p[0] < 128 || p[1] > 40 || p[2] > 40) continue;
            ++red;
            if (x < r.x || x >= r.x + r.width || y < r.y || y >= r.y + r.height) ++outside;
        }
    }
    EXPECT_GT(red, 10);
    EXPECT_EQ(outside, 0);
    // Releases the loaded library before the roots scope ends with the test.
    unload_libraries();
}

// A library whose numbers are far out of range: a label style with font
// size 1e25 and a painter "big" on it scaled 1e12 in both directions.
const char* const kHuge =
    "{\"files\": {\"huge.sui\": {\"sui\": {\"elements\": ["
    "{\"type\": 2, \"props\": {\"19\": 1e25, \"21\": 4294901760}},"
    "{\"type\": 6, \"props\": {\"2\": 96, \"3\": 40}, \"frames\": [{\"painters\": ["
    "  {\"type\": 2, \"props\": {\"0\": 0, \"1\": 0, \"5\": \"big\", \"6\": 4, \"7\": 4,"
    "   \"8\": 1e12, \"9\": 1e12, \"25\": \"HP\", \"26\": 40, \"27\": 24}}]}]}"
    "], \"names\": [[\"style\", 0], [\"huge\", 1]]}}}}";

// Such a library is built and drawn: the font size is held to the largest
// atlas, and the clip box, far beyond int's range, saturates.
TEST_F(LabelTest, NumbersOutOfRangeFromALibraryFile) {
    test_support::roots_scope roots;
    const library_label huge = load_label(roots, kHuge, "huge", "big");
    sui::slabel* big = huge.label;
    ASSERT_NE(big, nullptr);
    // The 1e25 font size from the style is clamped to the largest atlas size, while the 1e12 scale
    // is kept as given.
    EXPECT_EQ(big->get_font_size(), sui::font_resources_manager::get_instance().max_font_size());
    EXPECT_FLOAT_EQ(big->get_scale_x(), 1e12f);
    huge.widget->show();
    // The first frame renders glyphs and builds batches, and the second draws from them. Both must
    // leave the scissor test off and raise no GL error.
    frame();
    frame();
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST)) << "the clip is undone after the label";
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    unload_libraries();
}

// The clip box in window pixels, whatever the numbers: the pixels whose
// centres lie in the rectangle (edges a rounding error off whole pixels
// keep them), saturated to int, a negative or NaN size as 0.
TEST_F(LabelTest, ClipBoxSaturatesBeyondIntRange) {
    const float nan = NAN;
    struct Case {
        sui::_srect box;
        GLint want[4];
    };
    // Worked case: x 1.5, width 10.9 spans 1.5..12.4, where pixel centres 1.5 to 11.5 give x 1 and
    // width 11. y 2.5, height 20.2 spans 2.5..22.7, giving y 2 and height 21. In the second row, y
    // 2.6 moves the first centre to 3.5, giving y 3 and height 20.
    const Case cases[] = {
        {{1.5f, 2.5f, 10.9f, 20.2f}, {1, 2, 11, 21}},
        {{1.4f, 2.6f, 10.2f, 20.8f}, {1, 3, 11, 20}},
        {{1.9999981f, 4.0000019f, 21.0f, 9.9999981f}, {2, 4, 21, 10}},
        {{1e12f, 1e12f, 1e12f, 1e12f}, {INT_MAX, INT_MAX, INT_MAX, INT_MAX}},
        {{-1e12f, -1e12f, 1e12f, INFINITY}, {INT_MIN, INT_MIN, INT_MAX, INT_MAX}},
        {{nan, nan, nan, nan}, {0, 0, 0, 0}},
        {{3, 4, -5, -1e30f}, {3, 4, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.box.x) + "," + std::to_string(c.box.y) + " " + std::to_string(c.box.width) +
                     " x " + std::to_string(c.box.height));
        // Starting with the test off and a known box shows what the clip sets. The check after the
        // scope shows the clip turns the test off again when it ends.
        glDisable(GL_SCISSOR_TEST);
        glScissor(7, 7, 7, 7);
        GLint box[4] = {};
        {
            sui::scissor_clip clip(c.box);
            // Even a saturated or zero-sized box reports visible here.
            EXPECT_TRUE(clip.visible());
            // The box is read while the clip is still alive, before its scope closes.
            glGetIntegerv(GL_SCISSOR_BOX, box);
        }
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        for (int i = 0; i < 4; ++i) EXPECT_EQ(box[i], c.want[i]) << i;
        EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
    }
}

// Drawing on real GL, at content scale 1 and 2.
class LabelDrawTest : public LabelTest, public ::testing::WithParamInterface<float> {
protected:
    float content_scale() const override { return GetParam(); }

    // Pixels brighter than the background, and whether all lie in the box
    // (window pixels, y down).
    struct ink {
        // Counts lit pixels and those outside the box, and keeps the brightest one. The mask
        // records the box row by row, '#' for lit and '.' for dark, so two drawings can be
        // compared shape for shape.
        int count = 0, outside = 0;
        sui_test::rgba brightest{0, 0, 0, 0};
        std::string mask;
    };
    ink ink_in(int x0, int y0, int w, int h) const {
        ink r;
        for (int y = 0; y < pixel_height(); ++y) {
            for (int x = 0; x < pixel_width(); ++x) {
                const sui_test::rgba p = at(x, y);
                // A pixel is lit when its R + G + B exceeds 30.
                const bool lit = p[0] + p[1] + p[2] > 30;
                const bool inside = x >= x0 && x < x0 + w && y >= y0 && y < y0 + h;
                if (inside) r.mask += lit ? '#' : '.';
                if (!lit) continue;
                ++r.count;
                if (!inside) ++r.outside;
                if (p[0] + p[1] + p[2] > r.brightest[0] + r.brightest[1] + r.brightest[2]) r.brightest = p;
            }
        }
        return r;
    }
    ink ink_of(const sui::slabel& l) const {
        const sui::srect& s = l.get_screen_rect();
        // The screen rect is truncated to whole pixels before scanning.
        return ink_in(int(s.x), int(s.y), int(s.width), int(s.height));
    }
};

TEST_P(LabelDrawTest, DrawsInsideItsBoxInTheFontColour) {
    Label l = make_label("HI");
    l->set_font_color(0xFFFF0000u);
    l->set_position(6, 5);
    l->show();
    frame();
    const ink i = ink_of(*l);
    EXPECT_GT(i.count, 10);
    EXPECT_EQ(i.outside, 0);
    // The brightest lit pixel must be within 3 of pure red in each channel.
    EXPECT_TRUE(sui_test::pixel_near(i.brightest, {255, 0, 0, 255}, 3));
    EXPECT_GE(l->get_screen_rect().x, 6.0f * 1);

    // A fixed box narrower than the text clips it.
    l->set_width_height(l->get_text_width() / 2, l->get_height());
    frame();
    const ink clipped = ink_of(*l);
    EXPECT_GT(clipped.count, 0);
    EXPECT_EQ(clipped.outside, 0);
    EXPECT_LT(clipped.count, i.count);
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST)) << "the scissor test is off again after the label";
}

TEST_P(LabelDrawTest, CjkComesFromTheFallbackFont) {
    Label cjk = make_label("\xe4\xbd\xa0");
    cjk->set_position(4, 4);
    cjk->show();
    frame();
    const ink from_fallback = ink_of(*cjk);
    cjk->set_text_utf8("?");
    frame();
    const ink question = ink_of(*cjk);
    EXPECT_GT(from_fallback.count, 10);
    EXPECT_EQ(from_fallback.outside, 0);
    // Compares the two drawings pixel for pixel within the label's box.
    EXPECT_NE(from_fallback.mask, question.mask) << "an ideograph, not the stand-in";
}

// A label whose glyphs stay inside its clip leaves the scissor alone and
// joins the other labels' draws; one that is cut clips, which draws what is
// queued first.
TEST_P(LabelDrawTest, OnlyLabelsThatAreCutSetAScissorBox) {
    struct Case {
        const char* name;
        int second_width;  // 0: auto size
        bool second_clips;
        std::uint64_t boxes;
        std::uint64_t draws;
    };
    // A cut label sets one scissor box and splits the single atlas draw into two, flushing what
    // was queued before it. A label that fits, or one whose clipping is turned off, sets no box
    // and shares one draw.
    const Case cases[] = {
        {"both fit", 0, true, 0, 1},
        {"the second is cut", 8, true, 1, 2},
        {"the second overflows but does not clip", 8, false, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Label first = make_label("HI");
        first->set_position(2, 2);
        Label second = make_label("HI");
        second->set_position(2, 30);
        // A width of 0 leaves the second label auto-sized.
        if (c.second_width) second->set_width_height(c.second_width, second->get_height());
        second->set_is_need_scissor(c.second_clips);
        first->show();
        second->show();
        frame();  // glyphs rendered, batches built
        // Counters are read after the first frame, so only the second frame's calls, with glyphs
        // already built, are counted.
        const std::uint64_t boxes = sui::scissor_box_calls(), draws = engine::spriteBatchDrawCalls();
        frame();
        EXPECT_EQ(sui::scissor_box_calls() - boxes, c.boxes);
        EXPECT_EQ(engine::spriteBatchDrawCalls() - draws, c.draws) << "one atlas: one draw unless a clip splits it";
        EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
        first->hide();
        second->hide();
    }
}

// A parent that clips its children to its own rectangle.
class clipping_parent : public sui_test::test_widget {
public:
    GLint box_after_child[4] = {0, 0, 0, 0};
    GLint known_after_child[4] = {0, 0, 0, 0};  // as the clips keep it
    // Clips to its own screen rect in window coordinates and draws nothing more when that is
    // empty. After its children draw, it records both GL's scissor box and the box the clips
    // report as active, so the test can check a child's clip restored them.
    void draw(float x, float y, float alpha, float sx, float sy, bool gray) override {
        sui::sbase::draw(x, y, alpha, sx, sy, gray);
        const sui::srect& s = get_screen_rect();
        sui::scissor_clip clip(sui::window_rect_of(s.x, s.y, s.width, s.height));
        if (!clip.visible()) return;
        sui_test::test_widget::draw(x, y, alpha, sx, sy, gray);
        glGetIntegerv(GL_SCISSOR_BOX, box_after_child);
        // active_scissor_box returns true while a clip is active and writes out that clip's box.
        EXPECT_TRUE(sui::active_scissor_box(known_after_child));
    }
};

TEST_P(LabelDrawTest, NothingOutsideAClippingParent) {
    clib::ref_ptr<clipping_parent> parent = clib::ref_ptr<clipping_parent>::adopt(new clipping_parent());
    parent->rgb = {0, 0, 0};
    parent->set_width_height(20, 30);
    parent->set_position(10, 10);
    // "WWWW" is wider than the 20-pixel parent, and the label at x 60 lies past the parent's right
    // edge.
    Label inside = make_label("WWWW");  // wider than the parent
    inside->set_position(2, 2);
    Label away = make_label("W");        // wholly outside the parent
    away->set_position(60, 2);
    parent->add_child(inside.get());
    parent->add_child(away.get());
    parent->show();
    frame();
    const sui::srect& p = parent->get_screen_rect();
    const ink i = ink_in(int(p.x), int(p.y), int(p.width), int(p.height));
    EXPECT_GT(i.count, 10);
    EXPECT_EQ(i.outside, 0) << "neither label draws outside the parent";
    // The parent's own box is back after its child drew.
    // Its edges lie on whole pixels, up to rounding.
    const sui::_srect want = sui::window_rect_of(p.x, p.y, p.width, p.height);
    // Rounds each edge rather than the size. For example, x 10.4 and width 20 give left 10, right
    // 30 and width 20.
    const long left = std::lround(want.x), bottom = std::lround(want.y);
    EXPECT_EQ(parent->box_after_child[0], left);
    EXPECT_EQ(parent->box_after_child[1], bottom);
    EXPECT_EQ(parent->box_after_child[2], std::lround(want.x + want.width) - left);
    EXPECT_EQ(parent->box_after_child[3], std::lround(want.y + want.height) - bottom);
    EXPECT_TRUE(std::equal(parent->known_after_child, parent->known_after_child + 4, parent->box_after_child))
        << "the clips know the box GL has";
    GLint none[4];
    // Once the frame is done, no clip remains active.
    EXPECT_FALSE(sui::active_scissor_box(none)) << "no clip after the frame";
}

// Every LabelDrawTest runs at content scale 1 and at 2.
INSTANTIATE_TEST_SUITE_P(ContentScale, LabelDrawTest, ::testing::Values(1.0f, 2.0f));

TEST(ScissorRect, IntersectionTable) {
    struct Case {
        sui::_srect a, b;
        bool overlap;
        sui::_srect both;
    };
    // Rects are x, y, width, height. {0,0,10,10} and {5,5,10,10} share 5..10 on each axis, giving
    // {5,5,5,5}. Edges that touch count as overlapping with zero width, and rects that do not meet
    // give an all-zero rect.
    const Case cases[] = {
        {{0, 0, 10, 10}, {5, 5, 10, 10}, true, {5, 5, 5, 5}},
        {{0, 0, 10, 10}, {10, 0, 5, 5}, true, {10, 0, 0, 5}},  // touching edges overlap
        {{0, 0, 10, 10}, {11, 0, 5, 5}, false, {0, 0, 0, 0}},
        {{0, 0, 10, 10}, {2, 2, 3, 3}, true, {2, 2, 3, 3}},
        {{0, 20, 10, 10}, {0, 0, 10, 10}, false, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sui::_srect::is_intersect(c.a, c.b), c.overlap);
        const sui::_srect r = sui::_srect::get_intersect(c.a, c.b);
        EXPECT_EQ(r.x, c.both.x);
        EXPECT_EQ(r.y, c.both.y);
        EXPECT_EQ(r.width, c.both.width);
        EXPECT_EQ(r.height, c.both.height);
    }
}

}  // namespace
