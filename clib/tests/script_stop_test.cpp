// Stopping scripts that would never return, on a real Lua 5.1 state: once a
// stop is asked, a running call raises after its grace, whatever the script
// does to catch the error, and the calls that follow run normally while they
// stay within their own grace.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "clib/script/script_engine.h"
#include "clib/script/script_errors.h"
#include "clib/script/script_stop.h"

namespace {

using clib::script_engine;

script_engine* s_engine = nullptr;

// What a signal handler does, from inside a running script.
int ask_stop(lua_State*) {
    clib::request_script_stop();
    return 0;
}

// A native function that calls back into the scripts by name.
int native_call(lua_State* L) {
    lua_pushboolean(L, s_engine->call_func(luaL_checkstring(L, 1), 0) == 0);
    return 1;
}

class ScriptStopTest : public ::testing::Test {
protected:
    void SetUp() override {
        clib::clear_script_stop();
        ASSERT_EQ(engine.start(), 1);
        s_engine = &engine;
        lua_register(engine.get_state(), "ask_stop", ask_stop);
        lua_register(engine.get_state(), "native_call", native_call);
        const std::string helpers =
            "function short() local n = 0; for i = 1, 20000 do n = n + i end; done = n end\n"
            "function nothing() end\n";
        ASSERT_EQ(engine.run_buffer("helpers", helpers.data(), static_cast<int>(helpers.size())), 1);
        clib::rate_limited_reporter& r = clib::script_error_reporter();
        r.clear();
        r.set_writer([this](const std::string& text) { reports += text; });
    }
    void TearDown() override {
        clib::rate_limited_reporter& r = clib::script_error_reporter();
        r.set_writer(nullptr);
        r.clear();
        s_engine = nullptr;
        clib::clear_script_stop();
    }
    bool define(const std::string& code) {
        return engine.run_buffer("case", code.data(), static_cast<int>(code.size())) == 1;
    }

    script_engine engine;
    std::string reports;
};

TEST_F(ScriptStopTest, ALoopWithoutEndRaisesHoweverTheScriptCatches) {
    const struct {
        const char* label;
        const char* code;  // defines f
        bool asked_before;  // else f asks itself, as a signal would while it runs
    } cases[] = {
        {"a plain loop", "function f() while true do end end", true},
        {"asked while running", "function f() ask_stop(); while true do end end", false},
        {"a pcall in a loop", "function f() while true do pcall(function() while true do end end) end end", true},
        {"pcalls inside pcalls",
         "function f() while true do pcall(function() while true do pcall(function() while true do end end) end "
         "end) end end",
         true},
        {"xpcall with a message handler",
         "function f() while true do xpcall(function() while true do end end, function(e) return 'seen: ' .. e end) "
         "end end",
         true},
        {"a coroutine that catches",
         "function f() while true do\n"
         "  local co = coroutine.create(function() while true do pcall(function() while true do end end) end end)\n"
         "  coroutine.resume(co)\n"
         "end end",
         true},
        // Each call back from a native function is made from inside f: it
        // starts no new grace for f.
        {"a loop calling back through native code", "function f() while true do native_call('nothing') end end", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        clib::clear_script_stop();
        reports.clear();
        clib::script_error_reporter().clear();  // each case's report in full
        ASSERT_TRUE(define(c.code));
        if (c.asked_before) clib::request_script_stop();
        EXPECT_NE(engine.call_func("f", 0), 0);
        EXPECT_TRUE(clib::script_stop_requested());
        EXPECT_NE(engine.get_last_error().find(clib::script_stop_message), std::string::npos)
            << engine.get_last_error();
        // The user is told where the script was when it was stopped.
        EXPECT_NE(reports.find("script function f: [string \"line\"]:"), std::string::npos) << reports;
        EXPECT_NE(reports.find("stack traceback:"), std::string::npos) << reports;

        // The next call into the scripts has a grace of its own: a short
        // one runs to its end although the stop is still asked.
        ASSERT_TRUE(define("done = nil"));
        EXPECT_EQ(engine.call_func("short", 0), 0) << engine.get_last_error();
        lua_getglobal(engine.get_state(), "done");
        EXPECT_EQ(lua_tonumber(engine.get_state(), -1), 200010000.0);
        lua_pop(engine.get_state(), 1);
    }
}

// With no stop asked, the hook that looks for one changes nothing: a long
// call runs to its end, and so do coroutines made before and after a stop
// was asked and taken back.
TEST_F(ScriptStopTest, WithoutAStopLongCallsRunToTheirEnd) {
    ASSERT_TRUE(define("function long() local n = 0; for i = 1, 3000000 do n = n + 1 end; done = n end\n"
                       "function in_coroutine() local co = coroutine.wrap(long); co() end\n"));
    EXPECT_EQ(engine.call_func("long", 0), 0) << engine.get_last_error();
    clib::request_script_stop();
    ASSERT_TRUE(define("function f() while true do end end"));
    EXPECT_NE(engine.call_func("f", 0), 0);
    clib::clear_script_stop();
    for (const char* name : {"long", "in_coroutine"}) {
        ASSERT_TRUE(define("done = nil"));
        EXPECT_EQ(engine.call_func(name, 0), 0) << name << ": " << engine.get_last_error();
        lua_getglobal(engine.get_state(), "done");
        EXPECT_EQ(lua_tonumber(engine.get_state(), -1), 3000000.0) << name;
        lua_pop(engine.get_state(), 1);
    }
}

}  // namespace
