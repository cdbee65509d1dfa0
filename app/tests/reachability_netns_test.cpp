// The real reachability monitor against the kernel's routing table, in a
// network namespace of its own (root only; skipped elsewhere): no route, a
// default route through a running interface, one through loopback, and the
// route removed again. The test thread returns to its namespace at the end.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "app/platform/reachability.h"
#include "test_support.h"

namespace {

class netns_scope {
public:
    netns_scope() {
        home_ = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
        entered_ = home_ >= 0 && ::unshare(CLONE_NEWNET) == 0;
    }
    ~netns_scope() {
        if (entered_) ::setns(home_, CLONE_NEWNET);
        if (home_ >= 0) ::close(home_);
    }
    bool entered() const { return entered_; }

private:
    int home_ = -1;
    bool entered_ = false;
};

bool ip(const std::string& args) { return test_support::run_command("ip " + args + " 2>&1").status == 0; }

TEST(ReachabilityMonitor, FollowsTheDefaultRoute) {
    netns_scope ns;
    if (!ns.entered()) GTEST_SKIP() << "no network namespace of our own (needs root)";
    std::unique_ptr<platform::reachability_monitor> m = platform::make_reachability_monitor("real", nullptr);
    ASSERT_NE(m, nullptr);
    m->launch();
    EXPECT_EQ(m->get_internet_status(), 0);
    EXPECT_FALSE(m->poll());

    // Polls until the status is the expected one; whether poll ever said
    // that it changed.
    auto settle = [&](int expected) {
        bool changed = false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (m->get_internet_status() != expected && std::chrono::steady_clock::now() < deadline) {
            changed = m->poll() || changed;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return changed && m->get_internet_status() == expected;
    };

    // A default route through loopback is no way out.
    ASSERT_TRUE(ip("link set lo up"));
    ASSERT_TRUE(ip("route add default dev lo"));
    for (int i = 0; i < 20; ++i) EXPECT_FALSE(m->poll());
    EXPECT_EQ(m->get_internet_status(), 0);
    ASSERT_TRUE(ip("route del default dev lo"));

    if (!ip("link add v0 type veth peer name v1")) GTEST_SKIP() << "no veth links here";
    ASSERT_TRUE(ip("link set v1 up") && ip("link set v0 up") && ip("addr add 10.9.0.1/24 dev v0"));
    ASSERT_TRUE(ip("route add default via 10.9.0.2 dev v0"));
    EXPECT_TRUE(settle(1));
    EXPECT_EQ(m->get_wifi_status(), 1);
    // The link going down takes the way out with it.
    ASSERT_TRUE(ip("link set v1 down"));
    EXPECT_TRUE(settle(0));
    ASSERT_TRUE(ip("link set v1 up"));
    EXPECT_TRUE(settle(1));
    ASSERT_TRUE(ip("route del default"));
    EXPECT_TRUE(settle(0));
}

TEST(ReachabilityMonitor, SettingsNameTheKind) {
    std::string error;
    EXPECT_EQ(platform::make_reachability_monitor("fixed:2", &error)->get_internet_status(), 2);
    for (const char* bad : {"fixed:3", "fixed:", "file:", "wifi", ""}) {
        error.clear();
        EXPECT_EQ(platform::make_reachability_monitor(bad, &error), nullptr) << bad;
        EXPECT_NE(error.find("expected real"), std::string::npos) << bad;
    }
}

}  // namespace
