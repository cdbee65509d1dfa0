// Updater throughput against the local update server (tools/peer/update_server.py):
// one 64 MiB file (stored, zlib, LZMA) for the transfer alone and end to end
// (check and write included), next to what the server pushes through a plain
// socket reader; and files per second for 2,000 files of 2 KiB in one group,
// at 60 frames a second and uncapped. Also the resident size after one
// download of a 100 MiB file, once the updater is idle again.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "resident_memory.h"
#include "app/heap_policy.h"
#include "clib/file/file_util.h"
#include "clib/file/paths.h"
#include "clib/math/md5.h"
#include "clib/memory/memory_manager.h"
#include "clib/net/net_manager.h"
#include "clib/task/task.h"
#include "supdate/chunk_target.h"
#include "supdate/net_handler.h"
#include "supdate/receive_buffer.h"
#include "supdate/report.h"
#include "supdate/update_manager.h"
#include "spawned_server.h"

namespace {

using Clock = std::chrono::steady_clock;

void write_bytes(const std::string& path, const std::string& bytes) {
    clib::file_util::mkfiledir(path.c_str(), 1);
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string key_of(const std::string& name) {
    std::string k;
    clib::get_md5_string(name.data(), name.size(), k);
    return k;
}

// Half random bytes, half text-like runs: compressible, but not trivially.
std::string payload(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; i += 4096) {
        std::size_t end = std::min(n, i + 4096);
        bool noise = (i / 4096) % 2 == 0;
        for (std::size_t j = i; j < end; ++j)
            s[j] = noise ? static_cast<char>(rng()) : "resource data line "[j % 19];
    }
    return s;
}

struct counter : supdate::update_reporter {
    std::size_t done = 0;
    bool failed = false;
    bool connected = false;
    // When the size was announced (receive buffer ready) and when the last
    // byte was taken, for the phases of one transfer.
    Clock::time_point announced, last_byte;
    bool net_state(const std::string&, std::uint32_t s) override {
        connected = s == 1;
        return true;
    }
    bool down_progress(const std::string&, const std::string&, std::uint32_t received, std::uint32_t size) override {
        if (received == 0) announced = Clock::now();
        if (received == size) last_byte = Clock::now();
        return true;
    }
    bool down_complete(const std::string&, const std::string&, std::uint32_t, std::uint32_t, std::uint32_t,
                       bool ok) override {
        ++done;
        failed |= !ok;
        return true;
    }
    bool op_version(const std::string&, std::uint32_t, std::uint32_t, std::uint32_t) override { return true; }
    bool update_error(const std::string&, const std::string&, const std::string&) override { return true; }
};

constexpr std::size_t big_size = 64u << 20;
constexpr std::size_t huge_size = 100u << 20;
constexpr std::size_t small_count = 2000;

// One server and one connected updater for the whole program.
struct world {
    std::string root;
    std::unique_ptr<test_support::spawned_server> server;
    clib::net_manager* net = nullptr;
    counter reports;

    world() {
        apply_heap_policy();  // where the client's receive buffers live
        char tmpl[] = "/tmp/update_bench.XXXXXX";
        root = std::string(mkdtemp(tmpl)) + "/";
        std::string big = payload(big_size, 1);
        for (const char* m : {"stored", "zlib", "lzma"}) write_bytes(root + "releases/1/big-" + m, big);
        write_bytes(root + "releases/1/.methods", "{\"big-stored\": \"stored\", \"big-zlib\": \"zlib\", \"big-lzma\": \"lzma\"}");
        write_bytes(root + "releases/named/huge-stored", payload(huge_size, 2));
        for (std::size_t i = 0; i < small_count; ++i)
            write_bytes(root + "releases/named/small/" + std::to_string(i), payload(2048, 100 + i));
        clib::set_write_path((root + "write/").c_str());
        // The blocks are built before the port is printed (--prebuild): no
        // short limit on the first line.
        server.reset(new test_support::spawned_server(
            "update_server.py", {"--timeout", "900", "--root", root + "releases", "--prebuild", "--chunk", "65536",
                                 "--method", "stored", "--lzma-preset", "0"},
            1, 900000));
        supdate::set_reporter(&reports);
        supdate::update_manager::instance().init();
        net = new clib::net_manager();
        net->init(1, 1);
        net->start();
        supdate::update_manager::instance().create(net, "127.0.0.1", server->port(), "state");
        pump([&] { return reports.connected; }, 10000);
    }
    ~world() {
        supdate::shutdown_updater(net);
        net->del_ref();
        clib::taskmanager::get_instance().stop();
        std::string cmd = "rm -rf '" + root + "'";
        if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "could not remove %s\n", root.c_str());
    }

    // Frames until done(); frame_ms 0 runs uncapped.
    template <class F>
    bool pump(F done, int limit_ms, double frame_ms = 0) {
        auto start = Clock::now();
        auto next = start;
        while (std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count() < limit_ms) {
            net->update(0);
            clib::taskmanager::get_instance().update();
            if (done()) return true;
            if (frame_ms > 0) {
                next += std::chrono::microseconds(static_cast<long>(frame_ms * 1000));
                std::this_thread::sleep_until(next);
            } else {
                // Uncapped, yet not a busy loop: the client's frame loop
                // sleeps between frames and never spins, so a loop that spins
                // here would take a core from the network and writer threads
                // and from the server (the plain reader has no such loop
                // beside it). A short sleep keeps the end of a transfer seen
                // within about 0.2 ms.
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            }
        }
        return false;
    }
};

world& the_world() {
    static world w;
    return w;
}

const char* method_name(int m) { return m == 0 ? "stored" : m == 1 ? "zlib" : "lzma"; }

// One download of the big file, timed from the request. False when it did
// not finish or failed.
struct download_times {
    double transfer_s = 0;    // to the file complete in memory (write queued)
    double end_to_end_s = 0;  // to the file checked and written
    double announce_ms = 0;   // request to the receive buffer ready
    double data_ms = 0;       // buffer ready to the last byte
};

bool download_once(world& w, const std::string& name, download_times& t) {
    auto& m = supdate::update_manager::instance();
    std::size_t before = w.reports.done;
    auto start = Clock::now();
    m.add_down(name.c_str(), 5, "p", "c");
    if (!w.pump([&] { return m.get_writes_pending() > 0 || w.reports.done > before; }, 600000)) return false;
    auto transferred = Clock::now();
    if (!w.pump([&] { return w.reports.done > before; }, 600000)) return false;
    auto finished = Clock::now();
    t.transfer_s = std::chrono::duration<double>(transferred - start).count();
    t.end_to_end_s = std::chrono::duration<double>(finished - start).count();
    t.announce_ms = std::chrono::duration<double, std::milli>(w.reports.announced - start).count();
    t.data_ms = std::chrono::duration<double, std::milli>(w.reports.last_byte - w.reports.announced).count();
    return !w.reports.failed;
}

// The server alone: a plain socket reader that asks for the file and reads
// to the end, keeping nothing. Like the updater's session, its connection is
// opened once, before anything is timed (a connect and a fresh socket's
// ramp-up inside the timing would slow only this side), and its read buffer
// is made once.
struct plain_reader {
    int fd = -1;
    std::vector<char> buf = std::vector<char>(1 << 20);
    std::string pending;

    ~plain_reader() { drop(); }
    void drop() {
        if (fd >= 0) close(fd);
        fd = -1;
        pending.clear();
    }
    bool connect_to(const std::string& port) {
        if (fd >= 0) return true;
        fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<std::uint16_t>(std::stoi(port)));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            drop();
            return false;
        }
        return true;
    }
};

// Seconds from the request to the file's end (978), or a negative value when
// the socket failed (the connection is then made again on the next call).
double plain_socket_read(world& w, const std::string& name) {
    static plain_reader r;
    if (!r.connect_to(w.server->port())) return -1;
    std::string key = key_of(name);
    // 972: string key (tag 0xA0 with a one-byte length mask), uint 0, uint 0.
    std::string body;
    body += static_cast<char>(0xA1);
    body += static_cast<char>(32);
    body += key;
    body += static_cast<char>(0x60);
    body += static_cast<char>(0x60);
    std::uint32_t head[2] = {972, static_cast<std::uint32_t>(8 + body.size())};
    std::string msg(reinterpret_cast<const char*>(head), 8);
    msg += body;
    auto start = Clock::now();
    if (send(r.fd, msg.data(), msg.size(), 0) != static_cast<ssize_t>(msg.size())) {
        r.drop();
        return -1;
    }
    // Read frames until the 978.
    bool end = false;
    std::size_t total = 0;
    while (!end) {
        ssize_t n = recv(r.fd, r.buf.data(), r.buf.size(), 0);
        if (n <= 0) break;
        total += static_cast<std::size_t>(n);
        r.pending.append(r.buf.data(), static_cast<std::size_t>(n));
        std::size_t at = 0;
        while (r.pending.size() - at >= 8) {
            std::uint32_t id, len;
            std::memcpy(&id, r.pending.data() + at, 4);
            std::memcpy(&len, r.pending.data() + at + 4, 4);
            if (r.pending.size() - at < len) break;
            if (id == 978) end = true;
            at += len;
        }
        r.pending.erase(0, at);
    }
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    benchmark::DoNotOptimize(total);
    if (!end) r.drop();
    return end ? seconds : -1;
}

void BM_big_file(benchmark::State& state, bool end_to_end) {
    world& w = the_world();
    std::string name = std::string("big-") + method_name(static_cast<int>(state.range(0)));
    double announce_ms = 0, data_ms = 0;
    const supdate::chunk_target& target = supdate::chunk_target::instance();
    const std::uint64_t copied_before = target.taken_as_copied(), main_before = target.copied_by_main();
    for (auto _ : state) {
        download_times t;
        if (!download_once(w, name, t)) {
            state.SkipWithError("download failed or did not finish");
            break;
        }
        state.SetIterationTime(end_to_end ? t.end_to_end_s : t.transfer_s);
        announce_ms += t.announce_ms;
        data_ms += t.data_ms;
    }
    // Request to the receive buffer being ready, then the data itself.
    double n = state.iterations() ? static_cast<double>(state.iterations()) : 1.0;
    state.counters["announce_ms"] = announce_ms / n;
    state.counters["data_ms"] = data_ms / n;
    // Chunks the session's I/O thread copied as they arrived, of all chunks
    // placed (the rest the main thread copied during its frames).
    const double copied = static_cast<double>(target.taken_as_copied() - copied_before);
    const double by_main = static_cast<double>(target.copied_by_main() - main_before);
    state.counters["copied_on_arrival_pct"] = copied + by_main > 0 ? 100 * copied / (copied + by_main) : 0;
    // Bytes of the plain file (the block is what the server sends).
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * big_size));
}

void BM_big_file_transfer(benchmark::State& state) { BM_big_file(state, false); }
void BM_big_file_end_to_end(benchmark::State& state) { BM_big_file(state, true); }

void BM_big_file_plain_socket(benchmark::State& state) {
    world& w = the_world();
    std::string name = std::string("big-") + method_name(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        if (plain_socket_read(w, name) < 0) {
            state.SkipWithError("plain socket read failed");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * big_size));
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    std::size_t h = v.size() / 2;
    return v.size() % 2 ? v[h] : (v[h - 1] + v[h]) / 2;
}

// The server's pace against ours, measured in pairs a moment apart (the
// order alternates), so that a busy machine's drift hits both sides alike.
// pace_pct: median over the pairs of plain socket time / transfer time.
void BM_big_file_pace(benchmark::State& state) {
    world& w = the_world();
    std::string name = std::string("big-") + method_name(static_cast<int>(state.range(0)));
    std::vector<double> plain, transfer, pct;
    for (auto _ : state) {
        double p = -1;
        download_times t;
        bool ok = true;
        if (plain.size() % 2 == 0) {
            p = plain_socket_read(w, name);
            ok = download_once(w, name, t);
        } else {
            ok = download_once(w, name, t);
            p = plain_socket_read(w, name);
        }
        if (p < 0 || !ok) {
            state.SkipWithError("a read failed");
            break;
        }
        state.SetIterationTime(p + t.transfer_s);
        plain.push_back(p * 1000);
        transfer.push_back(t.transfer_s * 1000);
        pct.push_back(100 * p / t.transfer_s);
    }
    state.counters["plain_ms"] = median(plain);
    state.counters["transfer_ms"] = median(transfer);
    state.counters["pace_pct"] = median(pct);
}

// The control for the receive buffer: a fresh block of the file's size made
// and filled once (what any reader that keeps a whole file in memory pays to
// the kernel's page faults), beside the plain socket reader that keeps nothing.
void BM_fresh_buffer_fill(benchmark::State& state) {
    auto& pool = clib::memory_manager::get_mutable_instance();
    for (auto _ : state) {
        auto* p = static_cast<std::uint8_t*>(pool.allocate(big_size));
        if (!p) {
            state.SkipWithError("no memory");
            break;
        }
        for (std::size_t at = 0; at < big_size; at += 65536) std::memset(p + at, static_cast<int>(at >> 16), 65536);
        benchmark::DoNotOptimize(p);
        benchmark::ClobberMemory();
        pool.free(p);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * big_size));
}

using bench_support::resident_mib;

// One download of a 100 MiB file (stored), then the resident size once it
// is written and reported and nothing else is queued: what the session keeps
// of a download it no longer needs (the receive block above all). Counters:
// resident before and after, and the kept receive block, in MiB.
void BM_resident_after_download(benchmark::State& state) {
    world& w = the_world();
    double before = 0, after = 0, kept = 0;
    for (auto _ : state) {
        before = resident_mib();
        download_times t;
        if (!download_once(w, "huge-stored", t)) {
            state.SkipWithError("download failed or did not finish");
            break;
        }
        after = resident_mib();
        kept = static_cast<double>(supdate::kept_receive_bytes()) / (1u << 20);
        state.SetIterationTime(t.end_to_end_s);
    }
    state.counters["resident_before_mib"] = before;
    state.counters["resident_after_mib"] = after;
    state.counters["kept_mib"] = kept;
}

void BM_small_files(benchmark::State& state) {
    world& w = the_world();
    auto& m = supdate::update_manager::instance();
    double frame_ms = state.range(0) ? 1000.0 / static_cast<double>(state.range(0)) : 0.0;
    std::vector<std::string> names;
    for (std::size_t i = 0; i < small_count; ++i) names.push_back("small/" + std::to_string(i));
    for (auto _ : state) {
        std::size_t before = w.reports.done;
        m.add_down_group(names, 5, "p", "c");
        if (!w.pump([&] { return w.reports.done >= before + small_count; }, 600000, frame_ms))
            state.SkipWithError("files did not finish");
    }
    state.counters["files_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations() * small_count), benchmark::Counter::kIsRate);
}

// Iterations of each big-file benchmark: UPDATE_BENCH_ITERATIONS, else 2
// (more give steadier figures on a busy machine).
int big_file_iterations() {
    const char* s = std::getenv("UPDATE_BENCH_ITERATIONS");
    int n = s ? std::atoi(s) : 0;
    return n > 0 ? n : 2;
}

BENCHMARK(BM_big_file_plain_socket)->Arg(0)->Arg(1)->Arg(2)->Iterations(big_file_iterations())->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_big_file_transfer)->Arg(0)->Arg(1)->Arg(2)->Iterations(big_file_iterations())->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_big_file_end_to_end)->Arg(0)->Arg(1)->Arg(2)->Iterations(big_file_iterations())->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_big_file_pace)->Arg(0)->Arg(1)->Arg(2)->Iterations(big_file_iterations() * 3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_resident_after_download)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_fresh_buffer_fill)->Iterations(4)->UseRealTime()->Unit(benchmark::kMillisecond);
// Argument: frames per second (0: uncapped).
BENCHMARK(BM_small_files)->Arg(60)->Arg(0)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
