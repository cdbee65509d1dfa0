#include "clib/file/refused_names.h"

#include <cerrno>

#include "clib/base/log.h"

namespace clib {

namespace {

// Names are cut well before a terminal line fills.
constexpr std::size_t shown_name_bytes = 120;

std::string shown(const char* name) { return printable_text(name ? name : "(null)", shown_name_bytes); }

// Callers report errno after warning: writing the line keeps it.
void report(const std::string& line, const char* key) {
    const int saved = errno;
    refused_name_warnings().report(line, "", key);
    errno = saved;
}

}  // namespace

rate_limited_reporter& refused_name_warnings() {
    // Never destroyed: files are touched by statics at exit.
    static rate_limited_reporter* reporter = new rate_limited_reporter(rate_limited_reporter::level::warning);
    return *reporter;
}

// One key per kind: a script that walks many linked names is one message,
// its count and its latest name, however many names it tries.
void warn_linked_name(const char* name) {
    report("refused the file name " + shown(name) + ": a symbolic link stands at its place in the write path",
           "linked place");
}

void warn_linked_path(const std::string& path) {
    report("refused " + shown(path.c_str()) + ": a symbolic link stands on its way in the write path", "linked place");
}

void warn_leaving_name(const char* name) {
    report("refused the file name " + shown(name) + ": it leaves its folder", "leaving name");
}

}  // namespace clib
