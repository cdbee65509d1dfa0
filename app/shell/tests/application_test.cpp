// The application object's script-facing operations in one process: the
// background and foreground functions, the platform call, scene size and
// scale kept before the root scene exists, and script runs by name.
#include <gtest/gtest.h>

#include <string>

#include "app/application.h"
#include "app/script_host.h"
#include "app_delegate.h"
#include "clib/runtime/shutdown.h"
#include "clib/script/script_engine.h"
#include "roots_fixture.h"
#include "test_support.h"

namespace {

class ApplicationTest : public test_support::roots_test {
protected:
    void SetUp() override {
        app.set_module_openers(script_module_openers());
        app.init_script();
        L = get_app_script_state();
        ASSERT_NE(L, nullptr);
    }
    void TearDown() override {
        app.set_app_script_function(nullptr, nullptr);
        app.set_script_platform_call(nullptr);
        clib::shutdown_runtime();
    }
    std::string run(const std::string& chunk) {
        EXPECT_EQ(luaL_dostring(L, chunk.c_str()), 0) << lua_tostring(L, -1);
        const char* s = lua_tostring(L, -1);
        std::string out = s ? s : "";
        lua_settop(L, 0);
        return out;
    }

    application& app = application::get_mutable_instance();
    lua_State* L = nullptr;
};

TEST_F(ApplicationTest, BackgroundAndForegroundCallTheirPlainNames) {
    run("seen = '' function bg() seen = seen .. 'b' end function fg() seen = seen .. 'f' end");
    app.on_enter_background();  // no names yet: nothing
    app.set_app_script_function("bg", "fg");
    app.on_enter_background();
    app.on_enter_foreground();
    app.set_app_script_function("missing", nullptr);
    test_support::log_capture log;
    app.on_enter_background();  // logged, and the transition goes on
    app.on_enter_foreground();  // empty name: nothing
    EXPECT_EQ(run("return seen"), "bf");
    EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(ApplicationTest, PlatformCallPassesFiveArgumentsAndAnswersTrueOnlyForTrue) {
    EXPECT_FALSE(app.call_platform_script(3, 0, "0", "0", "0"));  // no name stored
    run("got = nil platform = {} function platform.call(...) got = table.concat({...}, ',') return answer end");
    app.set_script_platform_call("platform.call");
    run("answer = 1");
    EXPECT_FALSE(app.call_platform_script(3, 0, "0", "0", "0"));
    EXPECT_EQ(run("return got"), "3,0,0,0,0");
    run("answer = true");
    EXPECT_TRUE(app.call_platform_script(7, -1, "a", nullptr, "c"));
    EXPECT_EQ(run("return got"), "7,-1,a,,c");
}

TEST_F(ApplicationTest, ScriptsRunFromTheWritePathFirst) {
    roots.put_read("logic/x.sdt", "where = 'read'");
    EXPECT_TRUE(app.run_script_file("logic/x.sdt"));
    EXPECT_EQ(run("return where"), "read");
    roots.put_write("logic/x.sdt", "where = 'write'");
    clib::clear_file_cache("logic/x.sdt", 0);
    EXPECT_TRUE(app.run_script_file("logic/x.sdt"));
    EXPECT_EQ(run("return where"), "write");
    EXPECT_FALSE(app.run_script_file(""));
    EXPECT_FALSE(app.run_script_file(nullptr));
    EXPECT_FALSE(app.run_script_file("logic/none.sdt"));
}

TEST_F(ApplicationTest, FrameTimeReachesThePerFrameFunctionsInSeconds) {
    run("total = 0 function per_frame(dt) total = total + dt end "
        "gscript.set_engine_name_script('tessavine_script') gscript.add_script(0, 'per_frame')");
    app.update(0.016f);
    app.update(0.5f);
    EXPECT_NEAR(lua_tonumber(L, (lua_getglobal(L, "total"), -1)), 0.516, 1e-6);
    lua_settop(L, 0);
}

}  // namespace
