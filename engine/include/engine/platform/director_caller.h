#pragma once
// Calls the director's main loop once every `interval` display frames, through
// the process's frame driver (platform/frame_driver.h): the real-time driver
// by default, or one a test or tool installs.
#include <memory>

#include "engine/platform/frame_driver.h"

namespace engine {

class DirectorCaller {
public:
    // The shared caller, made on first use with interval 1.
    static DirectorCaller* sharedDirectorCaller();
    // Stops the frame driver and forgets the caller; the next
    // sharedDirectorCaller makes a new one.
    static void destroy();
    // The driver used by every caller (null restores the default real-time
    // driver, which pumps the shared RenderView's events and ends the
    // director when the window is closed).
    static void setFrameDriver(std::shared_ptr<platform::FrameDriver> driver);
    static platform::FrameDriver* frameDriver();
    // Display frames per call for an interval in seconds: seconds x 60,
    // truncated toward zero (1/60 -> 1, 0.25 -> 15, 0.03 -> 1).
    static int framesForInterval(double seconds);

    // (Re)starts the driver with the current interval.
    void startMainLoop();
    // Sets the interval from seconds and restarts the driver.
    void setAnimationInterval(double seconds);
    int getInterval() const { return interval_; }
    // One call of the shared director's main loop, when a director exists
    // (a tick after the purge builds nothing).
    static void doCaller();

private:
    DirectorCaller() = default;
    int interval_ = 1;
};

}  // namespace engine
