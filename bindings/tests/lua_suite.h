#pragma once
// Runs a Lua test script of bindings/tests/lua in a started engine: the
// harness first, then the script; every test() of the script is reported as
// a failure of the calling gtest when it raised.
#include <gtest/gtest.h>

#include <string>

#include "clib/script/script_engine.h"
#include "test_support.h"

inline std::string lua_test_file(const std::string& name) {
    return test_support::source_dir() + "/bindings/tests/lua/" + name;
}

// The log lines of the suite that is running (null between suites).
inline test_support::log_capture* running_suite_logs = nullptr;

inline void run_lua_suite(clib::script_engine& engine, const std::string& name) {
    test_support::log_capture logs;
    running_suite_logs = &logs;
    struct reset {
        ~reset() { running_suite_logs = nullptr; }
    } reset_on_return;
    for (const std::string& file : {std::string("harness.lua"), name}) {
        const std::string code = test_support::read_file(lua_test_file(file));
        ASSERT_FALSE(code.empty()) << file;
        ASSERT_EQ(engine.run_buffer(file.c_str(), code.data(), static_cast<int>(code.size())), 1)
            << file << ":\n" << testing::PrintToString(logs.lines());
    }
    lua_State* L = engine.get_state();
    lua_getfield(L, LUA_GLOBALSINDEX, "results");
    ASSERT_TRUE(lua_istable(L, -1));
    const int count = static_cast<int>(lua_objlen(L, -1));
    EXPECT_GT(count, 0) << name << " ran no tests";
    for (int i = 1; i <= count; ++i) {
        lua_rawgeti(L, -1, i);
        lua_getfield(L, -1, "name");
        lua_getfield(L, -2, "error");
        const std::string test_name = lua_tostring(L, -2) ? lua_tostring(L, -2) : "?";
        const std::string error = lua_tostring(L, -1) ? lua_tostring(L, -1) : "?";
        EXPECT_EQ(error, "") << name << ": " << test_name;
        lua_pop(L, 3);
    }
    lua_pop(L, 1);
}
