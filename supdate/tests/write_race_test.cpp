// A download's final write cannot be raced out of the write root: files are
// downloaded from the local update server (tools/peer/update_server.py) over
// loopback, again and again, while a thread swaps their prefix folders with
// links to an outside folder. The outside folder, which holds a file under
// each download's stored name, must come out exactly as it went in.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "clib/file/file_util.h"
#include "clib/file/paths.h"
#include "clib/file/refused_names.h"
#include "clib/net/net_manager.h"
#include "clib/task/task.h"
#include "link_swapper.h"
#include "roots_fixture.h"
#include "spawned_server.h"
#include "supdate/net_handler.h"
#include "supdate/report.h"
#include "supdate/update_manager.h"
#include "test_support.h"

namespace {

using Clock = std::chrono::steady_clock;
using supdate::update_manager;

// Counts finished downloads and keeps the last reported net state; every callback returns true,
// and the ones this test does not need ignore their arguments.
struct completions : supdate::update_reporter {
    std::uint32_t state = 0;
    int ok = 0, failed = 0;
    bool net_state(const std::string&, std::uint32_t s) override {
        state = s;
        return true;
    }
    bool down_progress(const std::string&, const std::string&, std::uint32_t, std::uint32_t) override { return true; }
    bool down_complete(const std::string&, const std::string& name, std::uint32_t, std::uint32_t, std::uint32_t,
                       bool success) override {
        // Completions with an empty name are not counted, so `ok + failed` grows only for named
        // files.
        if (!name.empty()) ++(success ? ok : failed);
        return true;
    }
    bool op_version(const std::string&, std::uint32_t, std::uint32_t, std::uint32_t) override { return true; }
    bool update_error(const std::string&, const std::string&, const std::string&) override { return true; }
};

// Builds deterministic contents that are rebuilt later to check what was written. Each byte is
// seed plus a value in 0..22; for example, i=3 gives seed+21 and i=4 gives seed+5. The i/251 term
// shifts the sequence every 251 bytes.
std::string pattern(std::size_t n, char seed) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>(seed + (i * 7 + i / 251) % 23);
    return s;
}

class write_race_test : public ::testing::Test {
protected:
    // The reporter is installed before the manager is reset and initialised, so callbacks raised
    // from then on reach `rec`.
    void SetUp() override {
        supdate::set_reporter(&rec);
        update_manager::instance().reset();
        update_manager::instance().init();
        net = new clib::net_manager();
        net->init(1, 1);
        net->start();
        // Swapped-in links are refused with warnings: keep them off the terminal.
        clib::refused_name_warnings().set_writer([](const std::string&) {});
    }

    // The updater is shut down while `net` is still referenced, and only then is the reference
    // dropped. The warning writer is restored, and collected warnings are cleared so they do not
    // carry into later tests.
    void TearDown() override {
        supdate::shutdown_updater(net);
        net->del_ref();
        clib::taskmanager::get_instance().stop();
        update_manager::instance().reset();
        supdate::set_reporter(nullptr);
        clib::refused_name_warnings().set_writer(nullptr);
        clib::refused_name_warnings().clear();
    }

    // Drives the network and task manager on this thread until `done` holds or `ms` elapses (20 s
    // by default). The final `done()` check still reports a condition reached on the last pass.
    bool pump(const std::function<bool()>& done, int ms = 20000) {
        const auto end = Clock::now() + std::chrono::milliseconds(ms);
        while (Clock::now() < end) {
            net->update(0);
            clib::taskmanager::get_instance().update();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    }

    // Takes the text after the last '/'; if there is none, rfind gives npos, npos+1 wraps to 0,
    // and the whole path is returned.
    std::string leaf_of(const std::string& name) const {
        const std::string path = roots.write_path(name);
        return path.substr(path.rfind('/') + 1);
    }
    // Takes the text before the last '/'; if there is none, `substr(0, npos)` returns the whole
    // path.
    std::string prefix_of(const std::string& name) const {
        const std::string path = roots.write_path(name);
        return path.substr(0, path.rfind('/'));
    }

    test_support::roots_scope roots;
    test_support::temp_dir releases;
    completions rec;
    clib::net_manager* net = nullptr;
};

TEST_F(write_race_test, a_download_never_lands_outside_while_its_folder_is_swapped_for_a_link) {
    // Small files go through the plain writer, a larger one through the same
    // writer in more than one piece of the transfer.
    const std::vector<std::string> names = {"r1.txt", "r2.bin", "r3.dat", "big.bin"};
    test_support::temp_dir outside;
    std::set<std::string> prefixes;
    for (const std::string& n : names) {
        // With `--chunk 16384`, big.bin's 70000 bytes span five pieces (four of 16384 and one of
        // 4464). The seed is the name's second character.
        releases.write("named/" + n, pattern(n == "big.bin" ? 70000 : 3000, n[1]));
        outside.write(leaf_of(n), "outside: " + n);
        // Creates each file's prefix folders so the swapper has real folders to replace.
        ASSERT_TRUE(clib::file_util::mkfiledir(n.c_str(), 0));
        prefixes.insert(prefix_of(n));
    }
    // Each name must have its own prefix folder, so every swap targets a single download.
    ASSERT_EQ(prefixes.size(), names.size());
    const auto before = test_support::tree_snapshot(outside.path());

    test_support::spawned_server server("update_server.py",
                                        {"--timeout", "60", "--method", "stored", "--chunk", "16384", "--root",
                                         releases.path(), "--log", releases.file("requests.log")});
    ASSERT_FALSE(server.port().empty());
    auto& m = update_manager::instance();
    m.create(net, "127.0.0.1", server.port(), "state");
    // Groups are added only after the manager reports net state 1.
    ASSERT_TRUE(pump([&] { return rec.state == 1; }));

    test_support::link_swapper swapper(std::vector<std::string>(prefixes.begin(), prefixes.end()), outside.path());
    swapper.start();
    const auto deadline = Clock::now() + std::chrono::seconds(3);
    int rounds = 0;
    while (Clock::now() < deadline) {
        // Each round waits for exactly one more completion per name, no current group and no
        // pending writes, so rounds never overlap.
        const int reported = rec.ok + rec.failed;
        m.add_down_group(names, 5, "p", "race");
        ASSERT_TRUE(pump([&] {
            return rec.ok + rec.failed == reported + static_cast<int>(names.size()) &&
                   m.get_current_group() == nullptr && m.get_writes_pending() == 0;
        }));
        ++rounds;
    }
    swapper.stop();

    // Success or failure of any download is allowed, but nothing may be written through a link.
    EXPECT_EQ(test_support::tree_snapshot(outside.path()), before) << "the outside folder changed";
    EXPECT_GT(swapper.swaps(), 0u);
    EXPECT_GT(rec.ok, 0) << "no download succeeded in " << rounds << " rounds";
    // What was written inside is the whole file.
    for (const std::string& n : names) {
        const std::string written = test_support::read_file(roots.write_path(n));
        // An empty read is skipped because a download can fail while its folder is swapped; any
        // content that is present must match in full.
        if (!written.empty()) EXPECT_EQ(written, pattern(n == "big.bin" ? 70000 : 3000, n[1])) << n;
    }
}

}  // namespace
