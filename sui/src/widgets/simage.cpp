/*
 * Draws one sprite cut from a shared texture holder. set_stexture releases the old holder and
 * sprite, takes a reference to the new holder, and builds a sprite from the given rectangle once
 * the holder has a texture. While the holder is still queued, the image listens for its load, and
 * on_stexture_loaded repeats the set with the whole texture or with base_, as explicit_rect_ says.
 * Flips are applied again wherever a sprite may have been made.
 */
#include "sui/widgets/simage.h"

#include <string>

#include "clib/file/paths.h"
#include "engine/math/matrix_stack.h"
#include "engine/sprites/sprite.h"
#include "sui/data/sdata.h"
#include "sui/data/spainter.h"
#include "sui/util/file_header_util.h"

namespace sui {

simage::simage(std::uint32_t type) : sbase(type) {}

simage::~simage() {
    release_sprite();
    if (stexture_) {
        // The listener is removed before the reference is given back, so the holder's load no
        // longer reaches this image.
        if (stexture_->is_queued()) stexture_manager::get_instance().remove_load_listener(stexture_, this);
        stexture_->del_ref();
        stexture_ = nullptr;
    }
}

void simage::release_sprite() {
    if (!sprite_) return;
    sprite_->release();
    sprite_ = nullptr;
}

void simage::apply_flips() {
    if (!sprite_) return;
    sprite_->setFlipX(flip_x_);
    sprite_->setFlipY(flip_y_);
}

void simage::set_stexture(stexture* texture, const srect& rect) {
    if (texture) texture->add_ref();  // the old holder may be this one
    explicit_rect_ = true;
    base_ = rect;
    release_sprite();
    stexture_manager& manager = stexture_manager::get_instance();
    if (stexture_) {
        if (stexture_->is_queued()) manager.remove_load_listener(stexture_, this);
        stexture_->del_ref();
        stexture_ = nullptr;
    }
    if (texture) {
        texture->add_ref();
        stexture_ = texture;
        if (texture->is_queued()) {
            manager.add_load_listener(texture, this);
        } else if (texture->get_texture()) {
            // A holder whose load failed has no texture: no sprite, nothing drawn.
            sprite_ = new engine::Sprite();
            if (!sprite_->initWithTexture(texture->get_texture(),
                                          engine::Rect(rect.x, rect.y, rect.width, rect.height)))
                release_sprite();
        }
        apply_flips();
        // Balances the guard reference taken at the top; the holder keeps the one taken above.
        texture->del_ref();
    }
}

void simage::set_texture_whole(stexture* texture) {
    // A null texture passes the rectangle on as constructed.
    srect rect;
    if (texture) texture->get_size(rect.width, rect.height);
    set_stexture(texture, rect);
}

void simage::set_path(const char* path) {
    if (!path || !*path) {
        set_stexture(nullptr, srect());
        return;
    }
    std::string full;
    // When the path cannot be resolved, or its file header fails the check, the current texture is
    // kept.
    if (!clib::get_file_path(path, full)) return;
    // An empty full path is an entry of "res.dat", which has no file header.
    if (!full.empty() && !file_header_util::check_and_remove(full.c_str(), file_header_util::any_kind)) return;
    stexture* texture = stexture_manager::get_instance().create_stexture(path);
    set_texture_whole(texture);
    // Set after set_texture_whole, which marks the rectangle explicit, so a queued load later uses
    // the whole loaded texture.
    explicit_rect_ = false;
    // set_stexture holds its own reference; this gives back the one this method holds.
    if (texture) texture->del_ref();
}

void simage::on_stexture_loaded(stexture* texture) {
    if (!explicit_rect_)
        set_texture_whole(texture);
    else
        set_stexture(texture, base_);
}

void simage::set_flip_x(bool on) {
    flip_x_ = on;
    apply_flips();
}

void simage::set_flip_y(bool on) {
    flip_y_ = on;
    apply_flips();
}

int simage::get_res_width() const {
    return sprite_ ? static_cast<int>(sprite_->getTextureRect().size.width) : 0;
}

int simage::get_res_height() const {
    return sprite_ ? static_cast<int>(sprite_->getTextureRect().size.height) : 0;
}

void simage::set_stexture_srect(float x, float y, float width, float height) {
    if (!sprite_ || !sprite_->getTexture()) return;
    // The rectangle is relative to base_: base_ x 32 with x 4 selects texture x 36.
    sprite_->setTextureRect(engine::Rect(base_.x + x, base_.y + y, width, height));
}

srect simage::get_stexture_srect() const {
    srect r;
    if (!sprite_ || !sprite_->getTexture()) return r;
    const engine::Rect& t = sprite_->getTextureRect();
    // The reverse of set_stexture_srect; the rectangle stays as constructed when there is no
    // textured sprite.
    r.x = t.origin.x - base_.x;
    r.y = t.origin.y - base_.y;
    r.width = t.size.width;
    r.height = t.size.height;
    return r;
}

void simage::get_stexture_size(float* width, float* height) const {
    // The size of base_, not of the sprite's current rectangle.
    if (width) *width = base_.width;
    if (height) *height = base_.height;
}

void simage::set_width_height(int width, int height) {
    width_ = width;
    height_ = height;
    apply_flips();
}

void simage::set_draw_alpha(float alpha) {
    if (alpha == draw_alpha_ || !sprite_) return;
    // Alpha becomes a byte by truncation: 0.5 gives 127 and 1 gives 255.
    sprite_->setOpacity(static_cast<std::uint8_t>(static_cast<int>(alpha * 255.0f) & 0xFF));
    sbase::set_draw_alpha(alpha);
}

int simage::init_from_data(sdata* data) {
    auto* record = dynamic_cast<sdata_image*>(data);
    // Only an image record whose base properties load is accepted; its source rectangle is applied
    // as explicit.
    if (!record || !sbase::init_from_data(data)) return 0;
    srect rect;
    rect.x = static_cast<float>(record->src_x);
    rect.y = static_cast<float>(record->src_y);
    rect.width = static_cast<float>(record->src_width);
    rect.height = static_cast<float>(record->src_height);
    set_stexture(record->texture, rect);
    return 1;
}

int simage::init_from_lib(spainter* painter) {
    auto* record = dynamic_cast<spainter_image*>(painter);
    if (!record || !sbase::init_from_lib(painter)) return 0;
    flip_x_ = record->flip_x;
    flip_y_ = record->flip_y;
    apply_flips();
    return 1;
}

void simage::draw(float x, float y, float alpha, float scale_x, float scale_y, bool gray) {
    if (!shown_ || !sprite_) return;
    bool g = false;
    if (!begin_draw(x, y, alpha, scale_x, scale_y, gray, &g)) return;
    // When screen filtering is on, an image off screen is not drawn.
    if (filter_by_screen_ && !is_on_screen()) return;
    sprite_->setGray(g);
    push_transform();
    sprite_->visit();
    pop_transform();
}

}  // namespace sui
