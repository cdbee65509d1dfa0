/*
 * Connects a platform reachability monitor to the scripts. launch builds the monitor from the
 * GAMECLIENT_REACHABILITY setting and reports the starting internet and wifi statuses. poll then
 * reports again whenever the monitor says something changed. Internet status is reported on every
 * such poll, but wifi only when it differs from last_wifi_. Each report calls the script named by
 * internet_script_ or wifi_script_ when that name is set.
 */
#include "app/reachability_bridge.h"

#include <cstdio>
#include <cstdlib>

#include "app/script_call.h"
#include "clib/base/settings.h"
#include "clib/base/log.h"

reachability_bridge& reachability_bridge::get_instance() {
    static reachability_bridge bridge;
    return bridge;
}

void reachability_bridge::launch() {
    const char* setting = clib::get_setting("GAMECLIENT_REACHABILITY");
    std::string error;
    std::unique_ptr<platform::reachability_monitor> monitor =
        platform::make_reachability_monitor(setting && *setting ? setting : "real", &error);
    if (!monitor) {
        std::fprintf(stderr, "gameclient: GAMECLIENT_REACHABILITY=%s: %s; watching the real network\n", setting,
                     error.c_str());
        // When the setting builds no monitor, the real one is made instead, this time without
        // asking for error text.
        monitor = platform::make_reachability_monitor("real", nullptr);
    }
    launch(std::move(monitor));
}

void reachability_bridge::launch(std::unique_ptr<platform::reachability_monitor> monitor) {
    monitor_ = std::move(monitor);
    // A null monitor leaves the bridge with none, and poll and get_reach_internet then see
    // nothing.
    if (!monitor_) return;
    monitor_->launch();
    on_update_internet(monitor_->get_internet_status());
    // The launched wifi value is stored first, so poll's comparison starts from it.
    last_wifi_ = monitor_->get_wifi_status();
    on_update_wifi(last_wifi_);
}

void reachability_bridge::poll() {
    // A false poll means nothing to report this time.
    if (!monitor_ || !monitor_->poll()) return;
    on_update_internet(monitor_->get_internet_status());
    const int wifi = monitor_->get_wifi_status();
    if (wifi != last_wifi_) {
        last_wifi_ = wifi;
        on_update_wifi(wifi);
    }
}

int reachability_bridge::get_reach_internet() const {
    const int status = monitor_ ? monitor_->get_internet_status() : 0;
    // The monitor's codes are swapped: 1 becomes 2, 2 becomes 1, and anything else, or no monitor,
    // becomes 0.
    return status == 1 ? 2 : status == 2 ? 1 : 0;
}

void reachability_bridge::on_update_internet(int status) {
    clib::debug_log("%s internet status: %d ", "on_update_internet", status);
    if (internet_script_.empty()) return;
    clib::debug_log("%s script_internet_ status:%d ", "on_update_internet", status);
    // The script gets the raw monitor status as its one argument, not the swapped code.
    call_script_by_path(internet_script_.c_str(), 1, status);
}

void reachability_bridge::on_update_wifi(int status) {
    clib::debug_log("%s wifi status:%d ", "on_update_wifi", status);
    if (wifi_script_.empty()) return;
    clib::debug_log("%s script_wifi_ status:%d ", "on_update_wifi", status);
    call_script_by_path(wifi_script_.c_str(), 1, status);
}

void reachability_bridge::reset() {
    monitor_.reset();
    internet_script_.clear();
    last_wifi_ = 0;
}
