// Text to bitmap over FreeType, with fonts pinned by this program's own
// fontconfig file (Debian's DejaVu and WenQuanYi Micro Hei only).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "engine/platform/text_renderer.h"
#include "engine/textures/image.h"
#include "pinned_fonts.h"
#include "test_support.h"

namespace {

using engine::platform::TextBitmap;

const auto* const g_fonts = ::testing::AddGlobalTestEnvironment(new test_support::pinned_fonts());

constexpr const char* kSans = "DejaVuSans";
constexpr const char* kDejaVuDir = "/usr/share/fonts/truetype/dejavu/";

struct Ink {
    int minX = 1 << 30, minY = 1 << 30, maxX = -1, maxY = -1;
    long pixels = 0;
    bool white = true;  // every pixel (a, a, a, a)
    bool any() const { return pixels > 0; }
};

Ink inkOf(const TextBitmap& b) {
    Ink ink;
    for (std::uint32_t y = 0; y < b.height; ++y) {
        for (std::uint32_t x = 0; x < b.width; ++x) {
            const unsigned char* p = b.pixels + (std::size_t(y) * b.width + x) * 4;
            if (p[0] != p[3] || p[1] != p[3] || p[2] != p[3]) ink.white = false;
            if (p[3] == 0) continue;
            ++ink.pixels;
            ink.minX = std::min(ink.minX, int(x));
            ink.maxX = std::max(ink.maxX, int(x));
            ink.minY = std::min(ink.minY, int(y));
            ink.maxY = std::max(ink.maxY, int(y));
        }
    }
    return ink;
}

struct Rendered {
    TextBitmap bitmap;
    bool ok = false;
    Rendered(const char* text, int w, int h, int code, const char* font = kSans, int size = 20) {
        ok = engine::platform::renderText(text, w, h, code, font, size, &bitmap);
    }
    ~Rendered() { bitmap.freePixels(); }
};

std::uint32_t lineHeight(int size = 20) {
    std::uint32_t w = 0, h = 0;
    EXPECT_TRUE(engine::platform::measureText("x", 0, 0, kSans, size, &w, &h));
    return h;
}

TEST(FontChoice, NamesResolveByPostScriptFullOrFamilyNameThenAliasThenSubstitutes) {
    struct Case {
        const char* name;
        const char* file;  // under the DejaVu folder, or "" for any file
        bool exact;
    };
    const Case cases[] = {
        {"DejaVuSans", "DejaVuSans.ttf", true},              // PostScript name
        {"DejaVu Serif Bold", "DejaVuSerif-Bold.ttf", true}, // full name
        {"DejaVu Sans Mono", "DejaVuSansMono.ttf", true},    // family: the regular face
        {"dejavu sans mono", "DejaVuSansMono.ttf", true},    // any case
        {"Helvetica", "", false},                            // fontconfig's stand-in does not count
        {"NoSuchFontAnywhere", "", false},
        {"", "", false},
    };
    engine::platform::resetTextRenderer();
    for (const Case& c : cases) {
        const engine::platform::FontChoice choice = engine::platform::resolveFont(c.name);
        EXPECT_EQ(choice.exact, c.exact) << c.name;
        EXPECT_FALSE(choice.file.empty()) << c.name << ": the system font is the last resort";
        if (*c.file) {
            EXPECT_EQ(choice.file, std::string(kDejaVuDir) + c.file) << c.name;
        }
    }

    // The alias table: a name found through it counts as found; the
    // substitute font is looked up through it too.
    setenv("GAMECLIENT_FONT_ALIASES", " Helvetica = DejaVu Serif ; MarkerFelt-Wide=DejaVu Sans Mono;broken", 1);
    engine::platform::resetTextRenderer();
    engine::platform::FontChoice helvetica = engine::platform::resolveFont("helvetica");
    EXPECT_TRUE(helvetica.exact);
    EXPECT_EQ(helvetica.file, std::string(kDejaVuDir) + "DejaVuSerif.ttf");
    engine::platform::FontChoice unknown = engine::platform::resolveFont("NoSuchFontAnywhere");
    EXPECT_FALSE(unknown.exact);
    EXPECT_EQ(unknown.file, std::string(kDejaVuDir) + "DejaVuSansMono.ttf");
    unsetenv("GAMECLIENT_FONT_ALIASES");
    engine::platform::resetTextRenderer();

    const auto aliases = engine::platform::parseFontAliases("A=B; C D = E F ;=x;y=;novalue;");
    ASSERT_EQ(aliases.size(), 2u);
    EXPECT_EQ(aliases[1].first, "C D");
    EXPECT_EQ(aliases[1].second, "E F");
}

TEST(TextRender, WhiteGlyphsInsideTheirBlockForEveryAlignment) {
    const int W = 200, H = 100;
    std::uint32_t bw = 0, bh = 0;
    ASSERT_TRUE(engine::platform::measureText("Hello", W, H, kSans, 20, &bw, &bh));
    ASSERT_GT(bw, 20u);
    ASSERT_EQ(bh, lineHeight());
    struct Case {
        int code;
        int x0, y0;  // where the block must sit
    };
    const int cx = (W - int(bw)) / 2, cy = (H - int(bh)) / 2, rx = W - int(bw), by = H - int(bh);
    const Case cases[] = {
        {0x11, 0, 0},  {0x12, rx, 0},  {0x13, cx, 0},   // top
        {0x21, 0, by}, {0x22, rx, by}, {0x23, cx, by},  // bottom
        {0x31, 0, cy}, {0x32, rx, cy}, {0x33, cx, cy},  // centre
        {0x00, 0, by}, {0x44, 0, by},                   // other codes: left, bottom
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "code 0x" << std::hex << c.code);
        Rendered r("Hello", W, H, c.code);
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.bitmap.width, std::uint32_t(W));
        EXPECT_EQ(r.bitmap.height, std::uint32_t(H));
        const Ink ink = inkOf(r.bitmap);
        ASSERT_TRUE(ink.any());
        EXPECT_TRUE(ink.white);
        // Ink only inside the block, and reaching near its edges.
        EXPECT_GE(ink.minX, c.x0);
        EXPECT_LE(ink.maxX, c.x0 + int(bw) - 1);
        EXPECT_GE(ink.minY, c.y0);
        EXPECT_LE(ink.maxY, c.y0 + int(bh) - 1);
        EXPECT_LE(ink.minX - c.x0, 4);
        EXPECT_LE(c.x0 + int(bw) - 1 - ink.maxX, 4);
        EXPECT_LE(ink.minY - c.y0, int(bh) / 2);
    }
}

TEST(TextRender, BitmapSizeFollowsLinesAndRequestedSize) {
    const std::uint32_t line = lineHeight();
    std::uint32_t shortW = 0, longW = 0, h = 0;
    ASSERT_TRUE(engine::platform::measureText("ab", 0, 0, kSans, 20, &shortW, &h));
    ASSERT_TRUE(engine::platform::measureText("abcdef", 0, 0, kSans, 20, &longW, &h));
    struct Case {
        const char* text;
        int w, h;
        std::uint32_t wantW, wantH;
    };
    const Case cases[] = {
        {"ab\nabcdef", 0, 0, longW, 2 * line},       // the widest line, lines summed
        {"ab\nabcdef", 200, 0, 200, 2 * line},       // raised to the requested width
        {"ab\nabcdef", 0, 300, longW, 300},          // and height
        {"ab\n\nab", 0, 0, shortW, 3 * line},        // an empty line still takes its height
        {"ab\n", 0, 0, shortW, 2 * line},
        {"", 40, 20, 40, 20},                        // empty text in a box: a clear box
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Rendered r(c.text, c.w, c.h, 0x11);
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.bitmap.width, c.wantW);
        EXPECT_EQ(r.bitmap.height, c.wantH);
        if (!*c.text) {
            EXPECT_FALSE(inkOf(r.bitmap).any());
        }
    }
    // Nothing to draw in no box at all, and no text, are failures.
    Rendered empty("", 0, 0, 0x11);
    EXPECT_FALSE(empty.ok);
    TextBitmap none;
    EXPECT_FALSE(engine::platform::renderText(nullptr, 10, 10, 0x11, kSans, 20, &none));
}

TEST(TextRender, WrapsAtWordsThenBetweenLettersWithinTheWidth) {
    const std::uint32_t line = lineHeight();
    struct Case {
        const char* text;
        int width;
        std::uint32_t minLines;
    };
    const Case cases[] = {
        {"one two three four five six", 70, 3},
        {"abcdefghijklmnopqrstuvwxyz", 40, 4},  // one word wider than the line
        {"wrap   with   many   spaces", 60, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::uint32_t w = 0, h = 0;
        ASSERT_TRUE(engine::platform::measureText(c.text, c.width, 0, kSans, 20, &w, &h));
        EXPECT_LE(w, std::uint32_t(c.width));
        EXPECT_GE(h, c.minLines * line);
        EXPECT_EQ(h % line, 0u);
        Rendered r(c.text, c.width, 0, 0x11);
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.bitmap.width, std::uint32_t(c.width));
        EXPECT_EQ(r.bitmap.height, h);
        const Ink ink = inkOf(r.bitmap);
        EXPECT_LT(ink.maxX, c.width);
        // Every line has ink: nothing was pushed out of the bitmap.
        for (std::uint32_t top = 0; top < h; top += line) {
            bool lineInk = false;
            for (std::uint32_t y = top; y < top + line && !lineInk; ++y)
                for (std::uint32_t x = 0; x < r.bitmap.width && !lineInk; ++x)
                    lineInk = r.bitmap.pixels[(y * r.bitmap.width + x) * 4 + 3] != 0;
            EXPECT_TRUE(lineInk) << "line at " << top;
        }
    }
    // A one-letter word right after a space: one pixel short of the whole
    // line, it goes to the next line.
    std::uint32_t full = 0, one = 0;
    ASSERT_TRUE(engine::platform::measureText("aa b", 0, 0, kSans, 20, &full, &one));
    std::uint32_t wrappedW = 0, wrappedH = 0;
    ASSERT_TRUE(engine::platform::measureText("aa b", int(full) - 1, 0, kSans, 20, &wrappedW, &wrappedH));
    EXPECT_EQ(wrappedH, 2 * line);
    EXPECT_LT(wrappedW, full);
    // A height limit keeps only the lines that fit when measuring.
    std::uint32_t w = 0, h = 0;
    ASSERT_TRUE(engine::platform::measureText("one two three four five six", 70, int(line) * 2, kSans, 20, &w, &h));
    EXPECT_EQ(h, 2 * line);
}

// Crops a bitmap to its ink.
std::string cropInk(const TextBitmap& b) {
    const Ink ink = inkOf(b);
    std::string out;
    for (int y = ink.minY; y <= ink.maxY; ++y)
        for (int x = ink.minX; x <= ink.maxX; ++x) out += char(b.pixels[(std::size_t(y) * b.width + x) * 4 + 3]);
    return out + "/" + std::to_string(ink.maxX - ink.minX);
}

TEST(TextRender, CjkCharactersComeFromTheFallbackFont) {
    // The Latin font has no ideographs: each one is drawn by the fallback
    // font, the same glyph as with that font chosen directly.
    Rendered through("你", 0, 0, 0x11, kSans, 24);
    Rendered direct("你", 0, 0, 0x11, "WenQuanYi Micro Hei", 24);
    ASSERT_TRUE(through.ok);
    ASSERT_TRUE(direct.ok);
    EXPECT_EQ(cropInk(through.bitmap), cropInk(direct.bitmap));

    // Distinct characters give distinct glyphs (not the same missing-glyph box).
    Rendered a("你", 0, 0, 0x11, kSans, 24), b("好", 0, 0, 0x11, kSans, 24);
    EXPECT_NE(cropInk(a.bitmap), cropInk(b.bitmap));

    // A mixed line wraps between ideographs.
    std::uint32_t w = 0, h = 0;
    ASSERT_TRUE(engine::platform::measureText("游戏客户端文字测试一二三四五六七八九十", 100, 0, kSans, 20, &w, &h));
    EXPECT_LE(w, 100u);
    EXPECT_GE(h, 3 * lineHeight());
}

TEST(TextRender, OneCharacterIsItsAdvanceWideAndOneLineHigh) {
    // Characters rendered one at a time line up: each bitmap is as wide as
    // the character's advance (a pair measures as the sum of its parts) and
    // as high as the line, with the glyph on the common baseline.
    const std::uint32_t line = lineHeight();
    auto widthOf = [](const char* text) {
        std::uint32_t w = 0, h = 0;
        EXPECT_TRUE(engine::platform::measureText(text, 0, 0, kSans, 20, &w, &h)) << text;
        return w;
    };
    struct Case {
        const char* one;
        const char* pair;  // the character followed by "a"
        bool ink;
    };
    const Case cases[] = {
        {"a", "aa", true},
        {"W", "Wa", true},
        {" ", " a", false},       // a space takes its advance, not "nothing"
        {"\xe4\xbd\xa0", "\xe4\xbd\xa0" "a", true},  // from the fallback font
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pair);
        Rendered r(c.one, 0, 0, 0x11);
        ASSERT_TRUE(r.ok);
        EXPECT_GT(r.bitmap.width, 0u);
        EXPECT_EQ(r.bitmap.width + widthOf("a"), widthOf(c.pair));
        EXPECT_EQ(r.bitmap.height, line);
        const Ink ink = inkOf(r.bitmap);
        EXPECT_EQ(ink.any(), c.ink);
        EXPECT_TRUE(ink.white);
    }
    // Letters without descenders end on the same baseline row; a descender
    // goes below it.
    Rendered x("x", 0, 0, 0x11), h("H", 0, 0, 0x11), p("p", 0, 0, 0x11);
    EXPECT_EQ(inkOf(x.bitmap).maxY, inkOf(h.bitmap).maxY);
    EXPECT_GT(inkOf(p.bitmap).maxY, inkOf(x.bitmap).maxY);

    // A character that no font has renders nothing at all: no bitmap, and
    // no room in a line.
    Rendered missing("\xee\x80\x80", 0, 0, 0x11);  // U+E000, private use
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(widthOf("a\xee\x80\x80" "a"), widthOf("aa"));
    // Spaces at the end of a wrapped line are the break and take no room.
    std::uint32_t w = 0, hh = 0;
    ASSERT_TRUE(engine::platform::measureText("aaaa aaaa", int(widthOf("aaaa ")), 0, kSans, 20, &w, &hh));
    EXPECT_EQ(hh, 2 * line);
    EXPECT_EQ(w, widthOf("aaaa"));
}

TEST(TextRender, FontFilePathRendersThatFile) {
    const std::string serif = std::string(kDejaVuDir) + "DejaVuSerif.ttf";
    Rendered byPath("Rg", 0, 0, 0x11, serif.c_str(), 24);
    Rendered byName("Rg", 0, 0, 0x11, "DejaVu Serif", 24);
    Rendered sans("Rg", 0, 0, 0x11, kSans, 24);
    ASSERT_TRUE(byPath.ok && byName.ok && sans.ok);
    EXPECT_EQ(cropInk(byPath.bitmap), cropInk(byName.bitmap));
    EXPECT_NE(cropInk(byPath.bitmap), cropInk(sans.bitmap));
    EXPECT_TRUE(engine::platform::resolveFont(serif.c_str()).exact);
    // A path to nothing, or to a file that is no font by name, is no font file.
    EXPECT_FALSE(engine::platform::resolveFont((std::string(kDejaVuDir) + "None.ttf").c_str()).exact);
    EXPECT_FALSE(engine::platform::resolveFont("/etc/hostname").exact);
}

TEST(TextRender, EngineImageFromText) {
    engine::Image* image = new engine::Image();
    ASSERT_TRUE(image->initWithString("Score 100", 0, 0, engine::Image::kAlignCenter, "DejaVu Sans", 16));
    EXPECT_TRUE(image->hasAlpha());
    EXPECT_TRUE(image->isPremultipliedAlpha());
    EXPECT_EQ(image->getBitsPerComponent(), 8);
    EXPECT_GT(image->getWidth(), 40);
    EXPECT_FALSE(image->initWithString(nullptr, 10, 10));
    // An unknown font still renders (through the substitutes).
    EXPECT_TRUE(image->initWithString("x", 0, 0, engine::Image::kAlignCenter, "NoSuchFontAnywhere", 16));
    image->release();
}

}  // namespace
