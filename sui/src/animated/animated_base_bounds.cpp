// Bounds and hit tests of the animated drawing base.
#include <algorithm>
#include <cmath>

#include "clib/base/saturate.h"
#include "engine/containers/array.h"
#include "engine/director/director.h"
#include "engine/math/affine_transform.h"
#include "engine/scene/layer.h"
#include "engine/scene/scene.h"
#include "engine/sprites/sprite.h"
#include "sui/animated/animated_base.h"

namespace sui {

// Keeps only the children that are engine::Node; other objects in the child array are skipped, and
// a layer without a child array gives an empty list.
std::vector<engine::Node*> animated_base::layer_sprites() const {
    std::vector<engine::Node*> out;
    if (engine::Array* children = layer_->getChildren()) {
        out.reserve(children->count());
        for (engine::Object* o : *children)
            if (auto* n = dynamic_cast<engine::Node*>(o)) out.push_back(n);
    }
    return out;
}

// Caches the box enclosing every sprite's rect, shifted by this node's top-left. E.g. top-left
// (10,20) with sprites at (-5,0) size 30x10 and (4,6) size 8x8: min (-5,0), max (25,14), so view
// (5,20) and size 30x14.
void animated_base::update_bounds() {
    const engine::Point& tl = getTopLeftPosition();
    const std::vector<engine::Node*> sprites = layer_sprites();
    // Without sprites the view becomes a zero-size box at this node's own top-left.
    if (sprites.empty()) {
        view_x_ = clib::saturate_int(tl.x);
        view_y_ = clib::saturate_int(tl.y);
        width_ = height_ = 0;
        return;
    }
    // Running values held as integers, as the layout is in whole pixels.
    int min_x = 0, min_y = 0, max_x = 0, max_y = 0;
    // The first sprite seeds all four extremes, so unlike view_extent the box need not contain the
    // layer origin.
    bool first = true;
    for (engine::Node* n : sprites) {
        const engine::Point& p = n->getTopLeftPosition();
        const engine::Size& s = n->getContentSize();
        const int x0 = clib::saturate_int(p.x), y0 = clib::saturate_int(p.y);
        const int x1 = clib::saturate_int(p.x + s.width), y1 = clib::saturate_int(p.y + s.height);
        if (first) {
            min_x = x0, min_y = y0, max_x = x1, max_y = y1;
            first = false;
            continue;
        }
        min_x = std::min(min_x, x0);
        min_y = std::min(min_y, y0);
        max_x = std::max(max_x, x1);
        max_y = std::max(max_y, y1);
    }
    view_x_ = clib::saturate_int(tl.x + static_cast<float>(min_x));
    view_y_ = clib::saturate_int(static_cast<float>(min_y) + tl.y);
    // The difference is taken in 64 bits, so a large max minus a negative min cannot overflow
    // before it is saturated back into int.
    width_ = clib::saturate_cast<int>(std::int64_t{max_x} - min_x);
    height_ = clib::saturate_cast<int>(std::int64_t{max_y} - min_y);
}

// An unchanged position skips the work; otherwise the node moves and the cached view box is
// rebuilt, since it includes this node's top-left.
void animated_base::set_top_left(const engine::Point& point) {
    if (point.equals(getTopLeftPosition())) return;
    engine::Node::setTopLeftPosition(point);
    update_bounds();
}

// Reports the values cached by the last update_bounds call, not the sprites' current layout.
srect animated_base::get_rect() const {
    return srect{static_cast<float>(view_x_), static_cast<float>(view_y_), static_cast<float>(width_),
                 static_cast<float>(height_)};
}

namespace {

// max(0, largest end) - min(0, smallest start) along one axis, each value
// truncated toward zero; 0 without sprites.
template <class Start, class Length>
int view_extent(const std::vector<engine::Node*>& sprites, Start start, Length length) {
    if (sprites.empty()) return 0;
    // Starting both ends at 0 keeps the origin inside the span: a lone sprite at x=10 of width 5
    // gives 15, not 5.
    int lo = 0, hi = 0;
    for (engine::Node* n : sprites) {
        lo = std::min(lo, clib::saturate_int(start(n)));
        hi = std::max(hi, clib::saturate_int(start(n) + length(n)));
    }
    return clib::saturate_cast<int>(std::int64_t{hi} - lo);
}

}  // namespace

// Computed fresh from the layer's children rather than from the cached width_.
int animated_base::get_view_width() const {
    return view_extent(
        layer_sprites(), [](engine::Node* n) { return n->getTopLeftPosition().x; },
        [](engine::Node* n) { return n->getContentSize().width; });
}

int animated_base::get_view_height() const {
    return view_extent(
        layer_sprites(), [](engine::Node* n) { return n->getTopLeftPosition().y; },
        [](engine::Node* n) { return n->getContentSize().height; });
}

// Float bounds as (min x, min y, width, height) with no rounding; the ±65536 starting values are
// replaced by the first sprite's coordinates when they lie within that range.
ani_bounds animated_base::bounds_of(const std::vector<engine::Node*>& sprites) {
    if (sprites.empty()) return ani_bounds();
    float min_x = 65536.0f, min_y = 65536.0f, max_x = -65536.0f, max_y = -65536.0f;
    for (engine::Node* n : sprites) {
        const engine::Point& p = n->getTopLeftPosition();
        const engine::Size& s = n->getContentSize();
        min_x = std::min(min_x, p.x);
        min_y = std::min(min_y, p.y);
        max_x = std::max(max_x, p.x + s.width);
        max_y = std::max(max_y, p.y + s.height);
    }
    return ani_bounds{min_x, min_y, max_x - min_x, max_y - min_y};
}

ani_bounds animated_base::get_bounds_by_anchor() const { return bounds_of(layer_sprites()); }

// The negated top of the sprite box, e.g. sprites reaching up to y=-40 give 40.
int animated_base::get_view_height_by_anchor() const { return clib::saturate_int(-get_bounds_by_anchor().y); }

// ---------------------------------------------------------------------------
// Hit tests

bool animated_base::pixel_hit(int x, int y, const click_frame_list* lists, int frame,
                              const click_bitmap_data& header) const {
    // A missing list, a frame outside it or a zero scale is a miss; the scale check also keeps the
    // divisions below from dividing by zero.
    if (!lists || frame < 0 || static_cast<std::size_t>(frame) >= lists->size() || header.scale == 0) return false;
    // Maps the point onto the bitmap grid with integer division, e.g. x=21 at scale 2 becomes 10.
    x /= header.scale;
    y /= header.scale;
    for (std::uint16_t index : (*lists)[static_cast<std::size_t>(frame)]) {
        // Indexes read from the file are checked, so a bad region or bitmap index skips that entry
        // instead of reading past the arrays.
        if (index >= header.regions.size()) continue;
        const click_bitmap_item_info& region = header.regions[index];
        if (region.bitmap >= header.bitmaps.size()) continue;
        const click_bitmap_item& bitmap = header.bitmaps[region.bitmap];
        // The offset inside the region, narrowed to 16 bits; row and column 0, anything at or past
        // width or height, and a bitmap without bits all count as misses.
        const auto bx = static_cast<std::int16_t>(x - region.x);
        const auto by = static_cast<std::int16_t>(y - region.y);
        if (bx <= 0 || bx >= bitmap.width || by <= 0 || by >= bitmap.height || !bitmap.bits) continue;
        // Bits are stored row by row, width bits per row, lowest bit first: width 10 with bx=3,
        // by=2 gives n=23, byte 2, bit 7.
        const std::uint32_t n = static_cast<std::uint32_t>(bitmap.width) * static_cast<std::uint32_t>(by) +
                                static_cast<std::uint32_t>(bx);
        if (bitmap.bits[n / 8] & (1u << (n % 8))) return true;
    }
    return false;
}

// Parts are tested in parts_ order, and the first hit wins. Parts without click data test the
// world rect of each shown sprite, while parts with click data test the bitmap for their current
// state and frame.
bool animated_base::hit_test(float x, float y) {
    // Each sprite's world y is flipped against the running scene's height so it can be compared
    // with y; without a running scene the height stays 0.
    float scene_height = 0.0f;
    if (engine::Scene* scene = engine::Director::sharedDirector()->getRunningScene())
        scene_height = scene->getContentSize().height;
    for (animated_draw_info* part : parts_) {
        if (!part->hit) continue;
        const click_bitmap_data& click = part->resource->click;
        if (!click.has_click) {
            if (!part->shown) continue;
            for (const ani_sprite_slot& slot : *part->shown) {
                if (!slot.sprite) continue;
                const engine::AffineTransform t = slot.sprite->nodeToWorldTransform();
                const engine::Size& s = slot.sprite->getContentSize();
                const float top = scene_height - t.ty;
                // Checks the rect from tx to tx plus width times a, and from top minus height
                // times d up to top; only the a and d terms of the transform are used.
                if (t.tx <= x && x <= t.tx + s.width * t.a && top - s.height * t.d <= y && y <= top) return true;
            }
            continue;
        }
        // Click data without pixel testing makes the part unhittable.
        if (!click.pixel_test) continue;
        auto lists = click.lists.find(part->state_id);
        // The point is made relative to screen_ and mirrored for flip_x, so it indexes the
        // unflipped bitmap.
        const float fx = x - screen_.x;
        const int dx = clib::saturate_int(part->flip_x ? -fx : fx);
        const int dy = clib::saturate_int(y - screen_.y);
        // A state with no click lists passes null, which pixel_hit treats as a miss.
        if (pixel_hit(dx, dy, lists == click.lists.end() ? nullptr : &lists->second, part->frame, click)) return true;
    }
    return false;
}

}  // namespace sui
