// The updater against the local update server (tools/peer/update_server.py)
// over loopback: version check, automatic update, script groups and their
// scheduling, transfer faults, connection states. The server's request log
// is the record of what the client asked for.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "clib/math/md5.h"
#include "clib/net/client.h"
#include "clib/net/ihandle.h"
#include "clib/net/net_manager.h"
#include "clib/net/npackage.h"
#include "clib/task/task.h"
#include "roots_fixture.h"
#include "spawned_server.h"
#include "supdate/chunk_target.h"
#include "supdate/net_handler.h"
#include "supdate/report.h"
#include "supdate/update_manager.h"
#include "test_support.h"

namespace {

using Clock = std::chrono::steady_clock;
using supdate::update_manager;

// Whole milliseconds elapsed since t on the steady clock, truncated toward zero; pump compares
// this with its time limit.
long ms_since(Clock::time_point t) {
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count());
}

// The md5 text of a name; file requests in the server's log carry this as their first value, and
// offsets_of matches on it.
std::string key_of(const std::string& name) {
    std::string k;
    clib::get_md5_string(name.data(), name.size(), k);
    return k;
}

// The update server (tools/peer/update_server.py), stopped by its pid when
// the object goes (it also stops by itself after --timeout seconds). Its
// first line names the main port, each further "PORT <mode> <n>" line the
// port of one faulty mode.
class update_server : public test_support::spawned_server {
public:
    // The cap arguments go in front of the test's own ones, and the base class is told to expect
    // one port line for the main port plus one per extra faulty mode.
    update_server(const std::vector<std::string>& args, int extra_ports)
        : spawned_server("update_server.py", with_cap(args), 1 + extra_ports) {}
    // The main port is stored under an empty mode name, so "serve" maps to the empty string before
    // the lookup, while any other mode is looked up as given.
    std::string port(const std::string& mode = "serve") const {
        return spawned_server::port(mode == "serve" ? std::string() : mode);
    }

private:
    // Prepends "--timeout 60" so that a server left running after a failed test still ends on its
    // own.
    static std::vector<std::string> with_cap(const std::vector<std::string>& args) {
        std::vector<std::string> all = {"--timeout", "60"};
        all.insert(all.end(), args.begin(), args.end());
        return all;
    }
};

// One request of the server's log: its id and its values as text.
struct logged {
    // Always overwritten by read_log, because lines without an id are skipped before a record is
    // made.
    int id = -1;
    // Stays 0 when the log line has no "conn" field.
    int conn = 0;
    std::vector<std::string> values;
};

// Parses the log with plain text searches, not a JSON parser: each line holding an id yields one
// record, with its values split on commas and stripped of spaces and quotes, so the text ["7",
// "0"] gives the values 7 and 0.
std::vector<logged> read_log(const std::string& path) {
    std::vector<logged> out;
    std::istringstream in(test_support::read_file(path));
    std::string line;
    while (std::getline(in, line)) {
        auto id_at = line.find("\"id\": ");
        if (id_at == std::string::npos) continue;
        logged r;
        // 6 is the length of the "id" key with its colon and space, so the number starts right
        // there; stoi stops at the first non-digit after it and throws if no digit follows.
        r.id = std::stoi(line.substr(id_at + 6));
        auto conn_at = line.find("\"conn\": ");
        // 8 is the length of the "conn" key with its colon and space.
        if (conn_at != std::string::npos) r.conn = std::stoi(line.substr(conn_at + 8));
        auto v = line.find("\"values\": [");
        if (v != std::string::npos) {
            auto end = line.find(']', v);
            // 11 is the length of the "values" key up to and including its '['; if no ']' follows,
            // end is npos and substr clamps to the rest of the line.
            std::string list = line.substr(v + 11, end - v - 11);
            std::istringstream items(list);
            std::string item;
            while (std::getline(items, item, ',')) {
                // An item made only of spaces and quotes has no first kept character, so npos is
                // returned and erase clears the whole string.
                item.erase(0, item.find_first_not_of(" \""));
                // On an emptied item find_last_not_of gives npos, and adding 1 wraps it to 0, so
                // erase(0) leaves it empty.
                item.erase(item.find_last_not_of(" \"") + 1);
                r.values.push_back(item);
            }
        }
        out.push_back(r);
    }
    return out;
}

// One down_complete report: its script and file name, the version, how many files of the group are
// done out of total, and whether this one succeeded.
struct completion {
    std::string script, name;
    std::uint32_t version, done, total;
    bool success;
};

// Records every report of the updater.
struct recorder : supdate::update_reporter {
    // Each net_state value in arrival order; tests compare the whole sequence.
    std::vector<std::uint32_t> states;
    std::vector<completion> completions;
    std::map<std::string, std::uint32_t> received;  // last progress per file
    // Each op_version report as {version, total, id}; tests read these by index.
    std::vector<std::vector<std::uint32_t>> versions;
    std::vector<std::string> errors;
    // Runs after the version report is stored, so a test can react to it, as the give-up test does
    // by starting every automatic update.
    std::function<void()> on_version;
    // Runs after received is updated, on whichever thread delivers the report; the
    // duplicate-offset test blocks inside it on purpose.
    std::function<void(const std::string& name, std::uint32_t got)> on_progress;

    // Each override stores its report and returns true.
    bool net_state(const std::string&, std::uint32_t state) override {
        states.push_back(state);
        return true;
    }
    bool down_progress(const std::string&, const std::string& name, std::uint32_t got, std::uint32_t) override {
        received[name] = got;
        if (on_progress) on_progress(name, got);
        return true;
    }
    bool down_complete(const std::string& script, const std::string& name, std::uint32_t version,
                       std::uint32_t done, std::uint32_t total, bool success) override {
        completions.push_back({script, name, version, done, total, success});
        return true;
    }
    bool op_version(const std::string&, std::uint32_t version, std::uint32_t total, std::uint32_t id) override {
        versions.push_back({version, total, id});
        if (on_version) on_version();
        return true;
    }
    // Both error texts are kept as one string, joined by '|'.
    bool update_error(const std::string&, const std::string& a, const std::string& b) override {
        errors.push_back(a + "|" + b);
        return true;
    }
    // Completions of one script, in report order.
    std::vector<completion> of(const std::string& script) const {
        std::vector<completion> out;
        for (const auto& c : completions)
            if (c.script == script) out.push_back(c);
        return out;
    }
    // First completion matching both script and name; the pointer points into completions, so a
    // later report or clear() invalidates it.
    const completion* find(const std::string& script, const std::string& name) const {
        for (const auto& c : completions)
            if (c.script == script && c.name == name) return &c;
        return nullptr;
    }
    // The on_version and on_progress callbacks stay set; only the recorded reports are dropped.
    void clear() {
        states.clear();
        completions.clear();
        received.clear();
        versions.clear();
        errors.clear();
    }
};

// Byte i is seed plus (7i + i/251) mod 23, so every byte lies in seed..seed+22 and the 23-step
// cycle shifts by one every 251 bytes; for seed 'a', i=0 gives 'a', i=1 gives 'h' and i=4 gives
// 'f' (28 mod 23 = 5).
std::string pattern(std::size_t n, char seed) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>(seed + (i * 7 + i / 251) % 23);
    return s;
}

class updater_test : public ::testing::Test {
protected:
    // Each test starts from a freshly reset and initialised update manager, the default keep-alive
    // (a row may lower it), and its own net manager started with init(1, 1).
    void SetUp() override {
        supdate::set_reporter(&rec);
        update_manager::instance().reset();
        update_manager::instance().init();
        supdate::net_handler::instance().set_keep_alive(supdate::default_keep_alive_ms);
        net = new clib::net_manager();
        net->init(1, 1);
        net->start();
    }

    // The updater is shut down before its net manager is released, and the test then checks that
    // no session survived; the task manager is stopped and the manager reset for the next test,
    // and the reporter is cleared because rec goes away with the fixture.
    void TearDown() override {
        supdate::shutdown_updater(net);
        EXPECT_FALSE(supdate::net_handler::instance().has_session());
        net->del_ref();
        clib::taskmanager::get_instance().stop();
        update_manager::instance().reset();
        supdate::set_reporter(nullptr);
    }

    // A file of one release folder under the server's root, for example folder "1" and name
    // "b/c.bin".
    void put(const std::string& folder, const std::string& name, const std::string& bytes) {
        releases.write(folder + "/" + name, bytes);
    }

    // Every server gets the release root and the request log path, after the test's own arguments.
    void start_server(std::vector<std::string> args, int extra_ports = 0) {
        args.insert(args.end(), {"--root", releases.path(), "--log", log_path()});
        server.reset(new update_server(args, extra_ports));
        ASSERT_FALSE(server->port().empty());
    }

    std::string log_path() const { return releases.file("requests.log"); }
    // Requests of one message id, in log order; the log is read afresh on each call, so it shows
    // what the server had written by then.
    std::vector<logged> requests(int id) const {
        std::vector<logged> out;
        for (auto& r : read_log(log_path()))
            if (r.id == id) out.push_back(r);
        return out;
    }
    // Offsets of the file requests (972) for one name, in order.
    std::vector<std::string> offsets_of(const std::string& name) const {
        // Only records with exactly three values count: the first is the name's key and the third
        // the offset asked for.
        std::vector<std::string> out;
        for (auto& r : requests(972))
            if (r.values.size() == 3 && r.values[0] == key_of(name)) out.push_back(r.values[2]);
        return out;
    }

    // Drives the network and, unless tasks is false, the task manager on this thread until done
    // holds or ms run out, sleeping 1 ms between rounds; done is checked once more at the end so a
    // result from the last round is not lost, and with tasks false queued task work stays pending.
    bool pump(const std::function<bool()>& done, int ms = 10000, bool tasks = true) {
        auto start = Clock::now();
        while (ms_since(start) < ms) {
            net->update(0);
            if (tasks) clib::taskmanager::get_instance().update();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    }

    // Opens the session and waits up to 5 s for the first state report, which must be 1.
    void connect(const std::string& port) {
        update_manager::instance().create(net, "127.0.0.1", port, "state");
        ASSERT_TRUE(pump([&] { return !rec.states.empty(); }, 5000));
        ASSERT_EQ(rec.states.back(), 1u);
    }

    // The file of a name in the write path, at the place md5sum names.
    std::string written(const std::string& name) const {
        // The shell's md5sum gives 32 hex digits; the first 16 name a folder under the write root
        // and the last 16 the file in it, and an absent file gives "<missing>", which no pattern
        // equals.
        auto r = test_support::run_command("printf %s " + test_support::shell_quote(name) + " | md5sum");
        std::string h = r.out.substr(0, 32);
        std::string path = roots.write_root() + h.substr(0, 16) + "/" + h.substr(16);
        if (access(path.c_str(), F_OK) != 0) return "<missing>";
        return test_support::read_file(path);
    }

    test_support::roots_scope roots;
    test_support::temp_dir releases;
    recorder rec;
    clib::net_manager* net = nullptr;
    std::unique_ptr<update_server> server;
};

// ---------------------------------------------------------------------------
// Automatic update

TEST_F(updater_test, version_check_lists_files_and_the_automatic_update_writes_them) {
    // Two versions of files from 10 to 70000 bytes; the .methods file sets per-file methods for
    // two of them.
    const std::string a = pattern(3000, 'a'), c = pattern(70000, 'c'), d = pattern(10, 'd'), e = pattern(500, 'e');
    put("1", "a.txt", a);
    put("1", "b/c.bin", c);
    put("1", "d.dat", d);
    put("1", ".methods", "{\"b/c.bin\": \"lzma\", \"d.dat\": \"stored\"}");
    put("2", "e.txt", e);
    put("2", ".delete", "old.txt\n\n");  // a deletion and a record without a name
    roots.put_write("old.txt", "stale");
    start_server({"--chunk", "4096"});
    test_support::log_capture logs;

    auto& m = update_manager::instance();
    m.set_device_id(7);
    m.set_channel_id(3);
    connect(server->port());
    // Version check from op version 0; the version answer and each later completion are reported
    // under "adone".
    m.check_op(supdate::op_fixed_number, 0, "aprog", "adone", "result");
    ASSERT_TRUE(pump([&] { return !rec.versions.empty(); }));

    auto checks = requests(971);
    ASSERT_EQ(checks.size(), 1u);
    // The check carries the device id 7 and channel id 3 set above, with the op version 0 in
    // second place.
    EXPECT_EQ(checks[0].values, (std::vector<std::string>{"7", "0", "129", "3"}));
    ASSERT_NE(m.get_auto_group(), nullptr);
    EXPECT_EQ(rec.versions[0][0], 2u);
    EXPECT_EQ(rec.versions[0][2], m.get_auto_group()->group_id);
    EXPECT_EQ(m.get_auto_group()->total, 4u);  // the deletion and the nameless record never join
    std::uint32_t listed = 0;
    std::vector<std::string> list_order;
    for (auto* u : m.get_auto_group()->files) {
        listed += u->size;
        list_order.push_back(u->name);
    }
    // The version report's total equals the sum of the listed files' sizes.
    EXPECT_EQ(rec.versions[0][1], listed);
    EXPECT_EQ(written("old.txt"), "<missing>");
    EXPECT_TRUE(logs.contains("without a name"));
    ASSERT_NE(rec.find("adone", " "), nullptr);  // the version answer's report

    m.start_auto_update();
    // Five "adone" reports: the version answer's own report plus one per file, so done[0] is
    // skipped below and done[i].done runs 1 to 4.
    ASSERT_TRUE(pump([&] { return rec.of("adone").size() == 5 && m.get_current_group() == nullptr; }));
    auto done = rec.of("adone");
    std::vector<std::string> names;
    for (std::size_t i = 1; i < done.size(); ++i) {
        EXPECT_TRUE(done[i].success);
        EXPECT_EQ(done[i].done, i);
        EXPECT_EQ(done[i].total, 4u);
        names.push_back(done[i].name);
    }
    EXPECT_EQ(names, list_order);  // completed in list order
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "b/c.bin", "d.dat", "e.txt"}));
    EXPECT_EQ(done.back().version, 2u);
    EXPECT_EQ(m.get_op_version(), 2u);
    EXPECT_EQ(written("a.txt"), a);
    EXPECT_EQ(written("b/c.bin"), c);
    EXPECT_EQ(written("d.dat"), d);
    EXPECT_EQ(written("e.txt"), e);
    // Every file request carries device id 7 and offset 0, so no file was resumed here.
    for (auto& r : requests(972)) {
        EXPECT_EQ(r.values[1], "7");
        EXPECT_EQ(r.values[2], "0");
    }
}

TEST_F(updater_test, automatic_update_gives_up_after_four_failures_and_restarts_let_waiting_groups_run) {
    put("1", "a.txt", pattern(2000, 'a'));
    put("2", "b.txt", pattern(2000, 'b'));
    put("named", "s.txt", pattern(60000, 's'));
    // a.txt fails on each request, b.txt only on its first, and s.txt is sent slowly so that it is
    // still in flight when the automatic groups arrive.
    start_server({"--method", "stored", "--chunk", "4096", "--slow-ms", "15", "--fault", "error:a.txt", "--fault", "error:b.txt@1",
                  "--fault", "slow:s.txt"});
    auto& m = update_manager::instance();
    connect(server->port());
    // A script starts every automatic update it is told of.
    rec.on_version = [&] { m.start_auto_update(); };
    m.add_down("s.txt", 5, "sprog", "sdone");
    // Waits until s.txt has bytes in hand, so that its later resumption has something to resume
    // from.
    ASSERT_TRUE(pump([&] { return rec.received["s.txt"] > 0; }));
    m.check_op(supdate::op_fixed_number, 0, "aprog", "adone", "result");
    ASSERT_TRUE(pump([&] { return rec.find("adone", "b.txt") && rec.find("sdone", "s.txt"); }, 20000));

    // a.txt is asked for four times in all before it is given up.
    EXPECT_EQ(offsets_of("a.txt").size(), 4u);
    const completion* a = rec.find("adone", "a.txt");
    ASSERT_NE(a, nullptr);
    EXPECT_FALSE(a->success);
    EXPECT_TRUE(rec.find("adone", "b.txt")->success);
    EXPECT_TRUE(rec.find("sdone", "s.txt")->success);
    EXPECT_EQ(written("b.txt"), pattern(2000, 'b'));
    EXPECT_EQ(written("s.txt"), pattern(60000, 's'));
    // The script group's file (no version) does not wind the version back.
    EXPECT_EQ(m.get_op_version(), 2u);
    // Wanted versions: the check, three restarts from op version 0, then one
    // from 1 after the give-up.
    std::vector<std::string> wanted;
    for (auto& r : requests(971)) wanted.push_back(r.values[1]);
    // The restarts are driven by on_version, which starts each automatic update as soon as it is
    // reported.
    EXPECT_EQ(wanted, (std::vector<std::string>{"0", "1", "1", "1", "2"}));
    // The script group's file resumed at least once from bytes in hand.
    auto s = offsets_of("s.txt");
    ASSERT_GE(s.size(), 2u);
    EXPECT_EQ(s[0], "0");
    EXPECT_TRUE(std::any_of(s.begin() + 1, s.end(), [](const std::string& o) { return o != "0"; }));
}

// ---------------------------------------------------------------------------
// Script groups

TEST_F(updater_test, scheduling_of_script_groups) {
    // Files of the named folder: "big" has 120000 bytes and the rest 9000, each seeded by its
    // first letter.
    for (const char* n : {"x", "y", "z", "big", "s1", "s2", "w"}) put("named", n, pattern(n[0] == 'b' ? 120000 : 9000, n[0]));
    // x and big are sent slowly, so that later groups are added while they are still running.
    start_server({"--method", "stored", "--chunk", "4096", "--slow-ms", "10", "--fault", "slow:x", "--fault", "slow:big"});
    auto& m = update_manager::instance();
    connect(server->port());
    // Keys of file requests from log index from onwards, so each case looks only at its own
    // requests.
    auto keys_in_order = [&](std::size_t from) {
        std::vector<std::string> out;
        auto all = requests(972);
        for (std::size_t i = from; i < all.size(); ++i) out.push_back(all[i].values[0]);
        return out;
    };
    // Idle means no group running and no write pending; each case waits for it so the next one
    // starts clean.
    auto idle = [&] { return m.get_current_group() == nullptr && m.get_writes_pending() == 0; };

    {
        SCOPED_TRACE("equal priorities: the group added last runs first");
        std::size_t from = requests(972).size();
        // x starts at once as the only group, while y and z wait; the expected order x, z, y shows
        // the waiting group added last going first.
        m.add_down("x", 5, "p", "g1");
        m.add_down("y", 5, "p", "g2");
        m.add_down("z", 5, "p", "g3");
        ASSERT_TRUE(pump([&] { return rec.of("g1").size() + rec.of("g2").size() + rec.of("g3").size() == 3 && idle(); }));
        EXPECT_EQ(keys_in_order(from), (std::vector<std::string>{key_of("x"), key_of("z"), key_of("y")}));
    }
    {
        SCOPED_TRACE("a higher priority interrupts; the file resumes at its received count");
        rec.clear();
        m.add_down("big", 1, "p", "low");
        // 8192 bytes are two of the 4096-byte chunks, so the interruption comes in the middle of
        // the file.
        ASSERT_TRUE(pump([&] { return rec.received["big"] >= 8192; }));
        m.add_down("y", 9, "p", "high");
        ASSERT_TRUE(pump([&] { return rec.find("low", "big") && rec.find("high", "y") && idle(); }));
        // "high" sorts before "low", so this holds only when the first completion came from
        // "high".
        EXPECT_LT(rec.completions.front().script, "low");  // "high" reported first
        auto offs = offsets_of("big");
        ASSERT_EQ(offs.size(), 2u);
        EXPECT_EQ(offs[0], "0");
        // The second request for big resumes at a non-zero offset instead of starting over.
        EXPECT_GT(std::stoul(offs[1]), 0u);
        EXPECT_EQ(written("big"), pattern(120000, 'b'));
    }
    {
        SCOPED_TRACE("a file shared by two groups downloads once and reports to both");
        rec.clear();
        // s1 belongs to both groups, yet only one file request for it is expected.
        m.add_down_group({"s1", "s2"}, 5, "p", "both1");
        m.add_down("s1", 5, "p", "both2");
        ASSERT_TRUE(pump([&] { return rec.of("both1").size() == 2 && rec.of("both2").size() == 1 && idle(); }));
        EXPECT_EQ(offsets_of("s1").size(), 1u);
        const completion* c = rec.find("both2", "s1");
        ASSERT_NE(c, nullptr);
        EXPECT_TRUE(c->success);
        // For both2 the shared file is its only file, so it completes as 1 of 1.
        EXPECT_EQ(c->done, 1u);
        EXPECT_EQ(c->total, 1u);
    }
    {
        SCOPED_TRACE("an empty group reports at once");
        rec.clear();
        m.add_down_group({}, 5, "p", "empty");
        // No pump ran, so the report came from within add_down_group itself.
        ASSERT_EQ(rec.of("empty").size(), 1u);
        const completion c = rec.of("empty")[0];
        EXPECT_EQ(c.name, "");
        EXPECT_TRUE(c.success);
        // All three are unsigned, so the sum is 0 only when each one is 0.
        EXPECT_EQ(c.version + c.done + c.total, 0u);
        EXPECT_TRUE(m.get_groups().empty());
    }
    {
        SCOPED_TRACE("an empty name fails at once; the group's other files still download");
        rec.clear();
        std::size_t from = requests(972).size();
        m.add_down_group({"", "z"}, 5, "p", "nameless");
        ASSERT_EQ(rec.of("nameless").size(), 1u);  // reported inside the call
        EXPECT_EQ(rec.of("nameless")[0].name, "");
        EXPECT_FALSE(rec.of("nameless")[0].success);
        ASSERT_TRUE(pump([&] { return rec.of("nameless").size() == 2 && idle(); }));
        const completion* z = rec.find("nameless", "z");
        ASSERT_NE(z, nullptr);
        EXPECT_TRUE(z->success);
        // The nameless entry still counts, so z completes as 2 of 2.
        EXPECT_EQ(z->done, 2u);
        EXPECT_EQ(z->total, 2u);
        // The empty name never reaches the server; only z is requested.
        EXPECT_EQ(keys_in_order(from), std::vector<std::string>{key_of("z")});
    }
    {
        SCOPED_TRACE("removal during a write: written, reported to nobody");
        rec.clear();
        std::uint32_t id = m.add_down("w", 5, "p", "removed");
        // The task manager is not pumped here, so the write stays pending while the group is
        // removed.
        ASSERT_TRUE(pump([&] { return m.get_writes_pending() > 0; }, 10000, false));
        // The first removal finds the group and the second finds nothing.
        EXPECT_TRUE(m.remove_by_groupid(id));
        EXPECT_FALSE(m.remove_by_groupid(id));
        ASSERT_TRUE(pump([&] { return m.get_writes_pending() == 0; }));
        EXPECT_TRUE(rec.of("removed").empty());
        EXPECT_EQ(written("w"), pattern(9000, 'w'));
        // No file is left in the manager once the write is done.
        EXPECT_EQ(m.get_file_count(), 0u);
    }
}

// Each faulty transfer either recovers with a fresh download or is given up
// with one warning naming the cause.
TEST_F(updater_test, transfer_faults) {
    struct row {
        const char* name;
        const char* fault;
        bool written;
        std::vector<std::string> offsets;  // of its file requests
        std::string warning;               // how the warning of a file given up starts
    };
    const std::string size = std::to_string(36 + 13 + 5000);  // names of 13 bytes, stored bodies
    // A fault with "@1" hits only the first request, so the retry succeeds; without it, the fault
    // hits every request.
    const std::vector<row> rows = {
        {"f-wrong-key-1", "wrong-key:f-wrong-key-1@1", true, {"0", "0"}, ""},
        {"f-wrong-tid-1", "wrong-tid:f-wrong-tid-1@1", true, {"0", "0"}, ""},
        {"f-gap-1000001", "gap:f-gap-1000001@1", true, {"0", "0"}, ""},
        {"f-short-10001", "short:f-short-10001@1", true, {"0", "0"}, ""},
        {"f-bad-crc-001", "bad-crc:f-bad-crc-001@1", true, {"0", "0"}, ""},
        {"f-bad-digest1", "bad-digest:f-bad-digest1@1", true, {"0", "0"}, ""},
        // Faults that never go: three retries, then the file is given up.
        {"f-wrong-key-4", "wrong-key:f-wrong-key-4", false, {"0", "0", "0", "0"},
         "nothing was received (a file info for the key "},
        {"f-wrong-tid-4", "wrong-tid:f-wrong-tid-4", false, {"0", "0", "0", "0"},
         "nothing was received (chunks of transfer "},
        {"f-gap-4000004", "gap:f-gap-4000004", false, {"0", "0", "0", "0"},
         "received 1024 of " + size + " bytes (a chunk at offset 2048 was ignored, 1024 bytes were in hand)"},
        {"f-short-40004", "short:f-short-40004", false, {"0", "0", "0", "0"},
         "nothing was received (a chunk at offset 0 carrying 1023 of its 1024 bytes was ignored)"},
        {"f-bad-always1", "bad-crc:f-bad-always1", false, {"0", "0", "0", "0"}, "the body's CRC-32 is 0x"},
        {"f-bad-digest4", "bad-digest:f-bad-digest4", false, {"0", "0", "0", "0"}, "the block's digest "},
        {"f-error-00001", "error:f-error-00001", false, {"0"}, "the server ended the transfer with error 7"},  // never retried
        {"f-huge-000001", "huge:f-huge-000001", false, {"0"},
         "the server announced 4026531840 bytes, above the limit of 268435456"},
    };
    std::vector<std::string> args = {"--method", "stored", "--chunk", "1024"};
    for (const row& r : rows) {
        // All names are 13 bytes long, so the size in the gap warning is one value for every row;
        // the name's third character seeds the file's content.
        ASSERT_EQ(std::strlen(r.name), 13u) << r.name;
        put("named", r.name, pattern(5000, r.name[2]));
        args.push_back("--fault");
        args.push_back(r.fault);
    }
    start_server(args);
    auto& m = update_manager::instance();
    connect(server->port());
    test_support::log_capture logs;
    // Each file goes in its own group, named after the file, so rec.find(name, name) finds its
    // completion.
    for (const row& r : rows) m.add_down(r.name, 5, "p", r.name);
    ASSERT_TRUE(pump([&] { return rec.completions.size() == rows.size() && m.get_writes_pending() == 0; }));
    std::vector<std::string> warnings;
    for (const std::string& line : logs.lines())
        if (line.rfind("warning: download of ", 0) == 0) warnings.push_back(line);
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        const completion* c = rec.find(r.name, r.name);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->success, r.written);
        EXPECT_EQ(written(r.name), r.written ? pattern(5000, r.name[2]) : "<missing>");
        EXPECT_EQ(offsets_of(r.name), r.offsets);
        // One warning for a file given up, none for one that recovered.
        const std::string head = std::string("warning: download of ") + r.name + " failed: ";
        std::vector<std::string> mine;
        for (const std::string& w : warnings)
            if (w.rfind(head, 0) == 0) mine.push_back(w.substr(head.size()));
        if (r.written) {
            EXPECT_TRUE(mine.empty()) << mine.front();
            continue;
        }
        ASSERT_EQ(mine.size(), 1u);
        EXPECT_EQ(mine[0].compare(0, r.warning.size(), r.warning), 0) << mine[0];
        // Rows with a single request are given up without a retry; their warning must not end in "
        // (4 tries)", while retried rows must end so.
        const bool retried = r.offsets.size() > 1;
        EXPECT_EQ(mine[0].size() > 10 && mine[0].compare(mine[0].size() - 10, 10, " (4 tries)") == 0, retried)
            << mine[0];
    }
}

// A server that sends the first chunk's offset twice with other bytes. The
// client takes the first chunk at an offset and ignores the second, whichever
// of the two the session's I/O thread copied into the buffer as they came;
// the block's CRC-32 then decides: right bytes first are written at once,
// wrong bytes first fail the check and the file is downloaded again (or given
// up), never written as good.
TEST_F(updater_test, an_offset_sent_twice_keeps_the_first_chunk_and_the_check_decides) {
    struct row {
        const char* name;
        const char* fault;
        char seed;
        bool written;
        std::vector<std::string> offsets;
        std::string warning;
    };
    const std::vector<row> rows = {
        {"f-dup-later-1", "dup:f-dup-later-1", 'l', true, {"0"}, ""},
        {"f-dup-first-1", "dup-first:f-dup-first-1@1", 'f', true, {"0", "0"}, ""},
        {"f-dup-first-4", "dup-first:f-dup-first-4", 'g', false, {"0", "0", "0", "0"}, "the body's CRC-32 is 0x"},
    };
    // f-slow-chunks is sent with 30 ms between chunks, so its chunks arrive one by one after the
    // file info.
    std::vector<std::string> args = {"--method", "stored", "--chunk", "1024", "--slow-ms", "30",
                                     "--fault", "slow:f-slow-chunks"};
    put("named", "f-slow-chunks", pattern(20000, 's'));
    for (const row& r : rows) {
        put("named", r.name, pattern(5000, r.seed));
        args.push_back("--fault");
        args.push_back(r.fault);
    }
    start_server(args);
    auto& m = update_manager::instance();
    auto& target = supdate::chunk_target::instance();
    connect(server->port());
    test_support::log_capture logs;

    // Chunks that come one by one after the file info are copied on the I/O
    // thread as they arrive, and taken as such.
    const std::uint64_t copied_before = target.taken_as_copied();
    m.add_down("f-slow-chunks", 5, "p", "slow");
    ASSERT_TRUE(pump([&] { return rec.find("slow", "f-slow-chunks") && m.get_writes_pending() == 0; }));
    EXPECT_TRUE(rec.find("slow", "f-slow-chunks")->success);
    EXPECT_EQ(written("f-slow-chunks"), pattern(20000, 's'));
    EXPECT_GT(target.taken_as_copied(), copied_before);

    // The two chunks at offset 0 come a moment apart. The first comes with
    // the file info, so the I/O thread passes it over unless the file info
    // was taken already; the main thread holds on at the file info's report
    // (the buffer is named by then) until the I/O thread copied a chunk, so
    // that the second one is usually the one copied.
    std::map<std::string, bool> held;
    // For each "f-dup-" file, at most once and only at 0 bytes, the report blocks the main thread
    // for up to 3 s until the chunk target has stored something.
    rec.on_progress = [&](const std::string& name, std::uint32_t got) {
        if (got != 0 || name.compare(0, 6, "f-dup-") != 0 || held[name]) return;
        held[name] = true;
        auto until = Clock::now() + std::chrono::seconds(3);
        while (target.stored() == 0 && Clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    for (const row& r : rows) m.add_down(r.name, 5, "p", r.name);
    // One more completion than rows, for f-slow-chunks.
    ASSERT_TRUE(pump([&] { return rec.completions.size() == rows.size() + 1 && m.get_writes_pending() == 0; }));
    rec.on_progress = nullptr;
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        const completion* c = rec.find(r.name, r.name);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->success, r.written);
        const std::string file = written(r.name);
        // On failure only the first 40 characters of the file are shown.
        EXPECT_TRUE(file == (r.written ? pattern(5000, r.seed) : "<missing>")) << file.substr(0, 40);
        EXPECT_EQ(offsets_of(r.name), r.offsets);
        std::string warning;
        const std::string head = std::string("warning: download of ") + r.name + " failed: ";
        for (const std::string& line : logs.lines())
            if (line.rfind(head, 0) == 0) warning = line.substr(head.size());
        // An empty expected warning matches any prefix; the next check then requires the warning
        // to be empty exactly for files that were written.
        EXPECT_EQ(warning.compare(0, r.warning.size(), r.warning), 0) << warning;
        EXPECT_EQ(warning.empty(), r.written) << warning;
    }
}

TEST_F(updater_test, a_reconnect_resumes_the_file_from_the_bytes_in_hand) {
    put("named", "m", pattern(40000, 'm'));
    // The server closes the connection in the middle of the first transfer of m only.
    start_server({"--method", "stored", "--chunk", "2048", "--fault", "close-mid:m@1"});
    auto& m = update_manager::instance();
    connect(server->port());
    m.add_down("m", 5, "p", "mdone");
    // Waits for state 2, which the connection_states rows show as the last state after a close.
    ASSERT_TRUE(pump([&] { return rec.states.back() == 2u; }));
    EXPECT_FALSE(supdate::net_handler::instance().has_session());
    // The new session asks for m again from the bytes already received.
    m.reconnect();
    ASSERT_TRUE(pump([&] { return rec.find("mdone", "m") != nullptr; }));
    EXPECT_TRUE(rec.find("mdone", "m")->success);
    auto offs = offsets_of("m");
    ASSERT_EQ(offs.size(), 2u);
    EXPECT_EQ(offs[0], "0");
    // The chunks before the close (half of the block's 2048-byte chunks).
    EXPECT_GT(std::stoul(offs[1]), 0u);
    // The resume offset is a whole number of 2048-byte chunks.
    EXPECT_EQ(std::stoul(offs[1]) % 2048, 0u);
    EXPECT_EQ(written("m"), pattern(40000, 'm'));
}

// ---------------------------------------------------------------------------
// Connection states

TEST_F(updater_test, connection_states) {
    // Each of the three faulty modes gets its own port, and the server waits 150 ms before
    // accepting.
    start_server({"--accept-delay", "150", "--modes", "close,rst,silent"}, 3);
    ASSERT_FALSE(server->port("silent").empty());
    // A port nobody listens on: bound, then closed.
    std::string refused;
    {
        // Binding to port 0 lets the system choose a free port, and closing it without listen
        // leaves a port that refuses connections.
        int s = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        socklen_t n = sizeof a;
        getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
        refused = std::to_string(ntohs(a.sin_port));
        close(s);
    }
    struct row {
        const char* what;
        std::string port;
        std::uint32_t keep_alive;
        std::vector<std::uint32_t> states;
    };
    const std::vector<row> rows = {
        {"refused", refused, 5000, {3}},
        // The core library delivers the peer's orderly close as a read
        // error (state 4) before the close itself.
        {"server closes", server->port("close"), 5000, {1, 4, 2}},
        {"server resets", server->port("rst"), 5000, {1, 4, 2}},
        {"server silent: time-out", server->port("silent"), 100, {1, 2}},
    };
    auto& m = update_manager::instance();
    auto& h = supdate::net_handler::instance();
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        rec.clear();
        // The silent row uses a 100 ms keep-alive so that its time-out comes quickly.
        h.set_keep_alive(r.keep_alive);
        m.create(net, "127.0.0.1", r.port, "state");
        // The pump result is not asserted; the comparisons below show any mismatch.
        pump([&] { return rec.states.size() >= r.states.size() && !h.has_session(); }, 5000);
        EXPECT_EQ(rec.states, r.states);
        EXPECT_FALSE(h.has_session());
    }
    // The silent server saw the keep-alive heartbeats before the time-out.
    EXPECT_GE(requests(0).size(), 3u);

    SCOPED_TRACE("a reconnect while connected does nothing; after a disconnect nothing is reported");
    rec.clear();
    h.set_keep_alive(5000);
    m.create(net, "127.0.0.1", server->port(), "state");
    // Only one state report comes from the fresh connection.
    ASSERT_TRUE(pump([&] { return rec.states.size() == 1; }));
    clib::client* before = h.get_session();
    m.reconnect();
    // The session is unchanged, so the reconnect made no new one.
    EXPECT_EQ(h.get_session(), before);
    m.disconnect();
    // Pumps for 300 ms with a condition that never holds, giving late events time to arrive.
    pump([] { return false; }, 300);
    EXPECT_EQ(rec.states, (std::vector<std::uint32_t>{1}));
    // Events of a session that is not the handler's own are ignored.
    {
        rec.clear();
        // A client the handler never made; its events are fed straight to the handler.
        clib::client* foreign = net->create_client(nullptr);
        h.on_connect(foreign);
        h.on_error(foreign, clib::net_error_read);
        h.on_close(foreign);
        h.on_timeout(foreign);
        EXPECT_TRUE(rec.states.empty());
        // Not closed by the time-out either: it still takes a package.
        clib::npackage* package = foreign->new_package();
        clib::npackage_header* header = foreign->new_header();
        header->set_message_id(5);
        package->set_header(header);
        header->del_ref();
        // The package is still accepted for sending, so the client was not closed.
        EXPECT_EQ(foreign->send(package), 1);
        package->del_ref();
        foreign->close();
        foreign->del_ref();
    }
    // Requests without a session are not sent, and the check stays pending.
    m.check_op(supdate::op_fixed_number, 4, nullptr, nullptr, nullptr);
    EXPECT_TRUE(m.is_checking_op());
    EXPECT_TRUE(requests(971).empty());
}

}  // namespace
