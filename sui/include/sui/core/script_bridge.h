#pragma once
// How the UI reaches the game scripts. The UI never calls Lua itself: every
// script event goes through one operation of the installed bridge, which
// names the script function by the dotted name a widget stored. The
// application installs its implementation at start-up; until then, and
// whenever none is installed, every operation answers false and calls
// nothing.
//
// Widgets call the functions of namespace sui::bridge, never the installed
// object directly: they ignore null names and apply the touch-only rule of
// the UI root (see below) before the bridge is asked.
#include <cstdint>

#include "sui/core/stouch.h"

namespace sui {

class sabstract;
class sbase;

class script_bridge {
public:
    virtual ~script_bridge() = default;

    // Touch events: {type, id, [1..n] = touches}.
    virtual bool call_script_touch_begin(const stouch_list& touches, sbase* w, const char* name) { return false; }
    virtual bool call_script_touch_move(const stouch_list& touches, sbase* w, const char* name) { return false; }
    virtual bool call_script_touch_cancel(const stouch_list& touches, sbase* w, const char* name) { return false; }
    virtual bool call_script_touch_end(const stouch_list& touches, sbase* w, const char* name) { return false; }
    // Drag and drop: {id, did, type}.
    virtual bool call_script_drag_start(sbase* w, sbase* dragged, const char* name) { return false; }
    virtual bool call_script_drag_cancel(sbase* w, sbase* dragged, const char* name) { return false; }
    virtual bool call_script_drag_enter(sbase* dragged, const stouch_list& touches, sbase* w, const char* name) {
        return false;
    }
    virtual bool call_script_drag_out(sbase* w, sbase* dragged, const char* name) { return false; }
    virtual bool call_script_drag_end(sbase* w, sbase* dragged, const char* name) { return false; }
    // Animations and effects.
    virtual bool call_script_play_end(sbase* w, const char* name) { return false; }
    virtual bool call_script_frame(int frame, sbase* w, const char* name) { return false; }
    virtual bool call_script_execute(sabstract* target, const char* name) { return false; }
    virtual bool call_script_move_end(sbase* host, const char* name) { return false; }
    virtual bool call_script_object_value(const char* name, sbase* w, int value) { return false; }
    virtual bool call_script_object(const char* name, sbase* w) { return call_script_object_value(name, w, 0); }
    // Library downloads: the finished widget (or null) and progress.
    virtual bool call_script_stemp_read(sbase* w, const char* name) { return false; }
    virtual bool call_script_stemp_progress(const char* element, std::uint32_t a, std::uint32_t b, const char* name) {
        return false;
    }
    virtual bool call_script_cache_done(const char* name, int id) { return false; }
    // Text boxes.
    virtual bool call_script_focus(sbase* w, const char* name) { return false; }
    virtual bool call_script_unfocus(sbase* w, const char* name) { return false; }
    virtual bool call_script_onenter(sbase* w, const char* name) { return false; }
    virtual bool call_script_onchange(sbase* w, const char* name) { return false; }
    virtual bool call_script_oninsert(sbase* w, const char* name, const char* text) { return false; }
    virtual bool call_script_ondelete(sbase* w, const char* name, const char* text) { return false; }
    virtual bool call_script_keyboard_will_show(sbase* w, const char* name, int tary, std::uint32_t duration) {
        return false;
    }
    virtual bool call_script_keyboard_did_show(sbase* w, const char* name, int tary, std::uint32_t duration) {
        return false;
    }
    virtual bool call_script_keyboard_will_hide(sbase* w, const char* name, int tary, std::uint32_t duration) {
        return false;
    }
    virtual bool call_script_keyboard_did_hide(sbase* w, const char* name, int tary, std::uint32_t duration) {
        return false;
    }
    virtual bool call_script_conveyed(sbase* w, const char* name) { return false; }
};

// Installs the bridge (not owned; it must outlive its installation). Null
// goes back to the silent default.
void set_script_bridge(script_bridge* bridge);
script_bridge& get_script_bridge();

// The calls widgets make. Every one answers false for a null name without
// asking the bridge.
//
// Touch-only rule: while the UI root's touch-only stack is not empty, the
// touch begin, move and end scripts run only for the widget on its top (for
// a null widget: only when the top is the UI root itself). A refused end
// cancels instead: the widget gets on_touch_cancel, or, for a null widget,
// the UI root cancels its current touches. Cancel has no such rule.
namespace bridge {

bool call_script_touch_begin(const stouch_list& touches, sbase* w, const char* name);
bool call_script_touch_move(const stouch_list& touches, sbase* w, const char* name);
bool call_script_touch_cancel(const stouch_list& touches, sbase* w, const char* name);
bool call_script_touch_end(const stouch_list& touches, sbase* w, const char* name);
bool call_script_drag_start(sbase* w, sbase* dragged, const char* name);
bool call_script_drag_cancel(sbase* w, sbase* dragged, const char* name);
bool call_script_drag_enter(sbase* dragged, const stouch_list& touches, sbase* w, const char* name);
bool call_script_drag_out(sbase* w, sbase* dragged, const char* name);
bool call_script_drag_end(sbase* w, sbase* dragged, const char* name);
bool call_script_play_end(sbase* w, const char* name);
bool call_script_frame(int frame, sbase* w, const char* name);
bool call_script_execute(sabstract* target, const char* name);
bool call_script_move_end(sbase* host, const char* name);
bool call_script_object_value(const char* name, sbase* w, int value);
bool call_script_object(const char* name, sbase* w);
bool call_script_stemp_read(sbase* w, const char* name);
bool call_script_stemp_progress(const char* element, std::uint32_t a, std::uint32_t b, const char* name);
bool call_script_cache_done(const char* name, int id);
bool call_script_focus(sbase* w, const char* name);
bool call_script_unfocus(sbase* w, const char* name);
bool call_script_onenter(sbase* w, const char* name);
bool call_script_onchange(sbase* w, const char* name);
bool call_script_oninsert(sbase* w, const char* name, const char* text);
bool call_script_ondelete(sbase* w, const char* name, const char* text);
bool call_script_keyboard_will_show(sbase* w, const char* name, int tary, std::uint32_t duration);
bool call_script_keyboard_did_show(sbase* w, const char* name, int tary, std::uint32_t duration);
bool call_script_keyboard_will_hide(sbase* w, const char* name, int tary, std::uint32_t duration);
bool call_script_keyboard_did_hide(sbase* w, const char* name, int tary, std::uint32_t duration);
bool call_script_conveyed(sbase* w, const char* name);

// Whether the touch-only rule lets the touch scripts of w (null: the UI
// root's own event scripts) run now.
bool touch_scripts_allowed(sbase* w);

}  // namespace bridge

}  // namespace sui
