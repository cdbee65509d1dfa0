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
#include "sui/script_bridge.h"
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
        return 0;
    }
    static int lua_calls(lua_State* L) {
        std::string out;
        for (const std::string& line : current_->audio_log) out += (out.empty() ? "" : " | ") + line;
        current_->audio_log.clear();
        lua_pushlstring(L, out.data(), out.size());
        return 1;
    }
    // The widget of an sbase handle, or null.
    static sui::sbase* to_widget(lua_State* L, int idx) {
        const bindings::handle_layout* h = bindings::to_handle(L, idx);
        if (!h || std::string(bindings::type_name(L, idx)) != "sui::sbase *") return nullptr;
        return static_cast<sui::sbase*>(h->ptr);
    }

    static inline sui_host_test* current_ = nullptr;
};
