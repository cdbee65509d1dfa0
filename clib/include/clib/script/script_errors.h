#pragma once
// Script errors as the user sees them: where in the scripts an error was
// raised, and one reporter that writes every script error on stderr.
//
// Every protected call into the scripts goes through traceback_pcall, whose
// message handler notes the Lua stack at the point of the error (native
// code: the scripts' state has no debug library). The callers report a
// failure with report_script_error:
//
//   gameclient: error: script function ui.on_end: logic/e.sdt:12: boom
//   stack traceback:
//   	[C]: in function 'error'
//   	logic/e.sdt:12: in function 'check'
//   	logic/e.sdt:20: in function <logic/e.sdt:19>
//
// The same error again within a second (a per-frame function that fails
// every frame; the same function failing at the same place, whatever the
// text) is only counted, and written once a second with the count.
//
// The calls into the scripts catch std::bad_alloc at their boundary: a
// script that runs out of memory (Lua's "not enough memory") is reported
// as any other error, and when memory is too short even for the report,
// report_script_memory_error writes a fixed line instead. The caller goes
// on either way.
// Main thread only, as every call into the scripts.
#include <lua.hpp>

#include <string>

#include "clib/base/rate_limited_reporter.h"

namespace clib {

// The message handler: leaves the error value as it is and notes the
// traceback of the stack it was raised on, for traceback_pcall to hand back.
int script_traceback_handler(lua_State* L);

// lua_pcall of the function and the nargs arguments on top of the stack,
// with script_traceback_handler as its message handler; the stack is left
// as lua_pcall leaves it. After an error, *traceback (when given) holds
// "stack traceback:" and one "\t<where>: in <function>" line per level of
// the scripts' stack, or nothing when no frame was there to show (a chunk
// that did not compile, a memory error, a native exception). A native
// exception that went through Lua itself is returned as -1, with the stack
// set back below the function. A call made from outside the scripts starts
// a new grace for a stop request (script_stop.h).
int traceback_pcall(lua_State* L, int nargs, int nresults, std::string* traceback);

// The reporter of every script error (error level, one second).
rate_limited_reporter& script_error_reporter();

// Reports a script error: the line "<what>: <message>" (what names the
// script or the function called, "script function ui.on_end"), then the
// traceback. The name and the message are made printable and cut
// (printable_text): an error text cannot break the line or fill the log.
void report_script_error(const std::string& what, const std::string& message, const std::string& traceback);

// The text of the error value at index, as a report shows it: a string
// made printable and cut at log_text_limit (a 64 MiB error text is not
// copied whole), a number formatted, any other value named by its type.
// Allocates nothing in the Lua state.
std::string script_error_text(lua_State* L, int index);

// Reports, without allocating, that a call ran out of memory: the line
// "<what> <name>: not enough memory". For the boundaries of the calls into
// the scripts, when building the normal report failed with std::bad_alloc;
// such reports are written at most once a second, with the count of the
// others.
void report_script_memory_error(const char* what, const char* name) noexcept;

}  // namespace clib
