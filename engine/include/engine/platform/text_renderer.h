#pragma once
// Text to bitmap: lines split at "\n", word wrap, alignment inside a box,
// white glyphs with their coverage in alpha (premultiplied RGBA).
//
// Fonts are found through fontconfig by PostScript name, full name or family
// name; a name that is the path of an existing ".ttf", ".ttc" or ".otf" file
// opens that file. A name that is none of those is looked up in the alias table
// (setting GAMECLIENT_FONT_ALIASES, "Name=Other name;Name2=Other name 2"),
// then "MarkerFelt-Wide" is tried the same way, then the system's sans-serif
// font. Characters the chosen font lacks are drawn with the fallback font
// (setting GAMECLIENT_FONT_FALLBACK, by default "WenQuanYi Micro Hei");
// characters neither has are left out. A line is as wide as its advances
// (spaces at the end of a paragraph count; those where a line wraps do not)
// and as high as the font's line height, so one character rendered alone is
// as wide as its advance and shares the baseline of every other.
// Calls may come from any thread; they are serialised inside.
#include <cstdint>
#include <string>
#include <vector>

namespace engine {
namespace platform {

// Alignment code: high four bits vertical (1 top, 2 bottom, 3 centre), low
// four bits horizontal (1 left, 2 right, 3 centre). Other values: left, and
// bottom for the vertical part.
enum TextAlignCode : int {
    kTextAlignTopLeft = 0x11,
    kTextAlignTopRight = 0x12,
    kTextAlignTop = 0x13,
    kTextAlignBottomLeft = 0x21,
    kTextAlignBottomRight = 0x22,
    kTextAlignBottom = 0x23,
    kTextAlignLeft = 0x31,
    kTextAlignRight = 0x32,
    kTextAlignCenter = 0x33,
};

// A rendered text block: width x height x 4 bytes, rows top first, each
// pixel (a, a, a, a) for coverage a. The block comes from
// clib::memory_manager and belongs to whoever holds the struct.
struct TextBitmap {
    unsigned char* pixels = nullptr;
    std::uint32_t width = 0;
    std::uint32_t height = 0;

    void freePixels();
};

// width or height 0 (or less) means no limit on that side. fontSize is the
// pixel size of the em. False (and an empty bitmap) without text, without
// any usable font, for a block above the image limits, or out of memory.
bool renderText(const char* utf8, int width, int height, int alignCode, const char* fontName, int fontSize,
                TextBitmap* out);

// Size the text block would take (the same measuring as renderText).
bool measureText(const char* utf8, int width, int height, const char* fontName, int fontSize,
                 std::uint32_t* blockWidth, std::uint32_t* blockHeight);

// The font file a name resolves to through the whole chain above (empty when
// nothing at all is found), and whether the name itself (or its alias) was
// found, as against a fallback.
struct FontChoice {
    std::string file;
    int faceIndex = 0;
    bool exact = false;
};
FontChoice resolveFont(const char* fontName);

// Parses an alias table text "A=B;C=D" (blanks around names trimmed).
std::vector<std::pair<std::string, std::string>> parseFontAliases(const char* text);
// The same, false for a table with an entry that is not NAME=INSTALLED
// (empty entries, as after a last ";", are allowed), with what was expected;
// the well-formed entries are given in either case.
bool parseFontAliases(const char* text, std::vector<std::pair<std::string, std::string>>* out, std::string* why);

// Forgets loaded fonts and the settings read from the environment (tests).
void resetTextRenderer();

}  // namespace platform
}  // namespace engine
