/*
 * Checks the library's MD5, CRC-32, UUID, random-range, tick-clock and logging helpers. The
 * digests are compared with md5sum and Python's zlib on shared inputs, and the other helpers
 * against fixed expected values and formats. Each external tool reads its input from a file in a
 * temporary directory written just before the call. Several tests change process-wide settings
 * such as the tick source, the debug switches and the log output, and most of them switch these
 * back before ending.
 */
#include <gtest/gtest.h>

#include <errno.h>

#include <random>
#include <set>
#include <string>
#include <thread>

#include "clib/base/log.h"
#include "clib/base/tick.h"
#include "clib/math/crc32.h"
#include "clib/math/md5.h"
#include "clib/math/random.h"
#include "test_support.h"

using test_support::run_command;
using test_support::shell_quote;

namespace {

// A seeded mt19937 keeps the bytes the same on every run. Each 32-bit draw is truncated to one
// char.
std::string random_bytes(std::size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (auto& c : s) c = static_cast<char>(gen());
    return s;
}

// Inputs at the MD5 padding edges and beyond.
std::vector<std::string> digest_inputs() {
    // Sizes 55 to 65 straddle the MD5 padding edge. Up to 55 bytes, the 0x80 byte and the 8-byte
    // length still fit in one 64-byte block; from 56 a second block is needed. The 1 MiB input
    // covers many blocks.
    return {"a", "abc", std::string(55, 'x'), std::string(56, 'y'), std::string(63, 'z'), std::string(64, 'q'),
            std::string(65, 'r'), std::string(1000, '\0'), random_bytes(1 << 20, 7)};
}

TEST(Digest, Md5MatchesMd5sum) {
    test_support::temp_dir tmp;
    for (const auto& in : digest_inputs()) {
        SCOPED_TRACE(in.size());
        tmp.write("in", in);
        // md5sum prints the 32-character hex digest followed by the path, so only the first 32
        // characters are compared. get_md5_string reports success with 1.
        auto r = run_command("md5sum " + shell_quote(tmp.file("in")));
        ASSERT_EQ(r.status, 0);
        std::string hex;
        ASSERT_EQ(clib::get_md5_string(in.data(), in.size(), hex), 1);
        EXPECT_EQ(hex, r.out.substr(0, 32));
    }
}

TEST(Digest, Md5IncrementalEqualsOneShot) {
    std::string in = random_bytes(10000, 3);
    clib::md5_ctx ctx;
    clib::md5_init(&ctx);
    for (std::size_t i = 0; i < in.size();) {
        // Piece sizes follow 1 + i % 97, so the offsets run 0, 1, 3, 7, 15 with pieces of 1, 2, 4,
        // 8, 16 bytes. This exercises updates that split and cross the 64-byte block edges.
        std::size_t piece = std::min<std::size_t>(in.size() - i, 1 + (i % 97));
        clib::md5_update(&ctx, in.data() + i, static_cast<std::int64_t>(piece));
        i += piece;
    }
    // A zero length and a negative length are both expected to leave the context unchanged.
    clib::md5_update(&ctx, in.data(), 0);  // nothing
    clib::md5_update(&ctx, in.data(), -5);  // nothing
    unsigned char out[16];
    clib::md5_final(&ctx, out);
    std::uint64_t a, b;
    clib::get_md5long(in.data(), in.size(), a, b);
    std::uint64_t first = 0;
    // Reads out[0..7] with out[7] as the most significant byte, so the first digest half from
    // get_md5long must equal the first eight digest bytes taken little-endian.
    for (int i = 7; i >= 0; --i) first = first << 8 | out[i];
    EXPECT_EQ(first, a);
}

TEST(Digest, Md5LongHalvesAndEmptyInput) {
    std::uint64_t a = 0, b = 0;
    ASSERT_EQ(clib::get_md5long("abc", 3, a, b), 1);
    EXPECT_EQ(a, 0xB04FD23C98500190ull);
    EXPECT_EQ(b, 0x727FE1287D3F96D6ull);

    std::string out = "unchanged";
    // Empty input and a null pointer both return 0 and leave the output string untouched.
    EXPECT_EQ(clib::get_md5_string("", 0, out), 0);
    EXPECT_EQ(clib::get_md5_string(nullptr, 5, out), 0);
    EXPECT_EQ(out, "unchanged");
    a = b = 7;
    EXPECT_EQ(clib::get_md5long("", 0, a, b), 0);
    EXPECT_EQ(a, 7u);

    auto x = clib::math::md5long::of("abc");
    // The assignment inside the argument also sets a again, after get_md5long left it at 7.
    EXPECT_EQ(x, clib::math::md5long(a = 0xB04FD23C98500190ull, 0x727FE1287D3F96D6ull));
    EXPECT_NE(std::hash<clib::math::md5long>()(x), std::hash<clib::math::md5long>()(clib::math::md5long::of("abd")));
}

TEST(Digest, Crc32MatchesPythonZlib) {
    test_support::temp_dir tmp;
    for (const auto& in : digest_inputs()) {
        SCOPED_TRACE(in.size());
        tmp.write("in", in);
        auto r = run_command("python3 -c 'import sys,zlib; print(zlib.crc32(open(sys.argv[1],\"rb\").read()))' " +
                             shell_quote(tmp.file("in")));
        ASSERT_EQ(r.status, 0);
        // Python prints the checksum as an unsigned decimal followed by a newline, so the library
        // value is formatted the same way before comparing.
        EXPECT_EQ(std::to_string(clib::get_crc32(in.data(), in.size())) + "\n", r.out);
    }
    EXPECT_EQ(clib::get_crc32("abc", 0), 0u);
}

TEST(Identifiers, UuidVersion4) {
    std::string a, b;
    ASSERT_EQ(clib::gen_uuid_string(a), 1);
    clib::gen_uuid_string(b);
    EXPECT_NE(a, b);
    ASSERT_EQ(a.size(), 36u);
    // Position 14 holds the version digit. Position 19 holds the variant character, which must be
    // one of 8, 9, a or b in lowercase.
    EXPECT_EQ(a[14], '4');
    for (int dash : {8, 13, 18, 23}) EXPECT_EQ(a[dash], '-');
    EXPECT_NE(std::string("89ab").find(a[19]), std::string::npos);
}

TEST(Identifiers, RandomRanges) {
    struct range_case {
        std::int32_t a, b;
    };
    // get_random accepts its bounds in either order. The cases include equal bounds, the full
    // int32 range and two adjacent values at INT32_MAX.
    const range_case cases[] = {{5, 5}, {3, 1}, {1, 3}, {-10, 10}, {INT32_MIN, INT32_MAX}, {INT32_MAX, INT32_MAX - 1}};
    for (const auto& c : cases) {
        std::int32_t lo = std::min(c.a, c.b), hi = std::max(c.a, c.b);
        for (int i = 0; i < 200; ++i) {
            std::int32_t v = clib::get_random(c.a, c.b);
            ASSERT_GE(v, lo);
            ASSERT_LE(v, hi);
        }
    }
    std::set<int> seen;
    // 300 draws from reversed bounds (3, 1) must hit each of 1, 2 and 3.
    for (int i = 0; i < 300; ++i) seen.insert(clib::get_random(3, 1));
    EXPECT_EQ(seen.size(), 3u);
}

TEST(Clock, TickIsMonotonicMilliseconds) {
    std::int64_t a = clib::get_tick();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    std::int64_t b = clib::get_tick();
    // After sleeping 30 ms the tick must advance at least 29, which allows for rounding, and stay
    // under 5 seconds.
    EXPECT_GE(b - a, 29);
    EXPECT_LT(b - a, 5000);
}

TEST(Clock, InjectableSource) {
    clib::set_tick_source([]() -> std::int64_t { return 4242; });
    EXPECT_EQ(clib::get_tick(), 4242);
    // Passing null restores the real clock, which will not return 4242.
    clib::set_tick_source(nullptr);
    EXPECT_NE(clib::get_tick(), 4242);
}

TEST(LogSwitches, FlagsAndPath) {
    EXPECT_EQ(clib::get_debug_flags(), 255u);
    clib::start_debug_file(0);
    // 239 is 255 with the value 16 cleared, and 254 below is 255 with the value 1 cleared. Each
    // switch is turned back on before the next check.
    EXPECT_EQ(clib::get_debug_flags(), 239u);
    clib::start_debug_file(1);
    clib::start_debug_error(0);
    EXPECT_EQ(clib::get_debug_flags(), 254u);
    clib::start_debug_error(1);

    clib::set_log_path("log/");
    EXPECT_STREQ(clib::get_log_path(), "log/");
    // A null path is ignored, and a 400-character path is cut to 255 characters.
    clib::set_log_path(nullptr);
    EXPECT_STREQ(clib::get_log_path(), "log/");
    clib::set_log_path(std::string(400, 'p').c_str());
    EXPECT_EQ(std::string(clib::get_log_path()).size(), 255u);
}

TEST(LogSwitches, DebugLogReturnsOneAndReachesSink) {
    EXPECT_EQ(clib::debug_log("[DAT ERROR]:%s", "nowhere"), 1);
    test_support::log_capture capture;
    EXPECT_EQ(clib::debug_log("[dat]lua_pcall exception, func %s, status %d", "f", 2), 1);
    EXPECT_TRUE(capture.contains("[dat]lua_pcall exception, func f, status 2"));
    std::string longline(2000, 'L');
    // The 2000-character line must arrive whole as the last captured line.
    clib::debug_log("%s", longline.c_str());
    EXPECT_EQ(capture.lines().back(), longline);
}

TEST(LogSwitches, ErrorsAndWarningsReachStderrOnceEachWhateverTheSetting) {
    // Every stderr line starts with the short program name, as glibc provides it.
    const std::string program = program_invocation_short_name;
    {
        // No sink at all: still on stderr.
        test_support::stderr_capture err;
        clib::error_log("script %s failed: %s", "logic/e.sdt", "boom");
        clib::warning_log("sound %s not found", "sound/0.mp3");
        EXPECT_EQ(err.text(), program + ": error: script logic/e.sdt failed: boom\n" + program +
                                  ": warning: sound sound/0.mp3 not found\n");
    }
    {
        // A repeated line is held back and counted before the next one.
        test_support::stderr_capture err;
        test_support::log_capture sink;
        // The first line is printed at once. Its two repeats are only counted, and the count is
        // printed when a different line arrives. The sink receives each distinct line once.
        for (int i = 0; i < 3; ++i) clib::error_log("per frame %d", 1);
        clib::error_log("another");
        EXPECT_EQ(err.text(), program + ": error: per frame 1\n" + program +
                                  ": (the previous message came 2 more times)\n" + program + ": error: another\n");
        EXPECT_EQ(sink.lines(), (std::vector<std::string>{"error: per frame 1", "error: another"}));
    }
    {
        // With GAMECLIENT_LOG=stderr the line is written once, not twice.
        test_support::stderr_capture err;
        // When output is configured to stderr, the line is written once and not twice; passing
        // null afterwards ends that configuration.
        clib::configure_log_output("stderr");
        clib::warning_log("once");
        clib::configure_log_output(nullptr);
        EXPECT_EQ(err.text(), program + ": warning: once\n");
    }
    {
        // The error switch silences error lines.
        test_support::stderr_capture err;
        clib::start_debug_error(0);
        clib::error_log("hidden");
        clib::start_debug_error(1);
        EXPECT_EQ(err.text(), "");
    }
}

}  // namespace
