/*
 * Keeps a text label's font, size, text, colours and layout. Setters that can change the glyphs
 * call update_render_list, which rebuilds the glyphs and the alignment at once. Colour and border
 * setters only set dirty_, so the glyph batches are rebuilt at the next draw. The vertex colours
 * are kept already multiplied by the draw alpha, so a change to either one recomputes them. GBK
 * text is converted to and from the UTF-8 that the label keeps.
 */
#include "sui/widgets/slabel.h"

#include <algorithm>
#include <cstring>

#include "engine/shaders/shader_cache.h"
#include "sui/font/text_measure.h"
#include "util/saturate.h"

namespace sui {

namespace {

// 0xAARRGGBB to four equal corners of R, G, B and trunc(A x alpha).
void corner_colors(std::uint32_t argb, float alpha, unsigned char out[4][4]) {
    const unsigned char rgba[4] = {static_cast<unsigned char>((argb >> 16) & 0xFF),
                                   static_cast<unsigned char>((argb >> 8) & 0xFF),
                                   static_cast<unsigned char>(argb & 0xFF),
                                   static_cast<unsigned char>(static_cast<float>((argb >> 24) & 0xFF) * alpha)};
    for (int corner = 0; corner < 4; ++corner) std::memcpy(out[corner], rgba, 4);
}

}  // namespace

slabel::slabel(std::uint32_t type) : sbase(type), font_manager_(&font_resources_manager::get_instance()) {
    engine::ShaderCache* shaders = engine::ShaderCache::sharedShaderCache();
    setShaderProgram(shaders->programForKey(kShader_PositionTextureA8Color));
    setGrayShaderProgram(shaders->programForKey(kShader_PositionTextureA8ColorGray));
    // The starting line height is the font size at the vertical scale.
    line_height_ = saturated_int(static_cast<float>(font_size_) * getScaleY());
    update_font_color();
    update_border_color();
}

slabel::~slabel() {
    release_draw_items();
    release_render_list();
}

void slabel::set_font_name(const char* name) {
    // A null or empty name, or the current one, changes nothing.
    if (!name || !*name || font_name_ == name) return;
    font_name_ = name;
    update_render_list();
}

void slabel::set_font_size(int size) {
    // Scripts and library files may ask for any size; the glyph atlas of a
    // size grows with its square.
    size = std::min(size, font_manager_->max_font_size());
    if (size == font_size_) return;
    font_size_ = size;
    update_render_list();
}

void slabel::set_text_utf8(const char* text) { set_display_text(text); }

void slabel::set_display_text(const char* text) {
    text_ = text ? text : "";
    update_render_list();
}

void slabel::set_text_gbk(const char* text) {
    if (!text) {
        set_text_utf8("");
        return;
    }
    std::string utf8;
    // Text that fails to convert shows as empty.
    if (convert_charset(text, utf8, "GBK", "UTF-8") != 0) utf8.clear();
    set_text_utf8(utf8.c_str());
}

// The result points into gbk_text_ and is valid only until the next call; non-empty text that
// converts to nothing gives a placeholder.
const char* slabel::get_text_gbk() {
    gbk_text_.clear();
    const char* utf8 = get_text_utf8();
    convert_charset(utf8, gbk_text_, "UTF-8", "GBK");
    if (gbk_text_.empty() && utf8 && *utf8) return "?????";
    return gbk_text_.c_str();
}

int slabel::get_character_len() { return static_cast<int>(sui::get_character_len(text_.c_str())); }

int slabel::get_text_len() { return static_cast<int>(get_font_item_len(text_.c_str())); }

void slabel::set_font_color(std::uint32_t argb) {
    font_color_ = argb;
    update_font_color();
    dirty_ = true;
}

void slabel::set_border_color(std::uint32_t argb) {
    border_color_ = argb;
    update_border_color();
    dirty_ = true;
}

void slabel::set_border_weight(float weight) {
    border_weight_ = weight;
    dirty_ = true;
}

void slabel::set_layout(std::uint32_t layout) {
    if (layout == layout_) return;
    layout_ = layout;
    update_render_list();
}

// A fixed size turns auto-sizing off and lays the text out again, wrapping at the new width when
// the label is multi-line.
void slabel::set_width_height(int width, int height) {
    auto_size_ = false;
    sbase::set_width_height(width, height);
    update_render_list();
}

void slabel::set_draw_alpha(float alpha) {
    // Both colour sets carry the alpha, so both are recomputed.
    if (alpha == get_draw_alpha()) return;
    sbase::set_draw_alpha(alpha);
    update_font_color();
    update_border_color();
    dirty_ = true;
}

void slabel::update_font_color() { corner_colors(font_color_, get_draw_alpha(), font_vertex_colors_); }

void slabel::update_border_color() { corner_colors(border_color_, get_draw_alpha(), border_vertex_colors_); }

int slabel::get_ttf_offset(const char* font, int size, int* out) {
    int offset = 0;
    // Only a font file is offset, by the size minus the rounded size x 0.82, so size 20 gives 20 -
    // 16 = 4; other fonts give 0.
    if (font_resources_manager::is_font_file(font))
        offset = size - static_cast<int>(static_cast<float>(size) * 0.82f + 0.5f);
    if (out) *out = offset;
    return offset;
}

}  // namespace sui
