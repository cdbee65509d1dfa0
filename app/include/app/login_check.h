#pragma once
// The sign-in check against the game's login service: an HTTPS POST of
// "token=...&tokenkey=..." (both values percent-encoded) whose reply "false"
// refuses the sign-in.
//
// It fails closed: a transport error, the time-out, a status outside 200-299
// or an empty body count as refused, as does a missing or non-HTTPS address.
// The peer's certificate and host name are verified, against the CA file of
// the settings when one is given. The token and key are never logged.
//
// Settings: GAMECLIENT_LOGIN_URL (the service's https:// address),
// GAMECLIENT_LOGIN_CA (a CA file; default: the system's), and, for tests,
// GAMECLIENT_LOGIN_PLAIN_LOOPBACK=1, which also accepts http:// to 127.0.0.1,
// ::1 or localhost.
#include <functional>
#include <string>

struct login_check_settings {
    std::string url;
    std::string ca_file;
    bool plain_loopback = false;
    long timeout_ms = 10000;

    static login_check_settings from_environment();
    // Whether the three settings can be used as they stand: an address the
    // check may call (https, or plain http to a loopback host when allowed),
    // a readable CA file when one is named, and on or off for the loopback
    // switch. False with the setting and what it expects in *why.
    static bool check_environment(std::string* why);
};

// The check itself, blocking (at most the time-out). True when passed; the
// reason of a refusal in *reason (no secret in it).
bool run_login_check(const login_check_settings& settings, const std::string& token, const std::string& key,
                     std::string* reason);

// Runs the check on a thread of the task manager; done(passed) runs on the
// main thread in the task manager's update. Never blocks the caller.
void start_login_check(const login_check_settings& settings, const std::string& token, const std::string& key,
                       std::function<void(bool passed)> done);
