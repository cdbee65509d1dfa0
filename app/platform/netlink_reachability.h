#pragma once
#include <memory>

#include "app/platform/reachability.h"

namespace platform {

// The monitor of the kernel's routing table (the "real" kind).
std::unique_ptr<reachability_monitor> make_netlink_reachability();

}  // namespace platform
