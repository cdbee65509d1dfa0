#pragma once
// Measuring and cutting UTF-8 text with the glyph atlases, and converting
// text between character sets.
#include <cstddef>
#include <cstdint>
#include <string>

namespace sui {

// Characters: the bytes that are not continuation bytes (10xxxxxx).
std::uint32_t get_font_item_len(const char* text);
// Display width: 1 for each byte below 0x80, 2 for each longer character.
std::uint32_t get_character_len(const char* text);
// Width in pixels: per character, trunc(width + advance + spacing).
// Renders the glyphs it lacks, so measuring warms the cache for drawing.
int measure_width(const char* text, const char* font, int size, int spacing);
// The longest prefix whose width stays within max_width; a newline ends the
// prefix and belongs to it. A null or empty font means "Arial".
void get_text_by_width(const char* text, const char* font, int size, int spacing, int max_width, std::string& out);
// The same cut of the first length bytes of a text (which need not end
// there), as a count of bytes: a long text is cut line by line without
// being measured or copied from its start again for every line.
std::size_t get_bytes_by_width(const char* text, std::size_t length, const char* font, int size, int spacing,
                               int max_width);
// The first count characters (all when there are fewer; none for count < 1).
void get_text_by_count(const char* text, int count, std::string& out);
// iconv from one code to another ("UTF-8", "GBK"). 0 on success (also for an
// empty text, which empties out); -1 when the converter cannot be opened or
// the text does not convert, with out untouched; a null text or code is 0
// with out untouched.
int convert_charset(const char* text, std::string& out, const char* from_code, const char* to_code);

}  // namespace sui
