// The check of a received block and the write of its file.
//
// Block layout (little-endian, unaligned):
//   0  u16 0            2  u32 body size      6  u32 unpacked size
//   10 u32 CRC-32 of the body                 14 u8 method (0 stored, 1 LZMA, 2 zlib)
//   15 u8 flag (0 for stored)                 16 u32 name length n
//   20 n bytes name     20+n 16 bytes MD5 of the name    36+n the body
#include <string>

#include "clib/codec/decompress.h"
#include "clib/file/file_util.h"
#include "clib/math/crc32.h"
#include "clib/memory/memory_manager.h"
#include "clib/stream/sstream.h"
#include "supdate/update.h"

namespace supdate {

namespace {

std::string hex_digest(const std::uint8_t* d) {
    static const char digits[] = "0123456789abcdef";
    std::string out(32, '0');
    for (int i = 0; i < 16; ++i) {
        out[2 * i] = digits[d[i] >> 4];
        out[2 * i + 1] = digits[d[i] & 15];
    }
    return out;
}

}  // namespace

bool write_whole_file(const std::string& path, const std::uint8_t* data, std::uint64_t size) {
    if (path.empty()) return false;
    if (!clib::file_util::mkfiledir(path.c_str(), 1)) return false;
    return clib::file_util::replace_file_contents(path, data, size);
}

bool check_update_block(const std::uint8_t* block, std::uint64_t length, const std::string& target_path,
                        const std::string& file_key, std::uint64_t limit) {
    if (!block || length < 6) return false;
    if (clib::load_le(block, 2) != 0) return false;
    if (length < 37) return false;
    const std::uint64_t body_size = clib::load_le(block + 2, 4);
    const std::uint64_t unpacked = clib::load_le(block + 6, 4);
    const std::uint32_t crc = static_cast<std::uint32_t>(clib::load_le(block + 10, 4));
    const std::uint8_t method = block[14];
    const std::uint8_t flag = block[15];
    const std::uint64_t name_length = clib::load_le(block + 16, 4);
    const std::uint64_t digest_at = block_head_size + name_length;
    const std::uint64_t body_at = digest_at + block_digest_size;
    if (body_at > length) return false;
    if (hex_digest(block + digest_at) != file_key) return false;
    if (body_size != length - body_at) return false;
    const std::uint8_t* body = block + body_at;
    if (clib::get_crc32(body, static_cast<std::size_t>(body_size)) != crc) return false;

    if (method == 0) {
        if (flag != 0) return false;
        if (body_size > limit) return false;
        return write_whole_file(target_path, body, body_size);
    }
    if (method != clib::compress_method_lzma && method != clib::compress_method_zlib) return false;
    // The unpacked size is the block's own field, capped; a stream of
    // unknown size may produce at most that many bytes.
    if (unpacked == 0 || unpacked > limit || unpacked > clib::decompress_size_limit) return false;
    std::uint8_t* out = nullptr;
    std::uint32_t out_size = static_cast<std::uint32_t>(unpacked);
    bool ok = clib::decompress_buffer(method, body, static_cast<std::uint32_t>(body_size), &out, &out_size);
    if (!ok || !out) {
        if (out) clib::memory_manager::get_mutable_instance().free(out);
        return false;
    }
    ok = out_size == unpacked && write_whole_file(target_path, out, out_size);
    clib::memory_manager::get_mutable_instance().free(out);
    return ok;
}

}  // namespace supdate
