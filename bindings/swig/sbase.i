// sbase: the base class of every widget, the natives find, get_parent and
// get_box_by_manager, the value classes ssize, srect and spoint, and the
// constants of the UI modules.
%module sbase
%include "binding.swg"
%include "sui_widget.swg"
%import "sabstract.i"

%{
#include <string>

#include "bindings/lua_binding.h"
#include "bindings/modules.h"
#include "sui/core/sbase.h"
#include "sui/core/svalues.h"
#include "sui_push.h"

namespace {
sui::spoint to_spoint(const engine::Point& p) { return sui::spoint{p.x, p.y}; }
}  // namespace
%}

%sui_push(sbase)

%{
sui::sbase* to_sui_object(lua_State* L, int idx) {
    void* p = 0;
    if (!bindings::to_handle(L, idx) || !SWIG_IsOK(SWIG_ConvertPtr(L, idx, &p, SWIGTYPE_p_sui__sbase, 0))) return 0;
    return static_cast<sui::sbase*>(p);
}
%}

%constant int sui_direction_horz = 0;
%constant int sui_direction_vert = 1;
%constant int sui_text_layout_left = 1;
%constant int sui_text_layout_center = 2;
%constant int sui_text_layout_right = 4;
%constant int sui_text_layout_top = 16;
%constant int sui_text_layout_middle = 32;
%constant int sui_text_layout_bottom = 64;
%constant int sui_convey_model_roll = 0;
%constant int sui_convey_model_loop = 1;
%constant int sui_type_start = 0;
%constant int sui_type_image = 1;
%constant int sui_type_label = 2;
%constant int sui_type_line = 3;
%constant int sui_type_progress = 4;
%constant int sui_type_animation = 5;
%constant int sui_type_component = 6;
%constant int sui_type_list = 7;
%constant int sui_type_listview = 8;
%constant int sui_type_button = 9;
%constant int sui_type_textbox = 10;
%constant int sui_type_circle = 11;
%constant int sui_type_rectangle = 12;
%constant int sui_type_trackbar = 14;
%constant int sui_type_richbox = 15;
%constant int sui_type_custom = 16;
%constant int sui_type_flop = 17;
%constant int sui_type_conveyor = 18;
%constant int sui_type_end = 20;

%apply SWIGTYPE *ADD_REF { sui::sbase* get_parent };

namespace sui {

struct ssize {
    ssize();
    float width;
    float height;
};

struct srect {
    srect();
    float x;
    float y;
    float width;
    float height;
};

struct spoint {
    spoint();
    float x;
    float y;
};

%nodefaultctor sbase;
%nodefaultdtor sbase;
class sbase : public sabstract {
public:
    bool is_show();
    void show_top();
    unsigned int get_pid();
    unsigned int get_type();
    void set_script_begin(const char* name);
    void set_script_move(const char* name);
    void set_script_end(const char* name);
    void set_script_canel(const char* name);
    void set_script_drag_start(const char* name);
    void set_script_drag_cancel(const char* name);
    void set_script_drag_enter(const char* name);
    void set_script_drag_out(const char* name);
    void set_script_drag_end(const char* name);
    void set_script_play_end(const char* name);
    void set_touch_event(bool on);
    void set_drag_event(bool on);
    bool receive_touch_event();
    bool receive_drag_event();
    void remove_child(sui::sbase* child);
    void remove_parent();
    void set_position(int x, int y);
    void set_width_height(int width, int height);
    void set_width(int width);
    void set_height(int height);
    int get_width();
    int get_height();
    int get_x();
    int get_y();
    int get_frame_count();
    int get_cur_frame();
    int get_rep_count();
    bool is_run();
    bool next_frame();
    bool next_frame(unsigned int count);
    bool frame(unsigned int index);
    bool start_run();
    bool stop_run();
    const char* get_name();
    void set_name(const char* name);
    float get_parent_sx();
    float get_parent_sy();
    bool is_screen_pos_in(float x, float y);
    void set_move(bool on);
    int get_ref_count();
    int get_extend();
    void set_extend(int value);
    void set_z(int z);
    int get_z();
    bool is_zsort();
    void set_zsort(bool on);
    sui::sbase* get_parent();
    void set_position_ex(float x, float y);
};

}  // namespace sui

%extend sui::sbase {
    // With the detach-first switch on: the old parent lets go first.
    void set_parent(sui::sbase* parent) { $self->set_parent(parent, true); }
    sui::spoint get_screen_pos() { return to_spoint($self->get_screen_pos()); }
    sui::spoint get_pos_by_manager() { return to_spoint($self->get_pos_by_manager()); }
    sui::spoint get_loc_pos_by_screen(float x, float y) { return to_spoint($self->get_loc_pos_by_screen(x, y)); }
    sui::spoint get_position_ex() { return to_spoint($self->get_position_ex()); }
}

%wrapper %{
// The widget of argument 1 of a native: a handle of sbase or of a derived
// class, or nil (null). Raises the natives' argument errors otherwise.
static sui::sbase *sbase_native_widget(lua_State *L, const char *qualified, const char *wrapper) {
  sui::sbase *w = 0;
  if (!lua_isuserdata(L, 1) && !lua_isnil(L, 1))
    bindings::raise_error(L, "Error in %s (arg %d), expected '%s' got '%s'", qualified, 1, "sui::sbase *",
                          bindings::type_name(L, 1));
  if (!lua_isnil(L, 1) && !SWIG_IsOK(SWIG_ConvertPtr(L, 1, (void **)&w, SWIGTYPE_p_sui__sbase, 0)))
    bindings::raise_error(L, "Error in %s (arg %d), expected '%s' got '%s'", wrapper, 1, "sui::sbase *",
                          bindings::type_name(L, 1));
  return w;
}

// sbase.find(widget, path): the descendant at the path, as its own class.
static int sbase_native_find(lua_State *L) {
  bindings::check_arg_count(L, "sui::sbase::find", 2, 2);
  sui::sbase *w = sbase_native_widget(L, "sui::sbase::find", "sbase_find");
  if (!lua_isstring(L, 2))
    bindings::raise_error(L, "Error in %s (arg %d), expected '%s' got '%s'", "sui::sbase::find", 2,
                          "char const *", bindings::type_name(L, 2));
  if (!w) bindings::raise_error(L, "error in %s arg1 expected sbase* got nil", "sui::sbase::find");
  // The search must not see a text that a number's conversion changes later.
  const std::string path(lua_tostring(L, 2));
  sui::sbase *found = w->find(path.c_str());
  return found && push_sui_object(L, found) ? 1 : 0;
}

// sbase.get_parent(widget): the parent as its own class, or nil.
static int sbase_native_get_parent(lua_State *L) {
  bindings::check_arg_count(L, "sui::sbase.get_parent", 1, 1);
  sui::sbase *w = sbase_native_widget(L, "sui::sbase.get_parent", "sbase.get_parent");
  if (!w) bindings::raise_error(L, "error in %s arg1 expected sbase* got nil", "sui::sbase.get_parent");
  sui::sbase *parent = w->get_parent();
  if (!parent || !push_sui_object(L, parent)) lua_pushnil(L);
  return 1;
}

// sbase.get_box_by_manager(widget): x, y, width, height, scale x, scale y.
static int sbase_native_get_box_by_manager(lua_State *L) {
  bindings::check_arg_count(L, "sui::sbase.get_box_by_manager", 1, 1);
  sui::sbase *w = sbase_native_widget(L, "sui::sbase.get_box_by_manager", "sbase.get_box_by_manager");
  if (!w) bindings::raise_error(L, "error in sbase.get_box_by_manager arg1, expected sbase * got nil");
  const sui::sbase::box b = w->get_box_by_manager();
  lua_checkstack(L, 6);
  lua_pushnumber(L, b.x);
  lua_pushnumber(L, b.y);
  lua_pushnumber(L, b.width);
  lua_pushnumber(L, b.height);
  lua_pushnumber(L, b.scale_x);
  lua_pushnumber(L, b.scale_y);
  return 6;
}
%}

%init %{
  bindings::set_native(L, "find", sbase_native_find);
  bindings::set_native(L, "get_parent", sbase_native_get_parent);
  bindings::set_native(L, "get_box_by_manager", sbase_native_get_box_by_manager);
%}
