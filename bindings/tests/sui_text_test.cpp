// The text modules slabel, sfont_util, stextbox and srichbox from Lua (cases
// in lua/slabel.lua, lua/sfont_util.lua, lua/stextbox.lua and
// lua/srichbox.lua) on the pinned fonts: DejaVu Sans through the tests' own
// fontconfig file, with "Arial" and "Thonburi-Bold" mapped to it and
// WenQuanYi Micro Hei for CJK.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "engine/platform/sdl_input.h"
#include "engine/platform/system.h"
#include "engine/platform/text_responder.h"
#include "pinned_fonts.h"
#include "sui_fixture.h"
#include "sui/font/font_resources_manager.h"
#include "sui_host.h"

namespace {

const auto* const g_fonts = ::testing::AddGlobalTestEnvironment(
    new test_support::pinned_fonts("Arial=DejaVu Sans;Thonburi-Bold=DejaVu Sans"));

class SuiTextTest : public sui_host_test {
protected:
    void SetUp() override {
        sui_host_test::SetUp();
        lua_State* L = engine->get_state();
        lua_register(L, "iconv_cmd", lua_iconv);
        lua_register(L, "atlas_sides", lua_atlas_sides);
        lua_pushstring(L, "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
        lua_setglobal(L, "dejavu_file");
    }
    void TearDown() override {
        sui_host_test::TearDown();
        sui::font_resources_manager::get_instance().release_all();
    }

    // atlas_sides(): the widest and the highest glyph atlas there is, and
    // the font manager's largest font size.
    static int lua_atlas_sides(lua_State* L) {
        sui::font_resources_manager& fonts = sui::font_resources_manager::get_instance();
        int w = 0, h = 0;
        for (const sui::font_texture* atlas : fonts.atlases()) {
            w = std::max(w, atlas->get_width());
            h = std::max(h, atlas->get_height());
        }
        lua_pushnumber(L, w);
        lua_pushnumber(L, h);
        lua_pushnumber(L, fonts.max_font_size());
        return 3;
    }

    // iconv_cmd(from, to, bytes): Debian's iconv command's output, or nil
    // when it refuses the bytes.
    static int lua_iconv(lua_State* L) {
        std::size_t n = 0;
        const char* bytes = luaL_checklstring(L, 3, &n);
        const test_support::command_result r = test_support::run_command(
            "iconv -f " + test_support::shell_quote(luaL_checkstring(L, 1)) + " -t " +
                test_support::shell_quote(luaL_checkstring(L, 2)) + " 2>/dev/null",
            std::string(bytes, n));
        if (r.status != 0) return 0;
        lua_pushlstring(L, r.out.data(), r.out.size());
        return 1;
    }
};

// The text box on the platform layer's keyboard stand-in: SDL's dummy video
// driver, SDL text input events, the keyboard animation time as a setting.
// The suite gets:
//   type_text(s)        one SDL text input event through the SDL layer
//   text_input_active() whether SDL text input is open
//   keyboard_wait(fn)   lets the stand-in keyboard post its due
//                       notifications until fn() is true or 5 s pass;
//                       answers whether fn() became true
//   keyboard_duration   the configured animation time (ms)
// and the module sapp.
// A library holding "pwd", a password box.
const char* const kPasswordBox =
    "{\"files\": {\"ui/box.sui\": {\"sui\": {"
    "  \"elements\": [{\"type\": 10, \"props\": {\"2\": 100, \"3\": 30, \"29\": 1}}],"
    "  \"names\": [[\"pwd\", 0]]}}}}";

class SuiTextboxTest : public SuiTextTest {
protected:
    void SetUp() override {
        engine::platform::setSettingReader([](const char* name) -> const char* {
            return std::strcmp(name, "GAMECLIENT_KEYBOARD_DURATION") == 0 ? "120" : nullptr;
        });
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS), 0) << SDL_GetError();
        SuiTextTest::SetUp();
        const std::string lib = sui_test::cached_files(kPasswordBox);
        ASSERT_FALSE(lib.empty());
        roots.put_read("ui/box.sui", test_support::read_file(lib + "ui/box.sui"));
        clib::clear_file_cache("ui/box.sui", 0);
        input_ = std::make_unique<engine::platform::SdlInput>();
        input_->windowOpened();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        lua_State* L = engine->get_state();
        lua_register(L, "type_text", lua_type_text);
        lua_register(L, "text_input_active", lua_text_input_active);
        lua_register(L, "keyboard_wait", lua_keyboard_wait);
        lua_pushnumber(L, 120);
        lua_setglobal(L, "keyboard_duration");
        // sapp, for the content scale.
        const int top = lua_gettop(L);
        lua_pushcfunction(L, luaopen_sapp);
        lua_call(L, 0, LUA_MULTRET);
        lua_settop(L, top);
    }
    void TearDown() override {
        // The keyboard goes back before the boxes and the UI go.
        engine::platform::TextResponder::shared().resignFirstResponder();
        engine::platform::TextResponder::shared().update();
        SuiTextTest::TearDown();
        input_.reset();
        SDL_Quit();
        engine::platform::setSettingReader(nullptr);
    }

private:
    static int lua_type_text(lua_State* L) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        std::strncpy(e.text.text, luaL_checkstring(L, 1), sizeof e.text.text - 1);
        SDL_PushEvent(&e);
        while (SDL_PollEvent(&e)) input_->handleEvent(e);
        return 0;
    }
    static int lua_text_input_active(lua_State* L) {
        lua_pushboolean(L, SDL_IsTextInputActive());
        return 1;
    }
    static int lua_keyboard_wait(lua_State* L) {
        luaL_checktype(L, 1, LUA_TFUNCTION);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        for (;;) {
            engine::platform::TextResponder::shared().update();
            lua_pushvalue(L, 1);
            lua_call(L, 0, 1);
            const bool done = lua_toboolean(L, -1);
            lua_pop(L, 1);
            if (done || std::chrono::steady_clock::now() > deadline) {
                lua_pushboolean(L, done);
                return 1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    static inline std::unique_ptr<engine::platform::SdlInput> input_;
};

TEST_F(SuiTextTest, FontUtilLuaSuite) { run_lua_suite(*engine, "sfont_util.lua"); }

TEST_F(SuiTextTest, LabelLuaSuite) { run_lua_suite(*engine, "slabel.lua"); }

TEST_F(SuiTextTest, RichboxLuaSuite) { run_lua_suite(*engine, "srichbox.lua"); }

TEST_F(SuiTextboxTest, TextboxLuaSuite) { run_lua_suite(*engine, "stextbox.lua"); }

}  // namespace
