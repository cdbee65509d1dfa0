#pragma once
// The printf-style diagnostic calls of the system, with their switches.
//
// By default debug_log formats nothing and writes nowhere. A sink can be
// installed (tests capture lines this way), or the output switched to stderr
// or a file with the GAMECLIENT_LOG setting ("stderr" or a file path).
//
// error_log and warning_log are for what the user must see: one line on
// stderr, "<program>: error: <text>" (or "warning:"), whatever the setting,
// and the line without the program name to the sink too (when the sink is
// not stderr itself). A line equal to the one before is not repeated; the
// next different line is preceded by how often it was held back.
#include <cstdint>
#include <functional>
#include <string>

namespace clib {

int debug_log(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

int error_log(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;
int warning_log(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

// A text the user must see, written as error_log and warning_log write
// theirs ("<program>: error: " before its first line; further lines, a
// traceback say, follow as they are; the sink gets each line), but never
// held back as a repeat: for callers that limit their repeats themselves
// (rate_limited_reporter). The error and warning switches apply.
void error_text(const std::string& text);
void warning_text(const std::string& text);

// Switch bits (error and warning switch error_log and warning_log): 1 error, 2 warning, 4 log, 16 file. All on (255) at start.
enum : std::uint32_t { debug_error = 1, debug_warning = 2, debug_log_bit = 4, debug_file = 16 };
void start_debug_error(int on);
void start_debug_warning(int on);
void start_debug_log(int on);
void start_debug_file(int on);
std::uint32_t get_debug_flags();

// The log folder (at most 255 characters kept); null is ignored.
void set_log_path(const char* name);
const char* get_log_path();

// Where formatted lines go. An empty sink restores "nowhere".
using log_sink = std::function<void(const std::string& line)>;
void set_log_sink(log_sink sink);
// Applies the GAMECLIENT_LOG setting: "stderr", a file path, or empty for nowhere.
void configure_log_output(const char* setting);

// Text from outside (a peer, a file) made fit for one log line: control
// bytes become '?', and past max bytes it is cut and ends in "...".
std::string printable_text(const std::string& text, std::size_t max = 80);

}  // namespace clib
