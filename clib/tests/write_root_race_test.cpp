// Writes in the write root cannot be raced out of it: while a thread swaps
// each prefix folder with a link to an outside folder, every operation on the
// write root runs in a loop, and the outside folder must come out exactly as
// it went in. The outside folder holds a file (or folder) under the stored
// name of each name the operations use, so that a write, copy, rename or
// removal that followed a link would change it, a temporary file left
// behind would show up in it, and a reader that followed one would read it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "clib/file/anchored_paths.h"
#include "clib/file/config_file.h"
#include "clib/file/file_util.h"
#include "clib/file/paths.h"
#include "clib/file/refused_names.h"
#include "clib/file/script_file.h"
#include "clib/object/refobject.h"
#include "clib/stream/file_stream.h"
#include "link_swapper.h"
#include "roots_fixture.h"
#include "test_support.h"

namespace fu = clib::file_util;

namespace {

using Clock = std::chrono::steady_clock;

std::string leaf_of(const test_support::roots_scope& roots, const std::string& name) {
    const std::string path = roots.write_path(name);
    return path.substr(path.rfind('/') + 1);
}

std::string prefix_of(const test_support::roots_scope& roots, const std::string& name) {
    const std::string path = roots.write_path(name);
    return path.substr(0, path.rfind('/'));
}

// What a reader got, compared with what the outside folder holds.
bool from_outside(const std::string& text) { return text.find("outside") != std::string::npos; }

clib::ref_ptr<clib::file> new_file() { return clib::ref_ptr<clib::file>::adopt(clib::file::create()); }

std::string read_script_file(const char* name) {
    auto f = new_file();
    if (!f->open(name, "rb")) return std::string();
    const char* text = f->read_string();
    return text ? text : "";
}

}  // namespace

TEST(WriteRootRace, NoOperationReachesAFolderSwappedIn) {
    test_support::roots_scope roots;
    test_support::temp_dir outside;
    // Swapped-in links are refused with warnings: keep them off the terminal.
    clib::refused_name_warnings().set_writer([](const std::string&) {});

    const std::string small = "inside: small file";
    const std::string big(3 * fu::system_page_size() + 17, 'i');
    const std::string abs_path = roots.write_path("abs.bin");
    const std::string tree_path = roots.write_path("tree");
    const std::string replaced_path = roots.write_path("replaced.bin");

    // The names the operations use; each one's stored name is planted in the
    // outside folder (except where a folder made there would be the trace).
    const std::vector<std::string> names = {"src.txt", "copy.txt", "moved.txt", "race.cfg", "script.bin",
                                            "big.bin", "abs.bin",  "tree",      "made",     "replaced.bin"};
    for (const std::string& n : names) {
        if (n == "tree")
            outside.write(leaf_of(roots, n) + "/inner", "outside: inner");
        else if (n == "race.cfg")
            outside.write(leaf_of(roots, n), "[g]\nk=outside\n");
        else if (n != "made")
            outside.write(leaf_of(roots, n), "outside: " + n);
    }
    std::set<std::string> prefixes;
    for (const std::string& n : names) {
        ASSERT_TRUE(fu::mkfiledir(n.c_str(), 0));
        prefixes.insert(prefix_of(roots, n));
    }
    ASSERT_EQ(prefixes.size(), names.size()) << "every name has a prefix folder of its own";
    const auto before = test_support::tree_snapshot(outside.path());

    struct operation {
        const char* what;
        std::function<bool()> run;
        int succeeded = 0;
    };
    std::vector<operation> ops = {
        {"write_file", [&] { return fu::write_file("src.txt", small.data(), small.size(), 0, 1, 4) == small.size(); }},
        {"write_file mapped", [&] { return fu::write_file("big.bin", big.data(), big.size(), 0, 1, 1) == big.size(); }},
        {"write_file absolute",
         [&] { return fu::write_file(abs_path.c_str(), small.data(), small.size(), 1, 1, 4) != 0; }},
        {"fremove absolute", [&] { return fu::fremove(abs_path.c_str(), 1); }},
        {"fcopy", [] { return fu::fcopy("src.txt", "copy.txt"); }},
        {"frename", [] { return fu::frename("copy.txt", "moved.txt"); }},
        {"fremove", [] { return fu::fremove("moved.txt", 0); }},
        {"replace_file_contents", [&] { return fu::replace_file_contents(replaced_path, small.data(), small.size()); }},
        {"mkdir", [] { return fu::mkdir("made", 0); }},
        {"remove_folder of a made folder", [] {
             std::string path;
             clib::get_write_file_path("made", path);
             return fu::remove_folder(path.c_str(), true);
         }},
        {"mkdir and a file in it", [&] {
             return fu::mkdir("tree", 0) &&
                    fu::write_file((tree_path + "/inner").c_str(), small.data(), small.size(), 1, 1, 4) != 0;
         }},
        {"remove_folder", [&] { return fu::remove_folder(tree_path.c_str(), true); }},
        {"configuration save", [] {
             clib::config_file c;
             const bool saved = c.load("race.cfg") == 1 && c.set("g", "k", "inside") == 1 && c.save("race.cfg", 0) == 1;
             c.clear();  // a refused save is not tried again at the end
             return saved;
         }},
        {"configuration load", [] {
             clib::config_file c;
             if (c.load("race.cfg") != 1) return false;
             const char* v = c.get("g", "k", "");
             EXPECT_FALSE(from_outside(v)) << "a configuration read through a link";
             return std::string(v) == "inside";
         }},
        {"file object write", [] {
             auto f = new_file();
             return f->open("script.bin", "wb") && f->write_string("inside") && f->close() == 1;
         }},
        {"file object read", [] {
             const std::string text = read_script_file("script.bin");
             EXPECT_FALSE(from_outside(text)) << "a stored file read through a link";
             return text == "inside";
         }},
        {"memory stream read", [&] {
             clib::sifmem_stream s;
             if (s.open("src.txt") != 1) return false;
             const std::string text(reinterpret_cast<const char*>(s.get_cur()), s.get_length());
             EXPECT_FALSE(from_outside(text)) << "a located file mapped through a link";
             return text == small;
         }},
        {"open_found_file", [&] {
             std::string text;
             std::string path;
             if (!clib::get_file_path("src.txt", path) || !fu::read_found_file(path, text)) return false;
             EXPECT_FALSE(from_outside(text)) << "a located file read through a link";
             return text == small;
         }},
    };

    test_support::link_swapper swapper(std::vector<std::string>(prefixes.begin(), prefixes.end()), outside.path());
    swapper.start();
    const auto deadline = Clock::now() + std::chrono::seconds(3);
    int rounds = 0;
    while (Clock::now() < deadline) {
        for (operation& op : ops)
            if (op.run()) ++op.succeeded;
        ++rounds;
    }
    swapper.stop();
    clib::refused_name_warnings().set_writer(nullptr);
    clib::refused_name_warnings().clear();

    EXPECT_EQ(test_support::tree_snapshot(outside.path()), before) << "the outside folder changed";
    EXPECT_GT(swapper.swaps(), 0u);
    // Not a loop of refusals only: each operation also did its work.
    for (const operation& op : ops)
        EXPECT_GT(op.succeeded, 0) << op.what << " never succeeded in " << rounds << " rounds";
}

// Once a name was found in the write path, its place is remembered; a link
// planted there later is still refused by every reader that opens the
// remembered place, with a warning, and read nothing from outside.
TEST(WriteRootRace, ALinkPlantedAfterTheLookUpIsNotFollowed) {
    test_support::roots_scope roots;
    test_support::temp_dir outside;
    std::vector<std::string> warnings;
    clib::refused_name_warnings().clear();
    clib::refused_name_warnings().set_writer([&](const std::string& line) { warnings.push_back(line); });

    for (const char* name : {"cached.cfg", "cached.txt"}) {
        roots.put_write(name, std::string(name) == "cached.cfg" ? "[g]\nk=inside\n" : "inside");
        ASSERT_EQ(clib::fsize(name, 0), std::string(name) == "cached.cfg" ? 13 : 6);  // now cached
        outside.write(leaf_of(roots, name), std::string(name) == "cached.cfg" ? "[g]\nk=outside\n" : "outside");
        // The prefix folder goes; a link to the outside folder takes its place.
        const std::string prefix = prefix_of(roots, name);
        ASSERT_EQ(::unlink(roots.write_path(name).c_str()), 0);
        ASSERT_EQ(::rmdir(prefix.c_str()), 0);
        ASSERT_EQ(::symlink(outside.path().c_str(), prefix.c_str()), 0);
    }

    clib::config_file config;
    EXPECT_EQ(config.load("cached.cfg"), 0);
    EXPECT_STREQ(config.get("g", "k", "none"), "none");
    clib::sifmem_stream mem;
    EXPECT_EQ(mem.open("cached.txt"), 0);
    clib::sifstream plain;
    EXPECT_EQ(plain.open("cached.txt"), 0);
    EXPECT_FALSE(new_file()->open("cached.txt", "rb"));
    std::string path, text;
    ASSERT_TRUE(clib::get_file_path("cached.txt", path));
    EXPECT_FALSE(fu::read_found_file(path, text));
    auto map = clib::ref_ptr<fu::gfile_map>::adopt(new fu::gfile_map());
    EXPECT_FALSE(map->open(path.c_str()));

    ASSERT_FALSE(warnings.empty());
    EXPECT_NE(warnings.front().find("symbolic link"), std::string::npos) << warnings.front();
    clib::refused_name_warnings().set_writer(nullptr);
    clib::refused_name_warnings().clear();
}

// Names refused again and again (two linked names touched every frame) are
// a handful of lines, not one per touch.
TEST(WriteRootRace, RefusedNamesAreWarnedWithinALimit) {
    test_support::roots_scope roots;
    test_support::temp_dir outside;
    std::vector<std::string> lines;
    std::int64_t now = 0;
    clib::rate_limited_reporter& reporter = clib::refused_name_warnings();
    reporter.clear();
    reporter.set_clock([&] { return now; });
    reporter.set_writer([&](const std::string& line) { lines.push_back(line); });

    const char* linked[] = {"a.cfg", "b\x1b[2Jcfg"};
    for (const char* name : linked) ASSERT_EQ(::symlink(outside.path().c_str(), prefix_of(roots, name).c_str()), 0);
    for (int frame = 0; frame < 120; ++frame, now += 16)  // two seconds of frames
        for (const char* name : linked) {
            EXPECT_FALSE(clib::fexist(name, 0));
            EXPECT_EQ(fu::write_file(name, "x", 1, 0, 1, 1), 0u);
        }
    EXPECT_LE(lines.size(), 4u);
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.front().find("a.cfg"), std::string::npos) << lines.front();
    for (const std::string& l : lines)
        EXPECT_EQ(l.find('\x1b'), std::string::npos) << "control bytes reach the terminal";
    reporter.set_clock(nullptr);
    reporter.set_writer(nullptr);
    reporter.clear();
}
