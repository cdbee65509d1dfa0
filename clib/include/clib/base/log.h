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
//
// Whatever the callers put in them, the lines written stay lines: every
// line is made printable (printable_text: control bytes shown escaped) and
// cut at log_line_limit. A debug line keeps the line feeds it ends in.
// Callers cut the outside text they log to log_text_limit themselves, so
// that the note saying how much was cut is theirs.
#include <cstdint>
#include <functional>
#include <string>

#include "clib/base/printable_text.h"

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
// (rate_limited_reporter). The error and warning switches apply. The line
// feeds between the lines are kept and so are tabs: outside text goes into
// a line through printable_text, which escapes its line feeds.
void error_text(const std::string& text);
void warning_text(const std::string& text);
// A text of one line written as error_text writes it, without allocating
// (the report of a failure made while memory is short): the text is made
// printable into a fixed buffer (cut at about 1 KiB); the sink, which takes
// a string, gets the line only when one can be made.
void error_text_unallocated(const char* text) noexcept;
void warning_text_unallocated(const char* text) noexcept;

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

}  // namespace clib
