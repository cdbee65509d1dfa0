/*
 * Replaces the tick source with one process-wide atomic millisecond counter and steps the selected
 * singleton managers one frame at a time. Each frame first advances the fake clock, so every
 * manager updated after it sees the new time. pump_until and pump_frames only repeat pump_frame.
 */
#include "frame_pump.h"

#include <atomic>
#include <thread>

#include "clib/base/tick.h"
#include "clib/process/process.h"
#include "clib/script/script_manager.h"
#include "clib/task/task.h"

namespace test_support {

namespace {
// Shared by every fake_clock because the tick source is a plain function with no per-object
// context, which is why only one fake_clock may live at a time.
std::atomic<std::int64_t> g_fake_now{0};
std::int64_t fake_tick() { return g_fake_now.load(std::memory_order_acquire); }
}  // namespace

fake_clock::fake_clock(std::int64_t start_ms) {
    g_fake_now.store(start_ms, std::memory_order_release);
    clib::set_tick_source(&fake_tick);
}

fake_clock::~fake_clock() { clib::set_tick_source(nullptr); }

void fake_clock::set(std::int64_t ms) { g_fake_now.store(ms, std::memory_order_release); }
void fake_clock::advance(std::int64_t ms) { g_fake_now.fetch_add(ms, std::memory_order_acq_rel); }
std::int64_t fake_clock::now() const { return g_fake_now.load(std::memory_order_acquire); }

void pump_frame(const frame_options& options) {
    if (options.clock) options.clock->advance(options.frame_ms);
    if (options.process_manager) clib::process_manager::get_instance().update(options.frame_ms);
    if (options.script_manager) clib::script_manager::get_instance().update(options.frame_ms / 1000.0f);
    if (options.task_manager) {
        clib::taskmanager::get_instance().update(static_cast<std::uint32_t>(clib::get_tick()));
    }
}

bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds deadline, const frame_options& options) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!done()) {
        // On timeout done() is checked once more, so a condition met by the last frame still
        // counts as success.
        if (std::chrono::steady_clock::now() >= end) return done();
        pump_frame(options);
        if (options.sleep.count() > 0) std::this_thread::sleep_for(options.sleep);
    }
    return true;
}

void pump_frames(int n, const frame_options& options) {
    for (int i = 0; i < n; ++i) pump_frame(options);
}

}  // namespace test_support
