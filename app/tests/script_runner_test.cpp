// Running script files by name: loose files and "res.dat" entries, plain or
// in a container (scrambled or not), made by tools/mkresdb.py.
#include <gtest/gtest.h>

#include <string>

#include "app/script_host.h"
#include "app/script_runner.h"
#include "clib/filedb/file_db.h"
#include "clib/script/script_engine.h"
#include "roots_fixture.h"
#include "test_support.h"

namespace {

using test_support::shell_quote;

// The files are made once for all tests by the fixture tool.
struct runner_files {
    std::string loose_box, loose_mixed, res_dat;
};
runner_files* files = nullptr;

// Each pair is a file name and a Lua body, and every body sets the global ran so that ran() can
// tell which copy ran. broken.lua does not compile. raises.lua assigns ran before its error, which
// is why its case expects "raised" together with a false answer.
const char* const sources[][2] = {
    {"loose.lua", "ran = 'loose plain'"},
    {"loose_box.lua", "ran = 'loose container'"},
    {"loose_mixed.lua", "ran = 'loose scrambled'"},
    {"both_loose.lua", "ran = 'both: loose'"},
    {"both_db.lua", "ran = 'both: database'"},
    {"db.lua", "ran = 'database plain'"},
    {"db_box.lua", "ran = 'database scrambled'"},
    {"broken.lua", "ran = = 1"},
    {"raises.lua", "ran = 'raised' error('script error')"},
};

// This is a linear search by file name, and a name that is not in sources gives an empty string.
std::string source(const char* name) {
    for (const auto& s : sources)
        if (std::string(s[0]) == name) return s[1];
    return std::string();
}

class ScriptRunnerTest : public test_support::roots_test {
protected:
    // The temp dir is local to this function, so the tool's outputs are read into memory before it
    // returns. If the ASSERT_EQ fails, it only leaves this static function and files stays null,
    // and then the ASSERT_NE in each SetUp fails that test.
    static void SetUpTestSuite() {
        test_support::temp_dir src;
        for (const auto& s : sources) src.write(s[0], s[1]);
        // One run of the fixture tool as a module: two scrambled containers,
        // a plain one, and the database.
        src.write("make.py",
                  "import sys\nsys.path.insert(0, sys.argv[1])\nimport mkresdb\n"
                  "d = sys.argv[2]\n"
                  "def body(n): return open(d + n, 'rb').read()\n"
                  "open(d + 'loose_box.sdt', 'wb').write(mkresdb.make_container(body('loose_box.lua')))\n"
                  "open(d + 'loose_mixed.sdt', 'wb').write(mkresdb.make_container(body('loose_mixed.lua'), mode=2))\n"
                  "db_box = mkresdb.make_container(body('db_box.lua'), mode=2)\n"
                  "open(d + 'res.dat', 'wb').write(mkresdb.pack_entries([\n"
                  "    ('logic/db.sdt', body('db.lua')), ('logic/db_box.sdt', db_box),\n"
                  "    ('logic/both.sdt', body('both_db.lua')), ('logic/raises.sdt', body('raises.lua'))]))\n");
        // The first argument is the tools dir, which make.py puts on sys.path so that mkresdb
        // imports. The second is the source dir, which the script uses as the prefix for every
        // file it reads and writes.
        const std::string cmd = "python3 " + shell_quote(src.file("make.py")) + " " +
                                shell_quote(test_support::tools_dir()) + " " + shell_quote(src.path());
        auto r = test_support::run_command(cmd);
        ASSERT_EQ(r.status, 0) << cmd;
        // These three fields are the only tool outputs the tests need as bytes. The plain loose
        // scripts come straight from sources.
        files = new runner_files{test_support::read_file(src.file("loose_box.sdt")),
                                 test_support::read_file(src.file("loose_mixed.sdt")),
                                 test_support::read_file(src.file("res.dat"))};
    }
    static void TearDownTestSuite() {
        delete files;
        files = nullptr;
    }

    // The engine must start (start returns 1) before any run_script_file call. both.sdt exists
    // both loose and in res.dat, to test which one wins. db.sdt, db_box.sdt and raises.sdt exist
    // only in res.dat.
    void SetUp() override {
        ASSERT_NE(files, nullptr);
        engine = clib::script_engine_manager::get_instance().find_engine(app_script_engine_name);
        ASSERT_EQ(engine->start(), 1);
        roots.put_read("logic/loose.sdt", source("loose.lua"));
        roots.put_read("logic/loose_box.sdt", files->loose_box);
        roots.put_read("logic/loose_mixed.sdt", files->loose_mixed);
        roots.put_read("logic/both.sdt", source("both_loose.lua"));
        roots.put_read("logic/broken.sdt", source("broken.lua"));
        roots.put_read("res.dat", files->res_dat);

        // The database is opened under the same name "res.dat" that TearDown passes to remove_db.
        db = new clib::file_read_db();
        ASSERT_TRUE(db->open("res.dat"));
        ASSERT_TRUE(clib::file_db_manager::get_mutable_instance().add_db(db));
    }
    void TearDown() override {
        clib::file_db_manager::get_mutable_instance().remove_db("res.dat");
        // db is still null if SetUp failed before the new, so the release is guarded.
        if (db) db->del_ref();
        clib::script_engine_manager::get_instance().release_all();
    }

    // Returns "nothing" when ran is not a string, then resets ran to nil, so each case sees only
    // what its own run set.
    std::string ran() {
        lua_State* L = engine->get_state();
        lua_getfield(L, LUA_GLOBALSINDEX, "ran");
        std::string s = lua_isstring(L, -1) ? lua_tostring(L, -1) : "nothing";
        lua_pop(L, 1);
        lua_pushnil(L);
        lua_setfield(L, LUA_GLOBALSINDEX, "ran");
        return s;
    }

    clib::script_engine* engine = nullptr;
    clib::file_read_db* db = nullptr;
};

TEST_F(ScriptRunnerTest, FindsLooseFilesFirstThenTheDatabase) {
    struct run_case {
        const char* name;
        bool answer;
        const char* ran;
    };
    const run_case cases[] = {
        {"logic/loose.sdt", true, "loose plain"},
        {"logic/loose_box.sdt", true, "loose container"},
        {"logic/loose_mixed.sdt", true, "loose scrambled"},
        {"logic/db.sdt", true, "database plain"},
        {"logic/db_box.sdt", true, "database scrambled"},
        {"logic/both.sdt", true, "both: loose"},
        {"logic/missing.sdt", false, "nothing"},
        {"logic/broken.sdt", false, "nothing"},
        {"logic/raises.sdt", false, "raised"},
        {"", false, "nothing"},
        {nullptr, false, "nothing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name ? c.name : "(null)");
        // The empty and null names are expected to return false and leave ran unset.
        EXPECT_EQ(run_script_file(c.name), c.answer);
        EXPECT_EQ(ran(), c.ran);
        // A second run finds the same bytes: nothing was unscrambled in place
        // in the file or the database.
        if (c.answer) {
            EXPECT_TRUE(run_script_file(c.name));
            EXPECT_EQ(ran(), c.ran);
        }
    }
    // The loose scrambled file on disk must still match the tool's bytes exactly after both runs.
    EXPECT_EQ(test_support::read_file(roots.read_path("logic/loose_mixed.sdt")), files->loose_mixed);
}

TEST_F(ScriptRunnerTest, WithoutTheDatabaseOnlyLooseFilesRun) {
    clib::file_db_manager::get_mutable_instance().remove_db("res.dat");
    // clear_file_cache is called on the database-only name right after the database is removed,
    // and the run that follows is expected to fail.
    clib::clear_file_cache("logic/db.sdt", 0);
    EXPECT_FALSE(run_script_file("logic/db.sdt"));
    EXPECT_TRUE(run_script_file("logic/loose.sdt"));
    EXPECT_EQ(ran(), "loose plain");
}

// After release_all the first run has no engine at all. The second has an engine that was found
// but not started. Both must fail. engine is reassigned so that TearDown and ran() use the started
// instance.
TEST_F(ScriptRunnerTest, WithoutAStartedEngineNothingRuns) {
    clib::script_engine_manager::get_instance().release_all();
    EXPECT_FALSE(run_script_file("logic/loose.sdt"));
    clib::script_engine_manager::get_instance().find_engine(app_script_engine_name);  // not started
    EXPECT_FALSE(run_script_file("logic/db.sdt"));
    engine = clib::script_engine_manager::get_instance().find_engine(app_script_engine_name);
    ASSERT_EQ(engine->start(), 1);
    EXPECT_TRUE(run_script_file("logic/db.sdt"));
}

}  // namespace
