/*
 * Reads named settings through a replaceable reader, falling back to the process environment while
 * no reader is installed, and checks setting texts as bounded real numbers, whole counts or on/off
 * switches. Each parser writes to out only when the text is accepted. On refusal it returns false
 * and, when why is given, stores a message naming what would have been accepted. The reader lives
 * in one function-local static, so a reader set once serves every later get_setting call.
 */
#include "clib/base/settings.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace clib {

namespace {
// Built on its first use, so the reader exists before any call that sets or reads it.
setting_reader& reader() {
    static setting_reader r;
    return r;
}

bool refuse(std::string* why, std::string text) {
    if (why) *why = std::move(text);
    return false;
}

// The shortest text of a bound: "0.25", "8", "65536".
std::string number_text(double v) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%g", v);
    return buffer;
}
}  // namespace

void set_setting_reader(setting_reader r) { reader() = std::move(r); }

const char* get_setting(const char* name) {
    const setting_reader& r = reader();
    // An empty reader, tested through its boolean conversion, means none is installed.
    return r ? r(name) : std::getenv(name);
}

bool parse_setting_number(const char* text, double lo, double hi, double* out, std::string* why) {
    char* end = nullptr;
    const double v = text && *text ? std::strtod(text, &end) : 0.0;
    // strtod must use up the whole text, so "2.5x" is refused, as are "inf", "nan" and any value
    // outside lo to hi.
    if (!text || !*text || end == text || *end != '\0' || !std::isfinite(v) || v < lo || v > hi)
        return refuse(why, "expected a number from " + number_text(lo) + " to " + number_text(hi));
    if (out) *out = v;
    return true;
}

bool parse_setting_count(const char* text, std::uint64_t lo, std::uint64_t hi, std::uint64_t* out,
                         std::string* why) {
    bool digits = text && *text;
    // Only decimal digits pass, so a sign, a space or "0x" is refused before strtoull, which would
    // otherwise take a leading "-" and wrap it.
    for (const char* p = text; digits && *p; ++p) digits = *p >= '0' && *p <= '9';
    // Cleared so that ERANGE can only come from this conversion, as with "99999999999999999999".
    errno = 0;
    const unsigned long long v = digits ? std::strtoull(text, nullptr, 10) : 0;
    if (!digits || errno == ERANGE || v < lo || v > hi) {
        std::string expected = "expected a whole number from " + std::to_string(lo);
        // With hi at UINT64_MAX and lo at 0 the message reads "expected a whole number from 0 up".
        expected += hi == UINT64_MAX ? std::string(" up") : " to " + std::to_string(hi);
        return refuse(why, expected);
    }
    if (out) *out = v;
    return true;
}

bool parse_setting_switch(const char* text, bool* out, std::string* why) {
    if (!text) return refuse(why, "expected on or off");
    bool v;
    // Only these exact texts count: "ON", "yes" or " on" are refused.
    if (std::strcmp(text, "on") == 0 || std::strcmp(text, "1") == 0)
        v = true;
    else if (std::strcmp(text, "off") == 0 || std::strcmp(text, "0") == 0)
        v = false;
    else
        return refuse(why, "expected on or off");
    if (out) *out = v;
    return true;
}

}  // namespace clib
