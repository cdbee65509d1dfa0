#pragma once
// Reachability for the scripts: the script function told of changes of the
// internet status, and the current status in the scripts' coding.
//
// The function receives the monitor's status (0 none, 1 Wi-Fi, 2 cellular);
// get_reach_internet answers 2 for Wi-Fi and 1 for cellular (0 none). Only
// changes after launch call the function. Main thread.
#include <memory>
#include <string>

#include "app/platform/reachability.h"

class reachability_bridge {
public:
    static reachability_bridge& get_instance();

    // Builds the monitor from GAMECLIENT_REACHABILITY (unset: real; a bad
    // setting is reported on stderr and treated as real) and launches it; the
    // current status is reported at once, before any script name is set.
    void launch();
    // Launches the given monitor in place of the setting's (tests).
    void launch(std::unique_ptr<platform::reachability_monitor> monitor);
    // Once a frame: reports a changed status.
    void poll();

    // nil or "" turns the calls off.
    void set_reach_internet_script(const char* name) { internet_script_ = name ? name : ""; }
    const std::string& get_reach_internet_script() const { return internet_script_; }
    int get_reach_internet() const;

    void on_update_internet(int status);
    void on_update_wifi(int status);

    // Forgets the monitor and the names (tests).
    void reset();

private:
    reachability_bridge() = default;

    std::unique_ptr<platform::reachability_monitor> monitor_;
    std::string internet_script_;
    std::string wifi_script_;  // no operation sets it
    int last_wifi_ = 0;
};
