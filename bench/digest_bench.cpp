// MD5 and CRC-32 throughput on a 64 MiB buffer, printed beside python3's
// hashlib.md5 and zlib.crc32 measured on the same bytes. Rates are decimal
// megabytes (10^6 bytes) a second: the "MB" counter, read as MB/s.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "clib/math/crc32.h"
#include "clib/math/md5.h"

namespace {

constexpr std::size_t buffer_size = std::size_t(64) << 20;

const std::vector<unsigned char>& buffer() {
    static const std::vector<unsigned char> data = [] {
        std::vector<unsigned char> d(buffer_size);
        std::mt19937_64 gen(2026);
        for (std::size_t i = 0; i < d.size(); i += 8) {
            std::uint64_t v = gen();
            for (int k = 0; k < 8; ++k) d[i + k] = static_cast<unsigned char>(v >> (8 * k));
        }
        return d;
    }();
    return data;
}

void set_rate(benchmark::State& state) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(buffer_size));
    state.counters["MB"] = benchmark::Counter(static_cast<double>(state.iterations()) * buffer_size / 1e6,
                                                benchmark::Counter::kIsRate);
}

void BM_Md5(benchmark::State& state) {
    const auto& d = buffer();
    for (auto _ : state) {
        std::uint64_t a = 0, b = 0;
        clib::get_md5long(d.data(), d.size(), a, b);
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(b);
    }
    set_rate(state);
}

void BM_Crc32(benchmark::State& state) {
    const auto& d = buffer();
    for (auto _ : state) {
        std::uint32_t c = clib::get_crc32(d.data(), d.size());
        benchmark::DoNotOptimize(c);
    }
    set_rate(state);
}

BENCHMARK(BM_Md5)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Crc32)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// Runs python3 once on the same bytes, measured as the benchmarks above
// are: one run to warm up, then runs until a second has passed, the rate
// being all the bytes over all the time (not the best run).
void print_python_rates() {
    char path[] = "/tmp/digest-bench-XXXXXX";
    int fd = ::mkstemp(path);
    if (fd < 0) {
        std::printf("python3: cannot make a temporary file\n");
        return;
    }
    const auto& d = buffer();
    std::size_t done = 0;
    while (done < d.size()) {
        ssize_t n = ::write(fd, d.data() + done, d.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    const std::string script =
        "import hashlib, sys, time, zlib\n"
        "data = open(sys.argv[1], 'rb').read()\n"
        "def rate(f):\n"
        "    f(data)\n"
        "    runs, start = 0, time.perf_counter()\n"
        "    while True:\n"
        "        f(data); runs += 1\n"
        "        spent = time.perf_counter() - start\n"
        "        if spent >= 1.0: return runs * len(data) / 1e6 / spent\n"
        "print('python3 hashlib.md5: %.0f MB/s' % rate(lambda b: hashlib.md5(b).digest()))\n"
        "print('python3 zlib.crc32:  %.0f MB/s' % rate(zlib.crc32))\n";
    const std::string command = "python3 -c \"" + [&] {
        std::string q;
        for (char c : script) {
            if (c == '"' || c == '\\' || c == '$' || c == '`') q += '\\';
            q += c;
        }
        return q;
    }() + "\" " + path;
    std::fflush(stdout);
    if (done != d.size() || std::system(command.c_str()) != 0) std::printf("python3: measurement failed\n");
    ::unlink(path);
}

// Whether the program is only asked for its case names
// (--benchmark_list_tests, as the library reads it): stdout then holds the
// names alone, one a line, for bench/run_cases.sh to start each case.
bool listing_cases(int argc, char** argv) {
    const char* value = std::getenv("BENCHMARK_LIST_TESTS");
    const std::string flag = "--benchmark_list_tests";
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == flag) value = "true";
        if (arg.compare(0, flag.size() + 1, flag + "=") == 0) value = argv[i] + flag.size() + 1;
    }
    if (!value) return false;
    std::string v = value;
    for (char& c : v) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return !(v == "0" || v == "f" || v == "n" || v == "false" || v == "no" || v == "off");
}

}  // namespace

int main(int argc, char** argv) {
    const bool listing = listing_cases(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    if (!listing) std::printf("digests over %zu MiB (MB/s = 10^6 bytes a second)\n", buffer_size >> 20);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!listing) print_python_rates();
    return 0;
}
