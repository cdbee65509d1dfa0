// Decode throughput of decompress_buffer (LZMA and zlib) on 32 MiB, next to
// `xz -dc` and python's zlib on the same bytes.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "clib/codec/decompress.h"
#include "clib/memory/memory_manager.h"

namespace {

// 32 MiB is 33,554,432 bytes, which fits the 32-bit sizes that decompress_buffer takes.
constexpr std::size_t plain_size = 32u << 20;

// Built once by fixture(). dir ends in a slash so file names can be appended to it directly.
struct fixture_data {
    std::string dir;
    std::string plain;
    // In the .lzma header, bytes 5 to 12 hold the decoded size as a little-endian 64-bit number.
    // xz fills them with the "unknown" marker.
    std::string lzma;        // as xz writes it: size unknown, end marker
    std::string lzma_sized;  // the same with the size written in
    std::string zlib;
};

// A file that cannot be read gives back an empty string.
std::string read_all(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// Game-like data: text of records with repeated words and numbers.
std::string make_plain() {
    static const char* words[] = {"sprite", "label", "button", "texture/ui_main.png", "onclick", "layer",
                                  "position", "0.5", "true", "script", "logic/e.sdt", "frame"};
    std::string s;
    s.reserve(plain_size + 64);
    // A linear congruential generator with a fixed seed, so every run compresses the same bytes.
    // Separate bit fields of x pick the word, the separator, the number and the record end.
    std::uint32_t x = 7;
    while (s.size() < plain_size) {
        x = x * 1664525u + 1013904223u;
        s += words[(x >> 20) % 12];
        s += (x & 0x100) ? '=' : ' ';
        s += std::to_string((x >> 8) % 5000);
        // A newline is written only when both bits of 0x3000 are zero, about one record in four.
        // Otherwise a semicolon is written.
        s += (x & 0x3000) ? ';' : '\n';
    }
    // The last record usually runs past the limit, so it is cut back to exactly plain_size.
    s.resize(plain_size);
    return s;
}

const fixture_data& fixture() {
    // Initialised once, on the first benchmark that asks for it, so the setup stays outside every
    // timed loop.
    static fixture_data d = [] {
        fixture_data f;
        char tmpl[] = "/tmp/decompress_bench.XXXXXX";
        f.dir = std::string(::mkdtemp(tmpl)) + "/";
        // atexit takes no captures, so the path is copied into a static that the cleanup lambda
        // can reach.
        static std::string made = f.dir;
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(made, ec);
        });
        f.plain = make_plain();
        std::ofstream(f.dir + "plain", std::ios::binary).write(f.plain.data(), std::streamsize(f.plain.size()));
        // Both encoders use preset 6. The benchmarks cannot run without these files, so a failed
        // command aborts the program.
        const std::string cmd = "xz --format=lzma -6 -c '" + f.dir + "plain' > '" + f.dir + "plain.lzma' && " +
                                "python3 -c \"import sys,zlib;open(sys.argv[2],'wb').write(zlib.compress(open(sys.argv[1],"
                                "'rb').read(),6))\" '" + f.dir + "plain' '" + f.dir + "plain.z'";
        if (std::system(cmd.c_str()) != 0) std::abort();
        f.lzma = read_all(f.dir + "plain.lzma");
        f.zlib = read_all(f.dir + "plain.z");
        f.lzma_sized = f.lzma;
        // Writes plain_size into the size field. 32 MiB is 0x02000000, so byte 8 becomes 0x02 and
        // the other seven bytes become 0.
        for (int i = 0; i < 8; ++i) f.lzma_sized[5 + i] = static_cast<char>(std::uint64_t(plain_size) >> (8 * i));
        return f;
    }();
    return d;
}

// expected goes in as the size hint, with 0 meaning unknown. The output buffer is allocated and
// freed inside the loop, so both are part of the timed work.
void decode(benchmark::State& state, std::uint32_t method, const std::string& src, std::uint32_t expected) {
    for (auto _ : state) {
        std::uint8_t* out = nullptr;
        std::uint32_t size = expected;
        bool ok = clib::decompress_buffer(method, reinterpret_cast<const std::uint8_t*>(src.data()),
                                          static_cast<std::uint32_t>(src.size()), &out, &size);
        if (!ok || size != plain_size) state.SkipWithError("decode failed");
        clib::memory_manager::get_mutable_instance().free(out);
    }
    // The counted bytes are the decoded ones, so the rate is output throughput.
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(plain_size));
}

void BM_LzmaSizeUnknown(benchmark::State& state) { decode(state, clib::compress_method_lzma, fixture().lzma, 0); }
void BM_LzmaSizeKnown(benchmark::State& state) {
    decode(state, clib::compress_method_lzma, fixture().lzma_sized, plain_size);
}
void BM_Zlib(benchmark::State& state) { decode(state, clib::compress_method_zlib, fixture().zlib, plain_size); }

// ok only accumulates failure: once any command fails, it stays false. The measured time includes
// starting the process.
double run_seconds(const std::string& cmd, bool& ok) {
    auto t0 = std::chrono::steady_clock::now();
    ok = std::system(cmd.c_str()) == 0 && ok;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// `xz -dc` as a process. The decoders above have their input in memory and
// no process to start, so the same command on an empty stream, run beside
// each decode, is taken off: what remains is the decode (and the read of
// the input from the page cache). total_ms keeps the whole command.
void BM_XzCommand(benchmark::State& state) {
    const std::string& dir = fixture().dir;
    const std::string empty = dir + "empty.lzma";
    const std::string cmd = "xz -dc '" + dir + "plain.lzma' > /dev/null";
    const std::string start_only = "xz -dc '" + empty + "' > /dev/null";
    // Compressing empty input gives a valid stream that decodes to nothing.
    bool ok = std::system(("xz --format=lzma -c < /dev/null > '" + empty + "'").c_str()) == 0;
    double total = 0, startup = 0;
    for (auto _ : state) {
        double s = run_seconds(start_only, ok);
        double t = run_seconds(cmd, ok);
        if (!ok) state.SkipWithError("xz failed");
        total += t;
        startup += s;
        // If the start-up run happened to be slower, the whole time is kept rather than reporting
        // a negative figure.
        state.SetIterationTime(t > s ? t - s : t);
    }
    // Guards the averages against zero iterations.
    double n = state.iterations() ? double(state.iterations()) : 1.0;
    state.counters["total_ms"] = 1000 * total / n;
    state.counters["startup_ms"] = 1000 * startup / n;
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(plain_size));
}

// python's zlib.decompress, timed inside python (its start-up excluded).
void BM_PythonZlib(benchmark::State& state) {
    // Python prints only the time spent in zlib.decompress, which is read back through the pipe.
    const std::string cmd = "python3 -c \"import sys,time,zlib;d=open(sys.argv[1],'rb').read();t=time.perf_counter();"
                            "zlib.decompress(d);print(time.perf_counter()-t)\" '" + fixture().dir + "plain.z'";
    for (auto _ : state) {
        FILE* p = ::popen(cmd.c_str(), "r");
        double seconds = 0;
        // If the pipe or the parse fails, seconds stays 0 for this iteration.
        if (!p || std::fscanf(p, "%lf", &seconds) != 1) state.SkipWithError("python failed");
        if (p) ::pclose(p);
        state.SetIterationTime(seconds);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(plain_size));
}

// Five fixed iterations per case. Each decode of 32 MiB takes long enough that more would add
// little.
BENCHMARK(BM_LzmaSizeUnknown)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_LzmaSizeKnown)->Unit(benchmark::kMillisecond)->Iterations(5);
// The process-based cases report the times they set themselves, not the wall clock of the loop.
BENCHMARK(BM_XzCommand)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();
BENCHMARK(BM_Zlib)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_PythonZlib)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
