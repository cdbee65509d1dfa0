#pragma once
// The UI modules in the application's script engine ("tessavine_script")
// over the headless UI scene, with the application's UI event bridge and
// temporary path roots. Lua suites get, besides the harness:
//   frame(ms)                 one frame: clock, UI root update, draw
//   make_widget(type, w, h)   a test widget of that type code and size, as
//                             push_sui_object gives it (the handle holds
//                             the only reference)
//   add_child(parent, child)  the parent (a test widget) takes the child
//   push_again(widget)        push_sui_object of the widget once more
//   tap(x, y), touch(kind, id, x, y)   touches through the engine
//   logged(fragment)          whether a log line so far holds it
//   put_read(name, bytes)     a file in the read root
//   calls()                   the audio facade's calls since the last calls()
//   raise(event, name, w, a, b)   one call of the application's UI event
//                             bridge (event: the bridge function's name
//                             without "call_script_"; w, a widget or nil;
//                             a and b the event's further values); answers
//                             its result
//   keep(widget)              a widget (no reference) that raise() uses in
//                             place of its widget when given true
//   held_count()              the reference count of the widget of the last
//                             raise, read during its script
#include <gtest/gtest.h>
#include <lua.hpp>

#include <memory>
#include <string>
#include <vector>

#include "app/script_host.h"
#include "app/ui_event_bridge.h"
#include "bindings/lua_binding.h"
#include "bindings/modules.h"
#include "clib/script/script_engine.h"
#include "engine/audio/audio_backend.h"
#include "lua_suite.h"
#include "recording_audio_backend.h"
#include "roots_fixture.h"
#include "sui/core/script_bridge.h"
#include "sui/core/smanager.h"
#include "ui_fixture.h"

class sui_host_test : public sui_test::ui_fixture {
protected:
    void SetUp() override {
        ui_fixture::SetUp();
        current_ = this;
        audio::AudioBackend::setShared(std::make_unique<test_support::RecordingBackend>(&audio_log));
        sui::set_script_bridge(&get_ui_event_bridge());
        engine = clib::script_engine_manager::get_instance().find_engine(app_script_engine_name);
        engine->add_open_func(open_sui_modules);
        ASSERT_EQ(engine->start(), 1);
        lua_State* L = engine->get_state();
        lua_register(L, "frame", lua_frame);
        lua_register(L, "make_widget", lua_make_widget);
        lua_register(L, "add_child", lua_add_child);
        lua_register(L, "push_again", lua_push_again);
        lua_register(L, "tap", lua_tap);
        lua_register(L, "touch", lua_touch);
        lua_register(L, "logged", lua_logged);
        lua_register(L, "put_read", lua_put_read);
        lua_register(L, "calls", lua_calls);
        lua_register(L, "raise", lua_raise);
        lua_register(L, "held_count", lua_held_count);
        lua_register(L, "keep", lua_keep);
        lua_pushstring(L, (test_support::source_dir() + "/demo/ui/demo.sui").c_str());
        lua_setglobal(L, "demo_library");
        lua_register(L, "copy_to_read", lua_copy_to_read);
    }
    void TearDown() override {
        // Closing the state collects every handle first.
        clib::script_engine_manager::get_instance().release_all();
        audio::AudioBackend::shutdown();
        current_ = nullptr;
        ui_fixture::TearDown();
    }

    clib::script_engine* engine = nullptr;
    std::vector<std::string> audio_log;
    test_support::roots_scope roots;

private:
    static int lua_frame(lua_State* L) {
        current_->frame(static_cast<std::uint32_t>(luaL_optnumber(L, 1, 16)));
        return 0;
    }
    static int lua_make_widget(lua_State* L) {
        auto* w = sui_test::test_widget::make(static_cast<int>(luaL_optnumber(L, 2, 10)),
                                              static_cast<int>(luaL_optnumber(L, 3, 10)), {255, 255, 255},
                                              static_cast<std::uint32_t>(luaL_checknumber(L, 1)));
        const bool pushed = push_sui_object(L, w);
        w->del_ref();
        return pushed ? 1 : 0;
    }
    static int lua_add_child(lua_State* L) {
        auto* parent = dynamic_cast<sui_test::test_widget*>(to_widget(L, 1));
        sui::sbase* child = to_widget(L, 2);
        if (!parent || !child) return luaL_error(L, "add_child: two widgets expected");
        parent->add_child(child);
        return 0;
    }
    static int lua_push_again(lua_State* L) { return push_sui_object(L, to_widget(L, 1)) ? 1 : 0; }
    static int lua_tap(lua_State* L) {
        const float x = static_cast<float>(luaL_checknumber(L, 1)), y = static_cast<float>(luaL_checknumber(L, 2));
        current_->tap(1, x, y);
        return 0;
    }
    static int lua_touch(lua_State* L) {
        const std::string kind = luaL_checkstring(L, 1);
        const int id = static_cast<int>(luaL_checknumber(L, 2));
        const float x = static_cast<float>(luaL_checknumber(L, 3)), y = static_cast<float>(luaL_checknumber(L, 4));
        if (kind == "begin") current_->touch_begin(id, x, y);
        else if (kind == "move") current_->touch_move(id, x, y);
        else if (kind == "end") current_->touch_end(id, x, y);
        else current_->touch_cancel(id, x, y);
        return 0;
    }
    static int lua_logged(lua_State* L) {
        lua_pushboolean(L, running_suite_logs && running_suite_logs->contains(luaL_checkstring(L, 1)));
        return 1;
    }
    static int lua_put_read(lua_State* L) {
        std::size_t n = 0;
        const char* bytes = luaL_checklstring(L, 2, &n);
        current_->roots.put_read(luaL_checkstring(L, 1), std::string(bytes, n));
        clib::clear_file_cache(luaL_checkstring(L, 1), 0);
        return 0;
    }
    // copy_to_read(path, name): a file's bytes as name in the read root.
    static int lua_copy_to_read(lua_State* L) {
        current_->roots.put_read(luaL_checkstring(L, 2), test_support::read_file(luaL_checkstring(L, 1)));
        clib::clear_file_cache(luaL_checkstring(L, 2), 0);
        return 0;
    }
    static int lua_calls(lua_State* L) {
        std::string out;
        for (const std::string& line : current_->audio_log) out += (out.empty() ? "" : " | ") + line;
        current_->audio_log.clear();
        lua_pushlstring(L, out.data(), out.size());
        return 1;
    }
    static int lua_raise(lua_State* L);
    static int lua_held_count(lua_State* L) {
        lua_pushnumber(L, raised_ ? raised_->get_ref_count() : -1);
        return 1;
    }
    static inline sui::sbase* raised_ = nullptr;
    static int lua_keep(lua_State* L) {
        kept_ = to_widget(L, 1);
        return 0;
    }
    static inline sui::sbase* kept_ = nullptr;

    // The widget of a handle of any widget class, or null.
    static sui::sbase* to_widget(lua_State* L, int idx) { return to_sui_object(L, idx); }

    static inline sui_host_test* current_ = nullptr;
};

inline int sui_host_test::lua_raise(lua_State* L) {
    const std::string event = luaL_checkstring(L, 1);
    const char* name = lua_tostring(L, 2);
    // true in place of a widget: the one kept with keep().
    sui::sbase* w = lua_isboolean(L, 3) ? kept_ : to_widget(L, 3);
    raised_ = w;
    const int a = lua_isnumber(L, 4) ? static_cast<int>(lua_tonumber(L, 4)) : 0;
    const char* text = lua_tostring(L, 4);
    sui::sbase* other = to_widget(L, 4);
    const auto b = static_cast<std::uint32_t>(lua_tonumber(L, 5));
    const sui::stouch_list touches = {{7, 1.5f, 2.5f, 3.5f, 4.5f, 0}, {8, 10, 20, 30, 40, 0}};
    ui_event_bridge& br = get_ui_event_bridge();
    bool r = false;
    if (event == "touch_begin") r = br.call_script_touch_begin(touches, w, name);
    else if (event == "touch_move") r = br.call_script_touch_move(touches, w, name);
    else if (event == "touch_cancel") r = br.call_script_touch_cancel(touches, w, name);
    else if (event == "touch_end") r = br.call_script_touch_end(touches, w, name);
    else if (event == "touch_end_none") r = br.call_script_touch_end({}, w, name);
    else if (event == "drag_start") r = br.call_script_drag_start(w, other, name);
    else if (event == "drag_cancel") r = br.call_script_drag_cancel(w, other, name);
    else if (event == "drag_enter") r = br.call_script_drag_enter(other, touches, w, name);
    else if (event == "drag_out") r = br.call_script_drag_out(w, other, name);
    else if (event == "drag_end") r = br.call_script_drag_end(w, other, name);
    else if (event == "play_end") r = br.call_script_play_end(w, name);
    else if (event == "frame") r = br.call_script_frame(a, w, name);
    else if (event == "execute") r = br.call_script_execute(w ? w : static_cast<sui::sabstract*>(&sui::smanager::get_instance()), name);
    else if (event == "move_end") r = br.call_script_move_end(w, name);
    else if (event == "object_value") r = br.call_script_object_value(name, w, a);
    else if (event == "object") r = br.call_script_object(name, w);
    else if (event == "stemp_read") r = br.call_script_stemp_read(w, name);
    else if (event == "stemp_progress") r = br.call_script_stemp_progress(text, b, static_cast<std::uint32_t>(luaL_optnumber(L, 6, 0)), name);
    else if (event == "cache_done") r = br.call_script_cache_done(name, a);
    else if (event == "reach_status") r = ui_event_bridge::call_script_reach_status(name, a);
    else if (event == "focus") r = br.call_script_focus(w, name);
    else if (event == "unfocus") r = br.call_script_unfocus(w, name);
    else if (event == "onenter") r = br.call_script_onenter(w, name);
    else if (event == "onchange") r = br.call_script_onchange(w, name);
    else if (event == "oninsert") r = br.call_script_oninsert(w, name, text);
    else if (event == "ondelete") r = br.call_script_ondelete(w, name, text);
    else if (event == "keyboard_will_show") r = br.call_script_keyboard_will_show(w, name, a, b);
    else if (event == "keyboard_did_show") r = br.call_script_keyboard_did_show(w, name, a, b);
    else if (event == "keyboard_will_hide") r = br.call_script_keyboard_will_hide(w, name, a, b);
    else if (event == "keyboard_did_hide") r = br.call_script_keyboard_did_hide(w, name, a, b);
    else if (event == "conveyed") r = br.call_script_conveyed(w, name);
    else return luaL_error(L, "raise: unknown event %s", event.c_str());
    raised_ = nullptr;
    lua_pushboolean(L, r);
    return 1;
}
