/*
 * Desktop implementations of platform queries: settings lookup through clib, language and
 * target-platform detection from settings and locale variables, content-scale parsing, and opening
 * web links with an external program. The parse functions share one contract. On bad input they
 * return false and write a reason, and they write the result only on success. This lets the
 * setting readers keep their defaults when a value is missing or invalid.
 */
#include "engine/platform/system.h"

#include <spawn.h>
#include <strings.h>
#include <sys/wait.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "clib/base/log.h"
#include "clib/base/settings.h"

// The process environment, passed unchanged to the spawned URL opener.
extern char** environ;

namespace engine {

void MessageBox(const char* message, const char* title) {
    // No dialog on the desktop: the user sees the text on stderr.
    clib::warning_log("%s: %s", title ? title : "", message ? message : "");
}

namespace platform {

void setSettingReader(SettingReader r) { clib::set_setting_reader(std::move(r)); }

const char* getSetting(const char* name) { return clib::get_setting(name); }

// Keeps the leading letters of a locale, lowercased, so "en_US.UTF-8" gives "en". A null locale
// gives an empty code.
std::string languageCodeOf(const char* locale) {
    std::string code;
    if (!locale) return code;
    for (const char* p = locale; *p && std::isalpha(static_cast<unsigned char>(*p)); ++p)
        code += static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
    // "C" and "POSIX" name no language; real codes have two or three letters.
    if (code.size() < 2 || code.size() > 3) code.clear();
    return code;
}

namespace {

// The accepted language codes and their types. parseLanguage's error message lists the same seven
// codes.
const struct {
    const char* code;
    LanguageType type;
} kLanguages[] = {
    {"zh", kLanguageChinese}, {"en", kLanguageEnglish}, {"fr", kLanguageFrench}, {"it", kLanguageItalian},
    {"de", kLanguageGerman},  {"es", kLanguageSpanish}, {"ru", kLanguageRussian},
};

}  // namespace

LanguageType languageTypeOf(const std::string& code) {
    for (const auto& row : kLanguages)
        if (code == row.code) return row.type;
    // Unknown codes fall back to English.
    return kLanguageEnglish;
}

// Unlike languageTypeOf, an unlisted code is an error here rather than English; for example,
// "pt_BR" fails.
bool parseLanguage(const char* text, LanguageType* out, std::string* why) {
    const std::string code = languageCodeOf(text);
    for (const auto& row : kLanguages) {
        if (code != row.code) continue;
        if (out) *out = row.type;
        return true;
    }
    if (why) *why = "expected one of zh, en, fr, it, de, es, ru";
    return false;
}

LanguageType currentLanguage() {
    // The names are checked in this order, so GAMECLIENT_LANGUAGE overrides the standard locale
    // variables. A value that is unset, empty or unusable, such as "C", moves the search on to the
    // next name.
    const char* names[] = {"GAMECLIENT_LANGUAGE", "LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
    for (const char* name : names) {
        const char* value = getSetting(name);
        if (!value || !*value) continue;
        // LANGUAGE is a priority list "fr:en"; its first entry counts.
        std::string first(value, std::strcspn(value, ":"));
        std::string code = languageCodeOf(first.c_str());
        if (!code.empty()) return languageTypeOf(code);
    }
    return kLanguageEnglish;
}

bool parseTargetPlatform(const char* text, TargetPlatform* out, std::string* why) {
    TargetPlatform v;
    // Only the exact strings "4" and "5" are accepted, so " 4" and "04" fail.
    if (text && std::strcmp(text, "4") == 0)
        v = kTargetIphone;
    else if (text && std::strcmp(text, "5") == 0)
        v = kTargetIpad;
    else {
        if (why) *why = "expected 4 (phone) or 5 (tablet)";
        return false;
    }
    if (out) *out = v;
    return true;
}

TargetPlatform targetPlatform() {
    TargetPlatform v = kTargetIphone;
    // On a missing or invalid value the parser leaves v unwritten, so the phone default stands.
    parseTargetPlatform(getSetting("GAMECLIENT_TARGET_PLATFORM"), &v, nullptr);
    return v;
}

bool parseContentScale(const char* text, float* out, std::string* why) {
    double scale = 1.0;
    // Bounds the scale to 0.25 and 8. On failure, *out is not written.
    if (!clib::parse_setting_number(text, 0.25, 8.0, &scale, why)) return false;
    if (out) *out = static_cast<float>(scale);
    return true;
}

float contentScaleSetting() {
    float scale = 1.0f;
    const char* value = getSetting("GAMECLIENT_CONTENT_SCALE");
    // An empty or unparsable setting leaves the scale at 1.
    if (value && *value) parseContentScale(value, &scale, nullptr);
    return scale;
}

bool isOpenableURL(const char* url) {
    if (!url) return false;
    std::size_t schemeLength = 0;
    if (strncasecmp(url, "http://", 7) == 0)
        schemeLength = 7;
    else if (strncasecmp(url, "https://", 8) == 0)
        schemeLength = 8;
    else
        return false;
    if (url[schemeLength] == '\0') return false;  // no host
    // A space, a control character or DEL anywhere in the URL rejects it; bytes above 0x7F pass.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(url); *p; ++p)
        if (*p <= 0x20 || *p == 0x7F) return false;
    return true;
}

bool openURL(const char* url, bool launch, const char* opener) {
    if (!isOpenableURL(url)) {
        clib::debug_log("openURL: refused %s (only http and https URLs are opened)", url ? url : "(null)");
        return false;
    }
    // With launch off, the URL is only logged and the result is false, because nothing was opened.
    if (!launch) {
        clib::debug_log("openURL: %s", url);
        return false;
    }
    const char* program = opener && *opener ? opener : "xdg-open";
    // The opener is spawned directly rather than through a shell, so the URL reaches it as a
    // single argument.
    char* argv[] = {const_cast<char*>(program), const_cast<char*>(url), nullptr};
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, program, nullptr, nullptr, argv, environ);
    if (rc != 0) {
        // posix_spawnp returns the error number instead of setting errno, which is why strerror
        // takes rc.
        clib::debug_log("openURL: cannot start %s for %s (%s)", program, url, std::strerror(rc));
        return false;
    }
    // Reap the opener in the background so it never lingers as a zombie.
    std::thread([pid] {
        int status = 0;
        // waitpid is retried only when a signal interrupts it.
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

}  // namespace platform
}  // namespace engine
