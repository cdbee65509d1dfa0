#pragma once
// The text widget: lays a UTF-8 text out in glyph quads from the glyph
// atlases, aligns them inside the widget by a layout code, optionally breaks
// and wraps lines and outlines every glyph, and draws one triangle batch per
// atlas, clipped to the widget's rectangle on the screen. Main thread only.
#include <cstdint>
#include <string>
#include <vector>

#include "sui/font/font_resources_manager.h"
#include "sui/core/sbase.h"

namespace engine {
struct V3F_C4B_T2F_Quad;
}

namespace sui {

class sdata;
class spainter;

// Layout code: one horizontal part (low four bits) and one vertical part
// (bits 4-7), added.
enum : std::uint32_t {
    sui_text_layout_left = 1,
    sui_text_layout_center = 2,
    sui_text_layout_right = 4,
    sui_text_layout_top = 16,
    sui_text_layout_middle = 32,
    sui_text_layout_bottom = 64,
};

class slabel : public sbase {
public:
    explicit slabel(std::uint32_t type = sui_type_label);
    ~slabel() override;

    using sbase::draw;

    virtual void set_font_name(const char* name);
    virtual const char* get_font_name() const { return font_name_.c_str(); }
    virtual void set_font_size(int size);
    virtual int get_font_size() const { return font_size_; }
    virtual void set_text_gbk(const char* text);
    virtual void set_text_utf8(const char* text);
    // The text in GBK; "?????" when it has no GBK form. Valid until the next call.
    virtual const char* get_text_gbk();
    virtual const char* get_text_utf8() { return text_.c_str(); }
    // Lays the text out as it is, always.
    virtual void set_display_text(const char* text);
    virtual const char* get_display_text() { return text_.c_str(); }
    // Display length (1 a single-byte character, 2 a longer one) and characters.
    virtual int get_character_len();
    virtual int get_text_len();
    virtual void set_font_color(std::uint32_t argb);
    virtual std::uint32_t get_font_color() const { return font_color_; }
    virtual void set_layout(std::uint32_t layout);
    virtual std::uint32_t get_layout() const { return layout_; }
    // Takes effect at the next layout.
    virtual void set_is_multiline(bool on) { is_multiline_ = on; }
    virtual bool get_is_multiline() const { return is_multiline_; }
    // Glyph drawing (the engine node's draw).
    void draw() override;
    virtual void update_render_list();
    virtual void update_align();
    virtual void update_font_color();
    virtual void update_border_color();
    // For a TrueType font file name: size - trunc(size x 0.82 + 0.5); else 0.
    virtual int get_ttf_offset(const char* font, int size, int* out);

    void set_position(int x, int y) override { sbase::set_position(x, y); }
    void set_draw_alpha(float alpha) override;
    int init_from_data(sdata* data) override;
    int init_from_lib(spainter* painter) override;
    void draw(float x, float y, float alpha, float scale_x, float scale_y, bool gray) override;
    // A size set from outside is fixed: the widget stops following its text.
    void set_width_height(int width, int height) override;
    void set_width(int width) override { set_width_height(width, height_); }
    void set_height(int height) override { set_width_height(width_, height); }
    int get_height() const override { return height_; }
    int get_width() const override { return width_; }

    void set_border_color(std::uint32_t argb);
    std::uint32_t get_border_color() const { return border_color_; }
    void set_border_weight(float weight);
    float get_border_weight() const { return border_weight_; }
    void set_is_need_scissor(bool on) { is_need_scissor_ = on; }
    bool get_is_need_scissor() const { return is_need_scissor_; }
    // The bindings write the colour fields and the refresh flag directly.
    void set_dirty() { dirty_ = true; }

    // Layout results.
    int get_text_width() const { return text_width_; }
    int get_line_height() const { return line_height_; }
    float get_offset_x() const { return offset_x_; }
    float get_offset_y() const { return offset_y_; }
    bool get_auto_size() const { return auto_size_; }
    const std::vector<font_render_data>& get_render_list() const { return render_lst_; }
    const std::vector<int>& get_line_breaks() const { return line_breaks_; }
    // Draw batches (built at the next draw): one per atlas, in order of the
    // atlas's first glyph. Their quads lie one after another in the label's
    // one quad array: an item's are get_quads()[first, first + quads).
    struct draw_item {
        font_texture* texture = nullptr;
        std::uint32_t quads = 0;
        std::uint32_t fill = 0;
        std::uint32_t first = 0;
    };
    const std::vector<draw_item>& get_draw_items() const { return draw_items_; }
    const engine::V3F_C4B_T2F_Quad* get_quads() const { return quads_; }

protected:
    void release_render_list();
    void release_draw_items();
    void update_draw_item();
    // Builds the draw items when a change asked for it.
    void refresh_draw_items();
    // The box (left, bottom, right, top) in the node's space that holds
    // everything draw() draws; false when that is not known. The draw pass
    // leaves the scissor alone for a label whose drawing stays inside its
    // clip.
    virtual bool get_drawn_box(float box[4]);

    std::string font_name_ = "Arial";
    std::int32_t font_size_ = 20;
    std::int32_t text_width_ = 0;
    std::int32_t line_height_ = 0;
    std::uint32_t font_color_ = 0xFFFFFFFFu;
    unsigned char font_vertex_colors_[4][4] = {};
    float border_weight_ = 0.8f;
    std::uint32_t border_color_ = 0;
    unsigned char border_vertex_colors_[4][4] = {};
    float offset_y_ = 0.0f;
    float offset_x_ = 0.0f;
    std::uint32_t layout_ = sui_text_layout_left + sui_text_layout_middle;
    bool auto_size_ = true;
    std::vector<font_render_data> render_lst_;
    std::vector<draw_item> draw_items_;
    engine::V3F_C4B_T2F_Quad* quads_ = nullptr;  // pooled allocator; every item's quads
    float quads_box_[4] = {0.0f, 0.0f, 0.0f, 0.0f};  // their bounds: left, bottom, right, top
    bool is_multiline_ = false;
    std::vector<int> line_breaks_;  // glyph indexes that start a new line
    std::string text_;
    std::string gbk_text_;
    bool dirty_ = true;
    font_resources_manager* font_manager_;
    bool is_need_scissor_ = true;
};

}  // namespace sui
