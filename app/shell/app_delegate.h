#pragma once
// The program's engine application: the start-up sequence and the life
// cycle as the platform shell reports it.
#include <lua.hpp>

#include <vector>

#include "engine/platform/application.h"

class AppDelegate : public engine::Application {
public:
    AppDelegate() = default;
    ~AppDelegate() override = default;

    // The start-up sequence; always true.
    bool applicationDidFinishLaunching() override;
    // Stops the animation, calls the scripts' background function, pauses
    // the music.
    void applicationDidEnterBackground() override;
    // Starts the animation, calls the foreground function, resumes the music.
    void applicationWillEnterForeground() override;
    void applicationDidReceiveMemoryWarning() override;
    // The store sign-in: the scripts' request, and the kit's user centre
    // (code 0; other codes do nothing).
    void platformLogin(const char* token) override;
    void platformEvent(int code, const char* text) override;
};

// The script module openers in the order the application registers them.
std::vector<lua_CFunction> script_module_openers();
