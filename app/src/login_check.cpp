/*
 * Checks a sign-in token against a configured login service over HTTPS, on a thread of its own.
 * libcurl is loaded lazily through a table of function pointers, set up once. The settings come
 * from the environment; check_environment validates them and names the faulty variable, while
 * from_environment just reads them. run_login_check posts the token and key as a form and passes
 * only a 2xx reply that is neither empty nor "false"; start_login_check copies its inputs into
 * shared state, runs that check in a task and reports through the done callback.
 */
#include "app/login_check.h"

#include <curl/curl.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <strings.h>
#include <unistd.h>

#include "clib/base/log.h"
#include "clib/base/settings.h"
#include "clib/base/system_library.h"
#include "clib/task/task.h"

namespace {

// libcurl, with the TLS, Kerberos and LDAP libraries it needs, is opened at
// the first check, not at start-up: most runs never sign in.
#define LOGIN_CURL_FUNCTIONS(X)                                                                                     \
    X(curl_global_init) X(curl_easy_init) X(curl_easy_cleanup) X(curl_easy_setopt) X(curl_easy_perform)       \
    X(curl_easy_getinfo) X(curl_easy_strerror) X(curl_easy_escape) X(curl_free) X(curl_url) X(curl_url_set) \
    X(curl_url_get) X(curl_url_cleanup)

// The same function list declares a slot here and is looked up at 666, so one entry in the macro
// covers both.
struct curl_functions {
    LOGIN_CURL_FUNCTIONS(CLIB_LIBRARY_SLOT)
};

// The functions, loaded once (libcurl's global set-up with them); null with
// the reason when the library cannot be used.
const curl_functions* curl_library(std::string* reason) {
    // A function-local static: the library is opened and set up once, and each later call only
    // asks the table, getting null and a reason every time while loading fails.
    static const clib::library_functions<curl_functions> table(
        CLIENT_SONAME_CURL, [](clib::system_library& lib, curl_functions& f) {
            // The expansion starts from true; unless it stays true the load fails, so
            // curl_global_init runs only with a complete table.
            if (!(true LOGIN_CURL_FUNCTIONS(CLIB_LIBRARY_FIND))) return false;
            f.curl_global_init(CURL_GLOBAL_DEFAULT);
            return true;
        });
    std::string why;
    const curl_functions* api = table.get(&why);
    if (!api && reason) *reason = "no HTTPS client: " + why;
    return api;
}

// An unset setting and an empty one both come back as an empty text.
std::string env(const char* name) {
    const char* v = clib::get_setting(name);
    return v ? v : "";
}

std::size_t keep_body(char* data, std::size_t size, std::size_t count, void* user) {
    // Returning the full byte count tells libcurl all was taken; any other count would abort the
    // transfer.
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

// The value escaped for a form body; false when libcurl cannot take it
// (longer than its int length, or out of memory).
bool escaped(const curl_functions& api, CURL* curl, const std::string& value, std::string* out) {
    out->clear();
    if (value.empty()) return true;  // a length of 0 would make libcurl measure the text itself
    if (value.size() > static_cast<std::size_t>(INT_MAX)) return false;
    char* e = api.curl_easy_escape(curl, value.data(), static_cast<int>(value.size()));
    if (!e) return false;
    out->assign(e);
    api.curl_free(e);
    return true;
}

// The address's scheme is https, or http to a loopback host when allowed.
bool address_allowed(const curl_functions& api, const login_check_settings& s, std::string* reason) {
    // A null handle or a failed parse leaves ok false; the parts and the handle are freed on every
    // path.
    CURLU* u = api.curl_url();
    char* scheme = nullptr;
    char* host = nullptr;
    bool ok = false;
    if (u && api.curl_url_set(u, CURLUPART_URL, s.url.c_str(), 0) == CURLUE_OK &&
        api.curl_url_get(u, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
        api.curl_url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK) {
        if (strcasecmp(scheme, "https") == 0)
            ok = true;
        else if (s.plain_loopback && strcasecmp(scheme, "http") == 0)
            ok = std::strcmp(host, "127.0.0.1") == 0 || std::strcmp(host, "[::1]") == 0 ||
                 strcasecmp(host, "localhost") == 0;
    }
    // Only an empty address gets its own reason; every other failure, a parse error included,
    // reads as not https.
    if (!ok && reason) *reason = s.url.empty() ? "no login service address" : "the login service address is not https";
    api.curl_free(scheme);
    api.curl_free(host);
    api.curl_url_cleanup(u);
    return ok;
}

}  // namespace

login_check_settings login_check_settings::from_environment() {
    login_check_settings s;
    s.url = env("GAMECLIENT_LOGIN_URL");
    s.ca_file = env("GAMECLIENT_LOGIN_CA");
    const std::string loopback = env("GAMECLIENT_LOGIN_PLAIN_LOOPBACK");
    // A malformed switch is ignored here and plain_loopback keeps its default; check_environment
    // is the one that reports it.
    if (!loopback.empty()) clib::parse_setting_switch(loopback.c_str(), &s.plain_loopback, nullptr);
    return s;
}

bool login_check_settings::check_environment(std::string* why) {
    login_check_settings s;
    const std::string loopback = env("GAMECLIENT_LOGIN_PLAIN_LOOPBACK");
    std::string reason;
    // The switch is parsed first because the address check depends on it.
    if (!loopback.empty() && !clib::parse_setting_switch(loopback.c_str(), &s.plain_loopback, &reason)) {
        if (why) *why = "GAMECLIENT_LOGIN_PLAIN_LOOPBACK=" + clib::printable_text(loopback) + ": " + reason;
        return false;
    }
    s.url = env("GAMECLIENT_LOGIN_URL");
    // An empty address skips the check and never loads libcurl.
    if (!s.url.empty()) {
        const curl_functions* api = curl_library(&reason);
        if (!api) {
            if (why) *why = "GAMECLIENT_LOGIN_URL=" + clib::printable_text(s.url) + ": " + reason;
            return false;
        }
        if (!address_allowed(*api, s, &reason)) {
            if (why)
                *why = "GAMECLIENT_LOGIN_URL=" + clib::printable_text(s.url) + ": expected an https:// address" +
                       (s.plain_loopback ? " or http:// to 127.0.0.1, ::1 or localhost" : "");
            return false;
        }
    }
    s.ca_file = env("GAMECLIENT_LOGIN_CA");
    if (!s.ca_file.empty() && ::access(s.ca_file.c_str(), R_OK) != 0) {
        if (why) *why = "GAMECLIENT_LOGIN_CA=" + clib::printable_text(s.ca_file) + ": expected a readable CA file";
        return false;
    }
    return true;
}

bool run_login_check(const login_check_settings& settings, const std::string& token, const std::string& key,
                     std::string* reason) {
    const curl_functions* api = curl_library(reason);
    if (!api || !address_allowed(*api, settings, reason)) return false;
    // The handle is freed by curl_easy_cleanup on every return below.
    std::unique_ptr<CURL, void (*)(CURL*)> curl(api->curl_easy_init(), api->curl_easy_cleanup);
    if (!curl) {
        if (reason) *reason = "no HTTP handle";
        return false;
    }
    CURL* c = curl.get();
    std::string token_field, key_field;
    if (!escaped(*api, c, token, &token_field) || !escaped(*api, c, key, &key_field)) {
        if (reason) *reason = "the sign-in token cannot be sent";
        return false;
    }
    // Each value is percent-escaped, so a token "a b" is sent as "token=a%20b&tokenkey=...".
    const std::string body = "token=" + token_field + "&tokenkey=" + key_field;
    std::string reply;
    char error[CURL_ERROR_SIZE] = {0};
    api->curl_easy_setopt(c, CURLOPT_URL, settings.url.c_str());
    // libcurl itself refuses plain http unless loopback is allowed, on top of the address check.
    api->curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, settings.plain_loopback ? "https,http" : "https");
    api->curl_easy_setopt(c, CURLOPT_POST, 1L);
    // The body is not copied; it lives until this function returns, after the transfer.
    api->curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.c_str());
    api->curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    api->curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, settings.timeout_ms);
    // No signals for timeouts, as the check runs off the main thread.
    api->curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    api->curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    api->curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!settings.ca_file.empty()) api->curl_easy_setopt(c, CURLOPT_CAINFO, settings.ca_file.c_str());
    api->curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, keep_body);
    api->curl_easy_setopt(c, CURLOPT_WRITEDATA, &reply);
    api->curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
    const CURLcode result = api->curl_easy_perform(c);
    if (result != CURLE_OK) {
        // The error buffer starts zeroed, so an empty one means libcurl wrote nothing and the
        // generic text is used.
        if (reason) *reason = error[0] ? error : api->curl_easy_strerror(result);
        return false;
    }
    long status = 0;
    api->curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    // Redirects are not followed, so a 302 fails here.
    if (status < 200 || status > 299) {
        if (reason) *reason = "status " + std::to_string(status);
        return false;
    }
    // Only an exact "false" is a refusal: "false\n" or " false" passes, and a 204 with no body
    // fails as empty.
    if (reply.empty() || reply == "false") {
        if (reason) *reason = reply.empty() ? "an empty reply" : "refused";
        return false;
    }
    return true;
}

void start_login_check(const login_check_settings& settings, const std::string& token, const std::string& key,
                       std::function<void(bool passed)> done) {
    // Loaded here, on the caller's thread: the check's own thread then
    // only finds it.
    curl_library(nullptr);
    // Shared by both lambdas and kept alive by them, so the caller's arguments may go away at
    // once.
    struct state {
        login_check_settings settings;
        std::string token, key, reason;
        bool passed = false;
        std::function<void(bool)> done;
    };
    auto s = std::make_shared<state>();
    s->settings = settings;
    s->token = token;
    s->key = key;
    s->done = std::move(done);
    // Passed as both of the task's last two callbacks and called directly when no thread is had;
    // the done callback may be empty.
    auto finish = [s](clib::task*) {
        if (!s->passed) clib::debug_log("[login] sign-in check refused: %s", s->reason.c_str());
        if (s->done) s->done(s->passed);
        return true;
    };
    // A thread of its own: a slow service never holds up the shared
    // worker's file writes.
    clib::task* t = new clib::task(
        0,
        [s](clib::task*) {
            s->passed = run_login_check(s->settings, s->token, s->key, &s->reason);
            return true;
        },
        finish, finish);
    // On failure, finish runs on the caller's thread, so done is called before this function
    // returns.
    if (!clib::taskmanager::get_instance().add_task(t, 1)) {
        s->reason = "no thread for the check";
        finish(t);
    }
    t->del_ref();
}
