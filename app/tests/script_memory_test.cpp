// A script that runs out of memory, at every kind of call into the scripts:
// the failure is reported as any script error, and the program goes on. The
// scripts' state gets a memory limit the test sets; in the second round the
// heap runs out too, from the moment the scripts' state was refused memory
// until the call returns, so that the report itself cannot allocate.
#include <errno.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "app/netprocess.h"
#include "app/script_call.h"
#include "app/script_host.h"
#include "app/script_timer.h"
#include "app/ui_event_bridge.h"
#include "app/update_bridge.h"
#include "clib/net/client.h"
#include "clib/net/net_manager.h"
#include "clib/process/process.h"
#include "clib/process/timer.h"
#include "clib/script/script_engine.h"
#include "clib/script/script_errors.h"
#include "clib/script/script_manager.h"
#include "clib/snet/nfunction.h"
#include "net_bridge_parts.h"
#include "test_support.h"

// ---- a heap that runs out on demand ----
//
// While armed, every allocation of the main thread fails once the watched
// engine has been refused memory: the heap is exhausted from the moment the
// scripts' state ran out.

namespace {

std::atomic<bool> heap_armed{false};
const clib::script_engine* watched_engine = nullptr;
std::uint64_t refusals_when_armed = 0;
std::thread::id main_thread;

bool heap_exhausted() {
    return heap_armed.load(std::memory_order_relaxed) && std::this_thread::get_id() == main_thread &&
           watched_engine->get_refused_allocations() > refusals_when_armed;
}

void* checked_allocation(std::size_t n) {
    if (heap_exhausted()) throw std::bad_alloc();
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t n) { return checked_allocation(n); }
void* operator new[](std::size_t n) { return checked_allocation(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    try {
        return checked_allocation(n);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    try {
        return checked_allocation(n);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

const char* const fixture_script = R"(
calls = 0
-- Allocates until the state runs out.
function hog()
    calls = calls + 1
    local t = {}
    for i = 1, 1e8 do t[i] = {i} end
end
function fine() calls = calls + 1 return true end
mem = { hog = hog, fine = fine }
)";

class ScriptMemoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        main_thread = std::this_thread::get_id();
        clib::timer_manager_ex::get_instance();  // registers itself as a process
        engine = clib::script_engine_manager::get_instance().find_engine(app_script_engine_name);
        ASSERT_EQ(engine->start(), 1);
        L = engine->get_state();
        ASSERT_EQ(engine->run_buffer("fixture", fixture_script, static_cast<int>(std::strlen(fixture_script))), 1);
        watched_engine = engine;
        clib::script_manager::get_instance().set_engine_name(app_script_engine_name);
        clib::rate_limited_reporter& r = clib::script_error_reporter();
        r.clear();
        r.set_clock([] { return std::int64_t(0); });
        r.set_writer([this](const std::string& text) { reports.push_back(text); });
        frame();  // the process manager takes the timer manager on
    }
    void TearDown() override {
        disarm();
        watched_engine = nullptr;
        script_timer_manager::get_instance().release_all();
        clib::timer_manager_ex::get_instance().release_all();
        clib::script_manager::get_instance().clear();
        clib::script_manager::get_instance().set_engine_name("");
        clib::script_engine_manager::get_instance().release_all();
        clib::rate_limited_reporter& r = clib::script_error_reporter();
        r.set_clock(nullptr);
        r.set_writer(nullptr);
        r.clear();
    }

    // The scripts' state may take a little more than it holds now; with
    // heap_fails, the heap fails too once the state was refused.
    void arm() {
        engine->set_memory_limit(engine->get_memory_in_use() + 256 * 1024);
        refusals_when_armed = engine->get_refused_allocations();
        heap_armed = heap_fails;
    }
    void disarm() {
        heap_armed = false;
        if (!engine) return;
        engine->set_memory_limit(0);
        engine->collect_garbage(LUA_GCCOLLECT, 0);
    }
    void frame() { clib::process_manager::get_instance().update(16); }
    int calls() {
        lua_getfield(L, LUA_GLOBALSINDEX, "calls");
        const int n = static_cast<int>(lua_tonumber(L, -1));
        lua_pop(L, 1);
        return n;
    }

    clib::script_engine* engine = nullptr;
    lua_State* L = nullptr;
    bool heap_fails = false;
    std::vector<std::string> reports;
};

// The message bridge's parts with the module "mem" and a message named for
// the function.
struct net_parts : app_test::net_bridge_parts {
    net_parts() { module->set_name("mem"); }
};

TEST_F(ScriptMemoryTest, EveryKindOfCallReportsItAndTheProgramGoesOn) {
    net_parts net;
    ASSERT_NE(net.s, nullptr);
    ui_event_bridge widgets;
    script_update_reporter updater;
    script_timer_manager& timers = script_timer_manager::get_instance();
    struct boundary {
        const char* what;
        // Calls the function through the boundary; the call itself is made
        // between arm() and disarm().
        std::function<void(const std::string& function)> call;
        std::string reported;  // the line reported for hog
    };
    const boundary boundaries[] = {
        {"a widget callback",
         [&](const std::string& f) {
             arm();
             widgets.call_script_cache_done(f.c_str(), 1);
             disarm();
         },
         "script function hog: not enough memory"},
        {"a timer",
         [&](const std::string& f) {
             const std::uint32_t id = timers.create(f.c_str(), 0, -1);
             arm();
             if (heap_fails) {
                 // The timer's call alone: the timer manager's own work
                 // after it needs the heap.
                 timers.find(id)->on_timer();
             } else {
                 frame();
             }
             disarm();
             timers.stop(id);
             frame();
         },
         "script function hog: not enough memory"},
        {"the per-frame function",
         [&](const std::string& f) {
             clib::script_manager& frames = clib::script_manager::get_instance();
             frames.add_script(clib::FUNCTION_UPDATE, f.c_str());
             arm();
             frames.update(0.016f);
             disarm();
             frames.remove_script(clib::FUNCTION_UPDATE, f.c_str());
             frames.update(0.016f);
         },
         "script function hog: not enough memory"},
        {"a net message function",
         [&](const std::string& f) {
             net.message->set_name(f.c_str());
             arm();
             const bool taken = net.p->on_message(net.s, nullptr, 1, net.module, net.message);
             disarm();
             EXPECT_TRUE(taken);  // a failed function counts as taken
         },
         "script function mem.hog: not enough memory"},
        {"an updater report",
         [&](const std::string& f) {
             arm();
             updater.net_state(f, 1);
             disarm();
         },
         "script function hog: not enough memory"},
        {"a function called by its global name",
         [&](const std::string& f) {
             arm();
             engine->call_func(f.c_str(), 1);
             engine->clear_call(true);
             disarm();
         },
         "script function hog: not enough memory"},
        {"a script run",
         [&](const std::string& f) {
             const std::string chunk = f + "()";
             arm();
             engine->run_buffer("logic/run.sdt", chunk.data(), static_cast<int>(chunk.size()));
             disarm();
         },
         "script logic/run.sdt: not enough memory"},
    };
    const std::string program = program_invocation_short_name;
    for (bool heap : {false, true}) {
        heap_fails = heap;
        for (const boundary& b : boundaries) {
            SCOPED_TRACE(std::string(b.what) + (heap ? ", the heap exhausted too" : ""));
            clib::script_error_reporter().clear();
            reports.clear();
            const int top = lua_gettop(L);
            const int before = calls();
            std::string err;
            {
                test_support::stderr_capture capture;
                b.call("hog");
                err = capture.text();
            }
            EXPECT_GT(engine->get_refused_allocations(), refusals_when_armed);
            EXPECT_EQ(calls(), before + 1);
            EXPECT_EQ(lua_gettop(L), top);
            if (heap) {
                // The fixed line, straight to stderr: no string for the writer.
                EXPECT_TRUE(reports.empty());
                EXPECT_NE(err.find(program + ": error: " + b.reported + "\n"), std::string::npos) << err;
            } else {
                EXPECT_EQ(reports, std::vector<std::string>{b.reported});
            }
            // The program goes on: the same way in works again.
            b.call("fine");
            EXPECT_EQ(calls(), before + 2);
            EXPECT_EQ(lua_gettop(L), top);
        }
    }
    // And the scripts' state serves as before.
    EXPECT_TRUE(call_script_by_path("fine", 1));
    EXPECT_EQ(engine->get_memory_limit(), 0u);
}

TEST_F(ScriptMemoryTest, TheLimitCountsWhatTheStateHolds) {
    const std::size_t held = engine->get_memory_in_use();
    EXPECT_GT(held, 0u);
    const std::string grow = "keep = {} for i = 1, 10000 do keep[i] = {i} end";
    ASSERT_EQ(engine->run_buffer("grow", grow.data(), static_cast<int>(grow.size())), 1);
    EXPECT_GT(engine->get_memory_in_use(), held + 10000 * 16);
    const std::string drop = "keep = nil";
    ASSERT_EQ(engine->run_buffer("drop", drop.data(), static_cast<int>(drop.size())), 1);
    engine->collect_garbage(LUA_GCCOLLECT, 0);
    EXPECT_LT(engine->get_memory_in_use(), held + 64 * 1024);
    // Below what it holds: nothing more can be had, and the state stays usable.
    engine->set_memory_limit(1);
    EXPECT_EQ(engine->run_buffer("grow", grow.data(), static_cast<int>(grow.size())), 0);
    EXPECT_EQ(reports, std::vector<std::string>{"script grow: not enough memory"});
    engine->set_memory_limit(0);
    EXPECT_EQ(engine->run_buffer("grow", grow.data(), static_cast<int>(grow.size())), 1);
}

}  // namespace
