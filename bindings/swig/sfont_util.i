// sfont_util: counting, measuring and cutting UTF-8 text with the UI's
// fonts, and the natives utf8_to_gbk and gbk_to_utf8.
%module sfont_util
%include "binding.swg"

%{
#include <cstring>
#include <string>

#include "bindings/lua_binding.h"
#include "sui/font/text_measure.h"

namespace {

// The results of measure_by and sub_text: one buffer each, emptied at every
// call; the script receives a copy.
std::string& by_width_buffer() {
    static std::string buffer;
    return buffer;
}
std::string& by_count_buffer() {
    static std::string buffer;
    return buffer;
}

unsigned int get_font_item_len(const char* text) { return sui::get_font_item_len(text); }
unsigned int get_character_len(const char* text) { return sui::get_character_len(text); }

int measure_width(const char* text, const char* font, int size, int spacing) {
    if (!text || !*text) return 0;
    return sui::measure_width(text, font, size, spacing);
}

const char* measure_by(const char* text, const char* font, int size, int spacing, int width) {
    std::string& out = by_width_buffer();
    out.clear();
    if (text) sui::get_text_by_width(text, font && *font ? font : "Arial", size, spacing, width, out);
    return out.c_str();
}

const char* sub_text(const char* text, int count) {
    std::string& out = by_count_buffer();
    out.clear();
    if (text) sui::get_text_by_count(text, count, out);
    return out.c_str();
}

// The text at idx converted between two codes; "" when it is empty or any
// part of it does not convert. NUL bytes inside the text are kept: the
// pieces between them are converted one by one.
std::string convert_lua_text(lua_State* L, int idx, const char* from, const char* to) {
    std::size_t length = 0;
    const char* text = lua_tolstring(L, idx, &length);
    std::string result, piece;
    for (std::size_t start = 0; text && start <= length;) {
        const std::size_t nul = std::strlen(text + start);
        piece.clear();
        if (nul > 0 && sui::convert_charset(text + start, piece, from, to) != 0) return std::string();
        result += piece;
        start += nul + 1;
        if (start <= length) result += '\0';
    }
    return result;
}

int convert_native(lua_State* L, const char* count_name, const char* type_name, const char* from, const char* to) {
    const int count = lua_gettop(L);
    if (count != 1) bindings::raise_error(L, "Error in %s expected 1 args, got %d ", count_name, count);
    if (!lua_isstring(L, 1))
        bindings::raise_error(L, "Error in %s (arg %d) expected %s, got %s", type_name, 1, "string",
                              lua_typename(L, lua_type(L, 1)));
    const std::string out = convert_lua_text(L, 1, from, to);
    lua_pushlstring(L, out.data(), out.size());
    return 1;
}

int sfont_util_utf8_to_gbk(lua_State* L) {
    return convert_native(L, "sfont_util::utf8_to_gbk", "sfont_util:utf8_to_gbk", "UTF-8", "GBK");
}

int sfont_util_gbk_to_utf8(lua_State* L) {
    return convert_native(L, "sfont_util::gbk_to_utf8", "sfont_util:gbk_to_utf8", "GBK", "UTF-8");
}

}  // namespace
%}

unsigned int get_font_item_len(const char* text);
unsigned int get_character_len(const char* text);
int measure_width(const char* text, const char* font, int size, int spacing);
const char* measure_by(const char* text, const char* font, int size, int spacing, int width);
const char* sub_text(const char* text, int count);

%init %{
  bindings::set_native(L, "utf8_to_gbk", sfont_util_utf8_to_gbk);
  bindings::set_native(L, "gbk_to_utf8", sfont_util_gbk_to_utf8);
%}
