#pragma once
// What calls the main loop once a frame, in place of the display link.
//
// The display runs at 60 Hz; a driver calls its tick on every `interval`-th
// display frame (1 = 60 calls a second, 15 = 4 a second). Two kinds:
//   RealTimeFrameDriver  paces ticks with the monotonic clock (platform
//                        clock.h), pumps window events before each tick and
//                        blocks in run() until stopped;
//   ManualFrameDriver    ticks only when a test steps it.
// A tick may stop or restart its own driver.
#include <cstdint>
#include <functional>

namespace engine {
namespace platform {

class FrameDriver {
public:
    using Tick = std::function<void()>;
    virtual ~FrameDriver() = default;

    // (Re)starts ticking every `interval` display frames (values below 1 count as 1).
    virtual void start(int interval, Tick tick);
    virtual void stop();
    bool isRunning() const { return running_; }
    int interval() const { return interval_; }
    std::uint64_t ticks() const { return ticks_; }
    // Blocks while the driver runs (real-time driver); the manual driver returns at once.
    virtual void run() {}

protected:
    // Calls the tick (a copy, so the tick may replace or stop its driver).
    void fire();
    bool running_ = false;
    bool firing_ = false;  // inside the tick
    int interval_ = 1;
    Tick tick_;
    std::uint64_t ticks_ = 0;
};

class ManualFrameDriver : public FrameDriver {
public:
    // Calls the tick `count` times while the driver runs; returns the calls made.
    int step(int count = 1);
    // Advances `frames` display frames of 60 Hz: ticks on every interval-th one.
    int advanceDisplayFrames(int frames);

private:
    int pending_ = 0;  // display frames since the last tick
};

class RealTimeFrameDriver : public FrameDriver {
public:
    // The pump handles window events before each tick; false asks to quit,
    // which calls the quit handler (or stops the driver when there is none).
    using Pump = std::function<bool()>;
    void setPump(Pump pump) { pump_ = std::move(pump); }
    void setQuitHandler(std::function<void()> quit) { quit_ = std::move(quit); }
    // Stop after this many ticks (0: no limit); smoke tests and benchmarks.
    void setTickLimit(std::uint64_t limit) { limit_ = limit; }
    // Uncapped: tick as fast as possible, ignoring the interval.
    void setUncapped(bool uncapped) { uncapped_ = uncapped; }

    void start(int interval, Tick tick) override;
    void run() override;

private:
    Pump pump_;
    std::function<void()> quit_;
    std::uint64_t limit_ = 0;
    bool uncapped_ = false;
    std::int64_t next_ = 0;  // microseconds of the next tick
};

// Microseconds between two display frames at 60 Hz.
constexpr std::int64_t kDisplayFrameMicros = 16667;

}  // namespace platform
}  // namespace engine
