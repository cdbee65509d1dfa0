#pragma once
// Ordered shutdown of the core runtime, for the end of the program (and of
// test programs). Safe to call more than once; each service can be used
// again afterwards (the task worker restarts on the next add_task).
//
// Order: every network manager shuts down (sessions closed, I/O threads
// joined, queued events released); the task worker and task threads stop and are joined (queued tasks
// are released unrun); the timers are released; the script function lists
// are emptied; the script engines close their Lua states, before the script
// allocator goes.
namespace clib {

void shutdown_runtime();

}  // namespace clib
