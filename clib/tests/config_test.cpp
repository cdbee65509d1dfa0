// Configuration files: parsing, setting, saving and where files live.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "clib/file/config_file.h"
#include "clib/file/file_util.h"
#include "clib/file/paths.h"
#include "roots_fixture.h"
#include "test_support.h"

using test_support::read_file;
using test_support::roots_test;
using test_support::run_command;

namespace {

// True when stat succeeds, for files and folders alike.
bool exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// The values of a parsed text; null where the key must be missing.
struct expect_value {
    const char* group;
    const char* key;
    const char* value;
};

// Each text is parsed into a fresh configuration. A null expected value means the key must be
// missing from that group, and parsing alone must never mark the object as changed.
TEST(ConfigParse, LinesTable) {
    // 20000 characters checks that a very long line is taken whole and does not spill into the
    // line after it.
    const std::string long_value(20000, 'v');
    struct {
        const char* what;
        std::string text;
        std::vector<expect_value> want;
    } cases[] = {
        {"spaces around the equals sign and after the value", "  key  =   value with spaces   \n",
         {{"DEFAULT_GROUP", "key", "value with spaces"}}},
        {"second equals sign belongs to the value", "k=a=b\n", {{"DEFAULT_GROUP", "k", "a=b"}}},
        {"nothing but spaces after the equals sign", "k=    \nj=1", {{"DEFAULT_GROUP", "k", nullptr},
                                                                     {"DEFAULT_GROUP", "j", "1"}}},
        {"comments", "# a=1\n   ; b=2\nc=3 # not a comment\n",
         {{"DEFAULT_GROUP", "a", nullptr}, {"DEFAULT_GROUP", "b", nullptr}, {"DEFAULT_GROUP", "c", "3 # not a comment"}}},
        {"windows line ends", "[g]\r\nk=v  \r\nn=1\r\n", {{"g", "k", "v  "}, {"g", "n", "1"}}},
        {"group names keep their spaces", "[ my group ] trailing\nk=v\n", {{" my group ", "k", "v"}}},
        {"keys before the first group", "a=1\n[g]\nb=2\n", {{"DEFAULT_GROUP", "a", "1"}, {"g", "b", "2"}}},
        {"byte-order mark on the first line only", "\xEF\xBB\xBF" "a=1\n\xEF\xBB\xBF" "b=2\n",
         {{"DEFAULT_GROUP", "a", "1"}, {"DEFAULT_GROUP", "\xEF\xBB\xBF" "b", "2"}}},
        {"duplicates: the last one wins, per group", "[g]\nk=1\n[h]\nk=3\n[g]\nk=2\n", {{"g", "k", "2"}, {"h", "k", "3"}}},
        {"group line without a bracket is ignored", "[broken\nk=v\n", {{"DEFAULT_GROUP", "k", "v"}, {"broken", "k", nullptr}}},
        {"lines without an equals sign", "lonely\nkey value\nk v=w\n",
         {{"DEFAULT_GROUP", "lonely", nullptr}, {"DEFAULT_GROUP", "key", nullptr}, {"DEFAULT_GROUP", "k", "w"}}},
        {"an over-long line is read whole and the rest follows", "a=1\nb=" + long_value + "\nc=3\n",
         {{"DEFAULT_GROUP", "a", "1"}, {"DEFAULT_GROUP", "b", long_value.c_str()}, {"DEFAULT_GROUP", "c", "3"}}},
        {"no final line end", "[g]\nk=last", {{"g", "k", "last"}}},
        {"a NUL byte ends the line", std::string("[g]\nk=ab\0cd\nempty=\0x\n[h\0]\nn=1\n", 30),
         {{"g", "k", "ab"}, {"g", "empty", nullptr}, {"g", "n", "1"}, {"h", "n", nullptr}}},
    };
    // Examples traced from the table: in "k v=w" everything before the equals sign is the key, so
    // the key is "k v", and k alone is missing. In "[broken" the missing bracket leaves k in
    // DEFAULT_GROUP. The BOM is stripped only at the very start, so the second line's key keeps
    // those three bytes.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        clib::config_file cfg;
        cfg.parse(c.text);
        for (const auto& w : c.want) {
            SCOPED_TRACE(w.key);
            // A null default makes a missing key show up as null.
            const char* got = cfg.get(w.group, w.key, nullptr);
            if (w.value) {
                ASSERT_NE(got, nullptr);
                EXPECT_EQ(std::string(got), w.value);
            } else {
                EXPECT_EQ(got, nullptr);
            }
        }
        // Even texts with duplicates or broken lines count as unchanged after parsing.
        EXPECT_FALSE(cfg.has_unsaved_changes());
    }
}

// Leading spaces and one sign are skipped and digits are read until the first other character;
// results past the int range clamp. "2147483648" gives INT_MAX, "abc" and "" give 0.
TEST(ConfigParse, IntegersClampInsteadOfOverflowing) {
    struct {
        const char* text;
        int want;
    } cases[] = {{"42", 42},           {"42abc", 42},           {"-17", -17},        {"  +5", 5},
                 {"abc", 0},           {"2147483647", INT_MAX}, {"2147483648", INT_MAX}, {"99999999999999999999", INT_MAX},
                 {"-2147483648", INT_MIN}, {"-99999999999", INT_MIN}, {"", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The free function and get_int on a stored value must agree on every case.
        EXPECT_EQ(clib::parse_config_int(c.text), c.want);
        clib::config_file cfg;
        ASSERT_EQ(cfg.set("g", "k", c.text), 1);
        EXPECT_EQ(cfg.get_int("g", "k", 7), c.want);
    }
    clib::config_file cfg;
    // A missing key, or a null group, falls back to the default 7.
    EXPECT_EQ(cfg.get_int("g", "missing", 7), 7);
    EXPECT_EQ(cfg.get_int(nullptr, "k", 7), 7);
}

// Each refused set must leave no group behind and nothing unsaved. Only a present but unreadable
// value is logged; null arguments are refused silently.
TEST(ConfigSet, RefusesWhatCannotBeReadBack) {
    struct {
        const char* group;
        const char* key;
        const char* value;
        bool logged;
    } cases[] = {
        {"g", "k", "two\nlines", true}, {"g", "k", "carriage\rreturn", true}, {"g", "a key", "v", true},
        {"g", "a=b", "v", true},        {"g", "#k", "v", true},               {"g", ";k", "v", true},
        {"g", "[k", "v", true},         {"g]x", "k", "v", true},              {"g\n", "k", "v", true},
        {nullptr, "k", "v", false},     {"g", nullptr, "v", false},           {"g", "k", nullptr, false},
    };
    for (const auto& c : cases) {
        // Null names are printed as (null), since streaming a null char pointer is undefined.
        SCOPED_TRACE(testing::Message() << (c.group ? c.group : "(null)") << " / " << (c.key ? c.key : "(null)"));
        test_support::log_capture log;
        clib::config_file cfg;
        EXPECT_EQ(cfg.set(c.group, c.key, c.value), 0);
        EXPECT_EQ(cfg.group_count(), 0u);
        EXPECT_FALSE(cfg.has_unsaved_changes());
        EXPECT_EQ(log.contains("[config] refused"), c.logged);
    }
    // What is accepted reads back unchanged.
    clib::config_file cfg;
    // Characters special only at the start of a line or inside brackets are accepted within a
    // group, key or value and survive a text round trip.
    EXPECT_EQ(cfg.set(" spaced group ", "k#;[", "x = y # z"), 1);
    clib::config_file back;
    back.parse(cfg.to_text());
    EXPECT_STREQ(back.get(" spaced group ", "k#;[", nullptr), "x = y # z");
}

// The process-wide instance starts and ends each test empty.
class Config : public roots_test {
protected:
    // The process-wide instance is cleared on both sides so no test sees another's settings.
    void SetUp() override { clib::config_file::get_instance().clear(); }
    void TearDown() override { clib::config_file::get_instance().clear(); }
};

// The expected path is built from the first 32 characters of the command's output: the first 16
// name a folder under the write root and the other 16 the file.
TEST_F(Config, SavedFileLivesAtTheMd5FormOfItsName) {
    clib::config_file cfg;
    ASSERT_EQ(cfg.load("settings/game.cfg"), 1);
    ASSERT_EQ(cfg.set("sound", "volume", "80"), 1);
    ASSERT_EQ(cfg.save("settings/game.cfg", 0), 1);
    const std::string hex = run_command("md5sum", "settings/game.cfg").out.substr(0, 32);
    const std::string path = roots.write_root() + hex.substr(0, 16) + "/" + hex.substr(16);
    // Saved text is one bracketed group line, its key lines, then a blank line.
    EXPECT_EQ(read_file(path), "[sound]\nvolume=80\n\n");
    EXPECT_FALSE(cfg.has_unsaved_changes());
}

// Values with dots, query strings, inner spaces, '#' and non-ASCII bytes must come back unchanged
// after save and a fresh load.
TEST_F(Config, SetAndReloadRoundTrip) {
    {
        clib::config_file cfg;
        ASSERT_EQ(cfg.load("a.cfg"), 1);
        const char* const rows[][3] = {{"DEFAULT_GROUP", "first", "1"},
                                       {"net", "host", "127.0.0.1"},
                                       {"net", "url", "http://x/?a=b&c=d"},
                                       {"ui", "title", "inner  spaces # kept"},
                                       {"ui", "name", "\xE4\xB8\xAD\xE6\x96\x87"}};
        for (const auto& r : rows) ASSERT_EQ(cfg.set(r[0], r[1], r[2]), 1);
        ASSERT_EQ(cfg.save("a.cfg", 0), 1);
    }
    clib::config_file cfg;
    ASSERT_EQ(cfg.load("a.cfg"), 1);
    EXPECT_STREQ(cfg.get("DEFAULT_GROUP", "first", nullptr), "1");
    EXPECT_STREQ(cfg.get("net", "host", nullptr), "127.0.0.1");
    EXPECT_STREQ(cfg.get("net", "url", nullptr), "http://x/?a=b&c=d");
    EXPECT_STREQ(cfg.get("ui", "title", nullptr), "inner  spaces # kept");
    EXPECT_STREQ(cfg.get("ui", "name", nullptr), "\xE4\xB8\xAD\xE6\x96\x87");
    // Three groups: DEFAULT_GROUP, net and ui.
    EXPECT_EQ(cfg.group_count(), 3u);
    // No temporary file stays beside the saved one.
    const std::string path = roots.write_path("a.cfg");
    clib::list<std::string> files;
    clib::file_util::list_files(path.substr(0, path.rfind('/')).c_str(), files);
    // The saved file's folder must hold only that file, so any temporary file used while saving is
    // gone.
    EXPECT_EQ(std::vector<std::string>(files.begin(), files.end()), std::vector<std::string>{path});
}

TEST_F(Config, ShippedFileIsReadAndSavedToTheWritePath) {
    roots.put_read("conf/default.cfg", "# shipped\n[video]\nfps=60\n");
    // The shipped file comes from the read root when no saved copy exists yet.
    EXPECT_STREQ(clib::get_config_string("video", "fps", "0", "conf/default.cfg"), "60");
    EXPECT_EQ(clib::set_config_int("video", "fps", 30, "conf/default.cfg"), 1);
    // The shipped copy stays untouched, and the saved copy under the write path drops its comment
    // line.
    EXPECT_EQ(read_file(roots.read_path("conf/default.cfg")), "# shipped\n[video]\nfps=60\n");
    EXPECT_EQ(read_file(roots.write_path("conf/default.cfg")), "[video]\nfps=30\n\n");

    // Another file in between forces a reload, which must find the saved copy.
    EXPECT_EQ(clib::get_config_int("x", "y", -1, "other.cfg"), -1);
    // Switching files makes the instance reload; the saved 30 must win over the shipped 60.
    EXPECT_EQ(clib::get_config_int("video", "fps", 0, "conf/default.cfg"), 30);
}

TEST_F(Config, MissingFileIsAnEmptyConfigurationUntilTheFirstSave) {
    clib::config_file cfg;
    // Loading a file that exists nowhere still succeeds, keeps the name and creates no file.
    ASSERT_EQ(cfg.load("fresh.cfg"), 1);
    EXPECT_EQ(cfg.get_file_name(), "fresh.cfg");
    EXPECT_EQ(cfg.group_count(), 0u);
    EXPECT_FALSE(exists(roots.write_path("fresh.cfg")));
    EXPECT_FALSE(exists(roots.base() + "fresh.cfg"));
    // A null or empty name is refused.
    EXPECT_EQ(cfg.load(nullptr), 0);
    EXPECT_EQ(cfg.load(""), 0);
}

TEST_F(Config, FreshWriteRootKeepsTheFirstSetting) {
    const std::string fresh = roots.base() + "new/user/data/";
    // The write root does not exist yet; the first save must create its folders.
    clib::set_write_path(fresh.c_str());
    EXPECT_EQ(clib::set_config_string("player", "name", "Ann", "player.cfg"), 1);
    std::string path;
    clib::get_write_file_path("player.cfg", path);
    EXPECT_EQ(read_file(path), "[player]\nname=Ann\n\n");

    // After clearing, the read must come from the saved file rather than from memory.
    clib::config_file::get_instance().clear();  // forget what is held in memory
    EXPECT_STREQ(clib::get_config_string("player", "name", "?", "player.cfg"), "Ann");
    clib::config_file::get_instance().clear();
}

TEST_F(Config, ScriptFunctionsSwitchFilesAndReportRefusals) {
    EXPECT_EQ(clib::set_config_string("g", "k", "in a", "a.cfg"), 1);
    EXPECT_EQ(clib::set_config_int("g", "k", -12, "b.cfg"), 1);
    EXPECT_STREQ(clib::get_config_string("g", "k", "?", "a.cfg"), "in a");
    EXPECT_EQ(clib::get_config_int("g", "k", 0, "b.cfg"), -12);
    EXPECT_STREQ(clib::get_config_string("g", "missing", "dflt", "a.cfg"), "dflt");
    // A null or empty file name returns the default without loading anything.
    EXPECT_STREQ(clib::get_config_string("g", "k", "dflt", nullptr), "dflt");
    EXPECT_EQ(clib::get_config_int("g", "k", 5, ""), 5);

    test_support::log_capture log;
    EXPECT_EQ(clib::set_config_string("g", "k", "line\nbreak", "a.cfg"), 0);
    EXPECT_TRUE(log.contains("[config] refused"));
    // A refused set keeps the earlier value.
    EXPECT_STREQ(clib::get_config_string("g", "k", "?", "a.cfg"), "in a");
    clib::config_file::get_instance().clear();
}

TEST_F(Config, FailedSaveKeepsTheValueForTheNextSave) {
    // The write root lies under a plain file: no folder can be made there.
    test_support::write_file(roots.base() + "blocker", "x");
    const std::string blocked = roots.base() + "blocker/root/";
    {
        clib::config_file cfg;
        ASSERT_EQ(cfg.load("keep.cfg"), 1);
        clib::set_write_path(blocked.c_str());
        ASSERT_EQ(cfg.set("g", "k", "v"), 1);
        // The failed save returns 0 and keeps the change marked as unsaved.
        EXPECT_EQ(cfg.save("keep.cfg", 0), 0);
        EXPECT_TRUE(cfg.has_unsaved_changes());
        // Back to a usable root: the unsaved value is written when the object goes.
        clib::set_write_path(roots.write_root().c_str());
    }
    // The destructor wrote the pending change under the restored root.
    EXPECT_EQ(read_file(roots.write_path("keep.cfg")), "[g]\nk=v\n\n");

    // Loading another file saves the pending changes of the current one first.
    clib::config_file cfg;
    ASSERT_EQ(cfg.load("one.cfg"), 1);
    ASSERT_EQ(cfg.set("g", "k", "1"), 1);
    // Loading two.cfg first saves the pending change of one.cfg.
    ASSERT_EQ(cfg.load("two.cfg"), 1);
    EXPECT_EQ(read_file(roots.write_path("one.cfg")), "[g]\nk=1\n\n");
}

// The files below a folder, found recursively.
std::vector<std::string> files_under(const std::string& folder) {
    std::vector<std::string> out;
    std::error_code ec;
    // The error_code overload makes a missing or removed folder give an empty list instead of
    // throwing.
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder, ec))
        if (e.is_regular_file()) out.push_back(e.path().string());
    return out;
}

// Changes left by a failed save are saved later (another file loaded, the
// object gone) only under the write root the file was loaded under: never
// under the root current by then, nor under no root at all (the working
// folder); when that cannot be done they are lost with one warning line.
TEST_F(Config, PendingChangesAreSavedOnlyUnderTheRootTheyWereLoadedUnder) {
    test_support::write_file(roots.base() + "blocker", "x");
    const std::string blocked = roots.base() + "blocker/root/";
    // Each case loads keep.cfg under at_load, or under no root, then fails a save under blocked
    // and switches the root to later before the pending save happens.
    const struct {
        const char* what;
        bool root_at_load;   // else no write root is set when the file is loaded
        bool remove_root;    // the load's root is removed before the pending save
        bool by_loading;     // the pending save comes from loading another file, else from the object going
        bool saved;
    } cases[] = {
        {"object goes after the root changed", true, false, false, true},
        {"another file loaded after the root changed", true, false, true, true},
        {"the load's root was removed since", true, true, false, false},
        {"no root when the file was loaded", false, false, false, false},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // n is raised only on the second use so both folders of a case share its number.
        const std::string at_load = roots.base() + "case" + std::to_string(n) + "/load/";
        const std::string later = roots.base() + "case" + std::to_string(n++) + "/later/";
        ASSERT_TRUE(clib::file_util::mkdir(at_load.c_str(), 1));
        ASSERT_TRUE(clib::file_util::mkdir(later.c_str(), 1));
        test_support::log_capture log;
        {
            // An empty path sets no write root for the load.
            clib::set_write_path(c.root_at_load ? at_load.c_str() : "");
            clib::config_file cfg;
            ASSERT_EQ(cfg.load("keep.cfg"), 1);
            clib::set_write_path(blocked.c_str());
            ASSERT_EQ(cfg.set("g", "k", "v"), 1);
            ASSERT_EQ(cfg.save("keep.cfg", 0), 0);
            if (c.remove_root) std::filesystem::remove_all(at_load);
            clib::set_write_path(later.c_str());
            if (c.by_loading) ASSERT_EQ(cfg.load("other.cfg"), 1);
        }
        // Nothing may ever land under the root current at the pending save.
        EXPECT_EQ(files_under(later), std::vector<std::string>{});
        EXPECT_EQ(exists(at_load), !c.remove_root);
        std::string path;
        clib::get_write_file_path_under(at_load, "keep.cfg", path);
        // An unsaved case leaves no file, which read_file shows as "".
        EXPECT_EQ(read_file(path), c.saved ? "[g]\nk=v\n\n" : "");
        // The warning appears exactly when the change is lost.
        EXPECT_EQ(log.contains("unsaved settings of the configuration file keep.cfg are lost"), !c.saved);
    }
    clib::set_write_path(roots.write_root().c_str());
}

// The process-wide instance saves its pending changes at exit the same way:
// the working folder of a process whose roots were reset stays empty.
TEST_F(Config, PendingChangesAtExitGoUnderTheirLoadRoot) {
    const std::string work = roots.base() + "work/";
    ASSERT_TRUE(clib::file_util::mkdir(work.c_str(), 1));
    test_support::write_file(roots.base() + "blocker", "x");
    const std::string blocked = roots.base() + "blocker/root/";
    // The block runs in a child process. std::_Exit codes 3 and 4 mark setup failures and skip
    // exit handlers, while std::exit(0) runs them, which is where the instance saves its pending
    // change.
    EXPECT_EXIT(
        {
            clib::config_file::get_instance().clear();
            clib::get_config_string("g", "k", "", "keep.cfg");
            clib::set_write_path(blocked.c_str());
            if (clib::set_config_string("g", "k", "v", "keep.cfg") != 0) std::_Exit(3);
            clib::set_write_path("");
            if (::chdir(work.c_str()) != 0) std::_Exit(4);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    // The child's working folder must stay empty even though the root was cleared before exit.
    EXPECT_EQ(files_under(work), std::vector<std::string>{});
    // The change lands under the fixture's write root, which was current when keep.cfg was loaded.
    EXPECT_EQ(read_file(roots.write_path("keep.cfg")), "[g]\nk=v\n\n");
}

TEST_F(Config, SaveReplacesTheWholeFileAndAppendKeepsIt) {
    // The old file is longer than what is saved next, so any leftover tail of it would show.
    roots.put_write("r.cfg", "[old]\nstale=1\n# a long comment that must not survive as a tail\n");
    clib::config_file cfg;
    ASSERT_EQ(cfg.load("r.cfg"), 1);
    ASSERT_EQ(cfg.set("old", "stale", "2"), 1);
    // Mode 0 replaces the whole file.
    ASSERT_EQ(cfg.save("r.cfg", 0), 1);
    EXPECT_EQ(read_file(roots.write_path("r.cfg")), "[old]\nstale=2\n\n");
    // Mode 1 appends a full copy after the existing text.
    ASSERT_EQ(cfg.save("r.cfg", 1), 1);
    EXPECT_EQ(read_file(roots.write_path("r.cfg")), "[old]\nstale=2\n\n[old]\nstale=2\n\n");
}

}  // namespace
