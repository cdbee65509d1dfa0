// The Lua host on a real Lua 5.1 state: running files and buffers, calls by
// name, the library set, module openers, the script manager's lists.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "clib/math/crc32.h"
#include "clib/script/script_engine.h"
#include "clib/script/script_manager.h"
#include "roots_fixture.h"
#include "test_support.h"

namespace {

using clib::script_engine;
using test_support::log_capture;

// Runs Lua and reads one global back as text ("nil" when it is nil).
std::string eval(script_engine& e, const std::string& expr) {
    // tostring turns the value into text: nil reads back as "nil", and a number reads as Lua
    // prints it, for example 0.25 as "0.25".
    std::string code = "__probe = tostring(" + expr + ")";
    // Only a return of 1 from run_buffer counts as success here.
    if (!e.run_buffer("probe", code.data(), static_cast<int>(code.size()))) return "<error>";
    lua_State* L = e.get_state();
    lua_getfield(L, LUA_GLOBALSINDEX, "__probe");
    // lua_tostring gives null for a value that is neither string nor number, so that case reads
    // "?".
    std::string out = lua_tostring(L, -1) ? lua_tostring(L, -1) : "?";
    lua_pop(L, 1);
    return out;
}

// True only when run_buffer returns 1. The chunk is named "test".
bool run(script_engine& e, const std::string& code) {
    return e.run_buffer("test", code.data(), static_cast<int>(code.size())) == 1;
}

// Each test starts its own engine and collects the log lines written while it runs.
class ScriptEngineTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(engine.start(), 1); }
    script_engine engine;
    log_capture logs;
};

bool log_has(const log_capture& logs, const std::string& fragment) { return logs.contains(fragment); }

// ---- running files and buffers ----

TEST_F(ScriptEngineTest, RunInputsGiveResultLogAndUnchangedStack) {
    // Temporary read and write roots for the cases that run files.
    test_support::roots_scope roots;
    struct run_case {
        const char* label;
        bool as_file;
        const char* source;  // null: the file does not exist / null data
        int expected;
        std::vector<std::string> log_fragments;  // empty: nothing logged
    };
    // The null buffer case passes a length of 10 with a null pointer. It must still fail without
    // logging anything.
    const run_case cases[] = {
        {"buffer ok", false, "ran = (ran or 0) + 1 return 1, 2, 3", 1, {}},
        {"buffer syntax error", false, "x = = 1", 0, {"[dat]Load:case Data error point:", "crc:", "[dat]dat error : "}},
        {"buffer runtime error", false, "error('boom')", 0,
         {"[dat]Error running Data filename=case point:", "[dat]dat error : [string \"line\"]:1: boom"}},
        {"buffer error with a table value", false, "error({})", 0, {"[dat]dat error : (error object is a table value)"}},
        {"buffer empty", false, "", 0, {}},
        {"buffer null", false, nullptr, 0, {}},
        {"file ok", true, "ran = (ran or 0) + 1 return 'a', 'b'", 1, {}},
        {"file syntax error", true, "local = 1", 0, {"[dat]load lua case.lua error : "}},
        {"file runtime error", true, "local t = nil; t.x = 1", 0,
         {"[dat]Error running File case.lua", "[dat]dat error : ", "attempt to index local 't'"}},
        {"file missing", true, nullptr, 0, {}},
    };
    lua_State* L = engine.get_state();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        logs.clear();
        // A sentinel under the stack top shows whether a run pops the caller's values or leaves
        // extras behind.
        lua_pushstring(L, "sentinel");
        const int top = lua_gettop(L);
        int result;
        if (c.as_file) {
            // The location cache is cleared and the old file removed, so each file case sees only
            // its own source, and the missing case sees no file at all.
            clib::clear_file_cache("case.lua", 0);
            std::remove(roots.write_path("case.lua").c_str());
            if (c.source) roots.put_write("case.lua", c.source);
            result = engine.run_file("case.lua");
        } else {
            result = engine.run_buffer("case", c.source, c.source ? static_cast<int>(std::strlen(c.source)) : 10);
        }
        EXPECT_EQ(result, c.expected);
        EXPECT_EQ(lua_gettop(L), top);
        EXPECT_STREQ(lua_tostring(L, -1), "sentinel");
        lua_pop(L, 1);
        if (c.log_fragments.empty()) {
            // front() is only evaluated when the expectation fails, that is, when at least one
            // line exists.
            EXPECT_TRUE(logs.lines().empty()) << logs.lines().front();
        }
        for (const auto& f : c.log_fragments) EXPECT_TRUE(log_has(logs, f)) << f;
    }
    // "2": only the two ok cases increment ran. The failing chunks never reach that statement or
    // are never loaded.
    EXPECT_EQ(eval(engine, "ran"), "2");
}

TEST_F(ScriptEngineTest, SyntaxErrorLogNamesTheBufferCrc) {
    const std::string code = "function broken(";
    // A null chunk name leaves the name part of the log empty, as "Load: Data" shows.
    engine.run_buffer(nullptr, code.data(), static_cast<int>(code.size()));
    char crc[32];
    // The CRC is printed as a signed int, so a CRC above 2^31 appears negative in the log.
    std::snprintf(crc, sizeof crc, "crc:%d", static_cast<int>(clib::get_crc32(code.data(), code.size())));
    EXPECT_TRUE(logs.contains("[dat]Load: Data error point:")) << logs.lines().front();
    EXPECT_TRUE(logs.contains(crc));
}

TEST_F(ScriptEngineTest, FilesAreFoundInTheWritePathBeforeTheReadPath) {
    test_support::roots_scope roots;
    roots.put_read("logic/x.lua", "where = 'read'");
    EXPECT_EQ(engine.run_file("logic/x.lua"), 1);
    EXPECT_EQ(eval(engine, "where"), "read");
    roots.put_write("logic/x.lua", "where = 'write'");
    // Clears the remembered location, so the new write-path copy is found instead of the read one.
    clib::clear_file_cache("logic/x.lua", 0);
    EXPECT_EQ(engine.run_file("logic/x.lua"), 1);
    EXPECT_EQ(eval(engine, "where"), "write");
    // A null file name fails.
    EXPECT_EQ(engine.run_file(nullptr), 0);
    // Names that would leave the read root are not looked up there.
    test_support::write_file(roots.base() + "outside.lua", "where = 'outside'");
    EXPECT_EQ(engine.run_file("../outside.lua"), 0);
    EXPECT_EQ(eval(engine, "where"), "write");
}

// ---- calls by plain name ----

TEST_F(ScriptEngineTest, CallByNameReportsEachOutcomeAndKeepsTheStack) {
    // One function that succeeds, one that raises, and a global that is not a function.
    ASSERT_TRUE(run(engine, R"(
        function good(v) last = v return true end
        function bad() error('bad thing') end
        notfunc = 5
    )"));
    struct call_case {
        const char* name;
        bool with_value;
        int expected_status;
        std::string error_fragment;  // expected in get_last_error and the log
    };
    // A failing call answers LUA_ERRRUN. The log records it as "err 2", which is that status's
    // value in Lua 5.1.
    const call_case cases[] = {
        {"good", false, 0, ""},
        {"good", true, 0, ""},
        {"missing", false, LUA_ERRRUN, "attempt to call a nil value"},
        {"notfunc", true, LUA_ERRRUN, "attempt to call a number value"},
        {"bad", false, LUA_ERRRUN, "bad thing"},
    };
    lua_State* L = engine.get_state();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        logs.clear();
        lua_pushstring(L, "sentinel");
        const int top = lua_gettop(L);
        int status = c.with_value ? engine.call_func<float>(c.name, 1, 0.25f, false) : engine.call_func(c.name, 1);
        EXPECT_EQ(status, c.expected_status);
        // The result is dropped on success; after a failure nothing of the
        // caller's is taken.
        EXPECT_EQ(engine.clear_call(true), c.expected_status == 0 ? 1 : 0);
        EXPECT_EQ(lua_gettop(L), top);
        EXPECT_STREQ(lua_tostring(L, -1), "sentinel");
        lua_pop(L, 1);
        if (c.error_fragment.empty()) {
            EXPECT_EQ(engine.get_last_error(), "");
        } else {
            EXPECT_NE(engine.get_last_error().find(c.error_fragment), std::string::npos) << engine.get_last_error();
            EXPECT_TRUE(logs.contains(std::string("[dat]func ") + c.name + ", err 2, result "));
        }
    }
    // "0.25" comes from the last call made with a value; 0.25 is exact as a float.
    EXPECT_EQ(eval(engine, "last"), "0.25");

    // Arguments pushed by the caller are consumed by the call.
    lua_pushstring(L, "sentinel");
    lua_pushstring(L, "a1");
    lua_pushstring(L, "a2");
    EXPECT_EQ(engine.call_func("good", 2, 1), 0);
    // good returns true, which is left on top of the stack.
    EXPECT_TRUE(lua_toboolean(L, -1));
    EXPECT_EQ(engine.clear_call(true), 1);
    // The two arguments were consumed and the result dropped, so only the sentinel is left.
    EXPECT_EQ(lua_gettop(L), 1);
    // The first pushed argument becomes v.
    EXPECT_EQ(eval(engine, "last"), "a1");
    EXPECT_EQ(engine.call_func("good", 5, 0), LUA_ERRRUN);  // more than the stack holds
    // The refused call left the sentinel in place.
    EXPECT_EQ(lua_gettop(L), 1);
    lua_pop(L, 1);
}

// An engine that was never started answers each entry point with its failure value and touches no
// state.
TEST(ScriptEngineNoState, CallsAnswerInvalidState) {
    log_capture logs;
    script_engine engine;  // never started
    EXPECT_EQ(engine.call_func("f", 0), script_engine::status_no_state);
    EXPECT_EQ(engine.get_last_error(), "invalid lua state");
    EXPECT_TRUE(logs.contains("[dat]func f, state "));
    EXPECT_EQ(engine.push_func("f"), -1);
    EXPECT_EQ(engine.clear_call(true), 0);
    EXPECT_EQ(engine.run_file("x.lua"), 0);
    EXPECT_EQ(engine.run_buffer("x", "x=1", 3), 0);
    EXPECT_EQ(engine.call_path("a.b"), script_engine::call_not_attempted);
    EXPECT_EQ(engine.collect_garbage(LUA_GCCOLLECT, 0), -1);
}

// A native function that throws a C++ exception through Lua.
bool g_guard_destroyed = false;
// The destructor records that the C++ stack unwound through throwing_function.
struct guard {
    ~guard() { g_guard_destroyed = true; }
};
// Throws from inside a Lua C function, so the exception has to cross Lua's call frames.
int throwing_function(lua_State*) {
    guard g;
    throw std::runtime_error("native failure");
}
// Opener that makes thrower a global when the engine starts.
int open_thrower(lua_State* L) {
    lua_register(L, "thrower", throwing_function);
    return 0;
}

TEST(ScriptEngineNative, ANativeExceptionIsAFailureAndUnwindsCleanly) {
    log_capture logs;
    script_engine engine;
    engine.add_open_func(open_thrower);
    ASSERT_EQ(engine.start(), 1);
    lua_State* L = engine.get_state();
    g_guard_destroyed = false;
    // The exception becomes status_exception. The guard's destructor ran, and nothing is left on
    // the stack.
    EXPECT_EQ(engine.call_func("thrower", 0), script_engine::status_exception);
    EXPECT_TRUE(g_guard_destroyed);
    EXPECT_EQ(lua_gettop(L), 0);
    EXPECT_TRUE(logs.contains("[dat]lua_pcall exception, func thrower"));
    // call_path and run_buffer also treat the exception as a plain failure.
    EXPECT_EQ(engine.call_path("thrower"), script_engine::call_failed);
    EXPECT_EQ(run(engine, "thrower()"), false);
    EXPECT_EQ(lua_gettop(L), 0);
}

// ---- calls by dotted name ----

TEST_F(ScriptEngineTest, CallPathOutcomesAndResults) {
    // Nested tables give paths that succeed, miss a table, end in a non-function, or raise.
    ASSERT_TRUE(run(engine, R"(
        ui = { panel = { ok = function(a, b) got = tostring(a) .. ',' .. tostring(b) return true end,
                         one = function() return 1 end,
                         fail = function() error('panel failed') end,
                         value = 3 } }
        num = 7
    )"));
    struct path_case {
        const char* name;
        script_engine::call_outcome outcome;
        bool returned_true;
        std::vector<std::string> logs;
    };
    // "ui.panel.one" succeeds but returns 1, not true. "ui.panel." has an empty last segment, so
    // it is reported as not found.
    const path_case cases[] = {
        {"ui.panel.ok", script_engine::call_succeeded, true, {}},
        {"ui.panel.one", script_engine::call_succeeded, false, {}},
        {"ui.nothing.ok", script_engine::call_not_found, false, {"LUA FEILD, NOT FIND FUNCTION: ui.nothing.ok"}},
        {"ui.panel.", script_engine::call_not_found, false, {"LUA FEILD, NOT FIND FUNCTION: ui.panel."}},
        {"ui.panel.value", script_engine::call_not_function, false, {"[DAT ERROR]:ui.panel.value function is not exits"}},
        {"ui.panel.fail", script_engine::call_failed, false,
         {"[DAT ERROR]:CALL DAT M FUNCTION ui.panel.fail error", "[DAT ERROR]:[string \"line\"]:4: panel failed"}},
        // Indexing a number raises inside the lookup: reported, never fatal.
        {"num.x.f", script_engine::call_not_found, false, {"LUA FEILD, NOT FIND FUNCTION: num.x.f", "attempt to index"}},
        {"", script_engine::call_not_attempted, false, {}},
        {nullptr, script_engine::call_not_attempted, false, {}},
    };
    lua_State* L = engine.get_state();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name ? c.name : "(null)");
        logs.clear();
        lua_pushinteger(L, 99);
        const int top = lua_gettop(L);
        // Starts true, so the cases that expect false show the call set it even when no function
        // was reached.
        bool returned_true = true;
        auto outcome = engine.call_path(
            c.name, 1,
            [](lua_State* S) {
                lua_pushnumber(S, 1.5);
                lua_pushstring(S, "two");
                return 2;
            },
            &returned_true);
        EXPECT_EQ(outcome, c.outcome);
        EXPECT_EQ(returned_true, c.returned_true);
        EXPECT_EQ(lua_gettop(L), top);
        // The 99 pushed under the call is still on top, so call_path took nothing of the caller's.
        EXPECT_EQ(lua_tointeger(L, -1), 99);
        lua_pop(L, 1);
        if (c.logs.empty()) {
            EXPECT_TRUE(logs.lines().empty());
        }
        for (const auto& f : c.logs) EXPECT_TRUE(logs.contains(f)) << f;
    }
    // "1.5,two" is what the pusher gave ui.panel.ok.
    EXPECT_EQ(eval(engine, "got"), "1.5,two");
    // Without arguments and results.
    EXPECT_EQ(engine.call_path("ui.panel.ok"), script_engine::call_succeeded);
    // Without a pusher, both parameters are nil.
    EXPECT_EQ(eval(engine, "got"), "nil,nil");
}

// A metatable on _G raises on reads of undefined globals and on new globals. The host calls have
// to absorb these raises.
TEST_F(ScriptEngineTest, AStrictGlobalTableDoesNotCrashTheHost) {
    ASSERT_TRUE(run(engine, R"(
        hits, __probe = 0, ''  -- existing globals stay assignable
        function present() hits = hits + 1 end
        setmetatable(_G, {
            __index = function(_, k) error('undefined global ' .. tostring(k), 2) end,
            __newindex = function(_, k) error('new global ' .. tostring(k), 2) end,
        })
    )"));
    lua_State* L = engine.get_state();
    // Looking up absent raises through __index, which comes back as LUA_ERRRUN with that message.
    EXPECT_EQ(engine.call_func("absent", 0), LUA_ERRRUN);
    EXPECT_NE(engine.get_last_error().find("undefined global absent"), std::string::npos);
    engine.clear_call(true);
    EXPECT_EQ(engine.call_func<float>("present", 0, 1.0f, false), 0);
    engine.clear_call(true);

    EXPECT_EQ(engine.push_func("absent"), 0);  // logged, nil pushed
    EXPECT_TRUE(lua_isnil(L, -1));
    lua_pop(L, 1);
    EXPECT_TRUE(logs.contains("undefined global absent"));

    // The failing lookup is reported as not found, and an existing global still runs through
    // call_path.
    EXPECT_EQ(engine.call_path("absent.f"), script_engine::call_not_found);
    EXPECT_EQ(engine.call_path("present"), script_engine::call_succeeded);
    // Creating a new global raises inside the chunk, so the run fails.
    EXPECT_EQ(run(engine, "newglobal = 1"), false);
    EXPECT_EQ(lua_gettop(L), 0);
    // hits is 2: one from call_func and one from call_path.
    EXPECT_EQ(eval(engine, "hits"), "2");
}

// ---- the library set ----

TEST_F(ScriptEngineTest, ScriptsGetTheSafeLibrarySetOnly) {
    struct lib_case {
        const char* expr;
        const char* type;
    };
    // Scripts get no io, package, debug or file loaders. From os they keep only the time
    // functions.
    const lib_case cases[] = {
        {"io", "nil"},           {"package", "nil"},        {"debug", "nil"},        {"require", "nil"},
        {"module", "nil"},       {"dofile", "nil"},         {"loadfile", "nil"},     {"os.execute", "nil"},
        {"os.exit", "nil"},      {"os.remove", "nil"},      {"os.rename", "nil"},    {"os.tmpname", "nil"},
        {"os.getenv", "nil"},    {"os.setlocale", "nil"},   {"os.time", "function"}, {"os.clock", "function"},
        {"os.date", "function"}, {"os.difftime", "function"}, {"coroutine.wrap", "function"},
        {"table.insert", "function"}, {"string.format", "function"}, {"math.floor", "function"},
        {"loadstring", "function"}, {"pcall", "function"},  {"setmetatable", "function"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expr);
        EXPECT_EQ(eval(engine, std::string("type(") + c.expr + ")"), c.type);
    }
    // What is left of os works.
    EXPECT_EQ(eval(engine, "os.difftime(os.time(), os.time() - 5) >= 5"), "true");
}

TEST_F(ScriptEngineTest, PrecompiledChunksAreRefusedOnEveryRoad) {
    test_support::roots_scope roots;
    // string.dump gives the binary chunk that every loader must refuse.
    ASSERT_TRUE(run(engine, "dumped = string.dump(function() return 42 end)"));
    lua_State* L = engine.get_state();
    lua_getfield(L, LUA_GLOBALSINDEX, "dumped");
    std::size_t n = 0;
    const char* bytes = lua_tolstring(L, -1, &n);
    // Copied with its length, since the dump holds zero bytes.
    std::string chunk(bytes, n);
    lua_pop(L, 1);

    struct load_case {
        const char* expr;
        const char* expected;
    };
    // The reader in the third case returns the dump once and then nil, because it cleared dumped.
    // Text chunks still load, including one the coroutine reader yields in two pieces, "return "
    // and "8".
    const load_case cases[] = {
        {"(loadstring(dumped))", "nil"},
        {"select(2, loadstring(dumped)):find('precompiled') ~= nil", "true"},
        {"(load(function() local s = dumped; dumped2 = s; dumped = nil; return s end))", "nil"},
        {"loadstring('return 7')()", "7"},
        {"load(coroutine.wrap(function() coroutine.yield('return ') coroutine.yield('8') end))()", "8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expr);
        EXPECT_EQ(eval(engine, c.expr), c.expected);
    }

    logs.clear();
    // A binary chunk given as a buffer is refused and logged.
    EXPECT_EQ(engine.run_buffer("dumped", chunk.data(), static_cast<int>(chunk.size())), 0);
    EXPECT_TRUE(logs.contains("precompiled chunks are not accepted"));

    // The same bytes as a write-path file are refused too.
    roots.put_write("compiled.lua", chunk);
    clib::clear_file_cache("compiled.lua", 0);
    logs.clear();
    EXPECT_EQ(engine.run_file("compiled.lua"), 0);
    EXPECT_TRUE(logs.contains("precompiled chunks are not accepted"));
}

// ---- openers ----

std::vector<std::string> g_opened;
// Each opener records its name in g_opened; the comma expression returns 0.
int open_a(lua_State*) { return g_opened.push_back("a"), 0; }
int open_b(lua_State*) { return g_opened.push_back("b"), 0; }
int open_failing(lua_State* L) {
    g_opened.push_back("failing");
    // luaL_error raises out of the opener; start has to catch it.
    return luaL_error(L, "module refused");
}
int open_late(lua_State*) { return g_opened.push_back("late"), 0; }

TEST(ScriptEngineOpeners, RunOnceEachInOrderOfLastRegistrationAndSurviveFailures) {
    log_capture logs;
    g_opened.clear();
    script_engine engine;
    engine.add_open_func(open_a);
    engine.add_open_func(open_b);
    engine.add_open_func(open_failing);
    engine.add_open_func(open_a);  // moves to the end
    ASSERT_EQ(engine.start(), 1);
    // open_a's first registration was dropped when it was added again. The failing opener is
    // logged, and the openers after it still run.
    EXPECT_EQ(g_opened, (std::vector<std::string>{"b", "failing", "a"}));
    EXPECT_TRUE(logs.contains("[dat]open module error : module refused"));
    // The opener's error left nothing on the stack.
    EXPECT_EQ(lua_gettop(engine.get_state()), 0);

    // A second start keeps the same state and runs no opener, not even open_late added after the
    // first start.
    lua_State* before = engine.get_state();
    engine.add_open_func(open_late);
    EXPECT_EQ(engine.start(), 1);
    EXPECT_EQ(engine.get_state(), before);
    EXPECT_EQ(g_opened.size(), 3u);
}

TEST(ScriptEngineDeath, APanicIsLoggedBeforeTheProcessAborts) {
    // The "threadsafe" style runs the statement in a freshly started copy of the test binary.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // lua_error outside any protected call reaches the panic handler. The death is expected to log
    // "lua panic" with the message before the abort.
    EXPECT_DEATH(
        {
            script_engine engine;
            engine.start();
            lua_State* L = engine.get_state();
            lua_pushstring(L, "raised outside any protected call");
            lua_error(L);
        },
        "lua panic.*raised outside any protected call");
}

// ---- allocator ----

TEST_F(ScriptEngineTest, GarbageHeavyScriptsRunOnThePooledAllocator) {
    // Churns many tables and strings, with full collections every tenth round. keep[5] is last
    // written in round 40, since 40 % 7 = 5. #t is 500 because t[500] survives the odd-index
    // clearing.
    ASSERT_TRUE(run(engine, R"(
        local keep = {}
        for round = 1, 40 do
            local t = {}
            for i = 1, 500 do
                t[i] = { i, tostring(i) .. string.rep('x', i % 300), { nested = i } }
            end
            for i = 1, 500, 2 do t[i] = nil end
            keep[round % 7] = table.concat({ 'r', round, #t }, ':')
            local s = ''
            for i = 1, 60 do s = s .. string.char(65 + i % 26) end
            keep[s] = true
            if round % 10 == 0 then collectgarbage('collect') end
        end
        result = keep[5]
    )"));
    EXPECT_EQ(eval(engine, "result"), "r:40:500");
    // LUA_GCCOUNT answers the memory in use in kilobytes, so any live state gives more than 0.
    EXPECT_GT(engine.collect_garbage(LUA_GCCOUNT, 0), 0);
    EXPECT_EQ(engine.collect_garbage(LUA_GCCOLLECT, 0), 0);
    EXPECT_EQ(engine.collect_garbage(LUA_GCSTEP, 70) >= 0, true);
}

TEST_F(ScriptEngineTest, ErrorsInFinalizersStayInsideTheProtectedCalls) {
    // newproxy gives scripts a userdata with a __gc that raises; collections
    // run it, and a raise there must not reach the host unprotected.
    ASSERT_TRUE(run(engine, R"(
        for i = 1, 50 do
            local p = newproxy(true)
            getmetatable(p).__gc = function() error('finalizer raised') end
        end
    )"));
    // The raising finalizers make the collection answer -1. Their message is logged, and nothing
    // is left on the stack.
    EXPECT_EQ(engine.collect_garbage(LUA_GCCOLLECT, 0), -1);
    EXPECT_TRUE(logs.contains("finalizer raised"));
    EXPECT_EQ(lua_gettop(engine.get_state()), 0);
}

// ---- engine manager ----

TEST(ScriptEngineManager, FindsOrMakesEnginesByName) {
    // find_engine makes an engine on first use and returns the same one after. get_engine only
    // returns one that already exists.
    auto& manager = clib::script_engine_manager::get_instance();
    script_engine* a = manager.find_engine("manager_test_a");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->get_state(), nullptr);  // made, not started
    EXPECT_EQ(manager.find_engine("manager_test_a"), a);
    EXPECT_EQ(manager.get_engine("manager_test_b"), nullptr);
    // A null name and the empty name select the same engine.
    EXPECT_EQ(manager.find_engine(nullptr), manager.find_engine(""));
    EXPECT_EQ(a->start(), 1);
}

// ---- script manager ----

// gscript-like bindings for the scripts of these tests.
int sm_add(lua_State* L) {
    // Lets scripts queue additions: the first argument is the list type, the second the function
    // name. luaL_checkint and luaL_checkstring raise on wrong arguments.
    clib::script_manager::get_instance().add_script(static_cast<clib::SCRIPT_FUNCTION_TYPE>(luaL_checkint(L, 1)),
                                                    luaL_checkstring(L, 2));
    return 0;
}
int sm_remove(lua_State* L) {
    clib::script_manager::get_instance().remove_script(static_cast<clib::SCRIPT_FUNCTION_TYPE>(luaL_checkint(L, 1)),
                                                       luaL_checkstring(L, 2));
    return 0;
}
// Lets a script apply the queues and run the creation functions from inside a walk.
int sm_create(lua_State*) {
    clib::script_manager::get_instance().create_script();
    return 0;
}
// Opener that registers the three bindings as globals.
int open_sm(lua_State* L) {
    lua_register(L, "sm_add", sm_add);
    lua_register(L, "sm_remove", sm_remove);
    lua_register(L, "sm_create", sm_create);
    return 0;
}

// Tests share the singleton manager and one engine named "sm_test", so SetUp clears the lists
// first.
class ScriptManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        sm.clear();
        engine = clib::script_engine_manager::get_instance().find_engine("sm_test");
        // Later tests find this engine already started. There start keeps its state and runs no
        // openers, so the bindings stay those registered the first time.
        engine->add_open_func(open_sm);
        ASSERT_EQ(engine->start(), 1);
        // calls: a string of every call, in order.
        ASSERT_TRUE(run(*engine, R"(
            calls = ''
            function f(dt) calls = calls .. 'f' end
            function g(dt) calls = calls .. 'g' end
            function dtcheck(dt) calls = calls .. string.format('[%.3f]', dt) end
            function broken() calls = calls .. 'x'; error('always') end
            function c1() calls = calls .. 'c' end
        )"));
        // Naming a known engine answers 1.
        ASSERT_EQ(sm.set_engine_name("sm_test"), 1);
    }
    void TearDown() override {
        sm.clear();
        // Resets the name, so other tests do not call into this engine.
        sm.set_engine_name("");
        // The engine stays open on purpose: it is closed at exit by the engine
        // manager, after the allocator's own holder is gone.
    }
    // Empties calls, runs one update with dt, and returns what that frame called.
    std::string frame(float dt = 0.016f) {
        run(*engine, "calls = ''");
        sm.update(dt);
        return eval(*engine, "calls");
    }
    clib::script_manager& sm = clib::script_manager::get_instance();
    script_engine* engine = nullptr;
    log_capture logs;
};

TEST_F(ScriptManagerTest, QueuedChangesApplyAtTheNextUpdate) {
    EXPECT_EQ(sm.set_engine_name(nullptr), 0);
    EXPECT_EQ(sm.get_engine_name(), "sm_test");

    struct step {
        std::vector<std::pair<char, std::string>> ops;  // '+' add (update type), '-' remove, '7' add with type 7
        std::string expected;
    };
    // For the "+g -g" step, additions apply first, turning "gf" into "gfg", and then the first g
    // is removed, leaving "fg". Type 7 adds f to the same per-frame list, giving "fgf". The three
    // removals then empty it.
    const step steps[] = {
        {{{'+', "f"}, {'+', "g"}, {'+', "f"}}, "fgf"},  // duplicates are called twice
        {{{'-', "f"}}, "gf"},                             // the first equal entry goes
        {{{'-', "nothere"}}, "gf"},
        {{{'+', "g"}, {'-', "g"}}, "fg"},                 // additions first, then removals
        {{{'7', "f"}}, "fgf"},                            // other types select the per-frame list
        {{{'-', "f"}, {'-', "f"}, {'-', "g"}}, ""},
        {{{'+', "dtcheck"}}, "[0.250]"},
    };
    for (std::size_t i = 0; i < sizeof steps / sizeof steps[0]; ++i) {
        SCOPED_TRACE(i);
        for (const auto& op : steps[i].ops) {
            if (op.first == '-')
                sm.remove_script(clib::FUNCTION_UPDATE, op.second.c_str());
            else
                sm.add_script(op.first == '7' ? static_cast<clib::SCRIPT_FUNCTION_TYPE>(7) : clib::FUNCTION_UPDATE,
                              op.second.c_str());
        }
        // Only the last step uses dt 0.25, which dtcheck prints as "[0.250]".
        EXPECT_EQ(frame(i + 1 == sizeof steps / sizeof steps[0] ? 0.25f : 0.016f), steps[i].expected);
    }
}

// broken raises in both frames, and f after it still runs each time.
TEST_F(ScriptManagerTest, AFailingFunctionDoesNotStopTheOthers) {
    sm.add_script(clib::FUNCTION_UPDATE, "broken");
    sm.add_script(clib::FUNCTION_UPDATE, "f");
    EXPECT_EQ(frame(), "xf");
    EXPECT_EQ(frame(), "xf");
    EXPECT_TRUE(logs.contains("[dat]func broken, err 2, result "));
    EXPECT_EQ(lua_gettop(engine->get_state()), 0);
}

// Every create_script runs the ONCREATE list. Exit and event lists are only stored, as get_list
// shows.
TEST_F(ScriptManagerTest, CreationFunctionsRunOnEveryCreateScript) {
    sm.add_script(clib::FUNCTION_ONCREATE, "c1");
    sm.add_script(clib::FUNCTION_ONEXIT, "f");
    sm.add_script(clib::FUNCTION_EVENT, "g");
    run(*engine, "calls = ''");
    sm.create_script();
    sm.create_script();
    EXPECT_EQ(eval(*engine, "calls"), "cc");
    EXPECT_EQ(sm.get_list(clib::FUNCTION_ONEXIT), std::vector<std::string>{"f"});
    EXPECT_EQ(sm.get_list(clib::FUNCTION_EVENT), std::vector<std::string>{"g"});
    EXPECT_EQ(frame(), "");  // neither exit nor event functions are called
}

TEST_F(ScriptManagerTest, ScriptsMayChangeTheListsWhileTheyAreWalked) {
    // h removes itself and f, adds g, and applies the queues at once through
    // create_script, all in the middle of the per-frame walk.
    ASSERT_TRUE(run(*engine, R"(
        function h()
            calls = calls .. 'h'
            sm_remove(0, 'h'); sm_remove(0, 'f'); sm_add(0, 'g'); sm_add(0, 'g'); sm_add(0, 'g')
            sm_create()
        end
    )"));
    sm.add_script(clib::FUNCTION_UPDATE, "h");
    sm.add_script(clib::FUNCTION_UPDATE, "f");
    sm.add_script(clib::FUNCTION_ONCREATE, "c1");
    EXPECT_EQ(frame(), "hcf");  // this frame walks the list as it was
    // Frame one ran h, then c1 through sm_create, then f. After that h and f are gone and g is
    // listed three times.
    EXPECT_EQ(frame(), "ggg");
}

// With no engine name and empty lists, update and create_script answer 1 and log nothing. The ""
// engine stays unstarted.
TEST(ScriptManagerEmpty, AnUnnamedEngineWithNothingListedCallsNothing) {
    log_capture logs;
    auto& sm = clib::script_manager::get_instance();
    sm.clear();
    sm.set_engine_name("");
    EXPECT_EQ(sm.update(0.016f), 1);
    EXPECT_EQ(sm.create_script(), 1);
    script_engine* unnamed = clib::script_engine_manager::get_instance().get_engine("");
    ASSERT_NE(unnamed, nullptr);
    EXPECT_EQ(unnamed->get_state(), nullptr);
    EXPECT_TRUE(logs.lines().empty());
}

}  // namespace
