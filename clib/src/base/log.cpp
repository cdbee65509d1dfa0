#include "clib/base/log.h"

#include <errno.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>

namespace clib {

namespace {

struct log_state {
    std::mutex mutex;
    log_sink sink;
    bool sink_is_stderr = false;
    std::string last_user_line;
    unsigned held_back = 0;
    std::uint32_t flags = 255;
    char path[256] = {0};
};

log_state& state() {
    static log_state* s = new log_state();  // outlives every static that logs at exit
    return *s;
}

void set_bit(std::uint32_t bit, int on) {
    std::lock_guard<std::mutex> lock(state().mutex);
    if (on)
        state().flags |= bit;
    else
        state().flags &= ~bit;
}

std::string format_line(const char* format, va_list args) {
    char small[512];
    va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(small, sizeof small, format, args);
    std::string line;
    if (n >= static_cast<int>(sizeof small)) {
        line.resize(static_cast<std::size_t>(n) + 1);
        std::vsnprintf(&line[0], line.size(), format, copy);
        line.resize(static_cast<std::size_t>(n));
    } else if (n >= 0) {
        line.assign(small, static_cast<std::size_t>(n));
    }
    va_end(copy);
    return line;
}

// Every line the log writes is cut to this, whatever its caller did: the
// outside text a caller put in a line is cut to log_text_limit already, and
// the line around it is the program's own.
constexpr std::size_t line_cap = log_line_limit;

// A debug line made printable. Some formats end in a line feed: those at the
// end are kept; any other is shown escaped.
std::string printable_debug_line(const std::string& line) {
    std::size_t end = line.size();
    while (end > 0 && line[end - 1] == '\n') --end;
    std::string out = printable_text(line.data(), end, line_cap);
    out.append(line.size() - end, '\n');
    return out;
}

// Writes "<program>: " and the line on stderr, after the count of the line
// held back before it. Called with the log's lock held; allocates nothing.
void write_user_line(log_state& s, const char* line) {
    if (s.held_back)
        std::fprintf(stderr, "%s: (the previous message came %u more times)\n", program_invocation_short_name,
                     s.held_back);
    s.held_back = 0;
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, line);
}

// Writes one user text on stderr and to the sink. hold_repeats: a text
// equal to the one before is only counted. several_lines: the text's line
// feeds are kept (each line is made printable on its own); otherwise the
// text is one line and a line feed in it is shown escaped.
void user_text(std::uint32_t bit, const char* kind, const std::string& text, bool hold_repeats, bool several_lines) {
    const std::string line =
        std::string(kind) + ": " + (several_lines ? printable_lines(text, line_cap) : printable_text(text, line_cap));
    log_sink sink;
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        log_state& s = state();
        if (!(s.flags & bit)) return;
        if (hold_repeats && line == s.last_user_line) {
            ++s.held_back;
            return;
        }
        // A text written without holding leaves nothing to compare with.
        s.last_user_line = hold_repeats ? line : std::string();
        write_user_line(s, line.c_str());
        if (!s.sink_is_stderr) sink = s.sink;
    }
    if (!sink) return;
    // The sink takes lines: a text of several gives several.
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = line.find('\n', start);
        sink(line.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
}

// user_text for a text of one line, without allocating: the line is made
// printable into a buffer on the stack, and the sink, which takes a string,
// only gets it when one can be had.
void user_text_unallocated(std::uint32_t bit, const char* kind, const char* text) noexcept {
    char line[1024];
    const int head = std::snprintf(line, sizeof line, "%s: ", kind);
    const std::size_t used = head > 0 ? static_cast<std::size_t>(head) : 0;
    printable_text(line + used, sizeof line - used, text ? text : "", text ? std::strlen(text) : 0);
    log_sink sink;
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        log_state& s = state();
        if (!(s.flags & bit)) return;
        s.last_user_line.clear();
        write_user_line(s, line);
        if (!s.sink_is_stderr) {
            try {
                sink = s.sink;
            } catch (...) {
                return;
            }
        }
    }
    if (!sink) return;
    try {
        sink(std::string(line));
    } catch (...) {
        // Memory is short: stderr has the line.
    }
}

void user_line(std::uint32_t bit, const char* kind, const char* format, va_list args) {
    user_text(bit, kind, format_line(format, args), true, false);
}

}  // namespace

int debug_log(const char* format, ...) {
    if (!format) return 1;
    log_sink sink;
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        if (!state().sink) return 1;
        sink = state().sink;
    }
    va_list args;
    va_start(args, format);
    const std::string line = printable_debug_line(format_line(format, args));
    va_end(args);
    sink(line);
    return 1;
}

int error_log(const char* format, ...) {
    if (!format) return 1;
    va_list args;
    va_start(args, format);
    user_line(debug_error, "error", format, args);
    va_end(args);
    return 1;
}

int warning_log(const char* format, ...) {
    if (!format) return 1;
    va_list args;
    va_start(args, format);
    user_line(debug_warning, "warning", format, args);
    va_end(args);
    return 1;
}

void error_text(const std::string& text) { user_text(debug_error, "error", text, false, true); }

void warning_text(const std::string& text) { user_text(debug_warning, "warning", text, false, true); }

void error_text_unallocated(const char* text) noexcept { user_text_unallocated(debug_error, "error", text); }

void warning_text_unallocated(const char* text) noexcept { user_text_unallocated(debug_warning, "warning", text); }

void start_debug_error(int on) { set_bit(debug_error, on); }
void start_debug_warning(int on) { set_bit(debug_warning, on); }
void start_debug_log(int on) { set_bit(debug_log_bit, on); }
void start_debug_file(int on) { set_bit(debug_file, on); }
std::uint32_t get_debug_flags() {
    std::lock_guard<std::mutex> lock(state().mutex);
    return state().flags;
}

void set_log_path(const char* name) {
    if (!name) return;
    std::lock_guard<std::mutex> lock(state().mutex);
    std::strncpy(state().path, name, sizeof state().path - 1);
    state().path[sizeof state().path - 1] = '\0';
}

const char* get_log_path() { return state().path; }

void set_log_sink(log_sink sink) {
    std::lock_guard<std::mutex> lock(state().mutex);
    state().sink = std::move(sink);
    state().sink_is_stderr = false;
}

void configure_log_output(const char* setting) {
    if (!setting || !*setting) {
        set_log_sink(nullptr);
        return;
    }
    if (std::strcmp(setting, "stderr") == 0) {
        set_log_sink([](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); });
        std::lock_guard<std::mutex> lock(state().mutex);
        state().sink_is_stderr = true;  // error and warning lines are there already
        return;
    }
    std::FILE* f = std::fopen(setting, "a");
    if (!f) {
        std::fprintf(stderr, "%s: warning: cannot open the log file %s (%s), logging to stderr\n",
                     program_invocation_short_name, setting, std::strerror(errno));
        configure_log_output("stderr");
        return;
    }
    std::shared_ptr<std::FILE> file(f, [](std::FILE* fp) { std::fclose(fp); });
    set_log_sink([file](const std::string& line) {
        std::fprintf(file.get(), "%s\n", line.c_str());
        std::fflush(file.get());
    });
}

}  // namespace clib
