// Path roots, derived paths and the file location search with its cache.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "clib/base/settings.h"
#include "clib/file/file_util.h"
#include "clib/file/paths.h"
#include "roots_fixture.h"
#include "test_support.h"

using test_support::roots_test;
using test_support::run_command;

namespace {

// MD5 of the bytes as md5sum prints it.
std::string md5sum_of(const std::string& bytes) {
    // run_command feeds the bytes to md5sum on stdin; the first 32 characters of its output are
    // the hex digest, before the separator and the "-" that md5sum prints for stdin.
    auto r = run_command("md5sum", bytes);
    EXPECT_EQ(r.status, 0);
    return r.out.substr(0, 32);
}

// Collects get_write_file_path's out-parameter so tests can compare whole strings; the call's
// return value is not checked here.
std::string write_path(const char* name) {
    std::string out;
    clib::get_write_file_path(name, out);
    return out;
}

// A database step that knows a few names and counts its calls.
int g_locator_calls = 0;
// Answers true with a fixed size for just two names and false for every other name. Each call is
// counted in g_locator_calls, so tests can tell whether a lookup reached this step or was answered
// earlier.
bool demo_locator(const char* name, std::uint32_t& size) {
    ++g_locator_calls;
    const std::string n(name);
    if (n == "only_in_db.png") {
        size = 1234;
        return true;
    }
    if (n == "both.txt") {
        size = 99;
        return true;
    }
    return false;
}

class Paths : public roots_test {
protected:
    // Resetting the counter per test keeps call counts from leaking between tests.
    void SetUp() override { g_locator_calls = 0; }
};

TEST_F(Paths, WritePathIsRootPlusMd5HalvesOfTheName) {
    // The names cover plain, nested, UTF-8 and 300-byte input. The 32 hex digits split into a
    // 16-digit directory and a 16-digit file name under the write root: a digest "0123456789abcdef
    // fedcba9876543210" gives write_root + "0123456789abcdef/fedcba9876543210".
    for (const std::string& name : std::vector<std::string>{"a.txt", "logic/e.sdt", "ui/\xE4\xB8\xAD\xE6\x96\x87.sui", std::string(300, 'n')}) {
        SCOPED_TRACE(name);
        const std::string hex = md5sum_of(name);
        EXPECT_EQ(write_path(name.c_str()), roots.write_root() + hex.substr(0, 16) + "/" + hex.substr(16));
    }
    // With no name there is nothing to hash, so the result is the write root alone.
    EXPECT_EQ(write_path(""), roots.write_root());
    EXPECT_EQ(write_path(nullptr), roots.write_root());
}

TEST_F(Paths, ReadAndTempPathsRefuseNamesLeavingTheirRoot) {
    // ".." is refused only as a whole path component or at the start: "a/..b/c", "..a" and "a.."
    // stay under the root, but "a/..", "../x" and absolute paths do not.
    struct {
        const char* name;
        bool allowed;
    } cases[] = {
        {"logic/e.sdt", true}, {"a/..b/c", true}, {"..a", true}, {"a..", true}, {"./x", true}, {"", true},
        {"../x", false}, {"a/../../x", false}, {"a/..", false}, {"..", false}, {"/etc/passwd", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Seeding with "stale" checks that a refusal empties the out-string rather than leaving
        // old text.
        std::string read = "stale", temp = "stale";
        EXPECT_EQ(clib::get_read_file_path(c.name, read), c.allowed ? 1 : 0);
        EXPECT_EQ(clib::get_temp_file_path(c.name, temp), c.allowed ? 1 : 0);
        // An allowed name is appended to the root unchanged; "./x" is not normalised.
        EXPECT_EQ(read, c.allowed ? roots.read_root() + c.name : "");
        EXPECT_EQ(temp, c.allowed ? roots.temp_root() + c.name : "");
    }
}

// A null root is ignored, so each getter still returns the root the fixture set.
TEST_F(Paths, NullRootIsIgnored) {
    clib::set_read_path(nullptr);
    clib::set_write_path(nullptr);
    clib::set_temp_path(nullptr);
    EXPECT_EQ(clib::get_read_path(), roots.read_root());
    EXPECT_EQ(clib::get_write_path(), roots.write_root());
    EXPECT_EQ(clib::get_temp_path(), roots.temp_root());
}

TEST_F(Paths, SearchOrderIsWriteThenReadThenDatabase) {
    clib::set_resource_locator(demo_locator);
    roots.put_read("both.txt", "shipped");
    roots.put_write("both.txt", "downloaded!");
    roots.put_read("read_only.txt", "abc");

    struct {
        const char* name;
        int found;
        std::uint32_t size;
        std::string path;
    } cases[] = {
        {"both.txt", 1, 11, roots.write_path("both.txt")},
        {"read_only.txt", 1, 3, roots.read_path("read_only.txt")},
        {"only_in_db.png", 1, 1234, ""},
        {"nowhere.txt", 0, 0xFFFFFFFFu, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Seeds show that find_file overwrites both outputs. A database hit clears the path, and a
        // miss sets the size to 0xFFFFFFFF.
        std::uint32_t size = 7;
        std::string path = "stale";
        // "both.txt" exists in both roots, and the write copy wins: "downloaded!" is 11 bytes
        // against "shipped" at 7.
        EXPECT_EQ(clib::find_file(c.name, &size, &path), c.found);
        EXPECT_EQ(size, c.size);
        EXPECT_EQ(path, c.path);
        // fsize gives the same size as a signed 32-bit value, so the miss marker 0xFFFFFFFF comes
        // back as -1.
        EXPECT_EQ(clib::fsize(c.name, 0), static_cast<std::int32_t>(c.size));
        EXPECT_EQ(clib::fexist(c.name, 0), c.found == 1);
        std::string p2 = "stale";
        // A name found only through the database has no disk path, so p2 comes back empty even
        // though the name counts as found.
        EXPECT_EQ(clib::get_file_path(c.name, p2), c.found);
        EXPECT_EQ(p2, c.path);
    }
    // Only the two names missing from disk reached the database, once each.
    EXPECT_EQ(g_locator_calls, 2);
    std::uint32_t size = 0;
    // Null and empty names are not found, and a null path pointer is accepted.
    EXPECT_EQ(clib::find_file(nullptr, &size, nullptr), 0);
    EXPECT_EQ(clib::find_file("", &size, nullptr), 0);
    EXPECT_EQ(clib::fsize(nullptr, 0), -1);
}

TEST_F(Paths, TraversalNamesAreNotFoundOutsideTheReadRoot) {
    // secret.txt sits in the base directory, one level above the read root.
    test_support::write_file(roots.base() + "secret.txt", "outside");
    roots.put_read("inside/x.txt", "in");
    EXPECT_EQ(clib::fsize("inside/x.txt", 0), 2);
    EXPECT_EQ(clib::fsize("../secret.txt", 0), -1);
    EXPECT_EQ(clib::fsize("inside/../../secret.txt", 0), -1);
    // With the absolute flag 0, even a full path is taken as a name relative to the roots and
    // refused.
    EXPECT_EQ(clib::fsize((roots.base() + "secret.txt").c_str(), 0), -1);
    std::string path = "stale";
    EXPECT_EQ(clib::get_file_path("../secret.txt", path), 0);
    EXPECT_EQ(path, "");
}

TEST_F(Paths, CacheKeepsResultsUntilCleared) {
    clib::set_resource_locator(demo_locator);
    // A miss is cached: the database is asked once, and a file that appears
    // later stays unseen until its entries are dropped.
    EXPECT_EQ(clib::fsize("late.txt", 0), -1);
    EXPECT_EQ(clib::fsize("late.txt", 0), -1);
    // The second miss came from the cache, so the locator ran only once.
    EXPECT_EQ(g_locator_calls, 1);
    roots.put_write("late.txt", "12345");
    // The file now exists under the write root, but the cached miss still answers.
    EXPECT_EQ(clib::fsize("late.txt", 0), -1);
    clib::clear_file_cache("late.txt", 0);
    EXPECT_EQ(clib::fsize("late.txt", 0), 5);

    // A hit is cached too: the file's removal behind the cache's back is not seen.
    test_support::write_file(roots.write_path("late.txt"), "123");
    // The file was rewritten to 3 bytes, yet the cached 5 is still returned.
    EXPECT_EQ(clib::fsize("late.txt", 0), 5);
    clib::clear_file_cache("late.txt", 0);
    EXPECT_EQ(clib::fsize("late.txt", 0), 3);

    // fremove drops the entries itself.
    EXPECT_TRUE(clib::file_util::fremove("late.txt", 0));
    EXPECT_EQ(clib::fsize("late.txt", 0), -1);
}

TEST_F(Paths, AbsoluteEntriesAreDroppedByPathOrByName) {
    // An absolute check under the read root caches the name and the path.
    const std::string abs = roots.read_path("r.txt");
    // Flag 1 marks the argument as an absolute path rather than a name relative to the roots.
    EXPECT_EQ(clib::fsize(abs.c_str(), 1), -1);
    roots.put_read("r.txt", "xy");
    EXPECT_EQ(clib::fsize(abs.c_str(), 1), -1);
    // The relative name also reads as the cached miss, because the absolute check stored an entry
    // for it as well.
    EXPECT_EQ(clib::fsize("r.txt", 0), -1);
    // Clearing by the full path drops the name's entry too, so both lookups recompute and see 2
    // bytes.
    clib::clear_file_cache(abs.c_str(), 1);
    EXPECT_EQ(clib::fsize(abs.c_str(), 1), 2);
    EXPECT_EQ(clib::fsize("r.txt", 0), 2);

    const std::string plain = roots.base() + "plain.bin";
    // This path lies outside every root, so it is cached under the path alone.
    EXPECT_EQ(clib::fsize(plain.c_str(), 1), -1);
    test_support::write_file(plain, "1234");
    EXPECT_EQ(clib::fsize(plain.c_str(), 1), -1);  // cached miss
    clib::clear_file_cache(plain.c_str(), 1);
    EXPECT_EQ(clib::fsize(plain.c_str(), 1), 4);
}

TEST_F(Paths, DisabledCacheComputesEveryTime) {
    clib::enable_file_cache(false);
    clib::set_resource_locator(demo_locator);
    EXPECT_EQ(clib::fsize("x.txt", 0), -1);
    roots.put_read("x.txt", "abc");
    EXPECT_EQ(clib::fsize("x.txt", 0), 3);
    EXPECT_EQ(clib::fsize("nothing", 0), -1);
    EXPECT_EQ(clib::fsize("nothing", 0), -1);
    // Three database calls are made: the first "x.txt" miss and both "nothing" lookups. The second
    // "x.txt" is found on disk before the database is asked.
    EXPECT_EQ(g_locator_calls, 3);
    // Nothing is stored while the cache is disabled.
    EXPECT_EQ(clib::file_cache_manager::get_instance().size(), 0u);
}

TEST_F(Paths, AbsoluteSizeNeverAnswersTheUnknownMarker) {
    // A name in both places: its absolute read path gives the shipped file's
    // size, although the write path won the relative search.
    roots.put_read("both.txt", "shipped");
    roots.put_write("both.txt", "downloaded!");
    EXPECT_EQ(clib::fsize("both.txt", 0), 11);
    // An absolute path names one exact file, so the shipped 7-byte copy is measured even though
    // the relative search chose the write copy.
    EXPECT_EQ(clib::fsize(roots.read_path("both.txt").c_str(), 1), 7);
    // The stored MD5-form file itself is found by its full path.
    EXPECT_EQ(clib::fsize(roots.write_path("both.txt").c_str(), 1), 11);
    // As is a file under the write root named like the remainder.
    EXPECT_EQ(clib::fsize((roots.write_root() + "both.txt").c_str(), 1), 11);
    // A missing absolute file under either root reads as -1.
    EXPECT_EQ(clib::fsize((roots.write_root() + "missing").c_str(), 1), -1);
    EXPECT_EQ(clib::fsize((roots.read_root() + "missing").c_str(), 1), -1);
}

TEST_F(Paths, ConcurrentSearchesAgree) {
    roots.put_read("shared.txt", std::string(300, 's'));
    std::vector<std::thread> threads;
    // Each thread bumps only its own slot, so the counters need no lock.
    std::vector<int> bad(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, &bad] {
            for (int i = 0; i < 300; ++i) {
                if (clib::fsize("shared.txt", 0) != 300) ++bad[t];
                if (clib::fsize("missing.txt", 0) != -1) ++bad[t];
                // Periodic clears make lookups race with entry removal; every answer must still be
                // right.
                if (i % 50 == 0) clib::clear_file_cache("shared.txt", 0);
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(bad, std::vector<int>(4, 0));
}

// Environment variables set for one scope and restored afterwards.
class env_scope {
public:
    // Records the old value and whether the variable existed before changing it; a null value
    // unsets the variable.
    void set(const char* name, const char* value) {
        const char* old = std::getenv(name);
        saved_.push_back({name, old ? old : "", old != nullptr});
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    // Restores in reverse order, so a variable set twice in one scope ends with the value it had
    // before the first set.
    ~env_scope() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->had)
                setenv(it->name.c_str(), it->value.c_str(), 1);
            else
                unsetenv(it->name.c_str());
        }
    }

private:
    struct saved {
        std::string name, value;
        // had tells an unset variable from one set to an empty string.
        bool had;
    };
    std::vector<saved> saved_;
};

TEST_F(Paths, DefaultRootsFollowOptionsEnvironmentAndXdg) {
    const std::string b = roots.base();
    // env_ws and home_s end in "/", which shows that a root given with a trailing slash does not
    // get a second one.
    const std::string opt = b + "opt", env_w = b + "env", env_ws = b + "env/", xdg = b + "xdg", home = b + "home",
                      home_s = b + "home/";
    struct {
        const char* what;
        const char* read_option;
        const char* read_env;
        const char* write_option;
        const char* write_env;
        const char* xdg;
        const char* home;
        std::string want_read;
        std::string want_write;
    } cases[] = {
        {"options win", "opt-read", "env-read", opt.c_str(), env_w.c_str(), nullptr, nullptr, "opt-read/",
         b + "opt/"},
        {"environment", nullptr, "env-read/", nullptr, env_ws.c_str(), xdg.c_str(), nullptr, "env-read/",
         b + "env/"},
        {"xdg data home", nullptr, nullptr, nullptr, nullptr, xdg.c_str(), home.c_str(), roots.read_root(),
         b + "xdg/gameclient/"},
        {"relative xdg is ignored", nullptr, nullptr, nullptr, nullptr, "rel/xdg", home.c_str(), roots.read_root(),
         b + "home/.local/share/gameclient/"},
        {"home", nullptr, nullptr, nullptr, nullptr, nullptr, home_s.c_str(), roots.read_root(),
         b + "home/.local/share/gameclient/"},
    };
    // Precedence, traced through the cases: option, then environment, then an absolute
    // XDG_DATA_HOME plus "gameclient/", then HOME plus ".local/share/gameclient/". A relative
    // XDG_DATA_HOME is skipped. Without a read option or variable, the read root stays as it was.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Resets the read root each round, because a case may have changed it.
        clib::set_read_path(roots.read_root().c_str());
        env_scope env;
        env.set("GAMECLIENT_READ_ROOT", c.read_env);
        env.set("GAMECLIENT_WRITE_ROOT", c.write_env);
        env.set("XDG_DATA_HOME", c.xdg);
        env.set("HOME", c.home);
        EXPECT_TRUE(clib::apply_default_roots(c.read_option, c.write_option));
        EXPECT_EQ(clib::get_read_path(), c.want_read);
        EXPECT_EQ(clib::get_write_path(), c.want_write);
        EXPECT_EQ(clib::get_temp_path(), c.want_write + "tmp/");
        // The temp directory must exist on disk afterwards, not only in the returned path.
        auto r = run_command("test -d " + test_support::shell_quote(c.want_write + "tmp"));
        EXPECT_EQ(r.status, 0);
    }
    env_scope env;
    env.set("GAMECLIENT_WRITE_ROOT", nullptr);
    env.set("XDG_DATA_HOME", nullptr);
    env.set("HOME", nullptr);
    // No write option, variable, XDG or HOME leaves no write root, so the call fails.
    EXPECT_FALSE(clib::apply_default_roots(nullptr, nullptr));
}

// Roots come through the one settings reader, so an embedder's reader wins
// over the environment and an empty reader gives the environment back.
TEST_F(Paths, DefaultRootsAreReadThroughTheSettingsReader) {
    const std::string b = roots.base();
    const std::string from_reader = b + "reader", from_env = b + "env";
    env_scope env;
    env.set("GAMECLIENT_WRITE_ROOT", from_env.c_str());
    clib::set_read_path(roots.read_root().c_str());

    // The reader answers only the write-root name and returns null for any other name.
    clib::set_setting_reader([&](const char* name) -> const char* {
        return std::string(name) == "GAMECLIENT_WRITE_ROOT" ? from_reader.c_str() : nullptr;
    });
    EXPECT_TRUE(clib::apply_default_roots(nullptr, nullptr));
    EXPECT_EQ(clib::get_write_path(), b + "reader/");
    // While a reader is set, it alone answers: a name it declines is null even if the environment
    // has it.
    EXPECT_STREQ(clib::get_setting("GAMECLIENT_READ_ROOT"), nullptr);

    // An empty reader restores lookup from the environment.
    clib::set_setting_reader({});
    EXPECT_TRUE(clib::apply_default_roots(nullptr, nullptr));
    EXPECT_EQ(clib::get_write_path(), b + "env/");
}

}  // namespace
