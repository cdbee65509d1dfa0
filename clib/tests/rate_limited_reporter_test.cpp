// Repeats of a user message are limited by time, on an injected clock: the
// first report in full, then at most one line with the count per interval.
#include <errno.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "clib/base/log.h"
#include "clib/base/printable_text.h"
#include "clib/base/rate_limited_reporter.h"
#include "test_support.h"

namespace {

// A reporter on a clock the test moves, with what it writes collected.
struct fixture {
    explicit fixture(std::int64_t interval = 1000, std::size_t max_messages = 256)
        : reporter(clib::rate_limited_reporter::level::error, interval, max_messages) {
        reporter.set_clock([this] { return now; });
        reporter.set_writer([this](const std::string& text) { written.push_back(text); });
    }
    std::vector<std::string> take() {
        std::vector<std::string> out;
        out.swap(written);
        return out;
    }
    std::int64_t now = 5000;
    std::vector<std::string> written;
    clib::rate_limited_reporter reporter;
};

using texts = std::vector<std::string>;

TEST(RateLimitedReporter, RepeatsAreCountedAndWrittenAtMostOncePerInterval) {
    struct step {
        std::int64_t at;
        const char* line;
        texts expected;  // what this report writes
    };
    const std::string boom = "script function f: e.sdt:3: boom";
    const step steps[] = {
        // First: the line and its detail.
        {0, boom.c_str(), {boom + "\nstack traceback:\n\te.sdt:3: in function 'f'"}},
        // Every frame for a second: counted only.
        {16, boom.c_str(), {}},
        {500, boom.c_str(), {}},
        {999, boom.c_str(), {}},
        // Another message is its own.
        {999, "script function g: other", {"script function g: other\nstack traceback:\n\te.sdt:3: in function 'f'"}},
        // A second after it was written: one line with the count, this one included.
        {1000, boom.c_str(), {boom + " (repeated 4 times in 1.0 s)"}},
        {1500, boom.c_str(), {}},
        {2600, boom.c_str(), {boom + " (repeated 2 times in 1.6 s)"}},
        // Back after a quiet interval, nothing held back: in full again.
        {9000, boom.c_str(), {boom + "\nstack traceback:\n\te.sdt:3: in function 'f'"}},
    };
    fixture f;
    const std::int64_t start = f.now;
    for (const step& s : steps) {
        SCOPED_TRACE(std::to_string(s.at) + " " + s.line);
        f.now = start + s.at;
        EXPECT_EQ(f.reporter.report(s.line, "stack traceback:\n\te.sdt:3: in function 'f'"), !s.expected.empty());
        EXPECT_EQ(f.take(), s.expected);
    }
}

TEST(RateLimitedReporter, AKeyMakesReportsOfDifferentLinesOneMessage) {
    fixture f;
    EXPECT_TRUE(f.reporter.report("f: frame 1", "at e.sdt:3", "f@e.sdt:3"));
    f.now += 500;
    EXPECT_FALSE(f.reporter.report("f: frame 2", "at e.sdt:3", "f@e.sdt:3"));
    // Another key, the same line: another message.
    EXPECT_TRUE(f.reporter.report("f: frame 2", "at e.sdt:9", "f@e.sdt:9"));
    f.now += 500;
    EXPECT_TRUE(f.reporter.report("f: frame 3", "at e.sdt:3", "f@e.sdt:3"));
    EXPECT_EQ(f.take(),
              (texts{"f: frame 1\nat e.sdt:3", "f: frame 2\nat e.sdt:9", "f: frame 3 (repeated 2 times in 1.0 s)"}));
    f.now += 200;
    f.reporter.report("f: frame 4", "at e.sdt:3", "f@e.sdt:3");
    f.reporter.flush();
    EXPECT_EQ(f.take(), texts{"f: frame 4 (repeated once in 0.2 s)"});
}

TEST(RateLimitedReporter, FlushWritesWhatIsHeldBackOnce) {
    fixture f;
    f.reporter.report("a");
    f.reporter.report("b");
    f.reporter.report("b");
    f.reporter.report("b");
    f.take();
    f.now += 300;
    f.reporter.flush();
    EXPECT_EQ(f.take(), (texts{"b (repeated 2 times in 0.3 s)"}));
    f.reporter.flush();
    EXPECT_EQ(f.take(), texts{});
    // The flush counts as a write: the next repeat within the interval is held.
    f.now += 100;
    EXPECT_FALSE(f.reporter.report("b"));
}

TEST(RateLimitedReporter, AFullTableCountsNewMessagesTogetherAndKeepsItsOwn) {
    fixture f(1000, 2);
    f.reporter.report("a");
    f.reporter.report("b");
    EXPECT_EQ(f.take(), (texts{"a", "b"}));
    // Quiet messages (nothing held back, their interval over) make room.
    f.now += 2000;
    EXPECT_TRUE(f.reporter.report("c"));
    EXPECT_TRUE(f.reporter.report("d"));
    EXPECT_EQ(f.take(), (texts{"c", "d"}));
    EXPECT_EQ(f.reporter.size(), 2u);
    // No room and none quiet: only counted, and the table keeps its own.
    f.now += 100;
    EXPECT_FALSE(f.reporter.report("e", "detail of e"));
    EXPECT_FALSE(f.reporter.report("f"));
    EXPECT_FALSE(f.reporter.report("c"));
    EXPECT_EQ(f.take(), texts{});
    EXPECT_EQ(f.reporter.size(), 2u);
    // Once an interval: one line for all of them, then what was reported.
    f.now += 1000;
    EXPECT_TRUE(f.reporter.report("c"));
    EXPECT_EQ(f.take(), (texts{"2 reports of other messages not shown in 1.0 s (more different messages than the 2 "
                               "counted one by one)",
                               "c (repeated 2 times in 1.1 s)"}));
    // A message with repeats held back is not quiet, whatever its age: its
    // count is not lost to make room.
    f.now += 5000;
    for (const char* m : {"c", "c", "d", "d"}) f.reporter.report(m);
    EXPECT_EQ(f.take(), (texts{"c", "d"}));
    f.now += 5000;
    EXPECT_FALSE(f.reporter.report("g"));
    f.reporter.flush();
    texts flushed = f.take();
    std::sort(flushed.begin(), flushed.end());
    EXPECT_EQ(flushed, (texts{"1 report of another message not shown in 0.0 s (more different messages than the 2 "
                              "counted one by one)",
                              "c (repeated once in 5.0 s)", "d (repeated once in 5.0 s)"}));
}

TEST(RateLimitedReporter, MoreDifferentRecurringMessagesThanItCountsStayBounded) {
    // 300 per-frame functions failing every frame, 60 frames a second for two
    // seconds: the first 256 in full once, then each once a second with its
    // count; the other 44 in one line a second.
    fixture f;
    const int functions = 300, table = 256;
    const auto line = [](int i) { return "script function f" + std::to_string(i) + ": e.sdt:1: boom"; };
    const std::string detail = "stack traceback:\n\te.sdt:1: in function <e.sdt:1>";
    const std::int64_t start = f.now;
    texts written;
    for (int frame = 0; frame < 120; ++frame) {
        f.now = start + frame * 1000 / 60;
        for (int i = 0; i < functions; ++i) f.reporter.report(line(i), detail);
        for (std::string& t : f.take()) written.push_back(std::move(t));
    }
    texts expected;
    for (int i = 0; i < table; ++i) expected.push_back(line(i) + "\n" + detail);
    expected.push_back(std::to_string((functions - table) * 60) +
                       " reports of other messages not shown in 1.0 s (more different messages than the 256 "
                       "counted one by one)");
    for (int i = 0; i < table; ++i) expected.push_back(line(i) + " (repeated 60 times in 1.0 s)");
    EXPECT_EQ(written, expected);
    EXPECT_EQ(f.reporter.size(), static_cast<std::size_t>(table));

    // Thousands of messages, each different: the table stays bounded, and
    // so does what is written.
    f.reporter.clear();
    for (int i = 0; i < 5000; ++i) f.reporter.report("m" + std::to_string(i), detail);
    EXPECT_EQ(f.take().size(), static_cast<std::size_t>(table));
    EXPECT_EQ(f.reporter.size(), static_cast<std::size_t>(table));
}

TEST(RateLimitedReporter, LinesAreMadePrintableAndCutBeforeTheyAreKept) {
    fixture f;
    // A line feed in a line cannot forge a line; a huge line is cut.
    EXPECT_TRUE(f.reporter.report("bad\n[update] FILE DOWN OK\x1b[2J", "\tdetail"));
    EXPECT_TRUE(f.reporter.report(std::string(1u << 20, 'E')));
    const texts w = f.take();
    ASSERT_EQ(w.size(), 2u);
    EXPECT_EQ(w[0], "bad\\n[update] FILE DOWN OK\\x1b[2J\n\tdetail");
    EXPECT_LE(w[1].size(), clib::log_line_limit);
    EXPECT_NE(w[1].find("bytes cut)"), std::string::npos);
    // The same huge line again is the same message.
    f.now += 10;
    EXPECT_FALSE(f.reporter.report(std::string(1u << 20, 'E')));
    f.reporter.flush();
    ASSERT_EQ(f.take().size(), 1u);
}

TEST(RateLimitedReporter, ReportsWithoutMemoryShareOneSlotAndAreCounted) {
    fixture f;
    EXPECT_TRUE(f.reporter.report_unallocated("script function hog: not enough memory"));
    EXPECT_FALSE(f.reporter.report_unallocated("script function other: not enough memory"));
    EXPECT_FALSE(f.reporter.report_unallocated("script function hog: not enough memory"));
    f.now += 1000;
    EXPECT_TRUE(f.reporter.report_unallocated("script function \x1b[2J: not enough memory"));
    EXPECT_FALSE(f.reporter.report_unallocated("script function hog: not enough memory"));
    f.reporter.flush();
    EXPECT_EQ(f.take(), (texts{"script function hog: not enough memory",
                               "script function \\x1b[2J: not enough memory (and 2 more reports while memory was short)",
                               "1 more report made while memory was short was not shown"}));
}

TEST(RateLimitedReporter, ThreadsReportingAtOnceAreCountedExactly) {
    // Network threads report too: every report is either written or counted.
    fixture f;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&f] {
            for (int i = 0; i < 1000; ++i) f.reporter.report("bad frame");
        });
    for (std::thread& t : threads) t.join();
    f.reporter.flush();
    EXPECT_EQ(f.take(), (texts{"bad frame", "bad frame (repeated 3999 times in 0.0 s)"}));
}

TEST(RateLimitedReporter, DefaultWriterGoesToStderrEveryTimeItWrites) {
    // The default writer is not the one-line hold-back of error_log: the same
    // message written again after its interval reaches stderr again.
    const std::string program = program_invocation_short_name;
    std::int64_t now = 0;
    for (auto kind : {clib::rate_limited_reporter::level::error, clib::rate_limited_reporter::level::warning}) {
        const std::string prefix =
            program + (kind == clib::rate_limited_reporter::level::error ? ": error: " : ": warning: ");
        clib::rate_limited_reporter reporter(kind);
        reporter.set_clock([&now] { return now; });
        test_support::stderr_capture err;
        test_support::log_capture sink;
        reporter.report("frame refused", "\tdetail one\n\tdetail two");
        now += 1000;
        reporter.report("frame refused", "\tdetail one\n\tdetail two");
        EXPECT_EQ(err.text(), prefix + "frame refused\n\tdetail one\n\tdetail two\n" + prefix + "frame refused\n" +
                                  "\tdetail one\n\tdetail two\n");
        // The sink takes each line on its own.
        ASSERT_EQ(sink.lines().size(), 6u);
        EXPECT_EQ(sink.lines()[1], "\tdetail one");
        now += 5000;
    }
}

}  // namespace
