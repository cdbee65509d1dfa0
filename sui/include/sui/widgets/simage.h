#pragma once
// The image widget: one rectangle of a UI texture drawn through a sprite,
// optionally mirrored. The picture comes from a library element (a texture
// and a rectangle in it) or from a file path; a texture still waiting in the
// lazy-load queue gets its sprite when it arrives. Main thread only.
#include "sui/core/sbase.h"
#include "sui/texture/stexture.h"

namespace engine {
class Sprite;
}

namespace sui {

class simage : public sbase, public stexture_load_listener {
public:
    explicit simage(std::uint32_t type = sui_type_image);
    ~simage() override;

    using sbase::draw;

    virtual void set_flip_x(bool on);
    virtual void set_flip_y(bool on);
    virtual bool get_flip_x() const { return flip_x_; }
    virtual bool get_flip_y() const { return flip_y_; }
    // The shown texture rectangle's size, truncated; 0 without a sprite.
    virtual int get_res_width() const;
    virtual int get_res_height() const;
    void on_stexture_loaded(stexture* texture) override;

    void set_draw_alpha(float alpha) override;
    int init_from_data(sdata* data) override;
    int init_from_lib(spainter* painter) override;
    void draw(float x, float y, float alpha, float scale_x, float scale_y, bool gray) override;
    // Stores the size only: the sprite is not scaled.
    void set_width_height(int width, int height) override;
    void set_width(int width) override { set_width_height(width, height_); }
    void set_height(int height) override { set_width_height(width_, height); }

    // Shows rect of the texture (null: the image becomes empty).
    void set_stexture(stexture* texture, const srect& rect);
    // Shows the whole texture.
    void set_texture_whole(stexture* texture);
    // Null or empty: empty image. A name that is not found, or a file on disk
    // without a valid file header, leaves the image as it is.
    void set_path(const char* path);
    // A rectangle relative to the base rectangle (shown while a sprite exists).
    void set_stexture_srect(float x, float y, float width, float height);
    srect get_stexture_srect() const;
    // The base rectangle's size.
    void get_stexture_size(float* width, float* height) const;

    engine::Sprite* get_sprite() const { return sprite_; }
    stexture* get_stexture() const { return stexture_; }
    const srect& get_base_rect() const { return base_; }
    bool has_explicit_rect() const { return explicit_rect_; }

private:
    void apply_flips();
    void release_sprite();

    engine::Sprite* sprite_ = nullptr;
    bool flip_x_ = false;
    bool flip_y_ = false;
    stexture* stexture_ = nullptr;
    srect base_;
    bool explicit_rect_ = false;
};

}  // namespace sui
