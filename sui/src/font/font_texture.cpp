#include "sui/font/font_texture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "clib/base/saturate.h"
#include "clib/file/paths.h"
#include "clib/memory/memory_manager.h"
#include "engine/shaders/gl_state_cache.h"
#include "engine/textures/image.h"
#include "sui/font/font_resources_manager.h"
#include "sui/font/utf8_walk.h"
#include "view_scale.h"

namespace sui {

namespace {

// Renders one character as a white, premultiplied image one line high. Null
// when nothing renders.
engine::Image* render_text(const char* text, const char* font, int pixel_size) {
    auto* image = new engine::Image();
    if (!image->initWithString(text, 0, 0, engine::Image::kAlignTopLeft, font, pixel_size) ||
        image->getWidth() == 0 || image->getHeight() == 0) {
        image->release();
        return nullptr;
    }
    return image;
}

}  // namespace

font_texture::font_texture() = default;

font_texture::font_texture(int width, int height) : width_(width), height_(height), fixed_size_(true) {}

font_texture::~font_texture() { release_texture(); }

void font_texture::release_texture() {
    if (texture_) engine::glStateDeleteTexture(texture_);
    texture_ = 0;
    cursor_x_ = 0.0f;
    row_height_ = 0;
}

bool font_texture::create_texture() {
    const std::size_t bytes = std::size_t(width_) * std::size_t(height_);
    auto& memory = clib::memory_manager::get_mutable_instance();
    void* zeros = memory.allocate(bytes ? bytes : 1);
    if (!zeros) return false;
    std::memset(zeros, 0, bytes);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glGenTextures(1, &texture_);
    engine::glStateBindTexture2D(texture_);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA, width_, height_, 0, GL_ALPHA, GL_UNSIGNED_BYTE, zeros);
    memory.free(zeros);
    return true;
}

std::uint32_t font_texture::create_font(const char* font_name, int font_size, std::uint64_t key, float* uv,
                                        std::int32_t* metrics, std::uint32_t system_font) {
    if (!texture_) {
        // The size is fixed when the texture is made: a later change of the
        // view's scale must not disagree with the GL texture's real size.
        // The manager keeps font sizes within its side limit; a view scale
        // out of all proportion is held to the limit here.
        if (!fixed_size_) {
            const int limit = font_resources_manager::get_instance().atlas_side_limit();
            width_ = std::min(limit, clib::saturate_int(std::floor(font_size * (font_detail::view_scale_x() + 1.0f))));
            height_ = std::min(limit, clib::saturate_int(std::floor(font_size * (font_detail::view_scale_y() + 1.0f))));
        }
        font_size_ = font_size;
        font_name_ = font_name ? font_name : "";
        render_font_ = font_name_;
        if (!system_font) {
            // A font file is rendered from the file when it is found;
            // otherwise in "Arial". The atlas stays keyed by the name.
            std::string path;
            if (clib::get_file_path(font_name, path) && !path.empty())
                render_font_ = path.c_str();
            else
                render_font_ = "Arial";
        }
        if (!create_texture()) return 0;
    }
    return render_glyph(key, uv, metrics);
}

bool font_texture::check_space(int w, int h) {
    // A glyph larger than the atlas never fits, whatever the row: leave the
    // cursor where it is for the glyphs that do.
    if (w > width_ || h > height_) return false;
    if (cursor_x_ + w > width_) {
        cursor_y_ += row_height_;
        cursor_x_ = 0.0f;
        row_height_ = 0;
    }
    return cursor_y_ + h <= height_;
}

std::uint32_t font_texture::render_glyph(std::uint64_t key, float* uv, std::int32_t* metrics) {
    // Never larger than the atlas: the renderer allocates a glyph image of
    // about this size squared.
    const int pixel_size = std::min(std::max(width_, height_),
                                    clib::saturate_int(std::floor(font_size_ * font_detail::view_scale_x() + 0.5f)));
    char text[9];
    utf8_key_text(key, text);
    engine::Image* image = render_text(text, render_font_.c_str(), pixel_size);
    if (!image) image = render_text("?", render_font_.c_str(), pixel_size);
    const int image_w = image ? image->getWidth() : 0;
    const int image_h = image ? image->getHeight() : 0;
    last_w_ = image_w;
    last_h_ = image_h;
    // An atlas of a fixed size takes the glyph clipped to it.
    const int w = fixed_size_ ? std::min(image_w, width_) : image_w;
    const int h = fixed_size_ ? std::min(image_h, height_) : image_h;
    if (!check_space(w, h)) {
        if (image) image->release();
        return 0;
    }
    ++glyph_count_;
    const int x = static_cast<int>(cursor_x_);
    const int y = static_cast<int>(cursor_y_);
    if (w > 0 && h > 0) {
        auto& memory = clib::memory_manager::get_mutable_instance();
        auto* alpha = static_cast<unsigned char*>(memory.allocate(std::size_t(w) * h));
        if (alpha) {
            const unsigned char* rgba = image->getData();
            for (int row = 0; row < h; ++row) {
                const unsigned char* src = rgba + std::size_t(row) * image_w * 4;
                unsigned char* dst = alpha + std::size_t(row) * w;
                for (int col = 0; col < w; ++col, src += 4) dst[col] = (src[0] + src[1] + src[2] + src[3]) >> 2;
            }
            glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
            engine::glStateBindTexture2D(texture_);
            glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, w, h, GL_ALPHA, GL_UNSIGNED_BYTE, alpha);
            memory.free(alpha);
        }
    }
    if (image) image->release();

    const float left = cursor_x_ / width_, right = (cursor_x_ + w) / width_;
    const float top = cursor_y_ / height_, bottom = (cursor_y_ + h) / height_;
    const float corners[8] = {left, top, left, bottom, right, top, right, bottom};
    std::memcpy(uv, corners, sizeof corners);
    const std::int32_t m[8] = {w * 64, h * 64, 0, h * 64, w * 64, 0, 0, 0};
    std::memcpy(metrics, m, sizeof m);

    cursor_x_ += w + 1;
    row_height_ = std::max(row_height_, h + 1);
    return 1;
}

}  // namespace sui
