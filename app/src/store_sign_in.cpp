/*
 * Drives sign-in with the platform store kit. It becomes the kit's delegate, shows the sign-in
 * view, and checks each token and key pair through start_login_check, using settings read once
 * from the environment. A failed check writes a line to stderr, shows the notice through notice_
 * when one is set, and shows the sign-in view again. is_first_login_ separates a first sign-in,
 * which is checked, from a sign-in after a sign-out, which restarts the game through the platform
 * script.
 */
#include "app/store_sign_in.h"

#include <cstdio>

#include "app/application.h"
#include "clib/base/log.h"

namespace {

const char* const notice_title = "提示";
const char* const notice_message = "登陆失败，请重新登陆";

}  // namespace

store_sign_in& store_sign_in::get_instance() {
    static store_sign_in bridge;
    return bridge;
}

const login_check_settings& store_sign_in::settings() {
    // Settings are read on the first call and cached; reset leaves the cache as it is.
    if (!settings_read_) {
        settings_ = login_check_settings::from_environment();
        settings_read_ = true;
    }
    return settings_;
}

void store_sign_in::make_view() {
    // Only the first call since construction or reset sets the delegate and the flags.
    if (view_made_) return;
    platform::store_kit::shared().set_delegate(this);
    is_login_succ_ = false;
    is_first_login_ = true;
    view_made_ = true;
}

void store_sign_in::show_view() {
    platform::store_kit& kit = platform::store_kit::shared();
    kit.set_sign_in_option(1);
    kit.show_sign_in_view();
}

void store_sign_in::platform_login(const char* token) {
    if (!token) return;
    // Until a key has come, the token is kept and the view shown; the check runs when the kit
    // reports the sign-in.
    if (!is_loginPV_) {
        make_view();
        show_view();
        tonkenPV_ = token;
        return;
    }
    // Once a key is known, the token is checked at once, with the notice button.
    check(token, tonkenkeyPV_, true);
}

void store_sign_in::platform_event(int code, const char*) {
    if (code == 0) platform::store_kit::shared().show_user_centre();
}

void store_sign_in::on_sign_in(const std::string& token_key) { sign_in_report(token_key); }
void store_sign_in::on_quick_sign_in(const std::string& token_key) { sign_in_report(token_key); }

void store_sign_in::sign_in_report(const std::string& token_key) {
    if (is_first_login_) {
        // A first sign-in checks the kept token against the new key, without the notice button.
        check(tonkenPV_, token_key, false);
        return;
    }
    // A sign-in after a sign-out: the game starts again for the new player.
    tonkenkeyPV_ = token_key;
    is_loginPV_ = true;
    // call_platform_script is given 3, 0 and three "0" strings, and the flags are then set so the
    // next sign-in is checked again.
    application::get_mutable_instance().call_platform_script(3, 0, "0", "0", "0");
    is_first_login_ = true;
    is_login_succ_ = false;
}

void store_sign_in::on_sign_out(const std::string& player_id) {
    platform::store_kit::shared().set_sign_in_option(1);
    clib::debug_log("guid = %s", player_id.c_str());
    // The next sign-in is then treated as a new player's.
    is_first_login_ = false;
}

void store_sign_in::on_update_cancelled() { clib::debug_log("检查更新"); }

void store_sign_in::check(const std::string& token, const std::string& key, bool with_button) {
    ++checks_pending_;
    // The callback captures this; the instance is a function-local static.
    start_login_check(settings(), token, key, [this, with_button](bool passed) {
        // checks_pending_ counts checks whose callback has not yet run; a passed check only lowers
        // it.
        --checks_pending_;
        if (passed) return;
        // The line is written whether or not the notice is also on screen.
        std::fprintf(stderr, "gameclient: %s: %s\n", notice_title, notice_message);
        if (notice_) notice_(notice_title, notice_message, with_button);
        show_view();
    });
}

void store_sign_in::reset() {
    is_loginPV_ = false;
    tonkenPV_.clear();
    tonkenkeyPV_.clear();
    view_made_ = false;
    is_login_succ_ = false;
    is_first_login_ = true;
    checks_pending_ = 0;
    // The kit's delegate is cleared only when it still points here.
    if (platform::store_kit::shared().get_delegate() == this) platform::store_kit::shared().set_delegate(nullptr);
}
