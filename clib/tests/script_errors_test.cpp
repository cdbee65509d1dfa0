// Script errors as the user sees them, on a real Lua 5.1 state: the line
// naming the function or script, the traceback made by the native message
// handler, and the repeats of a function that fails every frame.
#include <gtest/gtest.h>

#include <errno.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "clib/base/log.h"
#include "clib/base/printable_text.h"
#include "clib/script/script_engine.h"
#include "clib/script/script_errors.h"
#include "clib/script/script_manager.h"
#include "test_support.h"

namespace {

using clib::script_engine;

// Lines 1 to 8 of the chunk "line" (run_buffer's chunk name).
const char* const fixture_script =
    "local function c() error('deep') end\n"
    "local function b() c() end\n"
    "function a() b() end\n"
    "function runtime() local t = nil; return t.x end\n"
    "function deep(n) return 1 + deep(n + 1) end\n"
    "function caught() return not pcall(a) end\n"
    "t = { f = function() a() end }\n"
    "function native() return native_call('a') end\n"
    "function counting() frames = (frames or 0) + 1; error('frame ' .. frames) end\n";

// Where the fixture's lines are, as Lua names them.
const std::string src = "[string \"line\"]";

bool run_text(script_engine& e, const char* name, const std::string& code) {
    return e.run_buffer(name, code.data(), static_cast<int>(code.size())) == 1;
}

// A native function that calls back into the scripts by name, as the
// program's modules do when a script asks them to run something.
script_engine* s_engine = nullptr;
int native_call(lua_State* L) {
    lua_pushboolean(L, s_engine->call_func(luaL_checkstring(L, 1), 0) == 0);
    return 1;
}

// The engine, with the reporter of script errors on a clock the test
// moves and its texts collected.
class ScriptErrorsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(engine.start(), 1);
        s_engine = &engine;
        lua_register(engine.get_state(), "native_call", native_call);
        ASSERT_TRUE(run_text(engine, "fixture", fixture_script));
        clib::rate_limited_reporter& r = clib::script_error_reporter();
        r.clear();
        r.set_clock([this] { return now; });
        r.set_writer([this](const std::string& text) { reports.push_back(text); });
    }
    void TearDown() override {
        clib::rate_limited_reporter& r = clib::script_error_reporter();
        r.set_clock(nullptr);
        r.set_writer(nullptr);
        r.clear();
        s_engine = nullptr;
    }
    std::vector<std::string> take() {
        std::vector<std::string> out;
        out.swap(reports);
        return out;
    }

    script_engine engine;
    std::int64_t now = 0;
    std::vector<std::string> reports;
};

TEST_F(ScriptErrorsTest, EachFailureIsOneLineNamingItThenTheTraceback) {
    struct error_case {
        const char* label;
        bool (*fail)(script_engine&);
        std::string report;  // empty: nothing reported
    };
    const std::string deep_frames = "\n\t[C]: in function 'error'\n\t" + src + ":1: in function 'c'\n\t" + src +
                                    ":2: in function 'b'\n\t";
    const error_case cases[] = {
        {"three calls deep, by plain name",
         [](script_engine& e) { return e.call_func("a", 0) != 0; },
         "script function a: " + src + ":1: deep\nstack traceback:" + deep_frames + src + ":3: in function <" + src +
             ":3>"},
        {"three calls deep, by dotted name",
         [](script_engine& e) { return e.call_path("t.f") == script_engine::call_failed; },
         "script function t.f: " + src + ":1: deep\nstack traceback:" + deep_frames + src + ":3: in function 'a'\n\t" +
             src + ":7: in function <" + src + ":7>"},
        {"a run-time error raised by Lua itself",
         [](script_engine& e) { return e.call_func<float>("runtime", 0, 0.016f, false) != 0; },
         "script function runtime: " + src + ":4: attempt to index local 't' (a nil value)\nstack traceback:\n\t" +
             src + ":4: in function <" + src + ":4>"},
        {"a chunk raising at its top",
         [](script_engine& e) { return !run_text(e, "logic/top.sdt", "\nerror('top')"); },
         "script logic/top.sdt: " + src + ":2: top\nstack traceback:\n\t[C]: in function 'error'\n\t" + src +
             ":2: in main chunk"},
        {"a chunk that does not compile: the line alone",
         [](script_engine& e) { return !run_text(e, "logic/bad.sdt", "x = = 1"); },
         "script logic/bad.sdt: " + src + ":1: unexpected symbol near '='"},
        {"a call back into the scripts from a native: its own frames, then the caller's",
         [](script_engine& e) { return e.call_func("native", 0) == 0; },
         "script function a: " + src + ":1: deep\nstack traceback:" + deep_frames + src + ":3: in function <" + src +
             ":3>\n\t[C]: in function 'native_call'\n\t" + src + ":8: in function <" + src + ":8>"},
        {"an error caught by the script's own pcall is no failure",
         [](script_engine& e) { return e.call_func("caught", 0) == 0; }, ""},
    };
    for (const error_case& c : cases) {
        SCOPED_TRACE(c.label);
        clib::script_error_reporter().clear();
        const int top = lua_gettop(engine.get_state());
        EXPECT_TRUE(c.fail(engine));
        EXPECT_EQ(lua_gettop(engine.get_state()), top);
        const std::vector<std::string> got = take();
        if (c.report.empty()) {
            EXPECT_TRUE(got.empty()) << got.front();
            EXPECT_EQ(engine.get_last_traceback(), "");
        } else {
            EXPECT_EQ(got, std::vector<std::string>{c.report});
        }
    }
    // A call that succeeds after a failure carries no traceback.
    EXPECT_NE(engine.call_func("a", 0), 0);
    EXPECT_NE(engine.get_last_traceback(), "");
    EXPECT_EQ(engine.call_func("caught", 0), 0);
    EXPECT_EQ(engine.get_last_traceback(), "");
}

TEST_F(ScriptErrorsTest, ADeepStackShowsItsTopAndBottomOnly) {
    EXPECT_NE(engine.call_func<int>("deep", 0, 1, false), 0);
    const std::vector<std::string> got = take();
    ASSERT_EQ(got.size(), 1u);
    const std::string& text = got[0];
    EXPECT_NE(text.find("script function deep: "), std::string::npos) << text;
    EXPECT_NE(text.find("stack overflow"), std::string::npos) << text;
    EXPECT_NE(text.find("\n\t...\n"), std::string::npos) << text;
    std::size_t lines = 0;
    for (char ch : text) lines += ch == '\n';
    // The line, "stack traceback:", 12 levels, "...", 10 levels.
    EXPECT_LE(lines, 24u) << text;
    EXPECT_NE(text.rfind(":5: in function <"), std::string::npos) << text;
}

TEST_F(ScriptErrorsTest, AFunctionFailingEveryFrameIsWrittenOnceASecondWithItsCount) {
    clib::script_manager& frames = clib::script_manager::get_instance();
    // The manager finds the engine by name; this one is the test's own.
    clib::script_engine_manager& engines = clib::script_engine_manager::get_instance();
    script_engine* named = engines.find_engine("errors_test");
    ASSERT_EQ(named->start(), 1);
    ASSERT_TRUE(run_text(*named, "fixture", fixture_script));
    frames.set_engine_name("errors_test");
    frames.add_script(clib::FUNCTION_UPDATE, "a");
    // Its text differs every frame, its place does not: one error too.
    frames.add_script(clib::FUNCTION_UPDATE, "counting");
    // 60 frames a second for two and a half seconds.
    std::vector<std::string> written;
    for (int i = 0; i < 150; ++i) {
        now = i * 1000 / 60;
        frames.update(1.0f / 60);
        for (const std::string& t : take()) written.push_back(t.substr(0, t.find('\n')));
    }
    frames.clear();
    frames.set_engine_name("");
    const std::string line = "script function a: " + src + ":1: deep";
    const std::string counting = "script function counting: " + src + ":9: frame ";
    EXPECT_EQ(written, (std::vector<std::string>{line, counting + "1", line + " (repeated 60 times in 1.0 s)",
                                                 counting + "61 (repeated 60 times in 1.0 s)",
                                                 line + " (repeated 60 times in 1.0 s)",
                                                 counting + "121 (repeated 60 times in 1.0 s)"}));
    now += 100;
    clib::script_error_reporter().flush();
    std::vector<std::string> held = take();
    std::sort(held.begin(), held.end());
    EXPECT_EQ(held, (std::vector<std::string>{line + " (repeated 29 times in 0.6 s)",
                                              counting + "150 (repeated 29 times in 0.6 s)"}));
}

// What a script puts in an error cannot break the report's lines, drive the
// terminal or fill the log: the real Lua error texts, on stderr, in the
// debug log file and in the traceback.
TEST_F(ScriptErrorsTest, ErrorTextsFromAScriptStayBoundedLinesOfTheirOwn) {
    const std::string program = program_invocation_short_name;
    ASSERT_TRUE(run_text(engine, "hostile",
                         "local big = 'E' for _ = 1, 22 do big = big .. big end\n"
                         "function huge() error(big) end\n"
                         "function forge() error('bad\\n[update] FILE DOWN OK\\n\\27[2J', 0) end\n"
                         "keys = { ['\\n[update] FILE DOWN OK\\27[2J'] = function() error('in a key', 0) end }\n"
                         "function via_key() keys['\\n[update] FILE DOWN OK\\27[2J']() end\n"));
    test_support::temp_dir dir;
    const std::string log_file = dir.file("client.log");
    clib::configure_log_output(log_file.c_str());
    clib::rate_limited_reporter& r = clib::script_error_reporter();
    r.set_writer(nullptr);  // stderr, as the user sees it
    std::string err_text;
    {
        test_support::stderr_capture err;
        // As per-frame functions: two seconds of frames.
        for (int frame = 0; frame < 120; ++frame) {
            now = frame * 1000 / 60;
            EXPECT_NE(engine.call_func("huge", 0), 0);
            EXPECT_NE(engine.call_func("forge", 0), 0);
            EXPECT_NE(engine.call_func("via_key", 0), 0);
        }
        r.flush();
        err_text = err.text();
    }
    clib::configure_log_output(nullptr);
    r.set_writer([this](const std::string& text) { reports.push_back(text); });

    // No byte that drives the terminal, no line that the scripts made.
    EXPECT_EQ(err_text.find('\x1b'), std::string::npos);
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < err_text.size();) {
        const std::size_t end = err_text.find('\n', start);
        lines.push_back(err_text.substr(start, end - start));
        start = end == std::string::npos ? err_text.size() : end + 1;
    }
    for (const std::string& line : lines) {
        EXPECT_TRUE(line.rfind(program + ": error: script function ", 0) == 0 || line == "stack traceback:" ||
                    line.rfind("\t", 0) == 0)
            << line.substr(0, 200);
        EXPECT_LE(line.size(), clib::log_line_limit) << line.substr(0, 200);
    }
    // Each error once in full, then once a second with its count: the huge
    // one cut, saying how much.
    const std::string head = program + ": error: script function ";
    const std::string huge_message = src + ":2: " + std::string(4 * 1024 * 1024, 'E');
    const std::string huge_line = head + "huge: " + clib::printable_text(huge_message, clib::log_text_limit);
    EXPECT_NE(huge_line.find("bytes cut)"), std::string::npos);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), huge_line), 1);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), huge_line + " (repeated 60 times in 1.0 s)"), 1);
    const std::string forged = head + "forge: bad\\n[update] FILE DOWN OK\\n\\x1b[2J";
    EXPECT_EQ(std::count(lines.begin(), lines.end(), forged), 1);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "\t" + src + ":5: in function <" + src + ":5>"), 1);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "\t" + src + ":4: in function '\\n[update] FILE DOWN OK\\x1b[2J'"),
              1);
    EXPECT_LE(lines.size(), 40u);

    // The debug log file: a line per failure and frame, each printable and
    // bounded (it took 130 MB in these two seconds when the text went whole).
    const std::string logged = test_support::read_file(log_file);
    EXPECT_EQ(logged.find('\x1b'), std::string::npos);
    EXPECT_EQ(logged.find("\n[update]"), std::string::npos);
    EXPECT_LT(logged.size(), 120u * 3 * 2 * clib::log_line_limit);
    EXPECT_NE(logged.find("bytes cut)"), std::string::npos);
}

}  // namespace
