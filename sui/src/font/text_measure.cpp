#include "sui/font/text_measure.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "clib/base/saturate.h"
#include "sui/font/font_resources_manager.h"
#include "sui/font/utf8_walk.h"

namespace sui {

std::uint32_t get_font_item_len(const char* text) {
    if (!text) return 0;
    std::uint32_t n = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
        if ((*p & 0xC0) != 0x80) ++n;
    return n;
}

std::uint32_t get_character_len(const char* text) {
    if (!text) return 0;
    const char* end = text + std::strlen(text);
    std::uint32_t n = 0;
    for (const char* p = text; p < end;) {
        const std::size_t len = utf8_char_length(p, end);
        n += static_cast<unsigned char>(*p) < 0x80 ? 1 : 2;
        p += len;
    }
    return n;
}

namespace {

struct prefix {
    int width = 0;
    std::size_t bytes = 0;  // bytes of the text taken
};

// Adds up trunc(width + advance + spacing) over the characters. With `cut`,
// a newline ends the walk and is taken, and a character that would bring the
// width above max_width ends it and is not. Holds a reference on every atlas
// it touched until the walk is over.
prefix measure_prefix(const char* text, int size, int spacing, bool cut, int max_width) {
    const char* end = text + std::strlen(text);
    font_resources_manager& fonts = font_resources_manager::get_instance();
    std::vector<font_texture*> held;
    prefix result;
    result.bytes = static_cast<std::size_t>(end - text);
    fonts.start_create_texture();
    for (const char* p = text; p < end;) {
        const std::size_t len = utf8_char_length(p, end);
        if (cut && len == 1 && *p == '\n') {
            result.bytes = static_cast<std::size_t>(p - text) + 1;
            break;
        }
        font_render_data item;
        fonts.get_font_item(nullptr, size, utf8_glyph_key(p, len), item, nullptr, nullptr, 0);
        if (item.texture) {
            item.texture->add_ref();
            held.push_back(item.texture);
        }
        const int width = clib::saturate_int(static_cast<float>(result.width) + (item.advance + float(spacing)));
        if (cut && width > max_width) {
            result.bytes = static_cast<std::size_t>(p - text);
            break;
        }
        result.width = width;
        p += len;
    }
    fonts.end_create_texture();
    for (font_texture* atlas : held) atlas->del_ref();
    return result;
}

}  // namespace

int measure_width(const char* text, const char* font, int size, int spacing) {
    (void)font;  // glyphs come in the default font
    if (get_font_item_len(text) == 0) return 0;
    return measure_prefix(text, size, spacing, false, 0).width;
}

void get_text_by_width(const char* text, const char* font, int size, int spacing, int max_width, std::string& out) {
    out.clear();
    (void)font;  // "Arial" when empty; glyphs come in the default font either way
    if (get_font_item_len(text) == 0) return;
    out.assign(text, measure_prefix(text, size, spacing, true, max_width).bytes);
}

void get_text_by_count(const char* text, int count, std::string& out) {
    out.clear();
    if (!text || count < 1) return;
    const char* end = text + std::strlen(text);
    const char* p = text;
    for (int n = 0; n < count && p < end; ++n) p += utf8_char_length(p, end);
    out.assign(text, static_cast<std::size_t>(p - text));
}

}  // namespace sui
