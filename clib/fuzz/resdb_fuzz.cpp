// libFuzzer target: opening a resource database of arbitrary bytes, then
// taking and reading the entries its index names.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "clib/file/paths.h"
#include "clib/filedb/file_db.h"

namespace {

// Made once per process: a new temporary folder that becomes the read path, with its "w/"
// subfolder as the write path.
std::string& root() {
    static std::string path = [] {
        char tmpl[] = "/tmp/resdb_fuzz.XXXXXX";
        const char* made = ::mkdtemp(tmpl);
        if (!made) std::abort();
        std::string p = std::string(made) + "/";
        // The atexit callback cannot capture, so it reaches the folder through this static copy.
        static std::string folder = p;
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(folder, ec);
        });
        clib::set_read_path(p.c_str());
        clib::set_write_path((p + "w/").c_str());
        return p;
    }();
    return path;
}

// Little-endian: p[0] is the lowest byte.
std::uint64_t load64(const std::uint8_t* p) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = v << 8 | p[i];
    return v;
}

}  // namespace

// Writes the input as res.dat under the read path, so each run opens a fresh file; an empty input
// gives an empty file.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = root() + "res.dat";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);

    auto* db = new clib::file_read_db();
    if (db->open("res.dat")) {
        // Keys of the first records the input claims to hold.
        std::vector<clib::math::md5long> keys;
        const auto& h = db->get_header();
        // Index records are taken as 32 bytes each from index_offset, at most 16 of them; the key
        // is the first 16 bytes.
        for (std::uint64_t i = 0; i < h.entry_count && i < 16; ++i) {
            const std::uint64_t at = h.index_offset + i * 32;
            // Tests at > size first so that size - at cannot wrap.
            if (at > size || size - at < 32) break;
            keys.emplace_back(load64(data + at), load64(data + at + 8));
        }
        std::vector<std::uint8_t> buf;
        for (const auto& key : keys) {
            clib::file_chunk_wrap* e = db->find(key);
            if (!e) continue;
            // One byte extra keeps buf.data() valid for an entry of size 0.
            buf.resize(e->get_size() + 1);
            e->read(0, e->get_size(), buf.data());
            std::uint64_t available = 0;
            if (const std::uint8_t* at = e->get_address(e->get_size() / 2, e->get_size(), available)) {
                std::uint8_t sum = 0;
                for (std::uint64_t k = 0; k < available; ++k) sum ^= at[k];
                // volatile keeps the reads through get_address from being dropped.
                volatile std::uint8_t sink = sum;
                (void)sink;
            }
            e->is_single_page();
            e->del_ref();
        }
    }
    db->del_ref();
    return 0;
}
