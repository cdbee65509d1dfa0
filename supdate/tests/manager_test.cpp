// The update manager driven by its reply handlers directly (no session):
// names that try to leave the write path, the size guards on what the server
// announces and sends, and a fresh download after a failed check.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "clib/file/paths.h"
#include "clib/math/crc32.h"
#include "clib/math/md5.h"
#include "clib/task/task.h"
#include "roots_fixture.h"
#include "supdate/receive_buffer.h"
#include "supdate/report.h"
#include "supdate/update_manager.h"
#include "test_support.h"

namespace {

using supdate::update_manager;

std::string key_of(const std::string& name) {
    std::string k;
    clib::get_md5_string(name.data(), name.size(), k);
    return k;
}

// A stored block of body for name (no name bytes in the head).
std::string stored_block(const std::string& name, const std::string& body) {
    std::string b(20, '\0');
    auto put = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    put(2, static_cast<std::uint32_t>(body.size()));
    put(6, static_cast<std::uint32_t>(body.size()));
    put(10, clib::get_crc32(body.data(), body.size()));
    return b + test_support::from_hex(key_of(name)) + body;
}

struct recorder : supdate::update_reporter {
    std::vector<std::string> done;
    bool net_state(const std::string&, std::uint32_t) override { return true; }
    bool down_progress(const std::string&, const std::string&, std::uint32_t, std::uint32_t) override { return true; }
    bool down_complete(const std::string&, const std::string& name, std::uint32_t, std::uint32_t, std::uint32_t,
                       bool ok) override {
        done.push_back(name + (ok ? " ok" : " failed"));
        return true;
    }
    bool op_version(const std::string&, std::uint32_t, std::uint32_t, std::uint32_t) override { return true; }
    bool update_error(const std::string&, const std::string&, const std::string&) override { return true; }
};

class manager_test : public test_support::roots_test {
protected:
    void SetUp() override {
        supdate::set_reporter(&rec);
        m.reset();
    }
    void TearDown() override {
        clib::taskmanager::get_instance().stop();
        m.reset();
        supdate::set_reporter(nullptr);
    }
    supdate::update* current() const {
        return m.get_current_group() ? m.get_current_group()->current_file : nullptr;
    }
    // Sends a whole block as the server would: info, one chunk, end.
    void deliver(const std::string& name, const std::string& block, std::uint32_t tid) {
        m.file_info(key_of(name), block.size(), tid);
        m.file_data(tid, 0, static_cast<std::uint32_t>(block.size()),
                    reinterpret_cast<const std::uint8_t*>(block.data()));
        m.file_end(key_of(name), 0, 0);
    }
    bool settle() {
        for (int i = 0; i < 5000; ++i) {
            clib::taskmanager::get_instance().update();
            if (m.get_writes_pending() == 0) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    update_manager& m = update_manager::instance();
    recorder rec;
};

TEST_F(manager_test, names_never_leave_the_write_path) {
    const std::string name = "../../escape.txt";
    m.add_down(name.c_str(), 5, "p", "c");
    ASSERT_NE(current(), nullptr);
    deliver(name, stored_block(name, "payload"), 1);
    ASSERT_TRUE(settle());
    EXPECT_EQ(rec.done, std::vector<std::string>{name + " ok"});
    EXPECT_EQ(test_support::read_file(roots.write_path(name)), "payload");
    EXPECT_NE(access((roots.write_root() + name).c_str(), F_OK), 0);

    // A deletion record names a file outside: only its digest file goes.
    test_support::write_file(roots.base() + "victim", "keep me");
    roots.put_write("../victim", "downloaded");
    supdate::op_data del;
    del.kind = supdate::op_data::kind_delete;
    del.name = "../victim";
    supdate::op_data nameless;
    nameless.version = 3;
    test_support::log_capture logs;
    m.op_list({del, nameless});
    EXPECT_EQ(test_support::read_file(roots.base() + "victim"), "keep me");
    EXPECT_NE(access(roots.write_path("../victim").c_str(), F_OK), 0);
    EXPECT_TRUE(logs.contains("without a name"));
    ASSERT_NE(m.get_auto_group(), nullptr);
    EXPECT_EQ(m.get_auto_group()->total, 0u);
}

TEST_F(manager_test, starting_removes_only_temporary_files_of_writes_that_died) {
    // A process that has ended: its pid names no running process.
    const pid_t child = fork();
    if (child == 0) _exit(0);
    ASSERT_GT(child, 0);
    waitpid(child, nullptr, 0);
    const std::string dead = std::to_string(child), alive = std::to_string(getpid());
    const std::string digest = roots.write_root() + "0123456789abcdef/";
    const struct {
        std::string path;
        bool removed;
    } files[] = {
        {digest + ".tmp-" + dead + "-4", true},
        {digest + ".tmp-" + alive + "-1", false},  // this process may still be writing it
        {digest + "fedcba9876543210", false},      // a download
        {digest + ".tmp-x-1", false},
        {roots.write_root() + "notes/.tmp-" + dead + "-1", false},  // not a download folder
    };
    for (const auto& f : files) {
        test_support::run_command("mkdir -p " + test_support::shell_quote(f.path.substr(0, f.path.rfind('/'))));
        test_support::write_file(f.path, "partial");
    }
    EXPECT_TRUE(m.init());
    for (const auto& f : files) EXPECT_EQ(access(f.path.c_str(), F_OK) != 0, f.removed) << f.path;
}

TEST_F(manager_test, sizes_from_the_server_are_guarded) {
    const std::string body(100, 'z');
    const std::string block = stored_block("g", body);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(block.data());
    m.add_down("g", 5, "p", "c");
    supdate::update* u = current();
    ASSERT_NE(u, nullptr);

    // A chunk that would pass the announced size is dropped.
    m.file_info(key_of("g"), 50, 4);
    m.file_data(4, 0, 51, bytes);
    EXPECT_EQ(u->received, 0u);
    m.file_data(4, 0, 20, bytes);
    EXPECT_EQ(u->received, 20u);
    // Wrong transfer id or offset: ignored.
    m.file_data(5, 20, 10, bytes + 20);
    m.file_data(4, 21, 10, bytes + 21);
    EXPECT_EQ(u->received, 20u);
    // Another size for the file: the bytes in hand are dropped.
    m.file_info(key_of("g"), block.size(), 6);
    EXPECT_EQ(u->received, 0u);
    EXPECT_EQ(u->size, block.size());

    // Over the cap: the transfer fails like an error reply, reported at once.
    m.set_size_limit(4096);
    m.file_info(key_of("g"), 4097, 7);
    EXPECT_EQ(rec.done, std::vector<std::string>{"g failed"});
    EXPECT_EQ(m.get_file_count(), 0u);
    EXPECT_EQ(m.get_current_group(), nullptr);

    // A size beyond 32 bits never wraps into a small one.
    rec.done.clear();
    m.set_size_limit(supdate::default_size_limit);
    m.add_down("h", 5, "p", "c");
    m.file_info(key_of("h"), (1ull << 32) + 100, 8);
    EXPECT_EQ(rec.done, std::vector<std::string>{"h failed"});
}

TEST_F(manager_test, a_failed_check_downloads_afresh_and_gives_up_after_three_retries) {
    const std::string good = stored_block("r", "right bytes");
    std::string bad = good;
    bad.back() ^= 1;  // the CRC no longer matches
    m.add_down("r", 5, "p", "c");
    supdate::update* u = current();
    ASSERT_NE(u, nullptr);
    u->add_ref();
    for (int attempt = 0; attempt < 3; ++attempt) {
        deliver("r", bad, 10 + attempt);
        EXPECT_TRUE(u->being_written);
        EXPECT_FALSE(u->requested);
        ASSERT_TRUE(settle());
        // Back as the current file with nothing in hand.
        EXPECT_EQ(current(), u);
        EXPECT_EQ(u->received, 0u);
        EXPECT_EQ(u->get_buffer(), nullptr);
    }
    EXPECT_EQ(u->retries, 0u);
    deliver("r", good, 20);
    ASSERT_TRUE(settle());
    EXPECT_EQ(rec.done, std::vector<std::string>{"r ok"});
    EXPECT_EQ(test_support::read_file(roots.write_path("r")), "right bytes");
    u->del_ref();

    // Without retries left the failure is reported.
    rec.done.clear();
    m.add_down("q", 5, "p", "c");
    std::string q_bad = stored_block("q", "x");
    q_bad.back() ^= 1;
    for (int attempt = 0; attempt < 4; ++attempt) {
        deliver("q", q_bad, 30 + attempt);
        ASSERT_TRUE(settle());
    }
    EXPECT_EQ(rec.done, std::vector<std::string>{"q failed"});
    EXPECT_EQ(m.get_file_count(), 0u);
}

// The kept receive block: it serves the next large download while files are
// queued, and goes back to the system once the queue is empty (a finished
// download, a failed one, a removed group), not at the next memory warning.
TEST_F(manager_test, the_kept_receive_block_lasts_only_while_files_are_queued) {
    supdate::release_kept_receive_buffer();
    const std::size_t mib = 1u << 20;
    auto big_block = [&](const std::string& name, char fill) { return stored_block(name, std::string(2 * mib, fill)); };
    auto kept = [] { return supdate::kept_receive_bytes(); };

    {
        SCOPED_TRACE("one download");
        m.add_down("one", 5, "p", "c");
        deliver("one", big_block("one", '1'), 1);
        ASSERT_TRUE(settle());
        EXPECT_EQ(rec.done.back(), "one ok");
        EXPECT_EQ(kept(), 0u);
    }
    {
        SCOPED_TRACE("back to back: the second takes the first one's block");
        m.add_down_group({"a", "b"}, 5, "p", "c");
        deliver("a", big_block("a", 'a'), 2);
        ASSERT_TRUE(settle());
        EXPECT_EQ(rec.done.back(), "a ok");
        ASSERT_EQ(current()->name, "b");
        EXPECT_GE(kept(), 2 * mib);
        const std::uint64_t reuses = supdate::kept_receive_reuses();
        deliver("b", big_block("b", 'b'), 3);
        EXPECT_EQ(supdate::kept_receive_reuses(), reuses + 1);
        ASSERT_TRUE(settle());
        EXPECT_EQ(rec.done.back(), "b ok");
        EXPECT_EQ(test_support::read_file(roots.write_path("b")), std::string(2 * mib, 'b'));
        EXPECT_EQ(kept(), 0u);
    }
    {
        SCOPED_TRACE("a failed check keeps it for the next try, the last failure lets it go");
        std::string bad = big_block("r", 'r');
        bad.back() ^= 1;
        m.add_down("r", 5, "p", "c");
        for (std::uint32_t attempt = 0; attempt <= supdate::write_retries; ++attempt) {
            deliver("r", bad, 10 + attempt);
            ASSERT_TRUE(settle());
            EXPECT_EQ(kept() > 0, attempt < supdate::write_retries) << attempt;
        }
        EXPECT_EQ(rec.done.back(), "r failed");
    }
    {
        SCOPED_TRACE("a removed group");
        const std::uint32_t id = m.add_down("part", 5, "p", "c");
        const std::string block = big_block("part", 'p');
        m.file_info(key_of("part"), block.size(), 20);
        m.file_data(20, 0, mib, reinterpret_cast<const std::uint8_t*>(block.data()));
        ASSERT_NE(current(), nullptr);
        ASSERT_NE(current()->get_buffer(), nullptr);
        EXPECT_TRUE(m.remove_by_groupid(id));
        EXPECT_EQ(kept(), 0u);
    }
}

}  // namespace
