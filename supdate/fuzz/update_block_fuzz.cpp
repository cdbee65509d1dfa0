// libFuzzer target for the check of a downloaded block. The first byte says
// which of the block's own checks the target makes pass before the check
// runs (bit 0: the name digest is the file key asked for, bit 1: the CRC-32
// matches the body, bit 2: the body size matches), so the decompressors and
// the write are reached as often as the refusals. A block that passes
// writes exactly its body (unpacked) to the target; one that fails leaves
// the file as it was.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "clib/math/crc32.h"
#include "supdate/update.h"
#include "fuzz_support.h"

namespace {

using fuzz::check;

void store32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::uint32_t load32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

std::string hex(const std::uint8_t* d) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (int i = 0; i < 16; ++i) {
        out += digits[d[i] >> 4];
        out += digits[d[i] & 15];
    }
    return out;
}

const std::string& folder() {
    static const std::string path = [] {
        char tmpl[] = "/tmp/update_block_fuzz.XXXXXX";
        const char* made = ::mkdtemp(tmpl);
        if (!made) std::abort();
        static std::string f = std::string(made) + "/";
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(f, ec);
        });
        return f;
    }();
    return path;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > (1u << 20)) return 0;
    const std::uint8_t fixes = data[0];
    std::vector<std::uint8_t> block(data + 1, data + size);
    std::string key = "0123456789abcdef0123456789abcdef";
    if (block.size() >= 20) {
        const std::uint64_t name_length = load32(block.data() + 16);
        const std::uint64_t digest_at = 20 + name_length;
        const std::uint64_t body_at = digest_at + 16;
        if (body_at <= block.size()) {
            const std::uint64_t body_size = block.size() - body_at;
            if (fixes & 1) key = hex(block.data() + digest_at);
            if (fixes & 4) store32(block.data() + 2, static_cast<std::uint32_t>(body_size));
            if (fixes & 2)
                store32(block.data() + 10,
                        clib::get_crc32(block.data() + body_at, static_cast<std::size_t>(body_size)));
        }
    }

    const std::string target = folder() + "sub/file.bin";
    std::filesystem::create_directories(folder() + "sub");
    std::ofstream(target, std::ios::binary | std::ios::trunc) << "old";
    const bool ok = supdate::check_update_block(block.data(), block.size(), target, key, 64u << 10);
    const std::string written = read_file(target);
    if (ok) {
        const std::uint64_t name_length = load32(block.data() + 16);
        const std::size_t body_at = static_cast<std::size_t>(36 + name_length);
        if (block[14] == 0)
            check(written == std::string(reinterpret_cast<const char*>(block.data() + body_at), block.size() - body_at));
        else
            check(written.size() == load32(block.data() + 6));
    } else {
        check(written == "old");
    }
    // Nothing but the target is left in its folder (no temporary files).
    std::size_t entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(folder() + "sub")) entries += e.exists();
    check(entries == 1);
    return 0;
}
