#pragma once
// The widget layer under the animation widget: turns animation resources
// into engine sprites, advances each part's frame with the millisecond
// tick, keeps the sprites of the current frames in a drawing layer under the
// widget's node, measures the visible bounds and answers hit tests by sprite
// rectangles or by the resource's click bitmaps.
//
// An animation is made of parts, each one loaded resource with its own
// state, frame, timing and offsets; the resource is the key of its part.
// Main thread only.
#include <boost/unordered_map.hpp>

#include <cstdint>
#include <map>
#include <vector>

#include "clib/memory/memory_allocator.h"
#include "engine/math/geometry.h"
#include "sui/animated/animated_resource.h"
#include "sui/core/sbase.h"

namespace engine {
class Layer;
class Sprite;
class Texture2D;
}  // namespace engine

namespace sui {

constexpr std::uint16_t ani_no_interval = 0xFFFF;
constexpr std::uint16_t ani_no_state = 0xFFFF;

// state id -> state used when a resource lacks the state.
using spare_state_map = boost::unordered_map<std::uint16_t, std::uint16_t>;

// One layer's sprite of a frame, with where the layer sits (null sprite: an
// empty layer).
struct ani_sprite_slot {
    engine::Sprite* sprite = nullptr;
    std::int16_t x = 0;
    std::int16_t y = 0;
    std::uint16_t width = 0;
    std::uint8_t opacity = 255;  // the layer's own opacity
};
using ani_sprite_list = std::vector<ani_sprite_slot>;
// The sprites of every frame of one state.
using ani_frame_table = std::vector<ani_sprite_list>;

// One part.
struct animated_draw_info {
    animated_resource* resource = nullptr;
    const animated_state_data* state = nullptr;
    std::uint16_t interval_override = ani_no_interval;
    bool hit = true;
    int frame = 0;
    std::uint16_t state_id = 0;
    bool flip_x = false;
    std::int32_t offset_y = 0;
    std::uint32_t last_frame_time = 0;
    std::uint32_t shown_time = 0;
    std::uint32_t loop_start = 0;
    bool stopped_at_frame = false;
    clib::vector<engine::Texture2D*> textures;
    std::map<std::uint16_t, ani_frame_table*> cache;
    ani_frame_table* table = nullptr;
    ani_sprite_list* shown = nullptr;
};

// Bounds of sprites: x, y, width, height.
struct ani_bounds {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
};

class animated_base : public sbase {
public:
    animated_base();
    ~animated_base() override;

    // Steps every running part whose next frame is due (one step per call).
    virtual void advance(std::uint32_t now);
    virtual void play() { stopped_ = false; }
    virtual void stop() { stopped_ = true; }
    virtual bool is_stop() const { return stopped_; }
    virtual void add_part(animated_resource* resource, const clib::vector<engine::Texture2D*>& textures);
    virtual void remove_part_data(animated_resource* resource);
    virtual void clear_parts();
    virtual bool pixel_hit(int x, int y, const click_frame_list* lists, int frame, const click_bitmap_data& header) const;
    virtual void set_top_left(const engine::Point& point);

    bool hit_test(float x, float y) override;
    srect get_rect() const override;
    void setTopLeftPosition(const engine::Point& position) override { set_top_left(position); }

    // Part settings (nothing, or the value noted, for a resource without a part).
    void set_part_state(animated_resource* resource, std::uint16_t state, const spare_state_map& spare, bool flip,
                        std::uint16_t interval_override, bool hit);
    int set_part_stop(animated_resource* resource, bool stop, int frame);
    bool is_part_stopped(animated_resource* resource) const;  // true without a part
    int set_part_frame(animated_resource* resource, int frame);
    int get_part_frame(animated_resource* resource) const;  // -1
    // Of the current state for ani_no_state; -1 when the part or state is missing.
    int get_part_frame_count(animated_resource* resource, std::uint16_t state) const;
    void set_part_offset_y(animated_resource* resource, std::int32_t y);
    std::int32_t get_part_offset_y(animated_resource* resource) const;  // -1
    int refresh_part(animated_resource* resource);
    void refresh_all();
    // Whole loops of the part's current state completed by time since its
    // loop start (which moves on by them); *loops gets their number. A state
    // of zero length reports none.
    int part_loops_done(animated_resource* resource, std::uint32_t time, int* loops);

    // Measurements of the sprites now shown.
    void update_bounds();
    int get_view_width() const;
    int get_view_height() const;
    int get_view_height_by_anchor() const;
    ani_bounds get_bounds_by_anchor() const;

    void set_anchor(float x, float y) { anchor_ = engine::Point(x, y); }
    const engine::Point& get_anchor() const { return anchor_; }
    engine::Layer* get_drawing_layer() const { return layer_; }
    const std::vector<animated_draw_info*>& get_parts() const { return parts_; }
    animated_draw_info* find_part(const animated_resource* resource) const;
    int get_view_x() const { return view_x_; }
    int get_view_y() const { return view_y_; }

protected:
    // Builds (once per state) and places the sprites of the part's state; 0
    // when the part has no state.
    int build_state(animated_draw_info* part);
    // Shows the sprites of the part's current frame in the drawing layer.
    void show_frame(animated_draw_info* part);
    void hide_shown(animated_draw_info* part);
    // Gives every shown sprite its layer's opacity times the drawing
    // layer's (adding a child hands it the parent's opacity).
    void apply_opacity();
    void destroy_part(animated_draw_info* part);
    // Bounds over the listed sprites (all sprites of the layer when null).
    static ani_bounds bounds_of(const std::vector<engine::Node*>& sprites);
    std::vector<engine::Node*> layer_sprites() const;

    engine::Layer* layer_ = nullptr;
    bool stopped_ = true;
    std::vector<animated_draw_info*> parts_;
    engine::Point anchor_;
    std::int32_t view_x_ = 0;
    std::int32_t view_y_ = 0;
};

}  // namespace sui
