// Every script module function and method, found in the module and class
// tables, called with junk arguments on a shown widget tree of every
// widget class, with frames and touches after each module and class (the
// calls are in lua/junk_args.lua, the walk of the modules in
// app/fuzz/module_catalogue.lua). The client runs as in the program, on a
// headless GL view. A call may only raise a Lua error; a crash, a report
// of the sanitizers or a leak ends the run, and the process's peak memory
// stays under a bound.
#include <gtest/gtest.h>
#include <lua.hpp>

#include <sys/resource.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "clib/base/asan_build.h"
#include "clib/file/config_file.h"
#include "game_host.h"
#include "roots_fixture.h"
#include "test_support.h"

// The undefined-behaviour checks stop the program at their first report
// (the sanitizer tree also builds them so); the report shows the stack.
extern "C" const char* __ubsan_default_options() { return "halt_on_error=1:print_stacktrace=1"; }

namespace {

// The peak resident memory the whole run may reach: the GL driver, the
// fonts and the sanitizers' own memory included. Under AddressSanitizer
// freed blocks wait in its quarantine (up to 256 MB) before they are reused.
#ifdef CLIENT_ASAN
constexpr long peak_memory_bound_mb = 1024;
#else
constexpr long peak_memory_bound_mb = 512;
#endif

constexpr int view_width = 240;
constexpr int view_height = 160;

game_host* running_host = nullptr;

int lua_frame(lua_State* L) {
    lua_pushboolean(L, running_host->frame());
    return 1;
}

int lua_touch(lua_State* L) {
    const std::string kind = luaL_checkstring(L, 1);
    const game_host::touch_kind k = kind == "begin"  ? game_host::touch_kind::begin
                                    : kind == "move" ? game_host::touch_kind::move
                                    : kind == "end"  ? game_host::touch_kind::end
                                                     : game_host::touch_kind::cancel;
    running_host->touch(k, static_cast<int>(luaL_checknumber(L, 2)), static_cast<float>(luaL_checknumber(L, 3)),
                        static_cast<float>(luaL_checknumber(L, 4)));
    return 0;
}

// Seconds of real time, for the report of each module and class.
int lua_seconds(lua_State* L) {
    lua_pushnumber(L, std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count());
    return 1;
}

long peak_memory_mb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;  // kilobytes on Linux
}

class JunkArgsTest : public test_support::roots_test {
protected:
    void SetUp() override {
        // The demo's content for the screen, textures and sounds; no main
        // script of its own.
        const std::filesystem::path demo = test_support::source_dir() + "/demo";
        for (const auto& e : std::filesystem::recursive_directory_iterator(demo))
            if (e.is_regular_file())
                roots.put_read(std::filesystem::relative(e.path(), demo).string(),
                               test_support::read_file(e.path().string()));
        roots.put_read("logic/e.sdt", "");
        std::string error;
        if (!host.start(view_width, view_height, &error)) CLIENT_SKIP_WITHOUT_GL("no headless GL: " + error);
        running_host = &host;
        lua_State* L = host.state();
        lua_register(L, "frame", lua_frame);
        lua_register(L, "touch", lua_touch);
        lua_register(L, "seconds", lua_seconds);
        lua_pushnumber(L, view_width);
        lua_setglobal(L, "view_width");
        lua_pushnumber(L, view_height);
        lua_setglobal(L, "view_height");
        lua_getfield(L, LUA_REGISTRYINDEX, "SWIG");
        lua_setglobal(L, "swig_classes");
    }
    void TearDown() override {
        host.stop();
        // A configuration the scripts changed but could not save would be
        // saved at exit, when the roots are the test program's again.
        clib::config_file::get_instance().clear();
        running_host = nullptr;
    }

    void run_file(const std::string& path) {
        const std::string code = test_support::read_file(test_support::source_dir() + "/" + path);
        ASSERT_FALSE(code.empty()) << path;
        lua_State* L = host.state();
        ASSERT_EQ(luaL_loadbuffer(L, code.data(), code.size(), path.c_str()), 0) << lua_tostring(L, -1);
        ASSERT_EQ(lua_pcall(L, 0, 0, 0), 0) << lua_tostring(L, -1);
    }

    double report_number(const char* key) {
        lua_State* L = host.state();
        lua_getglobal(L, "junk_report");
        lua_getfield(L, -1, key);
        const double n = lua_tonumber(L, -1);
        lua_pop(L, 2);
        return n;
    }

    std::vector<std::string> report_list(const char* key) {
        lua_State* L = host.state();
        std::vector<std::string> out;
        lua_getglobal(L, "junk_report");
        lua_getfield(L, -1, key);
        for (int i = 1; i <= static_cast<int>(lua_objlen(L, -1)); ++i) {
            lua_rawgeti(L, -1, i);
            out.emplace_back(lua_tostring(L, -1) ? lua_tostring(L, -1) : "?");
            lua_pop(L, 1);
        }
        lua_pop(L, 2);
        return out;
    }

    game_host host;
};

TEST_F(JunkArgsTest, EveryFunctionAndMethodTakesJunkArguments) {
    run_file("app/fuzz/module_catalogue.lua");
    run_file("app/shell/tests/lua/junk_args.lua");
    const std::vector<std::string> groups = report_list("groups");
    for (const std::string& g : groups) std::printf("  %s\n", g.c_str());
    std::printf("%.0f calls (%.0f raised) to %.0f functions and %.0f methods of %.0f classes, %.0f frames\n",
                report_number("calls"), report_number("raised"), report_number("functions"),
                report_number("methods"), report_number("classes"), report_number("frames"));
    EXPECT_EQ(report_list("odd"), std::vector<std::string>{});
    // The walk found the modules, and the run reached its end: the
    // functions that quit the game ended the director.
    EXPECT_GT(report_number("functions"), 0);
    EXPECT_GT(report_number("methods"), 0);
    EXPECT_GT(report_number("frames"), 0);
    lua_State* L = host.state();
    lua_getglobal(L, "junk_report");
    lua_getfield(L, -1, "ended");
    EXPECT_TRUE(lua_toboolean(L, -1)) << "the game did not end";
    lua_pop(L, 2);
    const long peak = peak_memory_mb();
    std::printf("peak memory %ld MB (bound %ld MB)\n", peak, peak_memory_bound_mb);
    EXPECT_LT(peak, peak_memory_bound_mb);
}

}  // namespace
