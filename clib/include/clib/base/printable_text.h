#pragma once
// Text from outside (a script's error, a file name, a peer's bytes, a
// setting) made fit for one log line: it can neither break the line, nor
// drive the terminal, nor fill the log.
//
// Control bytes are shown escaped: "\n", "\r", "\t", else "\x1b" and the
// like; so are bytes that are not UTF-8 and the C1 controls encoded in
// UTF-8 (U+0080 to U+009F, which some terminals obey). A backslash stays as
// it is. Printable text, UTF-8 included, is kept.
//
// Past max bytes the text is cut (never inside a character) and ends in
// "... (N bytes cut)", N counting the bytes of the original left out; the
// result, note included, is never longer than max (a max too small for the
// note gives the note alone). The result is printable itself, so a text made
// printable twice comes out as it went in.
//
//   warning_log("refused the file name %s: ...", printable_text(name).c_str());
//   report(what + ": " + printable_text(message, log_text_limit));
#include <cstddef>
#include <string>

namespace clib {

// The length outside text is cut to in a log line that carries it: the
// error text of a script, a name, what a peer sent.
constexpr std::size_t log_text_limit = 4096;
// The length every log line is cut to, whatever its caller put in it.
constexpr std::size_t log_line_limit = 2 * log_text_limit;

std::string printable_text(const std::string& text, std::size_t max = 80);
std::string printable_text(const char* data, std::size_t size, std::size_t max);

// The same into a caller's buffer of out_size bytes (a terminating zero
// included), for paths that must not allocate (a report made while memory
// is short): the text is cut to fit. Returns the length written.
std::size_t printable_text(char* out, std::size_t out_size, const char* data, std::size_t size) noexcept;

// Several lines (a traceback, a report and its detail lines): the line
// feeds that separate them are kept and so are tabs; every other control
// byte is escaped, and each line is cut to max_line bytes.
std::string printable_lines(const std::string& text, std::size_t max_line);

}  // namespace clib
