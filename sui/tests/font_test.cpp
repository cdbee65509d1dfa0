// Glyph atlases, text measuring and cutting, and character set conversion,
// on FreeType with pinned fonts and real GL ES 2.0 textures.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "roots_fixture.h"
#include "sui/font/font_resources_manager.h"
#include "sui/font/text_measure.h"
#include "sui/font/utf8_walk.h"
#include "text_fixture.h"

namespace {

using sui::font_item_data;
using sui::font_render_data;
using sui::font_resources_manager;
using sui_test::GlyphTest;

const auto* const g_fonts = ::testing::AddGlobalTestEnvironment(sui_test::make_font_environment());

std::uint64_t key_of(const std::string& ch) { return sui::utf8_glyph_key(ch.data(), ch.size()); }

font_resources_manager& fonts() { return font_resources_manager::get_instance(); }

// One glyph request inside its own batch.
font_item_data request(const std::string& ch, int size, int* height = nullptr) {
    font_item_data record;
    fonts().start_create_texture();
    fonts().create_font(fonts().default_font_name.c_str(), size, key_of(ch), height, record);
    fonts().end_create_texture();
    return record;
}

// The glyph's rectangle in atlas pixels, from its uv.
struct box {
    int x, y, w, h;
};
box box_of(const font_item_data& r) {
    const float w = float(r.texture->get_width()), h = float(r.texture->get_height());
    return box{int(std::lround(r.uv[0] * w)), int(std::lround(r.uv[1] * h)),
               int(std::lround((r.uv[4] - r.uv[0]) * w)), int(std::lround((r.uv[3] - r.uv[1]) * h))};
}

TEST(Utf8Walk, MeasuresAndCuttersAgreeOnCharacters) {
    struct Case {
        const char* name;
        std::string text;
        std::uint32_t items;      // get_font_item_len
        std::uint32_t display;    // get_character_len
        std::string first;        // get_text_by_count 1
        std::string first_two;    // get_text_by_count 2
    };
    const Case cases[] = {
        {"empty", "", 0, 0, "", ""},
        {"ascii", "abc", 3, 3, "a", "ab"},
        {"ascii and cjk", "a\xe4\xbd\xa0", 2, 3, "a", "a\xe4\xbd\xa0"},
        {"cjk", "\xe4\xbd\xa0\xe5\xa5\xbd!", 3, 5, "\xe4\xbd\xa0", "\xe4\xbd\xa0\xe5\xa5\xbd"},
        {"two-byte", "\xc3\xa9t\xc3\xa9", 3, 5, "\xc3\xa9", "\xc3\xa9t"},
        // A stray continuation byte starts an eight-byte character, cut at the end.
        {"stray continuation", "\x80" "ab", 2, 2, "\x80" "ab", "\x80" "ab"},
        // 0xFF does too: it takes the next seven bytes with it.
        {"0xff", "\xff" "abcdefgh", 9, 3, "\xff" "abcdefg", "\xff" "abcdefgh"},
        // A sequence cut short by the end of the text holds what is there.
        {"cut short", "a\xe4\xbd", 2, 3, "a", "a\xe4\xbd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sui::get_font_item_len(c.text.c_str()), c.items);
        EXPECT_EQ(sui::get_character_len(c.text.c_str()), c.display);
        std::string out = "junk";
        sui::get_text_by_count(c.text.c_str(), 1, out);
        EXPECT_EQ(out, c.first);
        sui::get_text_by_count(c.text.c_str(), 2, out);
        EXPECT_EQ(out, c.first_two);
        sui::get_text_by_count(c.text.c_str(), 100, out);
        EXPECT_EQ(out, c.text);
        sui::get_text_by_count(c.text.c_str(), 0, out);
        EXPECT_EQ(out, "");
        sui::get_text_by_count(c.text.c_str(), -3, out);
        EXPECT_EQ(out, "");
    }
    EXPECT_EQ(sui::get_font_item_len(nullptr), 0u);
    EXPECT_EQ(sui::get_character_len(nullptr), 0u);
    // Glyph keys: the bytes from the lowest up; a newline is 10.
    EXPECT_EQ(key_of("\n"), 10u);
    EXPECT_EQ(key_of("\xe4\xbd\xa0"), 0xa0bde4u);
}

TEST(Charset, AgreesWithTheIconvCommand) {
    struct Case {
        const char* name;
        std::string utf8;
    };
    const Case cases[] = {
        {"ascii", "Score 100"},
        {"cjk", "\xe6\xb8\xb8\xe6\x88\x8f\xe5\xae\xa2\xe6\x88\xb7\xe7\xab\xaf"},
        {"mixed", "Lv.3 \xe5\x8b\x87\xe8\x80\x85!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const test_support::command_result gbk = test_support::run_command("iconv -f UTF-8 -t GBK", c.utf8);
        ASSERT_EQ(gbk.status, 0);
        std::string out;
        EXPECT_EQ(sui::convert_charset(c.utf8.c_str(), out, "UTF-8", "GBK"), 0);
        EXPECT_EQ(out, gbk.out);
        std::string back;
        EXPECT_EQ(sui::convert_charset(out.c_str(), back, "GBK", "UTF-8"), 0);
        EXPECT_EQ(back, c.utf8);
    }
    // Failures leave the output as it was; no text or no code does too, but
    // counts as success; an empty text empties it.
    struct Failure {
        const char* name;
        const char* text;
        const char* from;
        const char* to;
        int result;
        const char* out;
    };
    const Failure failures[] = {
        {"invalid utf-8", "ab\xff\xfe", "UTF-8", "GBK", -1, "keep"},
        {"cut short", "ab\xe4\xbd", "UTF-8", "GBK", -1, "keep"},
        {"no gbk form", "\xf0\x9f\x98\x80", "UTF-8", "GBK", -1, "keep"},
        {"unknown code", "abc", "UTF-8", "NO-SUCH-CODE", -1, "keep"},
        {"null text", nullptr, "UTF-8", "GBK", 0, "keep"},
        {"null code", "abc", nullptr, "GBK", 0, "keep"},
        {"empty text", "", "UTF-8", "GBK", 0, ""},
    };
    for (const Failure& f : failures) {
        SCOPED_TRACE(f.name);
        std::string out = "keep";
        EXPECT_EQ(sui::convert_charset(f.text, out, f.from, f.to), f.result);
        EXPECT_EQ(out, f.out);
    }
}

TEST_F(GlyphTest, GlyphsAreTheEngineRenderingInTheDefaultFont) {
    // The font name a caller passes is not used: the alias maps the default
    // font to DejaVu Sans, and each glyph is the size the engine renders it.
    const char* chars[] = {"a", "W", " ", "\xe4\xbd\xa0"};
    for (const char* ch : chars) {
        SCOPED_TRACE(ch);
        const sui_test::glyph_size want = sui_test::engine_glyph(ch, sui_test::kSans, 20);
        font_render_data item;
        int height = -1;
        fonts().start_create_texture();
        fonts().get_font_item("Courier", 20, key_of(ch), item, &height, nullptr, 0);
        fonts().end_create_texture();
        ASSERT_NE(item.texture, nullptr);
        EXPECT_NE(item.texture->get_texture_name(), 0u);
        EXPECT_EQ(item.width, float(want.w));
        EXPECT_EQ(item.advance, float(want.w));
        EXPECT_EQ(item.height, float(want.h));
        EXPECT_EQ(item.top, float(want.h));
        EXPECT_EQ(item.left, 0.0f);
        EXPECT_EQ(height, want.h);
    }
    // A character no font has is drawn as "?".
    const font_item_data question = request("?", 20);
    const font_item_data missing = request("\xee\x80\x80", 20);
    EXPECT_EQ(missing.metrics[0], question.metrics[0]);
    EXPECT_EQ(missing.metrics[1], question.metrics[1]);
}

TEST_F(GlyphTest, AtlasesPackRowsAndOverflowIntoNewAtlases) {
    // Size 20 at view scale 2: the atlas is 20 x 3 = 60 pixels a side and
    // glyphs render at 40 pixels, taller than half the atlas. The first goes
    // to (0, 0); the second does not fit beside it, nor on a new row below,
    // and starts a new atlas.
    sui_test::set_view_scale(2.0f);
    fonts().start_create_texture();
    font_item_data first, second;
    fonts().create_font("", 20, key_of("W"), nullptr, first);
    fonts().create_font("", 20, key_of("M"), nullptr, second);
    fonts().end_create_texture();
    ASSERT_NE(first.texture, nullptr);
    EXPECT_EQ(first.texture->get_width(), 60);
    EXPECT_EQ(first.texture->get_height(), 60);
    const box a = box_of(first), b = box_of(second);
    EXPECT_EQ(a.x, 0);
    EXPECT_EQ(a.y, 0);
    EXPECT_GT(a.h * 2 + 1, 60);
    EXPECT_EQ(a.w * 64, first.metrics[0]);
    EXPECT_NE(second.texture, first.texture);
    EXPECT_EQ(b.x, 0);
    EXPECT_EQ(b.y, 0);
    EXPECT_EQ(fonts().atlas_count(), 2u);
    // Points are pixels over the view's scale.
    font_render_data item;
    fonts().start_create_texture();
    fonts().get_font_item("", 20, key_of("W"), item, nullptr, nullptr, 0);
    fonts().end_create_texture();
    EXPECT_EQ(item.width, a.w / 2.0f);

    // At scale 1 the atlas is 40 pixels a side: glyphs one line high (more
    // than half of it) fill one row, one pixel apart, and the first that
    // does not fit beside them starts a new atlas.
    sui_test::set_view_scale(1.0f);
    fonts().release_all();
    fonts().start_create_texture();
    std::vector<font_item_data> row;
    for (const char* ch : {"i", "l", "j", "t", "f", "r", "!", ".", "i"}) {
        font_item_data r;
        fonts().create_font("", 20, key_of(ch), nullptr, r);
        row.push_back(r);
    }
    fonts().end_create_texture();
    ASSERT_EQ(row[0].texture->get_width(), 40);
    int x = 0;
    std::size_t n = 0;
    for (; n < row.size() && row[n].texture == row[0].texture; ++n) {
        const box g = box_of(row[n]);
        EXPECT_EQ(g.x, x);
        EXPECT_EQ(g.y, 0);
        x += g.w + 1;
    }
    ASSERT_GT(n, 2u) << "narrow glyphs share a row";
    ASSERT_LT(n, row.size()) << "the row filled up";
    EXPECT_GT(x + box_of(row[n]).w, 40);
    EXPECT_EQ(box_of(row[n]).x, 0);
    EXPECT_EQ(box_of(row[n]).y, 0);
    EXPECT_EQ(row[0].texture->get_glyph_count(), n);
}

TEST_F(GlyphTest, CachedGlyphRendersNothingNewAndKeepsItsPlace) {
    const font_item_data first = request("g", 20);
    const std::size_t atlases = fonts().atlas_count();
    const std::uint32_t rendered = first.texture->get_glyph_count();
    // In a new batch, as in the same one.
    font_item_data again = request("g", 20);
    fonts().start_create_texture();
    font_item_data same_batch;
    fonts().create_font("", 20, key_of("g"), nullptr, same_batch);
    fonts().create_font("", 20, key_of("g"), nullptr, same_batch);
    fonts().end_create_texture();
    for (const font_item_data& r : {again, same_batch}) {
        EXPECT_EQ(r.texture, first.texture);
        for (int i = 0; i < 8; ++i) EXPECT_EQ(r.uv[i], first.uv[i]);
        for (int i = 0; i < 8; ++i) EXPECT_EQ(r.metrics[i], first.metrics[i]);
    }
    EXPECT_EQ(first.texture->get_glyph_count(), rendered);
    EXPECT_EQ(fonts().atlas_count(), atlases);
    EXPECT_EQ(fonts().glyph_count(), 1u);

    // A caller's cache is copied when the index is inside it.
    std::vector<font_render_data> cache(2);
    cache[1].advance = 99.0f;
    font_render_data item;
    fonts().start_create_texture();
    fonts().get_font_item("", 20, key_of("g"), item, nullptr, &cache, 1);
    EXPECT_EQ(item.advance, 99.0f);
    fonts().get_font_item("", 20, key_of("g"), item, nullptr, &cache, 2);
    EXPECT_EQ(item.texture, first.texture);
    fonts().end_create_texture();
}

TEST_F(GlyphTest, OneBatchMixesSizesEachGlyphFiledUnderItsOwn) {
    fonts().start_create_texture();
    font_item_data a20, a30, b20;
    fonts().create_font("", 20, key_of("a"), nullptr, a20);
    fonts().create_font("", 30, key_of("a"), nullptr, a30);
    fonts().create_font("", 20, key_of("b"), nullptr, b20);
    fonts().end_create_texture();
    EXPECT_NE(a20.texture, a30.texture);
    EXPECT_EQ(a20.texture, b20.texture) << "each size keeps its current atlas";
    EXPECT_EQ(fonts().data_of(a20.texture)->font_size, 20);
    EXPECT_EQ(fonts().data_of(a30.texture)->font_size, 30);
    EXPECT_EQ(a30.texture->get_font_size(), 30);
    EXPECT_GT(a30.metrics[1], a20.metrics[1]);
    // Each is found again under its own size.
    EXPECT_EQ(request("a", 30).texture, a30.texture);
    EXPECT_EQ(request("a", 20).texture, a20.texture);
    EXPECT_EQ(fonts().atlas_count(), 2u);
}

TEST_F(GlyphTest, GlyphLargerThanAnAtlasGetsOneOfItsOwn) {
    // 0xFF takes the next seven bytes into one character: rendered, it is
    // eight glyphs wide, far wider than a 40-pixel atlas.
    const std::string wide = "\xff" "WWWWWWW";
    fonts().start_create_texture();
    font_item_data small, big, after;
    fonts().create_font("", 20, key_of("a"), nullptr, small);
    fonts().create_font("", 20, key_of(wide), nullptr, big);
    fonts().create_font("", 20, key_of("b"), nullptr, after);
    fonts().end_create_texture();
    ASSERT_NE(big.texture, nullptr);
    EXPECT_GT(big.texture->get_width(), 40);
    EXPECT_EQ(box_of(big).w, big.texture->get_width());
    EXPECT_EQ(box_of(big).x, 0);
    EXPECT_EQ(after.texture, small.texture) << "the usual atlas stays current";
    EXPECT_EQ(request(wide, 20).texture, big.texture);

    // Beyond the largest texture GL allows, the glyph is clipped to it.
    fonts().release_all();
    fonts().set_texture_size_limit(64);
    const font_item_data clipped = request(wide, 20);
    ASSERT_NE(clipped.texture, nullptr);
    EXPECT_EQ(clipped.texture->get_width(), 64);
    EXPECT_EQ(clipped.metrics[0], 64 * 64);
    EXPECT_EQ(clipped.uv[4], 1.0f);
}

// Scripts and library files ask for any font size, and an atlas is
// (size x (view scale + 1)) on each side: sizes beyond the largest whose atlas
// fits the side limit (GL's, at most 2048) are served at that largest size,
// and a view scale out of all proportion still gets no larger atlas.
TEST_F(GlyphTest, FontSizesAreHeldToTheLargestAtlas) {
    struct Case {
        float view_scale;
        int texture_limit;  // 0: GL's own
        int largest;        // the largest font size
    };
    const Case cases[] = {
        {1.0f, 0, 1024}, {2.0f, 0, 682}, {1.0f, 300, 150}, {1e30f, 0, 1}, {1e-30f, 0, 2048},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.view_scale) + " limit " + std::to_string(c.texture_limit));
        sui_test::set_view_scale(c.view_scale);
        fonts().set_texture_size_limit(c.texture_limit);
        EXPECT_EQ(fonts().max_font_size(), c.largest);
        const int side = fonts().atlas_side_limit();
        EXPECT_LE(side, font_resources_manager::max_atlas_side);
        for (int size : {c.largest, c.largest + 1, 100000, 2147483647}) {
            const font_item_data r = request("W", size);
            ASSERT_NE(r.texture, nullptr) << size;
            EXPECT_EQ(r.texture->get_font_size(), c.largest) << size;
            EXPECT_LE(r.texture->get_width(), side) << size;
            EXPECT_LE(r.texture->get_height(), side) << size;
            EXPECT_LE(r.metrics[0], side * 64) << size;
        }
        fonts().release_all();
    }
}

TEST_F(GlyphTest, IdleAtlasesGoAfterTheLazyTimeUnlessHeld) {
    fonts().start_create_texture();
    font_item_data a, b;
    fonts().create_font("", 20, key_of("a"), nullptr, a);
    fonts().end_create_texture();
    fonts().start_create_texture();  // a new batch starts a new atlas
    fonts().create_font("", 20, key_of("b"), nullptr, b);
    fonts().end_create_texture();
    ASSERT_NE(a.texture, b.texture);
    a.texture->add_ref();  // a label holds it

    const std::uint32_t t0 = 100000;
    fonts().update(t0);  // b first seen unused
    fonts().update(t0 + 14000);
    EXPECT_EQ(fonts().atlas_count(), 2u);
    fonts().update(t0 + 15000);
    EXPECT_EQ(fonts().atlas_count(), 1u);
    EXPECT_EQ(fonts().atlases()[0], a.texture);
    EXPECT_EQ(fonts().glyph_count(), 1u) << "b's glyph left with its atlas";
    a.texture->del_ref();
    fonts().release_all();

    // Once the holder lets go, the atlas goes on the first sweep at least
    // the lazy time after the first sweep that saw it unused; sweeps come at
    // most every 500 ms.
    fonts().lazy_destroy_time = 1000;
    const font_item_data held = request("c", 20);
    held.texture->add_ref();
    const std::uint32_t t1 = 200000;
    fonts().update(t1);
    fonts().update(t1 + 5000);
    EXPECT_EQ(fonts().atlas_count(), 1u);
    held.texture->del_ref();
    fonts().update(t1 + 5600);  // first seen unused
    fonts().update(t1 + 6599);
    EXPECT_EQ(fonts().atlas_count(), 1u);
    fonts().update(t1 + 6700);  // under 500 ms since the last sweep: skipped
    EXPECT_EQ(fonts().atlas_count(), 1u);
    fonts().update(t1 + 7100);
    EXPECT_EQ(fonts().atlas_count(), 0u);
    EXPECT_EQ(fonts().glyph_count(), 0u);
}

TEST_F(GlyphTest, MeasuringAndCuttingByWidth) {
    const int a = int(request("a", 20).metrics[4] / 64);
    const int w = int(request("W", 20).metrics[4] / 64);
    EXPECT_EQ(sui::measure_width("aW", "Arial", 20, 0), a + w);
    EXPECT_EQ(sui::measure_width("aW", "Arial", 20, 2), a + w + 4);
    EXPECT_EQ(sui::measure_width("", "Arial", 20, 2), 0);
    EXPECT_EQ(sui::measure_width(nullptr, "Arial", 20, 2), 0);
    // Measuring holds no atlas afterwards.
    for (sui::font_texture* atlas : fonts().atlases()) EXPECT_EQ(atlas->get_ref_count(), 1);

    struct Case {
        const char* text;
        int max_width;
        const char* want;
    };
    const Case cases[] = {
        {"aWa", a + w, "aW"},          // exactly full
        {"aWa", a + w - 1, "a"},       // one pixel short
        {"aWa", a - 1, ""},            // not even the first
        {"aW\nWa", 1000, "aW\n"},      // a newline ends the prefix and belongs to it
        {"\nab", 0, "\n"},
        {"aWa", 1000, "aWa"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string out = "junk";
        sui::get_text_by_width(c.text, nullptr, 20, 0, c.max_width, out);
        EXPECT_EQ(out, c.want);
    }
}

TEST_F(GlyphTest, FontFileDefaultRendersThatFileOrArial) {
    test_support::roots_scope roots;
    roots.put_read("fonts/Serif.ttf",
                   test_support::read_file(std::string(sui_test::kDejaVuDir) + "DejaVuSerif.ttf"));
    struct Case {
        const char* default_font;
        const char* engine_font;  // what the engine renders the same glyph in
    };
    const Case cases[] = {
        {"fonts/Serif.ttf", "DejaVu Serif"},
        {"fonts/Missing.ttf", "Arial"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.default_font);
        fonts().release_all();
        fonts().default_font_name = c.default_font;
        for (const char* ch : {"m", "W", "g"}) {
            font_render_data item;
            int height = -1;
            fonts().start_create_texture();
            fonts().get_font_item(nullptr, 24, key_of(ch), item, &height, nullptr, 0);
            fonts().end_create_texture();
            const sui_test::glyph_size want = sui_test::engine_glyph(ch, c.engine_font, 24);
            EXPECT_EQ(item.advance, float(want.w)) << ch;
            EXPECT_EQ(item.height, float(want.h)) << ch;
            EXPECT_EQ(height, 0) << "no line height is reported for a font file";
            EXPECT_STREQ(item.texture->get_font_name(), c.default_font);
        }
    }
    // The serif file is not the sans default.
    std::string serif, sans;
    for (const char* ch : {"m", "W", "g"}) {
        serif += std::to_string(sui_test::engine_glyph(ch, "DejaVu Serif", 24).w) + " ";
        sans += std::to_string(sui_test::engine_glyph(ch, sui_test::kSans, 24).w) + " ";
    }
    EXPECT_NE(serif, sans);
}

}  // namespace
