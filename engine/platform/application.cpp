/*
 * Keeps the single Application in a static pointer: the constructor sets it and the destructor
 * clears it. run calls the launch hook, then starts the director caller's loop on the frame
 * driver. The other calls pass through to the director caller or to platform helpers.
 */
#include "engine/platform/application.h"

#include "clib/base/log.h"
#include "engine/base/assert.h"
#include "engine/platform/director_caller.h"
#include "engine/platform/render_view.h"

namespace engine {

Application* Application::sm_pSharedApplication = nullptr;

Application::Application() {
    ENGINE_ASSERT(!sm_pSharedApplication);
    sm_pSharedApplication = this;
}

Application::~Application() {
    ENGINE_ASSERT(this == sm_pSharedApplication);
    sm_pSharedApplication = nullptr;
}

Application* Application::sharedApplication() {
    ENGINE_ASSERT(sm_pSharedApplication);
    return sm_pSharedApplication;
}

int Application::run() {
    // A launch hook that declines ends the program with 0, the same code as a normal exit. A
    // missing GL view gives 1.
    if (!applicationDidFinishLaunching()) return 0;
    if (!RenderView::sharedView()) {
        clib::debug_log("cannot start: there is no GL view (no GL ES 2.0 context could be made)");
        return 1;
    }
    // start hands the driver the interval and the per-frame callback, and then run drives them.
    DirectorCaller::sharedDirectorCaller()->startMainLoop();
    DirectorCaller::frameDriver()->run();
    return 0;
}

void Application::openURL(const char* url) {
    RenderView* view = RenderView::sharedView();
    // With no view, or with a headless one, the platform helper is told not to launch anything.
    const bool launch = view && !view->isHeadless();
    platform::openURL(url, launch);
}

void Application::setAnimationInterval(double interval) {
    DirectorCaller::sharedDirectorCaller()->setAnimationInterval(interval);
}

LanguageType Application::getCurrentLanguage() { return platform::currentLanguage(); }

TargetPlatform Application::getTargetPlatform() { return platform::targetPlatform(); }

}  // namespace engine
