#pragma once
// The distribution store's account kit: its sign-in view, user centre and
// update check, and the reports it sends its delegate. On this platform a
// simulator plays the kit, driven by a scenario (GAMECLIENT_STORE_KIT):
//
//   steps separated by ';', each TRIGGER>ACTION[@DELAY_MS]
//   TRIGGER  launch, show (the sign-in view shown), user-centre,
//            update-check, or a report just delivered: sign-in, quick,
//            sign-out, update-cancelled
//   ACTION   sign-in:KEY, quick:KEY (a sign-in report with that token key),
//            sign-out:PLAYER, update-cancelled, close (the player closes the
//            view: nothing is reported)
//
// Each step is used once, by the first matching trigger in scenario order;
// a trigger with no step left does nothing (a shown view stays open). Reports
// are queued and delivered on the main thread by poll() once their delay
// has passed, in order. Example: the player signs in when the view is shown,
// later signs out and in again from the kit's own screens:
//   show>sign-in:K1@100;sign-in>sign-out:P7@500;sign-out>sign-in:K2@100
#include <chrono>
#include <deque>
#include <string>
#include <vector>

namespace platform {

class store_kit_delegate {
public:
    virtual ~store_kit_delegate() = default;
    virtual void on_sign_in(const std::string& token_key) = 0;
    virtual void on_quick_sign_in(const std::string& token_key) = 0;
    virtual void on_sign_out(const std::string& player_id) = 0;
    virtual void on_update_cancelled() = 0;
};

class store_kit {
public:
    // The process's kit, its scenario read from GAMECLIENT_STORE_KIT on
    // first use (a bad scenario is reported on stderr and none is used).
    static store_kit& shared();

    // False with a message in *error for a malformed scenario (nothing
    // changes then). Forgets queued reports and the delegate's steps used.
    bool set_scenario(const std::string& scenario, std::string* error);
    // Whether set_scenario would take the scenario (no kit changes).
    static bool check_scenario(const std::string& scenario, std::string* error);

    void set_delegate(store_kit_delegate* delegate) { delegate_ = delegate; }
    store_kit_delegate* get_delegate() const { return delegate_; }
    void set_sign_in_option(int option) { sign_in_option_ = option; }
    int get_sign_in_option() const { return sign_in_option_; }
    void launch();
    void check_update();
    void show_sign_in_view();
    void show_user_centre();
    // Main thread, once a frame: delivers the reports that are due.
    void poll();

    // Inspection (tests).
    int shown_count() const { return shown_; }
    bool has_queued() const { return !queue_.empty(); }

private:
    using clock = std::chrono::steady_clock;
    struct step {
        std::string trigger, action, argument;
        int delay_ms = 0;
        bool used = false;
    };
    struct report {
        clock::time_point due;
        std::string action, argument;
    };
    void fire(const std::string& trigger);

    std::vector<step> steps_;
    std::deque<report> queue_;
    store_kit_delegate* delegate_ = nullptr;
    int sign_in_option_ = 0;
    int shown_ = 0;
};

}  // namespace platform
