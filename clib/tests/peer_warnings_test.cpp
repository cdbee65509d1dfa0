// The warnings about what peers sent: one line each, repeats limited like
// script errors, and different lines capped within an interval, on a clock
// the test moves.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "clib/net/peer_warnings.h"
#include "schema_support.h"

namespace {

using clib::peer_warnings;

class PeerWarnings : public ::testing::Test {
protected:
    void SetUp() override {
        w.set_clock([this] { return now; });
        w.set_writer([this](const std::string& text) { written.push_back(text); });
    }
    peer_warnings w;
    std::int64_t now = 0;
    std::vector<std::string> written;
};

TEST_F(PeerWarnings, RepeatsAreCountedAndNewLinesPastTheCapShareOneLine) {
    clib::ref_ptr<test_support::recording_session> s =
        clib::ref_ptr<test_support::recording_session>::adopt(new test_support::recording_session());
    const std::string session = "session " + std::to_string(s->get_id()) + ": ";
    // One fault a millisecond for two seconds: the line, then its count.
    for (int i = 0; i < 2000; ++i, ++now) w.report(s.get(), "message id 9 is unknown");
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(written[0], session + "message id 9 is unknown");
    EXPECT_EQ(written[1], session + "message id 9 is unknown (repeated 1000 times in 1.0 s)");

    // A new id every millisecond: a few lines of their own, then the rest
    // under one line of its own, itself limited.
    written.clear();
    now += 5000;
    for (int i = 0; i < 2500; ++i, ++now) w.report(s.get(), "message id " + std::to_string(1000 + i) + " is unknown");
    std::vector<std::string> want;
    for (std::size_t i = 0; i < peer_warnings::lines_per_interval; ++i)
        want.push_back(session + "message id " + std::to_string(1000 + i) + " is unknown");
    want.push_back(peer_warnings::more_line);
    for (std::size_t i = 0; i < peer_warnings::lines_per_interval; ++i)
        want.push_back(session + "message id " + std::to_string(2000 + i) + " is unknown");
    ASSERT_GE(written.size(), want.size());
    written.resize(want.size());
    EXPECT_EQ(written, want);
    // Without a session the line says so.
    written.clear();
    now += 5000;
    w.report(nullptr, "x");
    EXPECT_EQ(written, std::vector<std::string>{"a session: x"});
}

}  // namespace
