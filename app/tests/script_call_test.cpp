// Calls of script functions by dotted name on a real Lua state registered as
// "tessavine_script": outcomes, logs, arguments, stack balance, nesting.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/script_call.h"
#include "app/script_host.h"
#include "clib/script/script_engine.h"
#include "clib/script/script_errors.h"
#include "test_support.h"

namespace {

using test_support::log_capture;

// Each test gets a started engine of its own, the raw Lua state behind it, captured log lines, and
// the text the error reporter would show the user.
class ScriptCallTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine = clib::script_engine_manager::get_instance().find_engine(app_script_engine_name);
        // start() answers 1 on success; the state is read only after that.
        ASSERT_EQ(engine->start(), 1);
        L = engine->get_state();
        // What the user is told, on a clock that stands still.
        clib::rate_limited_reporter& r = clib::script_error_reporter();
        r.clear();
        // With the clock frozen at zero every report falls in the same second, so the rate limit
        // decides what reaches reports.
        r.set_clock([] { return std::int64_t(0); });
        // The writer captures this fixture, so TearDown must detach it before the fixture goes
        // away.
        r.set_writer([this](const std::string& text) { reports.push_back(text); });
    }
    void TearDown() override {
        // Releasing all engines makes the next test start from a fresh state rather than inherit
        // globals defined here.
        clib::script_engine_manager::get_instance().release_all();
        clib::rate_limited_reporter& r = clib::script_error_reporter();
        r.set_clock(nullptr);
        r.set_writer(nullptr);
        r.clear();
    }

    void run(const std::string& code) {
        ASSERT_EQ(engine->run_buffer("test", code.data(), static_cast<int>(code.size())), 1) << code;
    }
    std::string global_text(const char* name) {
        lua_getfield(L, LUA_GLOBALSINDEX, name);
        // Numbers and strings come back as text; values lua_tostring cannot convert, such as
        // booleans or tables, read as "?". Exactly one value is pushed and popped, so the stack
        // height is unchanged.
        std::string s = lua_isnil(L, -1) ? "nil" : (lua_tostring(L, -1) ? lua_tostring(L, -1) : "?");
        lua_pop(L, 1);
        return s;
    }

    clib::script_engine* engine = nullptr;
    lua_State* L = nullptr;
    log_capture logs;
    std::vector<std::string> reports;
};

const char* const fixture_script = R"(
calls = 0
t = { inner = { f = function() calls = calls + 1 return true end },
      value = 5,
      raise = function() calls = calls + 1 error("boom") end,
      raise_table = function() error({}) end,
      yes = function() return true end,
      one = function() return 1 end,
      word = function() return "true" end,
      none = function() end,
      no = function() return false end,
      tbl = function() return {} end }
plainnum = 7
str = "abc"
num = 3
flag = true
strict = setmetatable({}, { __index = function(_, k) error("no field " .. k) end })
callable = setmetatable({}, { __call = function() return true end })
)";

TEST_F(ScriptCallTest, OutcomesAnswersAndLogs) {
    run(fixture_script);
    struct call_case {
        const char* name;
        // nresults is passed unchanged to both call functions.
        int nresults;
        script_call_result outcome;
        // The cases show that with nresults 1 only a boolean true counts: 1, "true", nothing,
        // false and {} all give false. With nresults 0, any call that succeeds gives true.
        bool answer;
        std::vector<std::string> logged;  // exact lines; empty: nothing logged
    };
    // What the user is told of the failed calls (nothing of the others).
    const std::string line = "[string \"line\"]";
    // Only the two raising functions produce a user report, each with its traceback; names that
    // are missing or not functions are logged only.
    const std::map<std::string, std::string> reported = {
        {"t.raise", "script function t.raise: " + line + ":5: boom\nstack traceback:\n\t[C]: in function 'error'\n\t" +
                        line + ":5: in function <" + line + ":5>"},
        {"t.raise_table", "script function t.raise_table: (error object is a table value)\nstack traceback:\n\t[C]: "
                          "in function 'error'\n\t" +
                              line + ":6: in function <" + line + ":6>"},
    };
    // Empty and null names are never looked up, so they log nothing.
    const call_case cases[] = {
        {"", 1, script_call_result::not_attempted, false, {}},
        {nullptr, 1, script_call_result::not_attempted, false, {}},
        {"missing.b.c", 1, script_call_result::not_found, false, {"LUA FEILD, NOT FIND FUNCTION: missing.b.c"}},
        {"t.missing", 0, script_call_result::not_found, false, {"LUA FEILD, NOT FIND FUNCTION: t.missing"}},
        {"t.inner.g", 1, script_call_result::not_found, false, {"LUA FEILD, NOT FIND FUNCTION: t.inner.g"}},
        // Middle steps that are not tables: never indexed, never an error.
        {"num.b.c", 1, script_call_result::not_found, false, {"LUA FEILD, NOT FIND FUNCTION: num.b.c"}},
        {"flag.f", 1, script_call_result::not_found, false, {"LUA FEILD, NOT FIND FUNCTION: flag.f"}},
        {"str.len", 1, script_call_result::not_found, false, {"LUA FEILD, NOT FIND FUNCTION: str.len"}},
        {"t.value.x", 1, script_call_result::not_found, false, {"LUA FEILD, NOT FIND FUNCTION: t.value.x"}},
        {"t..yes", 1, script_call_result::not_found, false, {"LUA FEILD, NOT FIND FUNCTION: t..yes"}},
        {"t.", 1, script_call_result::not_found, false, {"LUA FEILD, NOT FIND FUNCTION: t."}},
        {".t", 1, script_call_result::not_found, false, {"LUA FEILD, NOT FIND FUNCTION: .t"}},
        {"strict.f", 1, script_call_result::not_found, false,
         {"LUA FEILD, NOT FIND FUNCTION: strict.f", "[DAT ERROR]:[string \"line\"]:17: no field f"}},
        {"plainnum", 1, script_call_result::not_function, false, {"[DAT ERROR]:plainnum function is not exits"}},
        {"t.value", 0, script_call_result::not_function, false, {"[DAT ERROR]:t.value function is not exits"}},
        {"t", 1, script_call_result::not_function, false, {"[DAT ERROR]:t function is not exits"}},
        {"callable", 1, script_call_result::not_function, false, {"[DAT ERROR]:callable function is not exits"}},
        {"t.raise", 1, script_call_result::failed, false,
         {"[DAT ERROR]:CALL DAT M FUNCTION t.raise error", "[DAT ERROR]:[string \"line\"]:5: boom"}},
        {"t.raise_table", 0, script_call_result::failed, false,
         {"[DAT ERROR]:CALL DAT M FUNCTION t.raise_table error", "[DAT ERROR]:(error object is a table value)"}},
        {"t.inner.f", 1, script_call_result::succeeded, true, {}},
        {"t.yes", 1, script_call_result::succeeded, true, {}},
        {"t.one", 1, script_call_result::succeeded, false, {}},
        {"t.word", 1, script_call_result::succeeded, false, {}},
        {"t.none", 1, script_call_result::succeeded, false, {}},
        {"t.no", 1, script_call_result::succeeded, false, {}},
        {"t.tbl", 1, script_call_result::succeeded, false, {}},
        {"t.no", 0, script_call_result::succeeded, true, {}},
        {"t.none", 0, script_call_result::succeeded, true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name ? c.name : "(null)");
        logs.clear();
        reports.clear();
        clib::script_error_reporter().clear();
        // A sentinel under the call shows the calls neither pop what was there before nor leave
        // results behind.
        lua_pushstring(L, "below");
        const int top = lua_gettop(L);
        bool returned_true = false;
        // Each case runs twice, once through each entry point, which is why the expected log is
        // the case's lines repeated.
        EXPECT_EQ(call_script_path(c.name, c.nresults, nullptr, &returned_true), c.outcome);
        EXPECT_EQ(lua_gettop(L), top);
        EXPECT_EQ(call_script_by_path(c.name, c.nresults), c.answer);
        EXPECT_EQ(lua_gettop(L), top);
        EXPECT_STREQ(lua_tostring(L, -1), "below");
        lua_pop(L, 1);
        std::vector<std::string> twice = c.logged;
        twice.insert(twice.end(), c.logged.begin(), c.logged.end());
        // The log has every failure; the user is told of the first (the
        // second came within the same second).
        std::vector<std::string> logged;
        // Lines starting with "error: " or a tab, and the "stack traceback:" line, are left out;
        // only the lines a case names are compared.
        for (const std::string& l : logs.lines())
            if (l.compare(0, 7, "error: ") != 0 && l.compare(0, 1, "\t") != 0 && l != "stack traceback:")
                logged.push_back(l);
        EXPECT_EQ(logged, twice);
        // A null name looks up "", which has no entry, so no report is expected.
        const auto told = reported.find(c.name ? c.name : "");
        const std::vector<std::string> expected =
            told == reported.end() ? std::vector<std::string>{} : std::vector<std::string>{told->second};
        // Two failed calls but one report, because the frozen clock puts the second inside the
        // same second.
        EXPECT_EQ(reports, expected);
    }
}

TEST_F(ScriptCallTest, ArgumentsArriveInOrderAsLuaValues) {
    run(R"(
        got = nil
        function record(...)
            local out = { select("#", ...) }
            for i = 1, select("#", ...) do
                local v = select(i, ...)
                out[#out + 1] = type(v) .. ":" .. (type(v) == "table" and tostring(v.k) or tostring(v))
            end
            got = table.concat(out, " ")
        end)");
    const std::string owned = "owned";
    const char* null_text = nullptr;
    // Ten values go in: a double, a negative int, an unsigned beyond int range, two strings, two
    // booleans, a null C string, script_nil and a pushed table. The leading "10" in got is
    // select("#"), so the null string and script_nil each still take a slot, arriving as nil.
    EXPECT_TRUE(call_script_by_path("record", 0, 1.5, -7, 4000000000u, "text", owned, true, false, null_text,
                                    script_nil, script_push([](lua_State* s) {
                                        lua_newtable(s);
                                        lua_pushstring(s, "v");
                                        lua_setfield(s, -2, "k");
                                    })));
    EXPECT_EQ(global_text("got"),
              "10 number:1.5 number:-7 number:4000000000 string:text string:owned boolean:true boolean:false nil:nil "
              "nil:nil table:v");
}

// Lookups are made anew on each call: an earlier error or not-found leaves no mark, a redefinition
// is picked up, and clearing ns makes the path missing again.
TEST_F(ScriptCallTest, ErrorsAndLateDefinitionsDoNotStickToAName) {
    run("function later() error('first') end");
    EXPECT_FALSE(call_script_by_path("later", 0));
    EXPECT_FALSE(call_script_by_path("ns.fn", 1));
    run("function later() return true end ns = { fn = function() return true end }");
    EXPECT_TRUE(call_script_by_path("later", 1));
    EXPECT_TRUE(call_script_by_path("ns.fn", 1));
    run("ns = nil");
    EXPECT_FALSE(call_script_by_path("ns.fn", 1));
}

TEST_F(ScriptCallTest, StackHeightUnchangedAfterAThousandCallsOfEachOutcome) {
    run(fixture_script);
    lua_pushinteger(L, 42);
    const int top = lua_gettop(L);
    // Only t.raise and t.inner.f add to calls, so 1000 rounds give 2 × 1000 = 2000, while every
    // outcome's pushed arguments must be gone again.
    for (int i = 0; i < 1000; ++i) {
        call_script_by_path("missing.b.c", 1);
        call_script_by_path("num.b.c", 1, i);
        call_script_by_path("t.value", 1, i);
        call_script_by_path("t.raise", 1, i, "x");
        call_script_by_path("t.inner.f", 1, i, "x", true);
    }
    EXPECT_EQ(lua_gettop(L), top);
    EXPECT_EQ(lua_tointeger(L, -1), 42);
    EXPECT_EQ(global_text("calls"), "2000");
}

// A native that calls back into the scripts by name, as the UI does when a
// script changes a widget that raises another event.
int nest(lua_State* L) {
    // luaL_checkstring raises a Lua error if the first argument is not a string; copying it keeps
    // the name valid for the whole nested call.
    const std::string name = luaL_checkstring(L, 1);
    // The argument is this native's own stack height, so nest("inner_ok") passes 1 and the event
    // reads "inner 1".
    const bool answer = call_script_by_path(name.c_str(), 1, lua_gettop(L));
    lua_pushboolean(L, answer);
    return 1;
}

// Inside outer, a failing and a missing inner call give false without touching the answer of outer
// itself, which still returns the first inner true.
TEST_F(ScriptCallTest, NestedCallsEachGetTheirOwnAnswer) {
    lua_register(L, "nest", nest);
    // recurse bumps depth before testing it, so the nesting stops when depth reaches 50.
    run(R"(
        depth = 0
        events = {}
        function inner_ok(n) events[#events + 1] = "inner " .. n return true end
        function inner_bad() error("inner failure") end
        function outer()
            local a = nest("inner_ok")
            local b = nest("inner_bad")
            local c = nest("missing.fn")
            events[#events + 1] = tostring(a) .. " " .. tostring(b) .. " " .. tostring(c)
            return a
        end
        function recurse(n)
            depth = depth + 1
            if depth < 50 then nest("recurse") end
            return true
        end)");
    const int top = lua_gettop(L);
    EXPECT_TRUE(call_script_by_path("outer", 1));
    run("joined = table.concat(events, ';')");
    EXPECT_EQ(global_text("joined"), "inner 1;true false false");
    EXPECT_TRUE(call_script_by_path("recurse", 1));
    EXPECT_EQ(global_text("depth"), "50");
    EXPECT_EQ(lua_gettop(L), top);
}

TEST_F(ScriptCallTest, ManyArgumentsGetStackRoomOrFailCleanly) {
    run("function count(...) n = select('#', ...) return true end");
    // The pusher reads its count through the opaque data pointer handed over in script_call_args.
    auto push_n = [](lua_State* s, const void* data) {
        const int n = *static_cast<const int*>(data);
        for (int i = 0; i < n; ++i) lua_pushinteger(s, i);
    };
    const int top = lua_gettop(L);

    int n = 500;  // far beyond the room a C function starts with
    // The fields are the argument count, the function that pushes them, and the pointer that
    // function receives.
    script_call_args args{n, push_n, &n};
    bool returned_true = false;
    EXPECT_EQ(call_script_path("count", 1, &args, &returned_true), script_call_result::succeeded);
    EXPECT_TRUE(returned_true);
    EXPECT_EQ(global_text("n"), "500");

    int too_many = 100000;  // beyond what Lua allows a C function
    script_call_args huge{too_many, push_n, &too_many};
    // Pushing 100000 values fails as a call, clears returned_true, logs the reason and leaves the
    // stack as it was.
    EXPECT_EQ(call_script_path("count", 1, &huge, &returned_true), script_call_result::failed);
    EXPECT_FALSE(returned_true);
    EXPECT_TRUE(logs.contains("[DAT ERROR]:CALL DAT M FUNCTION count error"));
    EXPECT_TRUE(logs.contains("too many arguments"));
    EXPECT_EQ(lua_gettop(L), top);
    // And the state is still usable.
    EXPECT_TRUE(call_script_by_path("count", 1, 1, 2));
    EXPECT_EQ(global_text("n"), "2");
}

// The stored name may belong to an object that the called function destroys;
// the logs after a failure must not read it.
std::unique_ptr<std::string> owner_name;
// A native that frees the string holding the name of the function that called it.
int drop_owner(lua_State*) {
    owner_name.reset();
    return 0;
}

TEST_F(ScriptCallTest, NameFreedDuringTheCallIsStillLoggedCorrectly) {
    lua_register(L, "drop_owner", drop_owner);
    run("handlers = { gone = function() drop_owner() error('after drop') end }");
    owner_name.reset(new std::string("handlers.gone"));
    // The name is the freed string's own buffer; the expected log line shows that what is logged
    // after the failure is the name as it was before the function ran.
    EXPECT_FALSE(call_script_by_path(owner_name->c_str(), 0));
    EXPECT_TRUE(logs.contains("[DAT ERROR]:CALL DAT M FUNCTION handlers.gone error"));
}

TEST_F(ScriptCallTest, WithoutEngineOrStateNothingIsAttempted) {
    // With no engine at all, a call is not attempted.
    clib::script_engine_manager::get_instance().release_all();
    logs.clear();
    EXPECT_EQ(call_script_path("f", 1), script_call_result::not_attempted);
    // An engine registered but not started has no state.
    clib::script_engine_manager::get_instance().find_engine(app_script_engine_name);
    EXPECT_EQ(get_app_script_state(), nullptr);
    EXPECT_EQ(call_script_path("f", 1), script_call_result::not_attempted);
    // Neither case writes to the log.
    EXPECT_TRUE(logs.lines().empty());
}

TEST_F(ScriptCallTest, NativeExceptionInAnArgumentIsAFailedCall) {
    run("function f() return true end");
    const int top = lua_gettop(L);
    // The pusher throws before any Lua call is made; the exception must not escape, the stack must
    // be restored, and the same function must still answer true afterwards.
    EXPECT_FALSE(call_script_by_path("f", 1, script_push([](lua_State*) { throw std::runtime_error("no"); })));
    EXPECT_TRUE(logs.contains("[DAT ERROR]:native exception"));
    EXPECT_EQ(lua_gettop(L), top);
    EXPECT_TRUE(call_script_by_path("f", 1));
}

}  // namespace
