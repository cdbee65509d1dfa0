#pragma once
// Whether the internet can be reached, and over which kind of network, as
// the platform sees it: 0 not reachable, 1 through Wi-Fi (any network that
// is not a cellular one), 2 through the cellular network.
//
// The monitor is polled once a frame on the main thread and never blocks.
// Kinds, chosen by the GAMECLIENT_REACHABILITY setting:
//   real       the kernel's routing table over a non-blocking rtnetlink
//              socket: a default route through an up, running, non-loopback
//              interface gives 2 for a WWAN device and 1 for any other;
//              no such route gives 0 (the default kind)
//   fixed:N    always N (0, 1 or 2)
//   file:PATH  the number in the file PATH, read again whenever the file
//              changes (tests write it to change the network)
#include <memory>
#include <string>

namespace platform {

class reachability_monitor {
public:
    virtual ~reachability_monitor() = default;
    // Starts watching; the current status is known afterwards.
    virtual void launch() = 0;
    virtual int get_internet_status() const = 0;
    // Local Wi-Fi: 1 while the internet status is 1, else 0.
    virtual int get_wifi_status() const { return get_internet_status() == 1 ? 1 : 0; }
    // Takes in what changed since the last poll; true when the status did.
    virtual bool poll() = 0;
};

// The monitor of a setting; null with a message in *error for a setting
// that names no kind.
std::unique_ptr<reachability_monitor> make_reachability_monitor(const std::string& setting, std::string* error);
// Whether a setting names a kind; false with the same message otherwise.
bool check_reachability_setting(const std::string& setting, std::string* error);

}  // namespace platform
