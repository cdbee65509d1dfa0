#include "app/login_check.h"

#include <curl/curl.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <strings.h>
#include <unistd.h>

#include "clib/base/settings.h"
#include "clib/base/log.h"
#include "clib/task/task.h"

namespace {

std::string env(const char* name) {
    const char* v = clib::get_setting(name);
    return v ? v : "";
}

void global_init() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::size_t keep_body(char* data, std::size_t size, std::size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

std::string escaped(CURL* curl, const std::string& value) {
    char* e = curl_easy_escape(curl, value.data(), static_cast<int>(value.size()));
    std::string out = e ? e : "";
    curl_free(e);
    return out;
}

// The address's scheme is https, or http to a loopback host when allowed.
bool address_allowed(const login_check_settings& s, std::string* reason) {
    CURLU* u = curl_url();
    char* scheme = nullptr;
    char* host = nullptr;
    bool ok = false;
    if (u && curl_url_set(u, CURLUPART_URL, s.url.c_str(), 0) == CURLUE_OK &&
        curl_url_get(u, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
        curl_url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK) {
        if (strcasecmp(scheme, "https") == 0)
            ok = true;
        else if (s.plain_loopback && strcasecmp(scheme, "http") == 0)
            ok = std::strcmp(host, "127.0.0.1") == 0 || std::strcmp(host, "[::1]") == 0 ||
                 strcasecmp(host, "localhost") == 0;
    }
    if (!ok && reason) *reason = s.url.empty() ? "no login service address" : "the login service address is not https";
    curl_free(scheme);
    curl_free(host);
    curl_url_cleanup(u);
    return ok;
}

}  // namespace

login_check_settings login_check_settings::from_environment() {
    login_check_settings s;
    s.url = env("GAMECLIENT_LOGIN_URL");
    s.ca_file = env("GAMECLIENT_LOGIN_CA");
    const std::string loopback = env("GAMECLIENT_LOGIN_PLAIN_LOOPBACK");
    if (!loopback.empty()) clib::parse_setting_switch(loopback.c_str(), &s.plain_loopback, nullptr);
    return s;
}

bool login_check_settings::check_environment(std::string* why) {
    login_check_settings s;
    const std::string loopback = env("GAMECLIENT_LOGIN_PLAIN_LOOPBACK");
    std::string reason;
    if (!loopback.empty() && !clib::parse_setting_switch(loopback.c_str(), &s.plain_loopback, &reason)) {
        if (why) *why = "GAMECLIENT_LOGIN_PLAIN_LOOPBACK=" + clib::printable_text(loopback) + ": " + reason;
        return false;
    }
    s.url = env("GAMECLIENT_LOGIN_URL");
    if (!s.url.empty() && !address_allowed(s, &reason)) {
        if (why)
            *why = "GAMECLIENT_LOGIN_URL=" + clib::printable_text(s.url) + ": expected an https:// address" +
                   (s.plain_loopback ? " or http:// to 127.0.0.1, ::1 or localhost" : "");
        return false;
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
    global_init();
    if (!address_allowed(settings, reason)) return false;
    std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) {
        if (reason) *reason = "no HTTP handle";
        return false;
    }
    CURL* c = curl.get();
    const std::string body = "token=" + escaped(c, token) + "&tokenkey=" + escaped(c, key);
    std::string reply;
    char error[CURL_ERROR_SIZE] = {0};
    curl_easy_setopt(c, CURLOPT_URL, settings.url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, settings.plain_loopback ? "https,http" : "https");
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, settings.timeout_ms);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!settings.ca_file.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, settings.ca_file.c_str());
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, keep_body);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &reply);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
    const CURLcode result = curl_easy_perform(c);
    if (result != CURLE_OK) {
        if (reason) *reason = error[0] ? error : curl_easy_strerror(result);
        return false;
    }
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    if (status < 200 || status > 299) {
        if (reason) *reason = "status " + std::to_string(status);
        return false;
    }
    if (reply.empty() || reply == "false") {
        if (reason) *reason = reply.empty() ? "an empty reply" : "refused";
        return false;
    }
    return true;
}

void start_login_check(const login_check_settings& settings, const std::string& token, const std::string& key,
                       std::function<void(bool passed)> done) {
    global_init();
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
    if (!clib::taskmanager::get_instance().add_task(t, 1)) {
        s->reason = "no thread for the check";
        finish(t);
    }
    t->del_ref();
}
