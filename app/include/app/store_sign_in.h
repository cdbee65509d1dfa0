#pragma once
// The store sign-in bridge: the scripts' sign-in requests, the store kit's
// reports and the check of the store's token pair with the game's login
// service. After a sign-out and a new sign-in in the kit, the game scripts
// are restarted (the platform call 3, 0, "0", "0", "0").
//
// State (names as the scripts' documentation uses them):
//   is_loginPV     signed in again after a sign-out (the game was restarted)
//   tonkenPV       the token of the last request made while not signed in
//   tonkenkeyPV    the token key of the sign-in that restarted the game
//   is_first_login false between a sign-out and the next sign-in report
//
// One kit view for the process, made by the first request and reused. A
// refused check shows the notice "提示" / "登陆失败，请重新登陆" and the kit's
// view again; the check runs off the main thread and its outcome is applied
// in a later frame. Main thread only.
#include <functional>
#include <string>

#include "app/login_check.h"
#include "app/platform/store_kit.h"

class store_sign_in : public platform::store_kit_delegate {
public:
    static store_sign_in& get_instance();

    // engine::Application::platformLogin: a sign-in request of the scripts.
    void platform_login(const char* token);
    // engine::Application::platformEvent: code 0 opens the user centre.
    void platform_event(int code, const char* text);

    void on_sign_in(const std::string& token_key) override;
    void on_quick_sign_in(const std::string& token_key) override;
    void on_sign_out(const std::string& player_id) override;
    void on_update_cancelled() override;

    // How the failure notice is shown on screen: with its "确定" button
    // (true), or without buttons, closing itself after 2 seconds. One line
    // goes to stderr in any case; without a function that is all.
    using notice_function = std::function<void(const char* title, const char* message, bool with_button)>;
    void set_notice(notice_function notice) { notice_ = std::move(notice); }

    // The settings of the check (default: from the environment on first use).
    void set_check_settings(const login_check_settings& s) { settings_ = s; settings_read_ = true; }

    bool is_loginPV() const { return is_loginPV_; }
    const std::string& tonkenPV() const { return tonkenPV_; }
    bool is_first_login() const { return is_first_login_; }
    bool has_view() const { return view_made_; }
    int checks_pending() const { return checks_pending_; }

    // Back to the state before the first request (tests).
    void reset();

private:
    store_sign_in() = default;
    void make_view();
    void show_view();
    void sign_in_report(const std::string& token_key);
    void check(const std::string& token, const std::string& key, bool with_button);
    const login_check_settings& settings();

    bool is_loginPV_ = false;
    std::string tonkenPV_;
    std::string tonkenkeyPV_;
    bool view_made_ = false;
    bool is_login_succ_ = false;
    bool is_first_login_ = true;
    int checks_pending_ = 0;
    notice_function notice_;
    login_check_settings settings_;
    bool settings_read_ = false;
};
