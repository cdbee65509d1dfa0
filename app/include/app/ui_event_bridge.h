#pragma once
// The UI's script events, delivered to the game scripts: the application's
// implementation of the UI's bridge (sui::script_bridge). Each event calls
// the script function of the stored dotted name through
// call_script_by_path with the event's table or values, and answers true
// only when the function returned the boolean true.
//
// Widgets go to the scripts as their object ids (0 for none). Each widget
// that an event reports is held with a reference while its script runs, so
// a handler that lets its own widget go frees nothing under the caller.
// The touch-only rule and the cancel at a refused touch end are applied by
// the UI before it asks the bridge (sui::bridge). A touch end that reaches
// a button plays the click "sound/0.mp3" from disk (never from "res.dat")
// before the script runs. No log line carries an event's texts.
//
// Main thread only; calls nest (a script may raise another event).
#include <lua.hpp>

#include "sui/core/script_bridge.h"

class ui_event_bridge : public sui::script_bridge {
public:
    bool call_script_touch_begin(const sui::stouch_list& t, sui::sbase* w, const char* name) override;
    bool call_script_touch_move(const sui::stouch_list& t, sui::sbase* w, const char* name) override;
    bool call_script_touch_cancel(const sui::stouch_list& t, sui::sbase* w, const char* name) override;
    bool call_script_touch_end(const sui::stouch_list& t, sui::sbase* w, const char* name) override;
    bool call_script_drag_start(sui::sbase* w, sui::sbase* dragged, const char* name) override;
    bool call_script_drag_cancel(sui::sbase* w, sui::sbase* dragged, const char* name) override;
    bool call_script_drag_enter(sui::sbase* dragged, const sui::stouch_list& t, sui::sbase* w,
                                const char* name) override;
    bool call_script_drag_out(sui::sbase* w, sui::sbase* dragged, const char* name) override;
    bool call_script_drag_end(sui::sbase* w, sui::sbase* dragged, const char* name) override;
    bool call_script_play_end(sui::sbase* w, const char* name) override;
    bool call_script_frame(int frame, sui::sbase* w, const char* name) override;
    bool call_script_execute(sui::sabstract* target, const char* name) override;
    bool call_script_move_end(sui::sbase* host, const char* name) override;
    bool call_script_object_value(const char* name, sui::sbase* w, int value) override;
    bool call_script_object(const char* name, sui::sbase* w) override;
    bool call_script_stemp_read(sui::sbase* w, const char* name) override;
    bool call_script_stemp_progress(const char* element, std::uint32_t total, std::uint32_t received,
                                    const char* name) override;
    bool call_script_cache_done(const char* name, int id) override;
    bool call_script_focus(sui::sbase* w, const char* name) override;
    bool call_script_unfocus(sui::sbase* w, const char* name) override;
    bool call_script_onenter(sui::sbase* w, const char* name) override;
    bool call_script_onchange(sui::sbase* w, const char* name) override;
    bool call_script_oninsert(sui::sbase* w, const char* name, const char* text) override;
    bool call_script_ondelete(sui::sbase* w, const char* name, const char* text) override;
    bool call_script_keyboard_will_show(sui::sbase* w, const char* name, int tary, std::uint32_t duration) override;
    bool call_script_keyboard_did_show(sui::sbase* w, const char* name, int tary, std::uint32_t duration) override;
    bool call_script_keyboard_will_hide(sui::sbase* w, const char* name, int tary, std::uint32_t duration) override;
    bool call_script_keyboard_did_hide(sui::sbase* w, const char* name, int tary, std::uint32_t duration) override;
    bool call_script_conveyed(sui::sbase* w, const char* name) override;

    // Not from the UI: the reachability bridge's status change.
    static bool call_script_reach_status(const char* name, int value);
};

// The one bridge of the program (installed with sui::set_script_bridge at
// start-up).
ui_event_bridge& get_ui_event_bridge();

// How the "read" event hands its widget to the script: as its own class,
// with one reference for the handle (the script modules install it when
// they open). Until then the event carries nil.
using widget_handle_pusher = bool (*)(lua_State* L, sui::sbase* w);
void set_widget_handle_pusher(widget_handle_pusher pusher);
