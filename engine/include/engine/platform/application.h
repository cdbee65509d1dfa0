#pragma once
// The application base class: exactly one object of a subclass exists; `run`
// launches it and, when launching succeeds, runs the frame loop.
#include "engine/platform/system.h"

namespace engine {

class ApplicationProtocol {
public:
    virtual ~ApplicationProtocol() = default;
    // Sets up the game; the frame loop starts only when this returns true.
    virtual bool applicationDidFinishLaunching() = 0;
    virtual void applicationDidEnterBackground() = 0;
    virtual void applicationWillEnterForeground() = 0;
};

class Application : public ApplicationProtocol {
public:
    // A second application object fails the assertion "! sm_pSharedApplication".
    Application();
    ~Application() override;

    // Fails its assertion when there is no application object.
    static Application* sharedApplication();
    // The application object or null.
    static Application* currentApplication() { return sm_pSharedApplication; }

    // Calls applicationDidFinishLaunching; on true starts the frame driver
    // and, for a driver that blocks (the real-time one), returns when the
    // loop has ended. 0 in both cases; 1 (with a logged reason) when no GL
    // view exists after launching.
    int run();

    virtual void applicationDidReceiveMemoryWarning() {}
    // Opens http and https URLs with the desktop's opener (never through a
    // shell); with a headless view the URL is only logged.
    virtual void openURL(const char* url);
    // Restarts the frame driver at the interval (seconds).
    virtual void setAnimationInterval(double interval);
    // From GAMECLIENT_LANGUAGE or the locale environment.
    virtual LanguageType getCurrentLanguage();
    // From GAMECLIENT_TARGET_PLATFORM: 4 phone (default) or 5 tablet.
    virtual TargetPlatform getTargetPlatform();
    // Hooks that the application's subclass fills; nothing here.
    virtual void platformLogin(const char* token) {}
    virtual void platformLoginResult(int result) {}
    virtual void platformEvent(int code, const char* text) {}
    // Called by the director's main loop just before the director is purged.
    virtual void onBeforePurge() {}

private:
    static Application* sm_pSharedApplication;
};

}  // namespace engine
