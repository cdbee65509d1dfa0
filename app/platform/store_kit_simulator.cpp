/*
 * Simulates the platform store kit from a scenario string of steps
 * "TRIGGER>ACTION[:ARGUMENT][@DELAY]" separated by ';'. Each kit call fires its trigger, which
 * takes the first unused step for that trigger and, unless the action is "close", queues a report
 * due after the delay. poll hands due reports to the delegate in queue order and then fires the
 * report's action as a trigger, so one step can start the next. shared() builds the single kit
 * once, from the GAMECLIENT_STORE_KIT setting.
 */
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "app/platform/store_kit.h"
#include "clib/base/settings.h"
#include "clib/base/log.h"

namespace platform {

namespace {

// The action names that produce reports are triggers too, which lets a delivered report start a
// further step.
const char* const triggers[] = {"launch", "show", "user-centre", "update-check", "sign-in", "quick", "sign-out",
                                "update-cancelled"};

bool known_trigger(const std::string& t) {
    for (const char* k : triggers)
        if (t == k) return true;
    return false;
}

// At most seven digits, so the atoi result is at most 9999999 and fits an int.
bool parse_delay(const std::string& text, int& out) {
    if (text.empty() || text.size() > 7) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    out = std::atoi(text.c_str());
    return true;
}

}  // namespace

store_kit& store_kit::shared() {
    // Built on the first call and never freed; a bad scenario is reported on stderr and leaves the
    // kit with no steps.
    static store_kit* kit = [] {
        auto* k = new store_kit();
        const char* scenario = clib::get_setting("GAMECLIENT_STORE_KIT");
        std::string error;
        if (scenario && *scenario && !k->set_scenario(scenario, &error))
            std::fprintf(stderr, "gameclient: GAMECLIENT_STORE_KIT: %s; the store kit does nothing\n", error.c_str());
        return k;
    }();
    return *kit;
}

bool store_kit::set_scenario(const std::string& scenario, std::string* error) {
    std::vector<step> steps;
    std::stringstream in(scenario);
    std::string item;
    while (std::getline(in, item, ';')) {
        // Empty items are skipped, so "a;;b" and a trailing ';' are accepted.
        if (item.empty()) continue;
        auto fail = [&](const char* why) {
            if (error) *error = std::string(why) + " in \"" + item + "\"";
            return false;
        };
        step s;
        const std::size_t arrow = item.find('>');
        if (arrow == std::string::npos) return fail("no TRIGGER>ACTION");
        s.trigger = item.substr(0, arrow);
        std::string action = item.substr(arrow + 1);
        // The last '@' starts the delay: "show>sign-in:abc@250" gives trigger show, action
        // sign-in, argument abc and a delay of 250 ms. Without an '@' the step keeps its default
        // delay.
        const std::size_t at = action.rfind('@');
        if (at != std::string::npos) {
            if (!parse_delay(action.substr(at + 1), s.delay_ms)) return fail("a bad delay");
            action.erase(at);
        }
        const std::size_t colon = action.find(':');
        s.action = action.substr(0, colon);
        if (colon != std::string::npos) s.argument = action.substr(colon + 1);
        if (!known_trigger(s.trigger)) return fail("an unknown trigger");
        // sign-in, quick and sign-out need an argument; update-cancelled and close must not have
        // one. Thus "show>close:x" and "show>sign-in" both fail.
        const bool needs_argument = s.action == "sign-in" || s.action == "quick" || s.action == "sign-out";
        if (!needs_argument && s.action != "update-cancelled" && s.action != "close") return fail("an unknown action");
        if (needs_argument == s.argument.empty()) return fail("a wrong argument");
        steps.push_back(s);
    }
    // The steps are replaced only when every item parsed; a failure keeps the previous scenario
    // and queue.
    steps_ = std::move(steps);
    // Reports still pending from the previous scenario are dropped.
    queue_.clear();
    return true;
}

bool store_kit::check_scenario(const std::string& scenario, std::string* error) {
    // A throwaway kit validates the scenario without touching the shared one.
    store_kit probe;
    return probe.set_scenario(scenario, error);
}

void store_kit::fire(const std::string& trigger) {
    // Steps are taken in scenario order, each at most once.
    for (step& s : steps_) {
        if (s.used || s.trigger != trigger) continue;
        s.used = true;
        // A close step uses up its trigger's turn but queues nothing.
        if (s.action != "close") queue_.push_back({clock::now() + std::chrono::milliseconds(s.delay_ms), s.action, s.argument});
        return;
    }
}

void store_kit::launch() { fire("launch"); }

void store_kit::check_update() {
    clib::debug_log("[store] update check");
    fire("update-check");
}

void store_kit::show_sign_in_view() {
    ++shown_;
    clib::debug_log("[store] sign-in view shown (option %d)", sign_in_option_);
    fire("show");
}

void store_kit::show_user_centre() {
    clib::debug_log("[store] user centre shown");
    fire("user-centre");
}

void store_kit::poll() {
    // In order: a report waits for the ones queued before it.
    while (!queue_.empty() && queue_.front().due <= clock::now()) {
        // Copied before the pop, because the reference to the front element would no longer be
        // valid afterwards.
        const report r = queue_.front();
        queue_.pop_front();
        if (delegate_) {
            if (r.action == "sign-in")
                delegate_->on_sign_in(r.argument);
            else if (r.action == "quick")
                delegate_->on_quick_sign_in(r.argument);
            else if (r.action == "sign-out")
                delegate_->on_sign_out(r.argument);
            else if (r.action == "update-cancelled")
                delegate_->on_update_cancelled();
        }
        // Fired even without a delegate, so a chain such as
        // "show>sign-in:a;sign-in>sign-out:a@1000" still runs.
        fire(r.action);
    }
}

}  // namespace platform
