// The sign-in check against a real HTTPS login service on loopback (a CA
// made for the run): what passes and what is refused, the form's encoding,
// a slow service that the frames never wait for, and no secret in the log.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "app/login_check.h"
#include "clib/task/task.h"
#include "login_peer.h"
#include "test_support.h"

namespace {

class LoginCheck : public ::testing::Test {
protected:
    // One certificate set and server are made for the whole suite and shared by every test.
    static void SetUpTestSuite() { shared = new login_peer::shared_peer(); }
    // The shared peer is deleted before the task manager is stopped.
    static void TearDownTestSuite() {
        delete shared;
        clib::taskmanager::get_instance().stop();
    }
    void SetUp() override {
        // A null peer means openssl failed, so each test is skipped with openssl's output.
        if (!shared->peer) GTEST_SKIP() << "openssl cannot make the certificates: " << shared->certs.error;
        certs = &shared->certs;
        peer = shared->peer.get();
        // An empty port means the spawned server did not come up.
        ASSERT_FALSE(peer->port().empty());
        settings.url = peer->url();
        // By default every check goes to the suite's HTTPS server and trusts only the test CA.
        settings.ca_file = certs->ca;
    }

    static login_peer::shared_peer* shared;
    const login_peer::certificates* certs = nullptr;
    login_peer::server* peer = nullptr;
    login_check_settings settings;
};

login_peer::shared_peer* LoginCheck::shared = nullptr;

TEST_F(LoginCheck, FailsClosed) {
    test_support::log_capture logs;
    // The label names the reply the token asks the test server for, such as status:500 for a 500
    // reply.
    struct {
        const char* label;
        std::string token;
        std::string url;      // empty: the server's
        std::string ca;       // empty: the test CA
        bool passed;
    } cases[] = {
        {"ok reply", "ok", "", "", true},
        {"any text but false", "reply:true", "", "", true},
        {"false", "reply:false", "", "", false},
        {"status 500", "status:500", "", "", false},
        {"status 302", "status:302", "", "", false},
        {"empty body", "empty", "", "", false},
        {"wrong CA", "ok", "", certs->other_ca, false},
        {"system CAs only", "ok", "", "-", false},
        {"plain http", "ok", "http://127.0.0.1:" + peer->port() + "/login", "", false},
        {"no address", "ok", "-", "", false},
        {"another scheme", "ok", "ftp://127.0.0.1/", "", false},
    };
    for (const auto& c : cases) {
        login_check_settings s = settings;
        // An empty field keeps the fixture's value; "-" clears it to an empty string.
        if (!c.url.empty()) s.url = c.url == "-" ? "" : c.url;
        // "-" leaves ca_file empty, so only system CAs are trusted and the test CA's certificate
        // is refused.
        if (!c.ca.empty()) s.ca_file = c.ca == "-" ? "" : c.ca;
        std::string reason;
        EXPECT_EQ(run_login_check(s, c.token, "secret-key", &reason), c.passed) << c.label << ": " << reason;
        if (!c.passed) {
            // Every refusal must carry a reason.
            EXPECT_FALSE(reason.empty()) << c.label;
        }
        // The key "secret-key" must never appear in the reason, whether the check passed or not.
        EXPECT_EQ(reason.find("secret-key"), std::string::npos) << c.label;
    }
    // Log lines captured over all the cases are checked once at the end for the key.
    for (const std::string& line : logs.lines()) EXPECT_EQ(line.find("secret-key"), std::string::npos) << line;
}

TEST_F(LoginCheck, PlainHttpOnlyToLoopbackUnderTheTestSwitch) {
    // A second server without TLS, sharing the certificates and logging to plain.log.
    login_peer::server plain(*certs, shared->logs.file("plain.log"), false);
    ASSERT_FALSE(plain.port().empty());
    login_check_settings s;
    s.url = plain.url(false);
    // Plain http to loopback is refused until plain_loopback is set.
    EXPECT_FALSE(run_login_check(s, "ok", "k", nullptr));
    s.plain_loopback = true;
    EXPECT_TRUE(run_login_check(s, "ok", "k", nullptr));
    s.url = "http://192.0.2.1:9/login";  // not loopback: refused without a connection
    std::string reason;
    EXPECT_FALSE(run_login_check(s, "ok", "k", &reason));
    EXPECT_EQ(reason, "the login service address is not https");
}

TEST_F(LoginCheck, BothValuesArrivePercentEncoded) {
    // The token holds &, =, +, a space and CJK text, and the key holds %, which are the characters
    // a form body must escape.
    const std::string token = "a&b=c+d 中文";
    const std::string key = "k=1&2+%";
    ASSERT_TRUE(run_login_check(settings, token, key, nullptr));
    const std::string log = shared->requests();
    // Each special byte is percent-encoded, a space as %20 rather than +, and the CJK characters
    // as their UTF-8 bytes.
    EXPECT_NE(log.find("\"body\": \"token=a%26b%3Dc%2Bd%20%E4%B8%AD%E6%96%87&tokenkey=k%3D1%262%2B%25\""),
              std::string::npos)
        << log;
    // The server's parsed form must give back both values unchanged.
    EXPECT_NE(log.find("\"form\": {\"token\": \"" + token + "\", \"tokenkey\": \"" + key + "\"}"), std::string::npos)
        << log;
}

// The service answers after 11 s: the check gives up at 10 s and refuses,
// while the frames of the main thread go on.
TEST_F(LoginCheck, ASlowServiceIsARefusalAndNeverHoldsTheFrames) {
    bool done = false, passed = true;
    start_login_check(settings, "sleep:11", "k", [&](bool p) {
        done = true;
        passed = p;
    });
    long frames = 0;
    // 30 s leaves room for the 10 s give-up and the 11 s reply.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done && std::chrono::steady_clock::now() < deadline) {
        clib::taskmanager::get_instance().update();
        ++frames;
        // At 16 ms a pass, more than 100 passes means the loop kept running while the check
        // waited.
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
    ASSERT_TRUE(done);
    EXPECT_FALSE(passed);
    EXPECT_GT(frames, 100);
}

}  // namespace
