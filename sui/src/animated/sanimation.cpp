// The animation widget: parts and their loading, animation-wide and per-part
// values, and the free timing functions.
#include "sui/animated/sanimation.h"

#include <boost/bind/bind.hpp>

#include "clib/base/log.h"
#include "clib/base/saturate.h"
#include "clib/object/refobject.h"
#include "engine/sprites/sprite.h"
#include "sui/core/script_bridge.h"

namespace sui {

namespace {

animated_resource_manager& manager() { return animated_resource_manager::get_instance(); }

// Total play time is the state's interval times its frame count: interval 100 with 8 frames gives
// 800. It is 0 for a null resource or a state the resource lacks.
int play_time(const animated_resource* res, std::uint16_t state) {
    const animated_state_data* s = res ? res->find_state(state) : nullptr;
    return s ? static_cast<int>(s->interval) * s->frame_count : 0;
}

// The frame's time is the interval times that frame's factor from the factor table. A frame with
// no factor pair gets factor 0, so interval 100 with factor 3 gives 300, but with no pair it gives
// 0.
int interval_time(const animated_resource* res, std::uint16_t state, std::uint8_t frame) {
    const animated_state_data* s = res ? res->find_state(state) : nullptr;
    return s ? static_cast<int>(s->interval) * res->get_frame_factor(state, frame) : 0;
}

}  // namespace

// The process-wide counter is incremented before it is returned, so the first serial is 1. The
// serial's address is the token this widget passes to every manager load.
std::uint32_t sanimation::next_serial() {
    static std::uint32_t counter = 0;
    return ++counter;
}

// load_callback_ binds on_loaded to this widget and is the callback handed to asynchronous loads
// in load_async_start.
sanimation::sanimation()
    : owner_serial_(next_serial()), load_callback_(boost::bind(&sanimation::on_loaded, this, boost::placeholders::_1)) {}

// Parts are cleared before their resources are released. Each parts_map_ entry holds one retain,
// and each attached widget holds the reference taken in add. Callbacks registered under this
// widget's token are cancelled last.
sanimation::~sanimation() {
    clear_parts();
    for (auto& p : parts_map_) manager().release(p.second.second);
    parts_map_.clear();
    for (sbase* w : attached_) {
        w->stop_run();
        w->remove_parent();
        w->setParent(nullptr);
        w->del_ref();
    }
    attached_.clear();
    manager().cancel_callbacks(&owner_serial_);
    owner_serial_ = next_serial();
}

// ---------------------------------------------------------------------------
// Loading

bool sanimation::has_file(const std::string& file) const {
    // The scan covers every entry, whether registered, requested or loaded, so a file can sit
    // under only one part; both load paths refuse a second one.
    for (const auto& e : entries_)
        if (e.second.settings.file == file) return true;
    return false;
}

const sanimation::part_ref* sanimation::loaded_part(std::uint16_t part) const {
    auto it = parts_map_.find(part);
    return it == parts_map_.end() ? nullptr : &it->second;
}

// This is the synchronous path: manager mode 0 with an empty callback. It refuses a null file, a
// file already listed, or a part already loaded.
void sanimation::load_file_ex(const char* file, std::uint16_t part, int lazy_time, bool hit) {
    if (!file || has_file(file)) {
        clib::debug_log("error the same file repeated load load_file_ex: %s.\n", file ? file : "(null)");
        return;
    }
    if (parts_map_.count(part)) {
        clib::debug_log("error the part %u is loaded already load_file_ex: %s.\n", static_cast<unsigned>(part), file);
        return;
    }
    animated_resource_data* data = manager().load(file, &owner_serial_, ani_load_callback(), 0, lazy_time);
    if (!data) return;
    // If the part already has an entry (registered by load_async_ex but not loaded), emplace keeps
    // that entry with its earlier settings and status. Only a new entry takes this call's file,
    // lazy time, hit flag and loaded status.
    auto inserted = entries_.emplace(part, ani_part_entry());
    if (inserted.second) {
        ani_part_settings& s = inserted.first->second.settings;
        s.file = file;
        s.lazy_time = lazy_time;
        s.hit = hit;
        inserted.first->second.status = ani_part_loaded;
    }
    add_part(data->resource, data->textures);
    // This retain is balanced by the release in remove_part, clear_all, the destructor, or
    // advance's removal pass.
    manager().retain(data);
    parts_map_[part] = part_ref(&inserted.first->second.settings, data);
    update_view();
}

// Only records the settings; nothing is loaded until load_async_start. An existing entry for the
// part is left unchanged by emplace, and parts_map_ is not checked here.
void sanimation::load_async_ex(const char* file, std::uint16_t part, int lazy_time, bool hit) {
    if (!file || has_file(file)) {
        clib::debug_log("error the same file repeated load (load_async_ex): %s.\n", file ? file : "(null)");
        return;
    }
    ani_part_entry entry;
    entry.settings.file = file;
    entry.settings.lazy_time = lazy_time;
    entry.settings.hit = hit;
    entries_.emplace(part, entry);
}

void sanimation::load_async_start() {
    std::vector<std::uint16_t> ids;
    for (const auto& e : entries_)
        if (e.second.status == ani_part_registered && !parts_map_.count(e.first)) ids.push_back(e.first);
    // A file already loaded calls back at once, and its script may change
    // the entries: each is looked up again.
    auto keep = clib::keep_alive(this);
    for (std::uint16_t id : ids) {
        auto it = entries_.find(id);
        if (it == entries_.end() || it->second.status != ani_part_registered) continue;
        // Marking the entry requested before the load means a script run by an immediate callback
        // cannot request it again through a nested load_async_start.
        it->second.status = ani_part_requested;
        // The file name is copied because the callback's script may erase the entry while load is
        // running.
        const std::string file = it->second.settings.file;
        if (!manager().load(file.c_str(), &owner_serial_, load_callback_, 1, it->second.settings.lazy_time)) {
            // After a failed load, the entry is removed only if it still names the same file and
            // no part was loaded for that id, so an entry a script replaced meanwhile survives.
            auto again = entries_.find(id);
            if (again != entries_.end() && again->second.settings.file == file && !parts_map_.count(id))
                entries_.erase(again);
        }
    }
}

// The entry is matched by file name; has_file keeps names unique, so the first match is the only
// one. The callback is ignored when no entry matches or the part is already loaded, for example
// after remove_part.
void sanimation::on_loaded(animated_resource_data* data) {
    auto it = entries_.begin();
    while (it != entries_.end() && it->second.settings.file != data->name) ++it;
    if (it == entries_.end() || parts_map_.count(it->first)) return;
    it->second.status = ani_part_loaded;
    manager().retain(data);
    parts_map_[it->first] = part_ref(&it->second.settings, data);
    add_part(data->resource, data->textures);
    // The view update, the all_loaded_ callback and the loaded script run only once every entry is
    // loaded. An entry registered but never started therefore keeps them from running.
    if (parts_map_.size() != entries_.size()) return;
    auto keep = clib::keep_alive(this);
    update_view();
    if (all_loaded_) all_loaded_(this);
    if (!loaded_script_.empty()) bridge::call_script_object(loaded_script_.c_str(), this);
}

// A loaded part loses its drawing data, map slot and entry before its resource is released. A part
// not yet loaded only loses its entry, so a later on_loaded for it finds no entry and does
// nothing.
void sanimation::remove_part(std::uint16_t part) {
    auto loaded = parts_map_.find(part);
    if (loaded != parts_map_.end()) {
        remove_part_data(loaded->second.second->resource);
        animated_resource_data* data = loaded->second.second;
        parts_map_.erase(loaded);
        entries_.erase(part);
        manager().release(data);
        return;
    }
    entries_.erase(part);
}

// Resets the animation-wide state, flip, frame and offset and drops every pending flag. The
// exclusion sets, loop_count_ and intervals_ are left as they are.
void sanimation::clear_all() {
    clear_parts();
    entries_.clear();
    for (auto& p : parts_map_) manager().release(p.second.second);
    parts_map_.clear();
    state_ = 0;
    flip_x_ = false;
    frame_ = 0;
    offset_y_ = 0;
    state_changed_ = frame_changed_ = offset_changed_ = loops_changed_ = false;
    update_view();
}

// Counts only states kept by the reader, which skips states without frames. Returns 0 for a part
// that is not loaded.
int sanimation::get_state_count(std::uint16_t part) const {
    const part_ref* p = loaded_part(part);
    return p ? static_cast<int>(p->second->resource->states.size()) : 0;
}

// Flags state and offset as changed so the next update_view gives the new part the current
// animation-wide state and offset. The frame is not flagged.
void sanimation::add_part(animated_resource* resource, const clib::vector<engine::Texture2D*>& textures) {
    animated_base::add_part(resource, textures);
    state_changed_ = true;
    offset_changed_ = true;
}

// ---------------------------------------------------------------------------
// Animation-wide values

void sanimation::set_curr_state(std::uint16_t state, bool flip) {
    // This only records the state. update_view applies it to parts that have no state of their own
    // and are not in excluded_state_.
    state_ = state;
    flip_x_ = flip;
    state_changed_ = true;
}

void sanimation::set_curr_frame(int frame) {
    frame_ = frame;
    frame_changed_ = true;
}

void sanimation::set_curr_offsety(int y) {
    offset_y_ = y;
    offset_changed_ = true;
}

// Clearing the exclusions means every loaded part takes offset 0 at the next update_view.
void sanimation::reset_all_offsety() {
    excluded_offset_.clear();
    offset_y_ = 0;
    offset_changed_ = true;
}

// This writes the count and removal flag to every non-excluded entry at once, including entries
// not loaded yet. update_view later copies loop_count_ to loaded parts and stops them when the
// count is 0.
void sanimation::set_curr_loopcount(int count, bool remove) {
    loop_count_ = count;
    loops_changed_ = true;
    for (auto& e : entries_) {
        if (excluded_loop_.count(e.first)) continue;
        e.second.settings.loops_left = count;
        e.second.settings.remove_at_end = remove;
    }
}

// A loops_left of -1 means unlimited: advance skips such parts entirely.
void sanimation::reset_all_loop() {
    for (auto& e : entries_) {
        e.second.settings.loops_left = -1;
        e.second.settings.remove_at_end = false;
    }
    excluded_loop_.clear();
    loop_count_ = -1;
    loops_changed_ = true;
}

// States with no recorded interval give ani_no_interval, which update_view passes on to
// set_part_state.
std::uint16_t sanimation::get_curr_interval(std::uint16_t state) const {
    auto it = intervals_.find(state);
    return it == intervals_.end() ? ani_no_interval : it->second;
}

std::uint16_t sanimation::interval_of(std::uint16_t state) const { return get_curr_interval(state); }

// ---------------------------------------------------------------------------
// Per-part values

void sanimation::set_curr_state(std::uint16_t part, std::uint16_t state, bool flip) {
    auto it = entries_.find(part);
    if (it == entries_.end()) return;
    it->second.settings.state = state;
    it->second.settings.flip_x = flip;
}

std::uint16_t sanimation::get_curr_state(std::uint16_t part) const {
    auto it = entries_.find(part);
    return it == entries_.end() ? ani_no_state : it->second.settings.state;
}

// The pending frame is used once by the next update_view and takes precedence over the
// animation-wide frame for that call.
void sanimation::set_curr_frame(std::uint16_t part, int frame) {
    auto it = entries_.find(part);
    if (it == entries_.end()) return;
    it->second.settings.frame_pending = true;
    it->second.settings.frame = frame;
}

int sanimation::get_curr_frame(std::uint16_t part) const {
    const part_ref* p = loaded_part(part);
    return p ? get_part_frame(p->second->resource) : 0;
}

void sanimation::set_loopcount(std::uint16_t part, int count, bool remove) {
    auto it = entries_.find(part);
    if (it == entries_.end()) return;
    it->second.settings.loops_left = count;
    it->second.settings.remove_at_end = remove;
}

// Unlike set_curr_offsety, this applies at once. The next animation-wide offset change overwrites
// it unless the part is in excluded_offset_.
void sanimation::set_ani_offset_y(std::uint16_t part, int y) {
    const part_ref* p = loaded_part(part);
    if (!p) return;
    set_part_offset_y(p->second->resource, y);
    refresh_part(p->second->resource);
}

int sanimation::get_ani_offset_y(std::uint16_t part) const {
    const part_ref* p = loaded_part(part);
    return p ? get_part_offset_y(p->second->resource) : 0;
}

void sanimation::set_stop_by(std::uint16_t part, bool stop) {
    if (const part_ref* p = loaded_part(part)) set_part_stop(p->second->resource, stop, -1);
}

bool sanimation::get_stop_by(std::uint16_t part) const {
    const part_ref* p = loaded_part(part);
    return p ? is_part_stopped(p->second->resource) : false;
}

// Returns -1 for a part that is not loaded, which differs from the 0 returned by the other
// per-part getters.
int sanimation::get_frame_count(std::uint16_t part, std::uint16_t state) const {
    const part_ref* p = loaded_part(part);
    return p ? get_part_frame_count(p->second->resource, state) : -1;
}

// Loaded parts are searched in map order. If none has the state, it is mapped once through spare_
// and the search repeats. state is in and out: with state 5 missing and spare_ mapping 5 to 1, a
// part having state 1 is returned and state becomes 1.
const sanimation::part_ref* sanimation::first_with_state(std::uint16_t& state) const {
    for (int attempt = 0; attempt < 2; ++attempt) {
        for (const auto& p : parts_map_)
            if (p.second.second->resource->find_state(state)) return &p.second;
        if (attempt || spare_.empty()) break;
        auto mapped = spare_.find(state);
        if (mapped == spare_.end()) break;
        state = mapped->second;
    }
    return nullptr;
}

int sanimation::get_play_total_time(std::uint16_t part, std::uint16_t state) const {
    const part_ref* p = loaded_part(part);
    return p ? play_time(p->second->resource, state) : 0;
}

// The state passed to play_time is the one first_with_state may have remapped through spare_.
int sanimation::get_play_total_time(std::uint16_t state) const {
    const part_ref* p = first_with_state(state);
    return p ? play_time(p->second->resource, state) : 0;
}

int sanimation::get_interval_time(std::uint16_t part, std::uint16_t state, std::uint8_t frame) const {
    const part_ref* p = loaded_part(part);
    return p ? interval_time(p->second->resource, state, frame) : 0;
}

int sanimation::get_interval_time(std::uint16_t state, std::uint8_t frame) const {
    const part_ref* p = first_with_state(state);
    return p ? interval_time(p->second->resource, state, frame) : 0;
}

bool sanimation::get_is_end_frame(std::uint16_t part, std::uint32_t time) {
    const part_ref* p = loaded_part(part);
    return p && part_loops_done(p->second->resource, time, nullptr);
}

// Only the first loaded part in map order is checked.
bool sanimation::get_is_end_frame(std::uint32_t time) {
    return !parts_map_.empty() && part_loops_done(parts_map_.begin()->second.second->resource, time, nullptr);
}

// Sprites are gathered only from shown slots of the listed parts that are loaded; unknown,
// unloaded or hidden parts add nothing.
ani_bounds sanimation::get_bounds_by_anchor2(const std::vector<std::uint16_t>& parts) const {
    std::vector<engine::Node*> sprites;
    for (std::uint16_t id : parts) {
        const part_ref* p = loaded_part(id);
        const animated_draw_info* info = p ? find_part(p->second->resource) : nullptr;
        if (!info || !info->shown) continue;
        for (const ani_sprite_slot& slot : *info->shown)
            if (slot.sprite) sprites.push_back(slot.sprite);
    }
    return bounds_of(sprites);
}

int sanimation::get_view_height_by_anchor2(const std::vector<std::uint16_t>& parts) const {
    // The height is the negated top y of the bounds, saturated to int.
    return clib::saturate_int(-get_bounds_by_anchor2(parts).y);
}

// ---------------------------------------------------------------------------
// Free functions

namespace {

// The token of the free functions' loads: it outlives every request.
const std::uint32_t free_function_token = 10;

// Loads in mode 1 under a shared token with no callback and lazy time -1. A null file or a failed
// load gives null, and both free functions then return 0.
const animated_resource* resource_of(const char* file) {
    if (!file) return nullptr;
    animated_resource_data* data = manager().load(file, &free_function_token, ani_load_callback(), 1, -1);
    return data ? data->resource : nullptr;
}

}  // namespace

int get_play_total_time(const char* file, std::uint16_t state) { return play_time(resource_of(file), state); }

// Unlike the member function, this takes the frame before the state.
int get_interval_time(const char* file, std::uint8_t frame, std::uint16_t state) {
    return interval_time(resource_of(file), state, frame);
}

}  // namespace sui
