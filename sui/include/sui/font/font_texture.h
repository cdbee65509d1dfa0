#pragma once
// One glyph atlas: an 8-bit alpha GL texture for one font name and size,
// into which single characters are rendered on demand and packed in rows.
#include <GLES2/gl2.h>

#include <cstdint>

#include "clib/memory/memory_allocator.h"
#include "clib/object/refobject.h"

namespace sui {

class font_texture;

// One cached glyph.
struct font_item_data {
    font_texture* texture = nullptr;
    // Texture coordinates of the corners (left, top), (left, bottom),
    // (right, top), (right, bottom): pixel positions over the atlas size.
    float uv[8] = {};
    // In 1/64 pixel: width, height, 0, top (= height), advance (= width), 0, 0, 0.
    std::int32_t metrics[8] = {};
};

class font_texture : public clib::refobject {
public:
    // An atlas sized from the font size and the view's scale on first use.
    font_texture();
    // An atlas of a fixed size in pixels (a glyph too large for the usual one).
    font_texture(int width, int height);
    ~font_texture() override;
    font_texture(const font_texture&) = delete;
    font_texture& operator=(const font_texture&) = delete;

    // Renders the character of `key` into the atlas. 1 when it fitted (uv
    // and metrics filled), 0 when there is no room. system_font 0 means the
    // name is a font file, located with get_file_path.
    std::uint32_t create_font(const char* font_name, int font_size, std::uint64_t key, float* uv,
                              std::int32_t* metrics, std::uint32_t system_font);
    GLuint get_texture_name() const { return texture_; }
    // Deletes the GL texture and rewinds the cursor.
    void release_texture();

    int get_font_size() const { return font_size_; }
    const char* get_font_name() const { return font_name_.c_str(); }
    std::uint32_t get_glyph_count() const { return glyph_count_; }
    int get_width() const { return width_; }
    int get_height() const { return height_; }
    // Size in pixels of the glyph image of the last create_font call, also
    // when it did not fit.
    int get_last_glyph_width() const { return last_w_; }
    int get_last_glyph_height() const { return last_h_; }


private:
    bool create_texture();
    std::uint32_t render_glyph(std::uint64_t key, float* uv, std::int32_t* metrics);
    bool check_space(int w, int h);

    int font_size_ = 0;
    clib::string font_name_;
    GLuint texture_ = 0;
    std::uint32_t glyph_count_ = 0;
    int width_ = 0;
    int height_ = 0;
    float cursor_x_ = 0.0f;
    float cursor_y_ = 0.0f;
    int row_height_ = 0;
    bool fixed_size_ = false;
    clib::string render_font_;  // the font the renderer is given
    int last_w_ = 0;
    int last_h_ = 0;
};

}  // namespace sui
