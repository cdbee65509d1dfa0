/*
 * Holds the director caller and the frame driver as singletons made on first use, and links them.
 * The caller starts the driver with a frame interval and a static callback that runs one director
 * main loop per frame. The driver can be replaced. Without one, a real-time driver is built: its
 * pump forwards to the render view's event pump, and its quit handler ends the director, or stops
 * the driver when there is no director.
 */
#include "engine/platform/director_caller.h"

#include "engine/director/director.h"
#include "engine/platform/render_view.h"

namespace engine {

namespace {

DirectorCaller* s_sharedCaller = nullptr;

// The driver lives in its own static slot, so destroy only stops it and does not drop it.
std::shared_ptr<platform::FrameDriver>& driverSlot() {
    static std::shared_ptr<platform::FrameDriver> driver;
    return driver;
}

std::shared_ptr<platform::FrameDriver> makeDefaultDriver() {
    auto driver = std::make_shared<platform::RealTimeFrameDriver>();
    // The quit handler captures this raw pointer rather than the shared_ptr, so the driver does
    // not own itself through its own handler.
    platform::RealTimeFrameDriver* raw = driver.get();
    driver->setPump([] {
        RenderView* view = RenderView::sharedView();
        return view ? view->pumpEvents() : true;
    });
    // Closing the window ends the director, which stops the loop at its purge.
    driver->setQuitHandler([raw] {
        if (Director* director = Director::currentDirector())
            director->end();
        else
            raw->stop();
    });
    return driver;
}

}  // namespace

DirectorCaller* DirectorCaller::sharedDirectorCaller() {
    if (!s_sharedCaller) s_sharedCaller = new DirectorCaller();
    return s_sharedCaller;
}

// The stopped driver stays in its slot. A later sharedDirectorCaller call builds a new caller.
void DirectorCaller::destroy() {
    if (platform::FrameDriver* driver = driverSlot().get()) driver->stop();
    delete s_sharedCaller;
    s_sharedCaller = nullptr;
}

void DirectorCaller::setFrameDriver(std::shared_ptr<platform::FrameDriver> driver) {
    // The old driver is stopped before it is replaced. A null argument leaves the slot empty, so
    // the next frameDriver call builds the default driver.
    if (driverSlot()) driverSlot()->stop();
    driverSlot() = std::move(driver);
}

platform::FrameDriver* DirectorCaller::frameDriver() {
    if (!driverSlot()) driverSlot() = makeDefaultDriver();
    return driverSlot().get();
}

// Converts seconds to a frame count at 60 per second, truncated: 0.05 s gives 3, and anything
// under 1/60 s gives 0.
int DirectorCaller::framesForInterval(double seconds) { return static_cast<int>(seconds * 60.0); }

void DirectorCaller::startMainLoop() { frameDriver()->start(interval_, &DirectorCaller::doCaller); }

// Calls start again right away so that the driver uses the new interval.
void DirectorCaller::setAnimationInterval(double seconds) {
    interval_ = framesForInterval(seconds);
    startMainLoop();
}

// A frame with no current director does nothing.
void DirectorCaller::doCaller() {
    if (Director* director = Director::currentDirector()) director->mainLoop();
}

}  // namespace engine
