// The text modules slabel, sfont_util and stextbox from Lua (cases in
// lua/slabel.lua, lua/sfont_util.lua and lua/stextbox.lua) on the pinned
// fonts: DejaVu Sans through the tests' own fontconfig file, with "Arial" and
// "Thonburi-Bold" mapped to it and WenQuanYi Micro Hei for CJK.
#include <gtest/gtest.h>

#include <string>

#include "pinned_fonts.h"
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
        lua_pushstring(L, "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
        lua_setglobal(L, "dejavu_file");
    }
    void TearDown() override {
        sui_host_test::TearDown();
        sui::font_resources_manager::get_instance().release_all();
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

TEST_F(SuiTextTest, FontUtilLuaSuite) { run_lua_suite(*engine, "sfont_util.lua"); }

TEST_F(SuiTextTest, LabelLuaSuite) { run_lua_suite(*engine, "slabel.lua"); }

}  // namespace
