// Taking and reading a 4 KiB entry of "res.dat" against opening, reading and
// closing the same bytes as a plain file on disk.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <cstring>
#include <string>
#include <vector>

#include "clib/file/paths.h"
#include "clib/filedb/file_db.h"

namespace {

constexpr int entry_count = 2000;
constexpr std::uint32_t entry_size = 4096;

std::string name_of(int i) { return "ui/texture_" + std::to_string(i) + ".png"; }

void store64(std::vector<std::uint8_t>& v, std::size_t at, std::uint64_t x) {
    for (int i = 0; i < 8; ++i) v[at + i] = static_cast<std::uint8_t>(x >> (8 * i));
}

// Writes res.dat (2000 entries of 4 KiB after the header, index at the end)
// and one of its entries as a loose file; returns the folder.
const std::string& fixture() {
    static std::string dir = [] {
        char tmpl[] = "/tmp/resdb_bench.XXXXXX";
        std::string d = std::string(::mkdtemp(tmpl)) + "/";
        static std::string made = d;
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(made, ec);
        });
        const std::size_t data_at = 92;
        const std::size_t index_at = data_at + std::size_t(entry_count) * entry_size;
        std::vector<std::uint8_t> file(index_at + std::size_t(entry_count) * 32);
        clib::file_db_header h;
        h.body_size = static_cast<std::uint32_t>(file.size() - 44);
        h.index_size = std::uint64_t(entry_count) * 32;
        h.index_offset = index_at;
        h.entry_count = entry_count;
        std::uint32_t offset = 0;
        h.write(file.data(), &offset);
        for (int i = 0; i < entry_count; ++i) {
            const std::size_t at = data_at + std::size_t(i) * entry_size;
            for (std::uint32_t k = 0; k < entry_size; ++k) file[at + k] = static_cast<std::uint8_t>(i * 31 + k);
            auto key = clib::math::md5long::of(name_of(i));
            const std::size_t rec = index_at + std::size_t(i) * 32;
            store64(file, rec, key.first);
            store64(file, rec + 8, key.second);
            store64(file, rec + 16, entry_size);
            store64(file, rec + 24, at);
        }
        FILE* f = std::fopen((d + "res.dat").c_str(), "wb");
        std::fwrite(file.data(), 1, file.size(), f);
        std::fclose(f);
        f = std::fopen((d + "loose.png").c_str(), "wb");
        std::fwrite(file.data() + data_at + 777 * entry_size, 1, entry_size, f);
        std::fclose(f);
        clib::set_read_path(d.c_str());
        clib::set_write_path((d + "w/").c_str());
        return d;
    }();
    return dir;
}

// Takes and reads entry 777 once an iteration. With hold_neighbour another
// holder keeps the entry's page mapped (as a texture or UI library that is in
// use does).
void find_read(benchmark::State& state, bool hold_neighbour) {
    fixture();
    auto* db = new clib::file_read_db();
    if (!db->open("res.dat")) {
        state.SkipWithError("open failed");
        db->del_ref();
        return;
    }
    const std::string name = name_of(777);
    std::vector<std::uint8_t> buf(entry_size);
    clib::file_chunk_wrap* neighbour = nullptr;
    if (hold_neighbour) {
        neighbour = db->find(name_of(778).c_str());
        std::uint64_t available = 0;
        neighbour->get_address(0, entry_size, available);  // in-place use maps the page
    }
    for (auto _ : state) {
        clib::file_chunk_wrap* e = db->find(name.c_str());
        benchmark::DoNotOptimize(e->read(0, entry_size, buf.data()));
        e->del_ref();
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * entry_size);
    if (neighbour) neighbour->del_ref();
    db->del_ref();
}

void BM_ResDbFindRead(benchmark::State& state) { find_read(state, false); }
BENCHMARK(BM_ResDbFindRead);

// The same while the neighbouring entry, on the same page, is held mapped.
void BM_ResDbFindReadPageHeld(benchmark::State& state) { find_read(state, true); }
BENCHMARK(BM_ResDbFindReadPageHeld);

// The plain files are named as the database entries are, and their paths
// made from the name in the loop, as the database finds its entry by name.
void BM_PlainFileOpenReadClose(benchmark::State& state) {
    fixture();
    std::string path;
    std::vector<std::uint8_t> buf(entry_size);
    for (auto _ : state) {
        clib::get_read_file_path("loose.png", path);
        int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        benchmark::DoNotOptimize(::read(fd, buf.data(), entry_size));
        ::close(fd);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * entry_size);
}
BENCHMARK(BM_PlainFileOpenReadClose);

// stdio, as the script file object and the stream classes read loose files.
void BM_PlainFileStdio(benchmark::State& state) {
    fixture();
    std::string path;
    std::vector<std::uint8_t> buf(entry_size);
    for (auto _ : state) {
        clib::get_read_file_path("loose.png", path);
        FILE* f = std::fopen(path.c_str(), "rb");
        benchmark::DoNotOptimize(std::fread(buf.data(), 1, entry_size, f));
        std::fclose(f);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * entry_size);
}
BENCHMARK(BM_PlainFileStdio);

}  // namespace

BENCHMARK_MAIN();
