// sanimation: the animation widget (parts, states, frames, loops, offsets,
// intervals, measurements, attached widgets, loop-end and loaded scripts)
// and the natives that read and write tables: set_spare_state_map,
// get_spare_state_map, get_bounds_by_anchor, get_bounds_by_anchor2 and
// get_view_height_by_anchor2. Part ids and states are cut to 16 bits, frame
// numbers given to the frame setters to their signed low byte.
%module sanimation
%include "binding.swg"
%include "io.swg"
%import "sabstract.i"
%import "sbase.i"

%include "sui_widget.swg"

%{
#include <cstdint>
#include <vector>

#include "bindings/lua_binding.h"
#include "sui/animated/sanimation.h"
#include "sui_nesting.h"
#include "sui_push.h"

namespace {

// A frame number as the widget keeps it: the signed low byte.
int frame_byte(int frame) { return static_cast<signed char>(static_cast<unsigned char>(frame & 0xFF)); }

int get_play_total_time(const char* file, std::uint16_t state) {
    return file ? sui::get_play_total_time(file, state) : 0;
}

int get_interval_time(const char* file, std::uint16_t state, std::uint8_t frame) {
    return file ? sui::get_interval_time(file, frame, state) : 0;
}

}  // namespace
%}

%sui_push(sanimation)
%sui_create(sanimation, ())
int get_play_total_time(const char* file, unsigned short LOW_BITS);
int get_interval_time(const char* file, unsigned short LOW_BITS, unsigned char LOW_BITS);

namespace sui {

%nodefaultctor sanimation;
%nodefaultdtor sanimation;
class sanimation : public sbase {
public:
    void play();
    void stop();
    bool is_stop();
    void load_file_ex(const char* file, unsigned short LOW_BITS, int lazy_time, bool hit);
    void load_async_ex(const char* file, unsigned short LOW_BITS, int lazy_time, bool hit);
    void load_async_start();
    void remove_part(unsigned short LOW_BITS);
    void clear_all();
    void update_view();
    void set_curr_state(unsigned short LOW_BITS, bool flip);
    void set_curr_state(unsigned short LOW_BITS, unsigned short LOW_BITS, bool flip);
    int get_curr_state();
    int get_curr_state(unsigned short LOW_BITS);
    bool get_flip_x();
    int get_curr_frame();
    int get_curr_frame(unsigned short LOW_BITS);
    int get_frame_count(unsigned short LOW_BITS, unsigned short LOW_BITS);
    void set_curr_offsety(int y);
    void reset_all_offsety();
    int get_ani_offset_y(unsigned short LOW_BITS);
    void set_ani_offset_y(unsigned short LOW_BITS, int y);
    void set_curr_interval(unsigned short LOW_BITS, unsigned short LOW_BITS);
    int get_curr_interval(unsigned short LOW_BITS);
    void clear_curr_interval(unsigned short LOW_BITS);
    int get_play_total_time(unsigned short LOW_BITS, unsigned short LOW_BITS);
    int get_play_total_time(unsigned short LOW_BITS);
    int get_interval_time(unsigned short LOW_BITS, unsigned short LOW_BITS, unsigned char LOW_BITS);
    int get_interval_time(unsigned short LOW_BITS, unsigned char LOW_BITS);
    void set_excluded_state(unsigned short LOW_BITS);
    void set_excluded_loop(unsigned short LOW_BITS);
    void set_excluded_frame(unsigned short LOW_BITS);
    void set_excluded_offsety(unsigned short LOW_BITS);
    void set_loopcount(unsigned short LOW_BITS, int count, bool remove);
    void set_curr_loopcount(int count, bool remove);
    void reset_all_loop();
    void set_stop_by(unsigned short LOW_BITS, bool stop);
    bool get_stop_by(unsigned short LOW_BITS);
    bool get_is_end_frame(unsigned short LOW_BITS, unsigned int time);
    bool get_is_end_frame(unsigned int time);
    int get_type_count();
    int get_res_count();
    int get_state_count(unsigned short LOW_BITS);
    int get_spare_map_size();
    bool is_contain_type(unsigned short LOW_BITS);
    int get_view_width();
    int get_view_height();
    int get_view_height_by_anchor();
    void add(unsigned int unused, sui::sbase* nested);
    void remove_child(sui::sbase* w);
};

}  // namespace sui

%extend sui::sanimation {
    // nil stores the empty name: nothing is called.
    void set_script_ani_loop_end(const char* name) { $self->set_script_ani_loop_end(name ? name : ""); }
    void set_script_loaded(const char* name) { $self->set_script_loaded(name ? name : ""); }
    void set_curr_frame(int frame) { $self->set_curr_frame(frame_byte(frame)); }
    void set_curr_frame(unsigned short LOW_BITS, int frame) { $self->set_curr_frame(LOW_BITS, frame_byte(frame)); }
    // The state the part shows now.
    int get_frame_count(unsigned short LOW_BITS) { return $self->get_frame_count(LOW_BITS, sui::ani_no_state); }
}

%wrapper %{
// Argument 1 of a native: an animation handle (or of a derived class), or
// nil (null). Raises the argument error under the native's name otherwise.
static sui::sanimation *sanimation_native_arg(lua_State *L, const char *name) {
  sui::sanimation *a = 0;
  if (lua_isnil(L, 1)) return 0;
  if (!lua_isuserdata(L, 1) || !SWIG_IsOK(SWIG_ConvertPtr(L, 1, (void **)&a, SWIGTYPE_p_sui__sanimation, 0)))
    bindings::raise_error(L, "Error in %s (arg %d), expected '%s' got '%s'", name, 1, "sui::sanimation *",
                          bindings::type_name(L, 1));
  return a;
}

// The table a native walks is checked before anything is read or changed.
static void sanimation_check_table(lua_State *L, const char *name, int arg) {
  if (!lua_istable(L, arg))
    bindings::raise_error(L, "Error in %s (arg %d), expected 'table' got '%s'", name, arg, bindings::type_name(L, arg));
}

// A key or value as a 16-bit id: a number or numeric string, truncated
// toward zero and cut to its low 16 bits; anything else is 0.
static std::uint16_t sanimation_id_at(lua_State *L, int idx) {
  return lua_isnumber(L, idx) ? bindings::to_low_bits<std::uint16_t>(lua_tonumber(L, idx)) : 0;
}

// The values of the table at arg (keys ignored), in traversal order.
static std::vector<std::uint16_t> sanimation_part_list(lua_State *L, int arg) {
  std::vector<std::uint16_t> parts;
  lua_pushnil(L);
  while (lua_next(L, arg)) {
    parts.push_back(sanimation_id_at(L, -1));
    lua_pop(L, 1);
  }
  return parts;
}

static int sanimation_push_bounds(lua_State *L, const sui::ani_bounds &b) {
  lua_checkstack(L, 4);
  lua_pushnumber(L, b.x);
  lua_pushnumber(L, b.y);
  lua_pushnumber(L, b.width);
  lua_pushnumber(L, b.height);
  return 4;
}

static int sanimation_native_set_spare_state_map(lua_State *L) {
  bindings::check_arg_count(L, "set_spare_state_map", 2, 2);
  sui::sanimation *a = sanimation_native_arg(L, "set_spare_state_map");
  sanimation_check_table(L, "set_spare_state_map", 2);
  if (!a) return 0;
  sui::spare_state_map map(11);
  lua_pushnil(L);
  while (lua_next(L, 2)) {
    map.emplace(sanimation_id_at(L, -2), sanimation_id_at(L, -1));  // a repeated key keeps the first
    lua_pop(L, 1);
  }
  a->set_spare_state_map(map);
  return 0;
}

static int sanimation_native_get_spare_state_map(lua_State *L) {
  bindings::check_arg_count(L, "get_spare_state_map", 1, 1);
  sui::sanimation *a = sanimation_native_arg(L, "get_spare_state_map");
  if (!a) {
    lua_pushnil(L);
    return 1;
  }
  const sui::spare_state_map &map = a->get_spare_state_map();
  lua_createtable(L, 0, static_cast<int>(map.size()));
  for (const auto &entry : map) {
    lua_pushnumber(L, entry.first);
    lua_pushnumber(L, entry.second);
    lua_rawset(L, -3);
  }
  return 1;
}

static int sanimation_native_get_bounds_by_anchor(lua_State *L) {
  bindings::check_arg_count(L, "get_bounds_by_anchor", 1, 1);
  sui::sanimation *a = sanimation_native_arg(L, "get_bounds_by_anchor");
  if (!a) return 0;
  return sanimation_push_bounds(L, a->get_bounds_by_anchor());
}

static int sanimation_native_get_bounds_by_anchor2(lua_State *L) {
  bindings::check_arg_count(L, "get_bounds_by_anchor2", 2, 2);
  sui::sanimation *a = sanimation_native_arg(L, "get_bounds_by_anchor2");
  sanimation_check_table(L, "get_bounds_by_anchor2", 2);
  if (!a) return 0;
  const std::vector<std::uint16_t> parts = sanimation_part_list(L, 2);
  lua_settop(L, 0);
  return sanimation_push_bounds(L, a->get_bounds_by_anchor2(parts));
}

static int sanimation_native_get_view_height_by_anchor2(lua_State *L) {
  bindings::check_arg_count(L, "get_view_height_by_anchor2", 2, 2);
  sui::sanimation *a = sanimation_native_arg(L, "get_view_height_by_anchor2");
  sanimation_check_table(L, "get_view_height_by_anchor2", 2);
  if (!a) return 0;
  const std::vector<std::uint16_t> parts = sanimation_part_list(L, 2);
  lua_settop(L, 0);
  lua_pushnumber(L, a->get_view_height_by_anchor2(parts));
  return 1;
}
%}

%init %{
  bindings::set_native(L, "set_spare_state_map", sanimation_native_set_spare_state_map);
  bindings::set_native(L, "get_spare_state_map", sanimation_native_get_spare_state_map);
  bindings::set_native(L, "get_bounds_by_anchor", sanimation_native_get_bounds_by_anchor);
  bindings::set_native(L, "get_bounds_by_anchor2", sanimation_native_get_bounds_by_anchor2);
  bindings::set_native(L, "get_view_height_by_anchor2", sanimation_native_get_view_height_by_anchor2);
%}
