/*
 * Forwards widget events to script handlers by name. The free functions in bridge drop a null name
 * with false, then call the installed script_bridge. set_script_bridge installs the receiver, and
 * until one is set, or after it is set to null, get_script_bridge returns a static
 * default-constructed bridge. Touch begin, move and end are also gated by the manager's
 * script-touch-only target, while cancel and the other events are not.
 */
#include "sui/core/script_bridge.h"

#include "sui/core/sbase.h"
#include "sui/core/smanager.h"

namespace sui {

namespace {

script_bridge& silent_bridge() {
    // Function-local static, created on first use and shared by every call made with no bridge
    // installed.
    static script_bridge bridge;
    return bridge;
}

// Not owned here: an installed bridge must outlive its use, until it is replaced or cleared.
script_bridge* g_bridge = nullptr;

}  // namespace

void set_script_bridge(script_bridge* bridge) { g_bridge = bridge; }

script_bridge& get_script_bridge() { return g_bridge ? *g_bridge : silent_bridge(); }

namespace bridge {

// With no target set, any widget may run touch scripts; otherwise only the target may, and a null
// widget stands for the manager root itself.
bool touch_scripts_allowed(sbase* w) {
    smanager& root = smanager::get_instance();
    sabstract* top = root.get_script_touch_only();
    if (!top) return true;
    if (w) return top == static_cast<sabstract*>(w);
    return top == static_cast<sabstract*>(&root);
}

bool call_script_touch_begin(const stouch_list& touches, sbase* w, const char* name) {
    if (!name || !touch_scripts_allowed(w)) return false;
    return get_script_bridge().call_script_touch_begin(touches, w, name);
}

bool call_script_touch_move(const stouch_list& touches, sbase* w, const char* name) {
    if (!name || !touch_scripts_allowed(w)) return false;
    return get_script_bridge().call_script_touch_move(touches, w, name);
}

// Cancel is not gated, so the cancel that a blocked end produces can still reach its script.
bool call_script_touch_cancel(const stouch_list& touches, sbase* w, const char* name) {
    if (!name) return false;
    return get_script_bridge().call_script_touch_cancel(touches, w, name);
}

bool call_script_touch_end(const stouch_list& touches, sbase* w, const char* name) {
    if (!name) return false;
    // A blocked end becomes a cancel, on the widget or on the manager when no widget is given, and
    // reports false.
    if (!touch_scripts_allowed(w)) {
        if (w)
            w->on_touch_cancel(touches);
        else
            smanager::get_instance().cancel_touches(touches);
        return false;
    }
    return get_script_bridge().call_script_touch_end(touches, w, name);
}

// The remaining forwarders pass straight through once the name is non-null, returning the bridge's
// result.
bool call_script_drag_start(sbase* w, sbase* dragged, const char* name) {
    return name && get_script_bridge().call_script_drag_start(w, dragged, name);
}

bool call_script_drag_cancel(sbase* w, sbase* dragged, const char* name) {
    return name && get_script_bridge().call_script_drag_cancel(w, dragged, name);
}

bool call_script_drag_enter(sbase* dragged, const stouch_list& touches, sbase* w, const char* name) {
    return name && get_script_bridge().call_script_drag_enter(dragged, touches, w, name);
}

bool call_script_drag_out(sbase* w, sbase* dragged, const char* name) {
    return name && get_script_bridge().call_script_drag_out(w, dragged, name);
}

bool call_script_drag_end(sbase* w, sbase* dragged, const char* name) {
    return name && get_script_bridge().call_script_drag_end(w, dragged, name);
}

bool call_script_play_end(sbase* w, const char* name) {
    return name && get_script_bridge().call_script_play_end(w, name);
}

bool call_script_frame(int frame, sbase* w, const char* name) {
    return name && get_script_bridge().call_script_frame(frame, w, name);
}

bool call_script_execute(sabstract* target, const char* name) {
    return name && get_script_bridge().call_script_execute(target, name);
}

bool call_script_move_end(sbase* host, const char* name) {
    return name && get_script_bridge().call_script_move_end(host, name);
}

bool call_script_object_value(const char* name, sbase* w, int value) {
    return name && get_script_bridge().call_script_object_value(name, w, value);
}

bool call_script_object(const char* name, sbase* w) { return name && get_script_bridge().call_script_object(name, w); }

bool call_script_stemp_read(sbase* w, const char* name) {
    return name && get_script_bridge().call_script_stemp_read(w, name);
}

bool call_script_stemp_progress(const char* element, std::uint32_t a, std::uint32_t b, const char* name) {
    return name && get_script_bridge().call_script_stemp_progress(element, a, b, name);
}

bool call_script_cache_done(const char* name, int id) {
    return name && get_script_bridge().call_script_cache_done(name, id);
}

bool call_script_focus(sbase* w, const char* name) { return name && get_script_bridge().call_script_focus(w, name); }

bool call_script_unfocus(sbase* w, const char* name) {
    return name && get_script_bridge().call_script_unfocus(w, name);
}

bool call_script_onenter(sbase* w, const char* name) {
    return name && get_script_bridge().call_script_onenter(w, name);
}

bool call_script_onchange(sbase* w, const char* name) {
    return name && get_script_bridge().call_script_onchange(w, name);
}

bool call_script_oninsert(sbase* w, const char* name, const char* text) {
    return name && get_script_bridge().call_script_oninsert(w, name, text);
}

bool call_script_ondelete(sbase* w, const char* name, const char* text) {
    return name && get_script_bridge().call_script_ondelete(w, name, text);
}

bool call_script_keyboard_will_show(sbase* w, const char* name, int tary, std::uint32_t duration) {
    return name && get_script_bridge().call_script_keyboard_will_show(w, name, tary, duration);
}

bool call_script_keyboard_did_show(sbase* w, const char* name, int tary, std::uint32_t duration) {
    return name && get_script_bridge().call_script_keyboard_did_show(w, name, tary, duration);
}

bool call_script_keyboard_will_hide(sbase* w, const char* name, int tary, std::uint32_t duration) {
    return name && get_script_bridge().call_script_keyboard_will_hide(w, name, tary, duration);
}

bool call_script_keyboard_did_hide(sbase* w, const char* name, int tary, std::uint32_t duration) {
    return name && get_script_bridge().call_script_keyboard_did_hide(w, name, tary, duration);
}

bool call_script_conveyed(sbase* w, const char* name) {
    return name && get_script_bridge().call_script_conveyed(w, name);
}

}  // namespace bridge

}  // namespace sui
