#pragma once
// Drives the per-frame services from a test: the process manager (timers
// among its processes) and the task manager's completions, frame after
// frame, until a condition holds or a real-time deadline passes. A fake
// millisecond clock lets timer tests decide what "now" is.
#include <chrono>
#include <cstdint>
#include <functional>

namespace test_support {

// Replaces the tick clock while it lives; the real clock comes back after.
// One at a time.
class fake_clock {
public:
    explicit fake_clock(std::int64_t start_ms = 0);
    ~fake_clock();
    fake_clock(const fake_clock&) = delete;
    fake_clock& operator=(const fake_clock&) = delete;

    void set(std::int64_t ms);
    void advance(std::int64_t ms);
    std::int64_t now() const;
};

struct frame_options {
    std::uint32_t frame_ms = 16;        // passed to process_manager::update
    bool process_manager = true;
    bool task_manager = true;
    bool script_manager = false;        // script_manager::update(frame_ms / 1000)
    fake_clock* clock = nullptr;        // advanced by frame_ms each frame when set
    std::chrono::milliseconds sleep{1}; // real time between frames
};

// One frame of the selected services.
void pump_frame(const frame_options& options = frame_options());

// Pumps frames until done() holds (checked before every frame, and after
// the last) or the deadline passes. True when done() held.
bool pump_until(const std::function<bool()>& done,
                std::chrono::milliseconds deadline = std::chrono::milliseconds(5000),
                const frame_options& options = frame_options());

// Exactly n frames.
void pump_frames(int n, const frame_options& options = frame_options());

}  // namespace test_support
