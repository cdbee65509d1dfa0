#include "engine/platform/frame_driver.h"

#include <chrono>
#include <thread>

#include "engine/platform/clock.h"

namespace engine {
namespace platform {

void FrameDriver::start(int interval, Tick tick) {
    interval_ = interval < 1 ? 1 : interval;
    tick_ = std::move(tick);
    running_ = true;
}

void FrameDriver::stop() { running_ = false; }

void FrameDriver::fire() {
    Tick tick = tick_;
    ++ticks_;
    firing_ = true;
    if (tick) tick();
    firing_ = false;
}

int ManualFrameDriver::step(int count) {
    int made = 0;
    for (int i = 0; i < count && running_; ++i) {
        fire();
        ++made;
    }
    return made;
}

int ManualFrameDriver::advanceDisplayFrames(int frames) {
    int made = 0;
    for (int i = 0; i < frames && running_; ++i) {
        if (++pending_ >= interval_) {
            pending_ = 0;
            fire();
            ++made;
        }
    }
    return made;
}

void RealTimeFrameDriver::start(int interval, Tick tick) {
    FrameDriver::start(interval, std::move(tick));
    // Restarted by the tick itself (a pause or resume inside a frame): the
    // next tick is one interval away, as it would have been. Otherwise the
    // first tick is due at once.
    next_ = monotonicMicros();
    if (firing_) next_ += kDisplayFrameMicros * interval_;
}

void RealTimeFrameDriver::run() {
    std::uint64_t made = 0;
    while (running_) {
        if (pump_ && !pump_()) {
            if (quit_)
                quit_();
            else
                stop();
        }
        if (!running_) break;
        const std::int64_t now = monotonicMicros();
        if (!uncapped_ && now < next_) {
            // Sleep in short steps so window events stay responsive.
            std::int64_t wait = next_ - now;
            if (wait > 2000) wait = 2000;
            std::this_thread::sleep_for(std::chrono::microseconds(wait));
            continue;
        }
        const std::int64_t period = kDisplayFrameMicros * interval_;
        next_ += period;
        if (next_ < now - period) next_ = now + period;  // fell far behind: start again from now
        fire();
        if (limit_ != 0 && ++made >= limit_) stop();
    }
}

}  // namespace platform
}  // namespace engine
