#include "clib/runtime/shutdown.h"

#include <boost/serialization/singleton.hpp>

#include "clib/net/net_manager.h"
#include "clib/process/timer.h"
#include "clib/script/script_engine.h"
#include "clib/script/script_manager.h"
#include "clib/task/task.h"

namespace clib {

void shutdown_runtime() {
    using boost::serialization::singleton;
    // Network first: sessions closed, I/O threads joined, queued events
    // released, so no handler runs once the services below are gone.
    net_manager::shutdown_all();
    if (!singleton<taskmanager>::is_destroyed()) taskmanager::get_instance().stop();
    // Timer callables may reach the scripts: release them while Lua is open.
    if (!singleton<timer_manager_ex>::is_destroyed()) timer_manager_ex::get_instance().release_all();
    if (!singleton<script_manager>::is_destroyed()) script_manager::get_instance().clear();
    if (!singleton<script_engine_manager>::is_destroyed()) script_engine_manager::get_instance().release_all();
}

}  // namespace clib
