// Script timers on a fake clock: repeat counts, interval 0, pause and start,
// unknown and stopped ids, failing tick functions, calls from inside a tick.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/script_host.h"
#include "app/script_timer.h"
#include "clib/base/tick.h"
#include "clib/process/process.h"
#include "clib/process/timer.h"
#include "clib/script/script_engine.h"
#include "frame_pump.h"
#include "test_support.h"

namespace {

int lua_now(lua_State* L) {
    lua_pushnumber(L, static_cast<lua_Number>(clib::get_tick()));
    return 1;
}
// Takes the arguments timer_op(op, id): "stop" and "start" are matched by name, and any other op
// pauses. The manager's boolean is pushed, so Lua tick functions can call the manager from inside
// a tick.
int lua_timer_op(lua_State* L) {
    const std::string op = luaL_checkstring(L, 1);
    const auto id = static_cast<std::uint64_t>(luaL_checknumber(L, 2));
    auto& m = script_timer_manager::get_instance();
    bool r = op == "stop" ? m.stop(id) : op == "start" ? m.start(id) : m.pause(id);
    lua_pushboolean(L, r);
    return 1;
}

class ScriptTimerTest : public ::testing::Test {
protected:
    // Events are recorded as "what:id@ms", stamped by now(). bad_tick counts its calls before
    // raising, so the failure test can check that every tick still happened.
    void SetUp() override {
        clib::timer_manager_ex::get_instance();  // registers itself as a process
        engine = clib::script_engine_manager::get_instance().find_engine(app_script_engine_name);
        ASSERT_EQ(engine->start(), 1);
        lua_register(engine->get_state(), "now", lua_now);
        lua_register(engine->get_state(), "timer_op", lua_timer_op);
        run(R"(
            events = {}
            function note(what, id) events[#events + 1] = what .. ":" .. id .. "@" .. now() end
            function tick(id) note("tick", id) end
            function finish(id) note("finish", id) end
            bad_calls = 0
            function bad_tick(id) bad_calls = bad_calls + 1 error("tick failed") end)");
        frame();  // the process manager takes the timer manager on
    }
    // The script timers are released before the timer manager and the engine they use.
    void TearDown() override {
        script_timer_manager::get_instance().release_all();
        clib::timer_manager_ex::get_instance().release_all();
        clib::script_engine_manager::get_instance().release_all();
    }

    void run(const std::string& code) {
        ASSERT_EQ(engine->run_buffer("test", code.data(), static_cast<int>(code.size())), 1) << code;
    }
    // The fake clock advances first, so ticks fired in this update see the new time. frame(0)
    // still runs one update.
    void frame(std::int64_t ms = 0) {
        clock.advance(ms);
        clib::process_manager::get_instance().update(static_cast<std::uint32_t>(ms));
    }
    // With step 100 and a start at 0, frames_until(3500) runs 35 frames and ends exactly at 3500.
    // A clock that is off a multiple of the step overshoots t.
    void frames_until(std::int64_t t, std::int64_t step = 100) {
        while (clock.now() < t) frame(step);
    }
    // The events table is cleared as well as read, so each call returns only the events since the
    // previous call.
    std::string events() {
        run("joined = table.concat(events, ' ') events = {}");
        lua_State* L = engine->get_state();
        lua_getfield(L, LUA_GLOBALSINDEX, "joined");
        std::string s = lua_tostring(L, -1);
        lua_pop(L, 1);
        return s;
    }
    // A number global comes back as its text, as in "3" for bad_calls, and a global that is not
    // text gives "nil".
    std::string global_text(const char* name) {
        lua_State* L = engine->get_state();
        lua_getfield(L, LUA_GLOBALSINDEX, name);
        std::string s = lua_tostring(L, -1) ? lua_tostring(L, -1) : "nil";
        lua_pop(L, 1);
        return s;
    }

    test_support::fake_clock clock{0};
    clib::script_engine* engine = nullptr;
    script_timer_manager& timers = script_timer_manager::get_instance();
};

// Replaces every "ID" with the decimal id, so with id 7, "tick:ID@1000" becomes "tick:7@1000". The
// search resumes at the inserted digits, which cannot contain "ID".
std::string expand(std::string text, std::uint32_t id) {
    const std::string key = "ID";
    for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at))
        text.replace(at, key.size(), std::to_string(id));
    return text;
}

TEST_F(ScriptTimerTest, RepeatCountsGiveTicksThenTheFinishCall) {
    struct count_case {
        std::uint32_t interval;
        std::int32_t count;
        const char* finish;
        const char* expected;  // up to t = 3500, ID is the timer id
        bool still_in_table;
    };
    // Count 0 gives only the finish call, at the first interval. Count -1 ticks until stopped, so
    // it is the only case still in the table at 3500. An empty or unresolvable finish name gives
    // the ticks with no finish event.
    const count_case cases[] = {
        {1000, 3, "finish", "tick:ID@1000 tick:ID@2000 tick:ID@3000 finish:ID@3000", false},
        {1000, 1, nullptr, "tick:ID@1000", false},
        {500, 2, "finish", "tick:ID@500 tick:ID@1000 finish:ID@1000", false},
        {1000, 0, "finish", "finish:ID@1000", false},
        {1000, 0, "", "", false},
        {1000, -1, "finish", "tick:ID@1000 tick:ID@2000 tick:ID@3000", true},
        {1000, 2, "missing.finish", "tick:ID@1000 tick:ID@2000", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.interval) + " x " + std::to_string(c.count));
        // Each case restarts the clock at 0. The stop at the end of the previous case leaves an
        // empty table.
        clock.set(0);
        const std::uint32_t id = timers.create("tick", c.interval, c.count, c.finish);
        ASSERT_NE(id, 0u);
        EXPECT_NE(timers.find(id), nullptr);
        frames_until(3500);
        EXPECT_EQ(events(), expand(c.expected, id));
        EXPECT_EQ(timers.find(id) != nullptr, c.still_in_table);
        // stop reports true even for a timer that already left the table after its last tick.
        EXPECT_TRUE(timers.stop(id));
        frames_until(6000);
        EXPECT_EQ(events(), "");  // nothing after stop, no finish call either
        EXPECT_EQ(timers.size(), 0u);
    }
}

// With interval 0, each update ticks once whatever time has passed. The 4 ticks land at 0, 0, 1
// and 17, the finish call follows the fourth at 17, and the frame that ends at 33 adds nothing.
TEST_F(ScriptTimerTest, IntervalZeroTicksOncePerFrameHoweverShortTheFrame) {
    const std::uint32_t id = timers.create("tick", 0, 4, "finish");
    frame(0);
    frame(0);
    frame(1);
    EXPECT_EQ(events(), expand("tick:ID@0 tick:ID@0 tick:ID@1", id));
    frame(16);
    frame(16);
    EXPECT_EQ(events(), expand("tick:ID@17 finish:ID@17", id));
}

// The pause comes at 500. start at 3000 arms a full 1000 ms, so the next tick is at 4000, not
// 3500.
TEST_F(ScriptTimerTest, PausedTimerWaitsAWholeIntervalAfterStart) {
    const std::uint32_t id = timers.create("tick", 1000, -1);
    frames_until(500);
    EXPECT_TRUE(timers.pause(id));
    frames_until(3000);
    EXPECT_EQ(events(), "");
    EXPECT_TRUE(timers.start(id));
    frames_until(3900);
    EXPECT_EQ(events(), "");
    frames_until(4000);
    EXPECT_EQ(events(), expand("tick:ID@4000", id));
    // Starting a running timer re-arms it from now.
    frames_until(4500);
    // The tick due at 5000 moves to 5500.
    EXPECT_TRUE(timers.start(id));
    frames_until(5400);
    EXPECT_EQ(events(), "");
    frames_until(5500);
    EXPECT_EQ(events(), expand("tick:ID@5500", id));
}

TEST_F(ScriptTimerTest, UnknownAndStoppedIds) {
    // An unknown id gives true from stop but false from start and pause. A create with an empty or
    // null function name returns 0 and adds nothing.
    EXPECT_TRUE(timers.stop(12345));
    EXPECT_FALSE(timers.start(12345));
    EXPECT_FALSE(timers.pause(12345));

    EXPECT_EQ(timers.create("", 100, 1, "finish"), 0u);
    EXPECT_EQ(timers.create(nullptr, 100, 1), 0u);
    EXPECT_EQ(timers.size(), 0u);

    // A stopped timer leaves the table and is released by everyone.
    const std::uint32_t id = timers.create("tick", 1000, -1);
    script_timer* timer = timers.find(id);
    ASSERT_NE(timer, nullptr);
    // The extra reference keeps the pointer valid after stop. The count of 1 after the frame shows
    // that only this reference remains.
    timer->add_ref();  // the test's own look at it
    EXPECT_TRUE(timers.stop(id));
    EXPECT_FALSE(timers.start(id));
    EXPECT_FALSE(timers.pause(id));
    EXPECT_TRUE(timers.stop(id));
    frame(2000);
    EXPECT_EQ(events(), "");
    EXPECT_FALSE(clib::timer_manager_ex::get_instance().is_registered(timer));
    EXPECT_EQ(timer->get_ref_count(), 1);
    timer->del_ref();
}

TEST_F(ScriptTimerTest, FailingTickFunctionStillGetsEveryLaterTick) {
    test_support::log_capture logs;
    // Each failing call is logged and the timer goes on, giving ticks at 100, 200 and 300, then
    // finish at 300.
    const std::uint32_t id = timers.create("bad_tick", 100, 3, "finish");
    frames_until(1000);
    EXPECT_EQ(global_text("bad_calls"), "3");
    EXPECT_EQ(events(), expand("finish:ID@300", id));
    EXPECT_TRUE(logs.contains("[DAT ERROR]:CALL DAT M FUNCTION bad_tick error"));
}

TEST_F(ScriptTimerTest, CallsFromInsideTickAndFinishFunctions) {
    run(R"(
        function stop_on_second(id)
            seen = (seen or 0) + 1
            note("tick", id)
            if seen == 2 then note("stop=" .. tostring(timer_op("stop", id)), id) end
        end
        function finish_probe(id)
            note("finish start=" .. tostring(timer_op("start", id)) .. " pause=" ..
                 tostring(timer_op("pause", id)) .. " stop=" .. tostring(timer_op("stop", id)), id)
        end)");
    // A stop from inside the second tick returns true and removes the timer, and no finish call
    // follows.
    const std::uint32_t a = timers.create("stop_on_second", 100, -1, "finish");
    frames_until(1000);
    EXPECT_EQ(events(), expand("tick:ID@100 tick:ID@200 stop=true:ID@200", a));
    EXPECT_EQ(timers.size(), 0u);

    // b is created at 1000, so its single tick is at 1100. Inside its finish function, start and
    // pause already return false while stop returns true.
    const std::uint32_t b = timers.create("tick", 100, 1, "finish_probe");
    frames_until(1200);
    EXPECT_EQ(events(), expand("tick:ID@1100 finish start=false pause=false stop=true:ID@1100", b));
    EXPECT_EQ(timers.size(), 0u);
}

}  // namespace
