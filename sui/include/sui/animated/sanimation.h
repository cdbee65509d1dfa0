#pragma once
// The animation widget (type code 5): plays ".sad" animations. One widget
// combines several parts, each a resource file loaded under a small part
// id; the parts are drawn together and share an animation-wide state,
// frame, vertical offset and loop count, which each part follows unless it
// was given its own value or was excluded. Resources load synchronously or
// in the background; the scripts hear when all parts are loaded and when a
// part finishes a loop. Other widgets can be attached and are drawn and run
// with the animation. Main thread only.
#include <boost/function.hpp>

#include <cstdint>
#include <list>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "sui/animated/animated_base.h"
#include "sui/animated/animated_resource_manager.h"

namespace sui {

// Load status of a part entry.
enum : std::uint32_t { ani_part_registered = 0, ani_part_requested = 1, ani_part_loaded = 2 };

struct ani_part_settings {
    bool frame_pending = false;
    int frame = -1;
    std::uint16_t state = ani_no_state;  // ani_no_state: follow the animation-wide state
    bool flip_x = false;
    int loops_left = -1;  // -1: not counting
    bool remove_at_end = false;
    std::string file;
    int lazy_time = -1;
    bool hit = true;
};

struct ani_part_entry {
    ani_part_settings settings;
    std::uint32_t status = ani_part_registered;
};

class sanimation : public animated_base {
public:
    sanimation();
    ~sanimation() override;

    // Widget overrides.
    void update(std::uint32_t ms) override;
    void set_draw_alpha(float alpha) override;
    int init_from_lib(spainter* painter) override;
    bool on_touch_end(const stouch_list& touches) override;
    void remove_child(sbase* w) override;
    void list_children(std::vector<sbase*>* out) const override;
    void draw(float x, float y, float alpha, float scale_x, float scale_y, bool gray) override;
    bool start_run() override;
    bool stop_run() override;
    void advance(std::uint32_t now) override;
    void add_part(animated_resource* resource, const clib::vector<engine::Texture2D*>& textures) override;
    // Attaches w (the number is not used); an attached widget restarts and
    // moves to the end.
    virtual void add(unsigned int, sbase* w);

    // Loading.
    void load_file_ex(const char* file, std::uint16_t part, int lazy_time, bool hit);
    void load_async_ex(const char* file, std::uint16_t part, int lazy_time, bool hit);
    void load_async_start();
    void remove_part(std::uint16_t part);
    void clear_all();
    bool is_contain_type(std::uint16_t part) const { return entries_.count(part) != 0; }
    int get_type_count() const { return static_cast<int>(entries_.size()); }
    int get_res_count() const { return static_cast<int>(parts_map_.size()); }
    int get_state_count(std::uint16_t part) const;

    // Animation-wide values, applied by the next update_view.
    void set_curr_state(std::uint16_t state, bool flip);
    std::uint16_t get_curr_state() const { return state_; }
    bool get_flip_x() const { return flip_x_; }
    void set_curr_frame(int frame);
    int get_curr_frame() const { return frame_; }
    void set_curr_offsety(int y);
    void reset_all_offsety();
    void set_curr_loopcount(int count, bool remove);
    void reset_all_loop();
    void set_excluded_state(std::uint16_t part) { excluded_state_.insert(part); }
    void set_excluded_frame(std::uint16_t part) { excluded_frame_.insert(part); }
    void set_excluded_offsety(std::uint16_t part) { excluded_offset_.insert(part); }
    void set_excluded_loop(std::uint16_t part) { excluded_loop_.insert(part); }
    // The first override of a state stays until cleared.
    void set_curr_interval(std::uint16_t state, std::uint16_t interval) { intervals_.emplace(state, interval); }
    std::uint16_t get_curr_interval(std::uint16_t state) const;
    void clear_curr_interval(std::uint16_t state) { intervals_.erase(state); }
    void set_spare_state_map(const spare_state_map& map) { spare_ = map; }
    const spare_state_map& get_spare_state_map() const { return spare_; }
    int get_spare_map_size() const { return static_cast<int>(spare_.size()); }

    // Per-part values.
    void set_curr_state(std::uint16_t part, std::uint16_t state, bool flip);
    std::uint16_t get_curr_state(std::uint16_t part) const;
    void set_curr_frame(std::uint16_t part, int frame);
    int get_curr_frame(std::uint16_t part) const;
    void set_loopcount(std::uint16_t part, int count, bool remove);
    void set_ani_offset_y(std::uint16_t part, int y);
    int get_ani_offset_y(std::uint16_t part) const;
    void set_stop_by(std::uint16_t part, bool stop);
    bool get_stop_by(std::uint16_t part) const;
    int get_frame_count(std::uint16_t part, std::uint16_t state) const;
    int get_play_total_time(std::uint16_t part, std::uint16_t state) const;
    int get_play_total_time(std::uint16_t state) const;
    int get_interval_time(std::uint16_t part, std::uint16_t state, std::uint8_t frame) const;
    int get_interval_time(std::uint16_t state, std::uint8_t frame) const;
    bool get_is_end_frame(std::uint16_t part, std::uint32_t time);
    bool get_is_end_frame(std::uint32_t time);
    ani_bounds get_bounds_by_anchor2(const std::vector<std::uint16_t>& parts) const;
    int get_view_height_by_anchor2(const std::vector<std::uint16_t>& parts) const;

    // Playback and scripts.
    void update_view();
    void set_script_ani_loop_end(const char* name) { set_name_field(loop_end_script_, name); }
    void set_script_loaded(const char* name) { set_name_field(loaded_script_, name); }
    const std::string& get_script_ani_loop_end() const { return loop_end_script_; }
    const std::string& get_script_loaded() const { return loaded_script_; }
    void set_all_loaded_hook(const boost::function1<void, sanimation*>& hook) { all_loaded_ = hook; }
    const std::list<sbase*>& get_attached() const { return attached_; }
    const std::uint32_t* get_owner_token() const { return &owner_serial_; }

private:
    using part_ref = std::pair<ani_part_settings*, animated_resource_data*>;
    using parts_map = std::map<std::uint16_t, part_ref>;

    void on_loaded(animated_resource_data* data);
    const part_ref* loaded_part(std::uint16_t part) const;
    bool has_file(const std::string& file) const;
    // The first loaded part whose resource has the state, retrying once
    // with the spare state; null when none.
    const part_ref* first_with_state(std::uint16_t& state) const;
    std::uint16_t interval_of(std::uint16_t state) const;
    static std::uint32_t next_serial();

    parts_map parts_map_;
    spare_state_map spare_;
    std::set<std::uint16_t> excluded_state_, excluded_frame_, excluded_offset_, excluded_loop_;
    std::uint16_t state_ = 0;
    bool flip_x_ = false;
    int frame_ = 0;
    std::int32_t offset_y_ = 0;
    std::int32_t loop_count_ = -1;
    bool state_changed_ = false, frame_changed_ = false, offset_changed_ = false, loops_changed_ = false;
    boost::unordered_map<std::uint16_t, std::uint16_t> intervals_;
    std::map<std::uint16_t, ani_part_entry> entries_;
    std::uint32_t owner_serial_;
    ani_load_callback load_callback_;
    boost::function1<void, sanimation*> all_loaded_;
    std::string loop_end_script_;
    std::string loaded_script_;
    std::list<sbase*> attached_;
    std::vector<std::uint16_t> removal_;
};

// The play time of a state of a file (its interval times its frame count),
// and the interval of one of its frames times the frame's factor; 0 when
// the file cannot be loaded or lacks the state or the frame's factor.
int get_play_total_time(const char* file, std::uint16_t state);
int get_interval_time(const char* file, std::uint8_t frame, std::uint16_t state);

}  // namespace sui
