#pragma once
// Fixture files for the UI tests, written by tools/mksui.py from a JSON
// description (so test bytes never come from the code under test), and a
// test base with fresh path roots and empty UI registries.
#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <string>
#include <utility>

#include "clib/file/paths.h"
#include "clib/filedb/file_db.h"
#include "fixture_cache.h"
#include "roots_fixture.h"
#include "sui/data/sdata_library.h"
#include "sui/texture/release_manager.h"
#include "sui/texture/stexture.h"
#include "test_support.h"

namespace sui_test {

// Runs the fixture writer with the description on standard input.
inline bool make_files(const std::string& description, const std::string& dir) {
    const test_support::command_result r = test_support::run_command(
        "python3 " + test_support::shell_quote(test_support::tools_dir() + "/mksui.py") + " - " +
            test_support::shell_quote(dir),
        description);
    return r.status == 0;
}

// The folder of files the writer makes from the description, made once per
// build tree and shared by every test process.
inline std::string cached_files(const std::string& description) {
    // The writer and the picture drawer it uses.
    static const std::string tool = test_support::read_file(test_support::tools_dir() + "/mksui.py") +
                                    test_support::read_file(test_support::tools_dir() + "/mkpicture.py");
    const std::string key = test_support::fixture_key("sui", {description, tool});
    return test_support::cached_fixture(test_support::binary_dir(), key,
                                        [&](const std::string& dir) { return make_files(description, dir); });
}

// Fresh roots and UI registries, and the fixture files.
class ui_files {
public:
    ui_files() { reset_ui(); }
    ~ui_files() {
        reset_ui();
        clib::file_db_manager::get_mutable_instance().remove_db(clib::resource_db_name);
    }

    static void reset_ui() {
        sui::sdata_manager::get_instance().clear();
        sui::sdata_manager::get_instance().set_default_ui_file_path("");
        sui::stexture_manager::get_instance().clear_queue();
        sui::stexture_manager::get_instance().set_enable_lazy(true);
        sui::stexture_manager::get_instance().set_lazy_work_time(2);
        sui::sui_release_manager::get_instance().release_all();
    }

    // Writes the description's files into the read root.
    void make(const std::string& description) {
        const std::string dir = cached_files(description);
        ASSERT_FALSE(dir.empty()) << description;
        namespace fs = std::filesystem;
        fs::copy(dir, roots.read_root(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        clib::file_cache_manager::get_mutable_instance().clear();
    }

    // One file's bytes of what the writer makes from the description.
    std::string bytes_of(const std::string& description, const std::string& name) {
        const std::string dir = cached_files(description);
        EXPECT_FALSE(dir.empty()) << description;
        return test_support::read_file(dir + name);
    }

    // Opens read root + name as the resource database "res.dat".
    void open_resdat(const std::string& name = "res.dat") {
        auto* db = new clib::file_read_db();
        ASSERT_TRUE(db->open(name.c_str()));
        ASSERT_TRUE(clib::file_db_manager::get_mutable_instance().add_db(db));
        db->del_ref();
    }

    // Deletes the loose copies of names written into the read root, so that
    // only "res.dat" has them.
    void keep_only_packed(std::initializer_list<const char*> names) {
        for (const char* name : names) ASSERT_TRUE(std::filesystem::remove(roots.read_path(name))) << name;
        clib::file_cache_manager::get_mutable_instance().clear();
    }

    // Opens "res.dat", loads path from disk as "loose", deletes the loose
    // file and loads path again as "packed" from the database.
    std::pair<sui::sdata_library*, sui::sdata_library*> load_loose_and_packed(const char* path) {
        open_resdat();
        sui::sdata_library* loose = sui::sdata_manager::get_instance().load_library(path, "loose");
        keep_only_packed({path});
        return {loose, sui::sdata_manager::get_instance().load_library(path, "packed")};
    }

    test_support::roots_scope roots;
};

class ui_files_test : public ::testing::Test, public ui_files {};

}  // namespace sui_test
