/*
 * Turns sui widget events into calls of named script functions, each asking for one result and
 * returning what call_script_by_path returns. Most events pass one Lua table holding a type
 * string, the widget's object id and the event's own fields. Touch and drag-enter tables also list
 * one entry per touch at 1..n. Each call holds a reference on the widgets involved until it
 * returns. The handle for the "read" event comes from a pusher set from outside.
 */
#include "app/ui_event_bridge.h"

#include <cstdint>
#include <string>

#include "app/script_call.h"
#include "clib/file/paths.h"
#include "clib/object/refobject.h"
#include "engine/audio/audio_engine.h"
#include "sui/data/type_codes.h"
#include "sui/core/sabstract.h"
#include "sui/core/sbase.h"

namespace {

// Null until set_widget_handle_pusher is called; while it is null, the read event's handle field
// is nil.
widget_handle_pusher g_pusher = nullptr;

// The object id the scripts know a widget by; 0 for none.
double id_of(const clib::object* o) { return o ? o->get_id() : 0; }

// Holds a reference on a reported object for the length of a script call.
template <class T>
clib::ref_ptr<T> hold(T* o) {
    // The returned pointer holds its reference until it goes out of scope, so a widget the script
    // destroys stays valid until the call has returned.
    return clib::ref_ptr<T>::share(o);
}

void set_number(lua_State* L, const char* key, double value) {
    lua_pushnumber(L, value);
    // lua_setfield pops the value, leaving the event table on top for the next field.
    lua_setfield(L, -2, key);
}

void set_text(lua_State* L, const char* key, const char* value) {
    // A null text becomes an empty string, so the field is always a string.
    lua_pushstring(L, value ? value : "");
    lua_setfield(L, -2, key);
}

// The touch entries of a list at 1..n of the table on top.
void add_touches(lua_State* L, const sui::stouch_list& touches) {
    // Checked once for the entry table and one field value above the list table; lua_rawseti pops
    // each entry before the next is made.
    luaL_checkstack(L, 3, "touch entries");
    int i = 1;
    for (const sui::stouch& t : touches) {
        // Five record slots for the five fields below.
        lua_createtable(L, 0, 5);
        set_number(L, "cur_x", t.cur_x);
        set_number(L, "cur_y", t.cur_y);
        set_number(L, "pre_x", t.pre_x);
        set_number(L, "pre_y", t.pre_y);
        set_number(L, "vid", t.id);
        // lua_rawseti pops the entry into slot i without metamethods. Example: two touches become
        // t[1] and t[2], in list order.
        lua_rawseti(L, -2, i++);
    }
}

bool touch_event(const sui::stouch_list& touches, sui::sbase* w, const char* name, const char* type) {
    const auto held = hold(w);
    return call_script_by_path(name, 1, script_push([&](lua_State* L) {
                                   // The array part is sized for the touches and two record slots
                                   // for type and id.
                                   lua_createtable(L, static_cast<int>(touches.size()), 2);
                                   set_text(L, "type", type);
                                   set_number(L, "id", id_of(w));
                                   add_touches(L, touches);
                               }));
}

// {id, did, type}
bool drag_event(sui::sbase* w, sui::sbase* dragged, const char* name, const char* type) {
    const auto held = hold(w);
    // Either widget may be null; id_of then puts 0 in its field.
    const auto held_dragged = hold(dragged);
    return call_script_by_path(name, 1, script_push([&](lua_State* L) {
                                   lua_createtable(L, 0, 3);
                                   set_number(L, "id", id_of(w));
                                   set_number(L, "did", id_of(dragged));
                                   set_text(L, "type", type);
                               }));
}

// id, type[, text]
bool textbox_event(sui::sbase* w, const char* name, const char* type, const char* text) {
    const auto held = hold(w);
    // No table here: the script gets the id, the type and, for insert and delete, the text, as
    // separate arguments.
    if (text) return call_script_by_path(name, 1, id_of(w), type, text);
    return call_script_by_path(name, 1, id_of(w), type);
}

// {id, type, tary, duration}
bool keyboard_event(sui::sbase* w, const char* name, const char* type, int tary, std::uint32_t duration) {
    const auto held = hold(w);
    return call_script_by_path(name, 1, script_push([&](lua_State* L) {
                                   lua_createtable(L, 0, 4);
                                   set_number(L, "id", id_of(w));
                                   set_text(L, "type", type);
                                   // tary goes in as the number given; the scripts read it as they
                                   // see fit.
                                   set_number(L, "tary", tary);
                                   set_number(L, "duration", duration);
                               }));
}

// The button click: "sound/0.mp3" when it is a file on disk.
void play_click() {
    std::string path;
    // A sound path that cannot be resolved, or resolves to empty, plays nothing.
    if (!clib::get_file_path("sound/0.mp3", path) || path.empty()) return;
    // false plays the effect once, without looping.
    audio::AudioEngine::sharedEngine()->playEffect(path.c_str(), false);
}

}  // namespace

ui_event_bridge& get_ui_event_bridge() {
    static ui_event_bridge bridge;
    return bridge;
}

// Replaces any earlier pusher; a null one turns handles off.
void set_widget_handle_pusher(widget_handle_pusher pusher) { g_pusher = pusher; }

bool ui_event_bridge::call_script_touch_begin(const sui::stouch_list& t, sui::sbase* w, const char* name) {
    return touch_event(t, w, name, "begin");
}

bool ui_event_bridge::call_script_touch_move(const sui::stouch_list& t, sui::sbase* w, const char* name) {
    return touch_event(t, w, name, "move");
}

bool ui_event_bridge::call_script_touch_cancel(const sui::stouch_list& t, sui::sbase* w, const char* name) {
    return touch_event(t, w, name, "canel");
}

bool ui_event_bridge::call_script_touch_end(const sui::stouch_list& t, sui::sbase* w, const char* name) {
    // The click does not depend on the script: it plays even when the name
    // finds nothing or the script fails.
    if (w && w->get_type() == sui::sui_type_button) play_click();
    return touch_event(t, w, name, "end");
}

bool ui_event_bridge::call_script_drag_start(sui::sbase* w, sui::sbase* dragged, const char* name) {
    return drag_event(w, dragged, name, "drag_start");
}

bool ui_event_bridge::call_script_drag_cancel(sui::sbase* w, sui::sbase* dragged, const char* name) {
    return drag_event(w, dragged, name, "drag_canel");
}

bool ui_event_bridge::call_script_drag_enter(sui::sbase* dragged, const sui::stouch_list& t, sui::sbase* w,
                                             const char* name) {
    const auto held = hold(w);
    const auto held_dragged = hold(dragged);
    return call_script_by_path(name, 1, script_push([&](lua_State* L) {
                                   // Array part for the touches and three record slots for type,
                                   // id and did.
                                   lua_createtable(L, static_cast<int>(t.size()), 3);
                                   set_text(L, "type", "drag_enter");
                                   set_number(L, "id", id_of(w));
                                   set_number(L, "did", id_of(dragged));
                                   add_touches(L, t);
                               }));
}

bool ui_event_bridge::call_script_drag_out(sui::sbase* w, sui::sbase* dragged, const char* name) {
    return drag_event(w, dragged, name, "drag_out");
}

bool ui_event_bridge::call_script_drag_end(sui::sbase* w, sui::sbase* dragged, const char* name) {
    return drag_event(w, dragged, name, "drag_end");
}

bool ui_event_bridge::call_script_play_end(sui::sbase* w, const char* name) {
    const auto held = hold(w);
    return call_script_by_path(name, 1, script_push([&](lua_State* L) {
                                   lua_createtable(L, 0, 2);
                                   set_number(L, "id", id_of(w));
                                   set_text(L, "type", "play_end");
                               }));
}

bool ui_event_bridge::call_script_frame(int frame, sui::sbase* w, const char* name) {
    const auto held = hold(w);
    return call_script_by_path(name, 1, script_push([&](lua_State* L) {
                                   lua_createtable(L, 0, 2);
                                   set_number(L, "id", id_of(w));
                                   set_number(L, "frame", frame);
                               }));
}

bool ui_event_bridge::call_script_execute(sui::sabstract* target, const char* name) {
    const auto held = hold(target);
    // Only the target's id is passed, as the one argument.
    return call_script_by_path(name, 1, id_of(target));
}

bool ui_event_bridge::call_script_move_end(sui::sbase* host, const char* name) {
    const auto held = hold(host);
    return call_script_by_path(name, 1, script_push([&](lua_State* L) {
                                   lua_createtable(L, 0, 2);
                                   set_text(L, "type", "move_effect_end");
                                   set_number(L, "id", id_of(host));
                               }));
}

bool ui_event_bridge::call_script_object_value(const char* name, sui::sbase* w, int value) {
    const auto held = hold(w);
    // The id and the value go as two separate arguments, not a table.
    return call_script_by_path(name, 1, id_of(w), value);
}

bool ui_event_bridge::call_script_object(const char* name, sui::sbase* w) {
    // Reports the widget with value 0.
    return call_script_object_value(name, w, 0);
}

bool ui_event_bridge::call_script_stemp_read(sui::sbase* w, const char* name) {
    const auto held = hold(w);
    return call_script_by_path(name, 1, script_push([&](lua_State* L) {
                                   lua_createtable(L, 0, 2);
                                   set_text(L, "type", "read");
                                   // The handle holds the reference the push takes.
                                   if (!w || !g_pusher || !g_pusher(L, w)) lua_pushnil(L);
                                   lua_setfield(L, -2, "handle");
                               }));
}

bool ui_event_bridge::call_script_stemp_progress(const char* element, std::uint32_t total, std::uint32_t received,
                                                 const char* name) {
    // No widget is involved, so nothing is held; total and received go in as numbers.
    return call_script_by_path(name, 1, script_push([&](lua_State* L) {
                                   lua_createtable(L, 0, 4);
                                   set_text(L, "type", "prpcess");
                                   set_text(L, "name", element);
                                   set_number(L, "allsize", total);
                                   set_number(L, "cursize", received);
                               }));
}

// The id is the one argument.
bool ui_event_bridge::call_script_cache_done(const char* name, int id) { return call_script_by_path(name, 1, id); }

bool ui_event_bridge::call_script_reach_status(const char* name, int value) {
    // The value is passed as the one argument, unchanged.
    return call_script_by_path(name, 1, value);
}

bool ui_event_bridge::call_script_focus(sui::sbase* w, const char* name) {
    // The type strings for focus and text events are passed exactly as written.
    return textbox_event(w, name, "foucs", nullptr);
}

bool ui_event_bridge::call_script_unfocus(sui::sbase* w, const char* name) {
    return textbox_event(w, name, "unfocus", nullptr);
}

bool ui_event_bridge::call_script_onenter(sui::sbase* w, const char* name) {
    return textbox_event(w, name, "onenter", nullptr);
}

bool ui_event_bridge::call_script_onchange(sui::sbase* w, const char* name) {
    return textbox_event(w, name, "onchange", nullptr);
}

bool ui_event_bridge::call_script_oninsert(sui::sbase* w, const char* name, const char* text) {
    return textbox_event(w, name, "oninsert", text);
}

bool ui_event_bridge::call_script_ondelete(sui::sbase* w, const char* name, const char* text) {
    return textbox_event(w, name, "ondelete", text);
}

bool ui_event_bridge::call_script_keyboard_will_show(sui::sbase* w, const char* name, int tary,
                                                     std::uint32_t duration) {
    // tary and duration go into the table unchanged.
    return keyboard_event(w, name, "will_show", tary, duration);
}

bool ui_event_bridge::call_script_keyboard_did_show(sui::sbase* w, const char* name, int tary,
                                                    std::uint32_t duration) {
    return keyboard_event(w, name, "did_show", tary, duration);
}

bool ui_event_bridge::call_script_keyboard_will_hide(sui::sbase* w, const char* name, int tary,
                                                     std::uint32_t duration) {
    return keyboard_event(w, name, "will_hide", tary, duration);
}

bool ui_event_bridge::call_script_keyboard_did_hide(sui::sbase* w, const char* name, int tary,
                                                    std::uint32_t duration) {
    return keyboard_event(w, name, "did_hide", tary, duration);
}

bool ui_event_bridge::call_script_conveyed(sui::sbase* w, const char* name) {
    const auto held = hold(w);
    // Only the widget's id is passed, as the one argument.
    return call_script_by_path(name, 1, id_of(w));
}
