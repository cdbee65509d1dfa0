#pragma once
// Stopping the scripts when the program is asked to end.
//
// The program ends between frames; a script that never returns (a loop
// without end in a timer function, say) would keep that from ever coming.
// Once a stop has been asked (request_script_stop, from a signal handler),
// a hook makes every script that is still running a short while later raise
// an error, so control comes back to the program and it ends in order.
//
// The hook sits on each state from its start (threads made in it inherit
// it, so a loop in a coroutine is stopped too) and looks at the request
// every thousand instructions; with no stop asked, that look and Lua's count
// of instructions are all it costs. Once a stop was asked, a call into
// the scripts that has run for stop_grace_ms since the later of its start
// and the request raises "the client is stopping", and from then on raises
// again at every instruction until the call has returned to the program: a
// pcall in the script can catch the error, but cannot keep the loop going.
// Calls that end within the grace (a last frame's script functions) are left
// alone, so the ordered end still runs them.
//
// What the hook cannot stop: a native function that does not return (a read
// that waits for ever), and a message handler given to xpcall that does not
// return once the stop error reaches it (Lua runs it with hooks off). The
// program's second stop signal ends those.
//
// Main thread only, as every call into the scripts, except
// request_script_stop and script_stop_requested, which are
// async-signal-safe.
#include <lua.hpp>

namespace clib {

// How long a script call may still run once a stop was asked.
constexpr int stop_grace_ms = 100;

// The error text the hook raises (after the position, as any error).
extern const char* const script_stop_message;

// Asks the scripts to stop. Async-signal-safe; asking again changes nothing.
void request_script_stop() noexcept;
// Whether a stop has been asked. Async-signal-safe.
bool script_stop_requested() noexcept;
// Forgets the request (for tests: a program never takes it back).
void clear_script_stop() noexcept;

// Puts the stop hook on a state (a new one, before any thread is made in it).
void install_script_stop_hook(lua_State* L);
// Called as the program enters the scripts (every protected call): a call
// that is not made from inside a running script starts a new grace, and the
// state looks at the request at its usual pace again.
void begin_script_call(lua_State* L) noexcept;

}  // namespace clib
