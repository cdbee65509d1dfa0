// The store sign-in bridge with the store kit simulator and a real HTTPS
// login service: the first request, refused checks and their notices, a
// sign-out followed by a sign-in restarting the scripts once, the signed-in
// road, the user centre, and no token or key in the log.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "app/application.h"
#include "app/platform/store_kit.h"
#include "app/script_host.h"
#include "app/store_sign_in.h"
#include "clib/runtime/shutdown.h"
#include "clib/task/task.h"
#include "login_peer.h"
#include "test_support.h"

namespace {

struct notice {
    std::string title, message;
    bool with_button;
};

class StoreSignIn : public ::testing::Test {
protected:
    static void SetUpTestSuite() { shared = new login_peer::shared_peer(); }
    static void TearDownTestSuite() { delete shared; }
    void SetUp() override {
        if (!shared->peer) GTEST_SKIP() << "openssl cannot make the certificates: " << shared->certs.error;
        ASSERT_FALSE(shared->peer->port().empty());
        login_check_settings s;
        s.url = shared->peer->url();
        s.ca_file = shared->certs.ca;
        bridge.reset();
        bridge.set_check_settings(s);
        bridge.set_notice([this](const char* title, const char* message, bool button) {
            notices.push_back({title, message, button});
        });
        app.set_module_openers({});
        app.init_script();
        ASSERT_EQ(luaL_dostring(get_app_script_state(),
                                "restarts = {} platform = {}\n"
                                "function platform.call(...) restarts[#restarts + 1] = table.concat({...}, ',') end"),
                  0);
        app.set_script_platform_call("platform.call");
    }
    void TearDown() override {
        bridge.reset();
        bridge.set_notice(nullptr);
        app.set_script_platform_call(nullptr);
        kit.set_scenario("", nullptr);
        clib::shutdown_runtime();
    }

    // Frames of the kit and the task completions until done() or 10 s.
    bool frames_until(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            kit.poll();
            clib::taskmanager::get_instance().update();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
    bool settled() {
        return frames_until([this] { return !kit.has_queued() && bridge.checks_pending() == 0; });
    }
    std::string restarts() {
        lua_State* L = get_app_script_state();
        luaL_dostring(L, "return table.concat(restarts, ';')");
        std::string r = lua_tostring(L, -1);
        lua_pop(L, 1);
        return r;
    }
    std::string requests() { return shared->requests(); }

    static login_peer::shared_peer* shared;
    application& app = application::get_mutable_instance();
    store_sign_in& bridge = store_sign_in::get_instance();
    platform::store_kit& kit = platform::store_kit::shared();
    std::vector<notice> notices;
};

login_peer::shared_peer* StoreSignIn::shared = nullptr;

TEST_F(StoreSignIn, FirstRequestShowsTheKitAndKeepsTheToken) {
    ASSERT_TRUE(kit.set_scenario("show>sign-in:K1@5", nullptr));
    const int shown = kit.shown_count();
    bridge.platform_login("0");  // sapp.open_other_login
    EXPECT_TRUE(bridge.has_view());
    EXPECT_EQ(kit.shown_count(), shown + 1);
    EXPECT_EQ(kit.get_sign_in_option(), 1);
    EXPECT_EQ(bridge.tonkenPV(), "0");
    ASSERT_TRUE(settled());
    // The check passed: nothing visible, nothing restarted.
    EXPECT_TRUE(notices.empty());
    EXPECT_EQ(restarts(), "");
    EXPECT_FALSE(bridge.is_loginPV());
    EXPECT_NE(requests().find("\"form\": {\"token\": \"0\", \"tokenkey\": \"K1\"}"), std::string::npos);
}

// "false", a failed status and an empty body are refusals: the notice
// without buttons, and the kit's view once more.
TEST_F(StoreSignIn, RefusedChecksShowTheNoticeAndTheKitAgain) {
    for (const char* token : {"reply:false", "status:500", "empty"}) {
        bridge.reset();
        notices.clear();
        ASSERT_TRUE(kit.set_scenario("show>quick:K2", nullptr));
        const int shown = kit.shown_count();
        test_support::stderr_capture err;
        bridge.platform_login(token);
        ASSERT_TRUE(settled()) << token;
        ASSERT_EQ(notices.size(), 1u) << token;
        // The log line is written even though the notice is also shown.
        const std::string line = "gameclient: 提示: 登陆失败，请重新登陆\n";
        const std::string text = err.text();
        EXPECT_NE(text.find(line), std::string::npos) << text;
        EXPECT_EQ(text.find(line), text.rfind(line)) << text;
        EXPECT_EQ(notices[0].title, "提示");
        EXPECT_EQ(notices[0].message, "登陆失败，请重新登陆");
        EXPECT_FALSE(notices[0].with_button);
        EXPECT_EQ(kit.shown_count(), shown + 2) << token;
    }
    EXPECT_EQ(restarts(), "");
}

TEST_F(StoreSignIn, SignOutThenSignInRestartsTheScriptsOnce) {
    test_support::log_capture logs;
    ASSERT_TRUE(kit.set_scenario("show>sign-in:KEY-ONE@5;sign-in>sign-out:P7@5;sign-out>quick:KEY-TWO@5", nullptr));
    bridge.platform_login("TOKEN-ONE");
    ASSERT_TRUE(settled());
    EXPECT_EQ(restarts(), "3,0,0,0,0");
    EXPECT_TRUE(bridge.is_loginPV());
    EXPECT_TRUE(bridge.is_first_login());
    EXPECT_TRUE(logs.contains("guid = P7"));

    // Signed in: a request checks the token directly, without the kit.
    const int shown = kit.shown_count();
    bridge.platform_login("TOKEN-TWO");
    ASSERT_TRUE(settled());
    EXPECT_EQ(kit.shown_count(), shown);
    EXPECT_NE(requests().find("\"form\": {\"token\": \"TOKEN-TWO\", \"tokenkey\": \"KEY-TWO\"}"), std::string::npos);
    EXPECT_TRUE(notices.empty());

    // Refused while signed in: the notice with its button, and the kit.
    bridge.platform_login("reply:false");
    ASSERT_TRUE(settled());
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_TRUE(notices[0].with_button);
    EXPECT_EQ(kit.shown_count(), shown + 1);

    // A further sign-in report only checks.
    ASSERT_TRUE(kit.set_scenario("show>sign-in:KEY-THREE", nullptr));
    kit.show_sign_in_view();
    ASSERT_TRUE(settled());
    EXPECT_EQ(restarts(), "3,0,0,0,0");

    for (const std::string& line : logs.lines())
        for (const char* secret : {"TOKEN-ONE", "TOKEN-TWO", "KEY-ONE", "KEY-TWO", "KEY-THREE"})
            EXPECT_EQ(line.find(secret), std::string::npos) << line;
}

TEST_F(StoreSignIn, PlatformEventsAndScenarioErrors) {
    test_support::log_capture logs;
    bridge.platform_event(1, "x");
    EXPECT_FALSE(logs.contains("[store] user centre shown"));
    bridge.platform_event(0, nullptr);
    EXPECT_TRUE(logs.contains("[store] user centre shown"));
    bridge.platform_login(nullptr);
    EXPECT_FALSE(bridge.has_view());

    std::string error;
    for (const char* bad : {"show", "show>dance", "shake>close", "show>sign-in", "show>close:x", "show>close@x"}) {
        error.clear();
        EXPECT_FALSE(kit.set_scenario(bad, &error)) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
    // The update check at launch, answered by a cancelled update.
    bridge.platform_login("0");
    ASSERT_TRUE(kit.set_scenario("update-check>update-cancelled", nullptr));
    kit.check_update();
    ASSERT_TRUE(settled());
    EXPECT_TRUE(logs.contains("检查更新"));
}

}  // namespace
