/*
 * Draws an animation made of parts, one per resource, each playing one state of that resource as a
 * sequence of frames whose layers become sprites on the widget's own layer. A part is added with
 * its textures, given a state with set_part_state, then built and shown by refresh_part; advance
 * then steps the frames over time. Built sprite tables are cached per state id for the part's
 * lifetime, and each part remembers which frame's sprites are on the layer so that it can take
 * them off before showing another frame or table.
 */
#include "sui/animated/animated_base.h"

#include <cstdio>

#include "clib/base/tick.h"
#include "engine/containers/array.h"
#include "engine/scene/layer.h"
#include "engine/sprites/sprite.h"
#include "engine/textures/texture2d.h"

namespace sui {

namespace {

// The tick is cut to 32 bits; all part times below are kept in this unit.
std::uint32_t tick_now() { return static_cast<std::uint32_t>(clib::get_tick()); }

// Null when the layer has no image, the image or its texture index is out of range, the texture is
// missing, or the sprite cannot be initialised; otherwise the caller holds the new sprite.
engine::Sprite* make_sprite(const animated_draw_info& part, const animated_layer_data& layer) {
    const auto& images = part.resource->images;
    if (layer.image == sad_no_image || layer.image >= images.size()) return nullptr;
    const animated_element_data& im = images[layer.image];
    if (im.texture >= part.textures.size() || !part.textures[im.texture]) return nullptr;
    auto* sprite = new engine::Sprite();
    if (!sprite->initWithTexture(part.textures[im.texture],
                                 engine::Rect(im.x, im.y, static_cast<float>(im.width), static_cast<float>(im.height)))) {
        sprite->release();
        return nullptr;
    }
    sprite->setNodeOpacity(layer.opacity);
    sprite->_setZOrder(static_cast<std::int32_t>(layer.z));
    return sprite;
}

}  // namespace

animated_base::animated_base() : sbase(sui_type_animation) {
    layer_ = new engine::Layer();
    layer_->setParent(this);
}

animated_base::~animated_base() {
    // Parts go first: hiding them removes their sprites from the layer, which must still exist.
    clear_parts();
    layer_->setParent(nullptr);
    layer_->release();
}

animated_draw_info* animated_base::find_part(const animated_resource* resource) const {
    if (!resource) return nullptr;
    for (animated_draw_info* p : parts_)
        if (p->resource == resource) return p;
    return nullptr;
}

// ---------------------------------------------------------------------------
// Parts

void animated_base::add_part(animated_resource* resource, const clib::vector<engine::Texture2D*>& textures) {
    if (!resource) return;
    // At most one part per resource: an older part for it is destroyed together with its cached
    // sprites.
    remove_part_data(resource);
    auto* part = new animated_draw_info();
    part->resource = resource;
    part->textures = textures;
    // The part's first loop begins now.
    part->loop_start = tick_now();
    parts_.push_back(part);
}

void animated_base::remove_part_data(animated_resource* resource) {
    for (auto it = parts_.begin(); it != parts_.end(); ++it) {
        if ((*it)->resource != resource) continue;
        destroy_part(*it);
        parts_.erase(it);
        return;
    }
}

void animated_base::clear_parts() {
    for (animated_draw_info* p : parts_) destroy_part(p);
    parts_.clear();
}

void animated_base::destroy_part(animated_draw_info* part) {
    hide_shown(part);
    for (auto& entry : part->cache) {
        for (ani_sprite_list& frame : *entry.second)
            for (ani_sprite_slot& slot : frame)
                if (slot.sprite) slot.sprite->release();
        delete entry.second;
    }
    delete part;
}

void animated_base::set_part_state(animated_resource* resource, std::uint16_t state, const spare_state_map& spare,
                                   bool flip, std::uint16_t interval_override, bool hit) {
    animated_draw_info* part = find_part(resource);
    if (!part) return;
    part->hit = hit;
    const animated_state_data* found = resource->find_state(state);
    // A missing state falls back to the spare map's entry when that one exists, e.g. state 5
    // missing with spare {5 to 1} and state 1 present plays state 1. With no usable fallback the
    // state stays null, and advance and show_frame then skip the part. Nothing is rebuilt here;
    // refresh_part builds the new state's table.
    if (!found) {
        auto it = spare.find(state);
        if (it != spare.end()) {
            if (const animated_state_data* target = resource->find_state(it->second)) {
                found = target;
                state = it->second;
            }
        }
    }
    part->state_id = state;
    part->state = found;
    part->flip_x = flip;
    part->interval_override = interval_override;
}

int animated_base::set_part_stop(animated_resource* resource, bool stop, int frame) {
    animated_draw_info* part = find_part(resource);
    if (!part) return 0;
    // Clearing the stop keeps the current frame; stopping at a different frame shows it at once.
    part->stopped_at_frame = stop;
    if (stop && frame != part->frame) {
        part->frame = frame;
        show_frame(part);
    }
    return 1;
}

bool animated_base::is_part_stopped(animated_resource* resource) const {
    const animated_draw_info* part = find_part(resource);
    // A resource with no part counts as stopped.
    return part ? part->stopped_at_frame : true;
}

int animated_base::set_part_frame(animated_resource* resource, int frame) {
    animated_draw_info* part = find_part(resource);
    // Refused while stopped. The loop restarts now, but the frame is not shown here.
    if (!part || part->stopped_at_frame) return 0;
    part->loop_start = tick_now();
    part->frame = frame;
    return 1;
}

int animated_base::get_part_frame(animated_resource* resource) const {
    const animated_draw_info* part = find_part(resource);
    return part ? part->frame : -1;
}

int animated_base::get_part_frame_count(animated_resource* resource, std::uint16_t state) const {
    const animated_draw_info* part = find_part(resource);
    if (!part) return -1;
    const animated_state_data* s = state == ani_no_state ? part->state : resource->find_state(state);
    return s ? s->frame_count : -1;
}

void animated_base::set_part_offset_y(animated_resource* resource, std::int32_t y) {
    if (animated_draw_info* part = find_part(resource)) part->offset_y = y;
}

std::int32_t animated_base::get_part_offset_y(animated_resource* resource) const {
    const animated_draw_info* part = find_part(resource);
    return part ? part->offset_y : -1;
}

int animated_base::part_loops_done(animated_resource* resource, std::uint32_t time, int* loops) {
    animated_draw_info* part = find_part(resource);
    if (!part || !part->state) return 0;
    // One loop lasts frame_count times the state's own interval; the interval override is not
    // used.
    const std::uint32_t d = static_cast<std::uint32_t>(part->state->frame_count) * part->state->interval;
    if (d == 0 || time < part->loop_start + d) return 0;
    // Whole loops are counted and loop_start moves by them, so the remainder carries over: 4
    // frames of 100 ms give 400; loop_start 1000 and time 1900 give 2 loops and loop_start 1800.
    const std::uint32_t n = (time - part->loop_start) / d;
    part->loop_start += n * d;
    if (loops) *loops = static_cast<int>(n);
    return 1;
}

// ---------------------------------------------------------------------------
// Frames and sprites

void animated_base::advance(std::uint32_t now) {
    if (stopped_) return;
    for (animated_draw_info* part : parts_) {
        if (part->stopped_at_frame || !part->table || !part->state || part->state->frame_count <= 0) continue;
        const std::uint32_t interval =
            part->interval_override != ani_no_interval ? part->interval_override : part->state->interval;
        // With no interval the frame steps once per call, whatever the time.
        if (interval < 1) {
            // No interval: one step per update.
            part->frame = (part->frame + 1) % part->state->frame_count;
            part->last_frame_time = now;
            show_frame(part);
            continue;
        }
        // At most one frame per call even when several intervals have passed. last_frame_time
        // moves by whole intervals up to now minus 1: last 1000, interval 100, now 1350 gives last
        // 1300, so the next step needs a time above 1400.
        if (part->last_frame_time + interval < now) {
            part->frame = (part->frame + 1) % part->state->frame_count;
            part->last_frame_time += ((now - 1 - part->last_frame_time) / interval) * interval;
            show_frame(part);
        }
    }
}

void animated_base::hide_shown(animated_draw_info* part) {
    if (!part->shown) return;
    for (ani_sprite_slot& slot : *part->shown)
        if (slot.sprite && slot.sprite->getParent()) slot.sprite->getParent()->removeChild(slot.sprite, true);
    part->shown = nullptr;
}

void animated_base::show_frame(animated_draw_info* part) {
    if (!part) {
        std::printf("warn: not find animated_draw_info.\n");
        return;
    }
    if (!part->state) {
        std::printf("warn: not find animated_draw_info->curr_state_data\n");
        return;
    }
    const int count = part->state->frame_count;
    if (count <= 0 || !part->table) return;
    // The frame is wrapped into the state's range, so -1 with 4 frames becomes 3.
    int r = part->frame % count;
    if (r < 0) r += count;
    part->frame = r % count;
    // A frame past the built table returns with the old sprites still shown.
    if (static_cast<std::size_t>(part->frame) >= part->table->size()) return;
    hide_shown(part);
    ani_sprite_list& list = (*part->table)[static_cast<std::size_t>(part->frame)];
    const int base = layer_->getNodeOpacity();
    for (ani_sprite_slot& slot : list) {
        if (!slot.sprite) continue;
        layer_->addChild(slot.sprite);
        // Layer opacity scales each layer's own: layer 128 with slot 255 gives 128, with slot 128
        // gives 64.
        slot.sprite->setNodeOpacity(static_cast<std::uint8_t>(base * slot.opacity / 255));
    }
    // Points into the cached table, whose lists stay in place once built.
    part->shown = &list;
}

void animated_base::apply_opacity() {
    const int base = layer_->getNodeOpacity();
    for (animated_draw_info* part : parts_) {
        if (!part->shown) continue;
        for (ani_sprite_slot& slot : *part->shown)
            if (slot.sprite) slot.sprite->setNodeOpacity(static_cast<std::uint8_t>(base * slot.opacity / 255));
    }
}

int animated_base::build_state(animated_draw_info* part) {
    if (!part || !part->state || part->state->frames.empty()) return 0;
    auto cached = part->cache.find(part->state_id);
    // Built once per state id: one list per frame and one slot per layer, with a null sprite kept
    // where none could be made so indices match the data.
    if (cached == part->cache.end()) {
        auto* table = new ani_frame_table();
        table->reserve(part->state->frames.size());
        for (const animated_frame_data& frame : part->state->frames) {
            ani_sprite_list list;
            list.reserve(frame.layers.size());
            for (const animated_layer_data& layer : frame.layers) {
                ani_sprite_slot slot;
                slot.sprite = make_sprite(*part, layer);
                slot.x = layer.x;
                slot.y = layer.y;
                slot.opacity = layer.opacity;
                if (slot.sprite) slot.width = part->resource->images[layer.image].width;
                list.push_back(slot);
            }
            table->push_back(std::move(list));
        }
        cached = part->cache.emplace(part->state_id, table).first;
    }
    // The shown pointer refers to the old table, so its sprites leave the layer first.
    if (part->table != cached->second) hide_shown(part);
    part->table = cached->second;

    const float ox = part->resource->origin_x;
    const float oy = part->resource->origin_y;
    // Positions are set again on every build, since flip, anchor and offset may have changed since
    // the table was cached.
    for (ani_sprite_list& frame : *part->table) {
        for (ani_sprite_slot& slot : frame) {
            if (!slot.sprite) continue;
            slot.sprite->setFlipX(part->flip_x);
            // Flipping mirrors the layer around the origin: origin 50, slot x 60, width 20 and
            // anchor 0 give 10 unflipped and -30 flipped.
            const float x = part->flip_x ? anchor_.x + (ox - slot.x - slot.width) : anchor_.x + (slot.x - ox);
            const float y = anchor_.y + (slot.y - oy) - static_cast<float>(part->offset_y);
            slot.sprite->setTopLeftPosition(engine::Point(x, y));
        }
    }
    return 1;
}

int animated_base::refresh_part(animated_resource* resource) {
    animated_draw_info* part = find_part(resource);
    if (!part) return 0;
    if (!build_state(part)) {
        hide_shown(part);
        return 0;
    }
    show_frame(part);
    // Both times restart so that the next step waits a full interval.
    part->last_frame_time = part->shown_time = tick_now();
    return 1;
}

void animated_base::refresh_all() {
    for (animated_draw_info* part : parts_) refresh_part(part->resource);
}

}  // namespace sui
