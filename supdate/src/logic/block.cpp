// The check of a received block and the write of its file.
//
// Block layout (little-endian, unaligned):
//   0  u16 0            2  u32 body size      6  u32 unpacked size
//   10 u32 CRC-32 of the body                 14 u8 method (0 stored, 1 LZMA, 2 zlib)
//   15 u8 flag (0 for stored)                 16 u32 name length n
//   20 n bytes name     20+n 16 bytes MD5 of the name    36+n the body
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "clib/codec/decompress.h"
#include "clib/file/file_util.h"
#include "clib/math/crc32.h"
#include "clib/memory/memory_manager.h"
#include "clib/stream/sstream.h"
#include "supdate/update.h"

namespace supdate {

namespace {

// Each of the 16 bytes becomes two lowercase hex digits, high half first, so a byte 0xa5 gives
// "a5" and the result is always 32 characters; it is compared with the file's key string.
std::string hex_digest(const std::uint8_t* d) {
    static const char digits[] = "0123456789abcdef";
    std::string out(32, '0');
    for (int i = 0; i < 16; ++i) {
        out[2 * i] = digits[d[i] >> 4];
        out[2 * i + 1] = digits[d[i] & 15];
    }
    return out;
}

// Answers false, with the reason in *why when asked for.
bool refuse(std::string* why, const std::string& reason) {
    // The reason is written only when the caller passed somewhere to put it; callers may pass
    // null.
    if (why) *why = reason;
    return false;
}

std::string hex32(std::uint32_t v) {
    // "0x" plus 8 digits plus the terminating zero needs exactly 11 characters, so 0x1234 prints
    // as "0x00001234" with no truncation.
    char text[11];
    std::snprintf(text, sizeof text, "0x%08x", v);
    return text;
}

}  // namespace

// Folders are made first, then the contents replaced. errno is cleared before each call so a stale
// value is not reported, and EIO stands in when a call fails without setting errno.
bool write_whole_file(const std::string& path, const std::uint8_t* data, std::uint64_t size, std::string* why) {
    if (path.empty()) return refuse(why, "no file to write");
    errno = 0;
    if (!clib::file_util::mkfiledir(path.c_str(), 1)) {
        const int reason = errno ? errno : EIO;
        return refuse(why, "cannot make the folder of " + path + ": " +
                               (reason == EEXIST ? "a file that is not a folder is in the way" : std::strerror(reason)));
    }
    errno = 0;
    if (clib::file_util::replace_file_contents(path, data, size)) return true;
    return refuse(why, "cannot write " + path + ": " + std::strerror(errno ? errno : EIO));
}

bool check_update_block(const std::uint8_t* block, std::uint64_t length, const std::string& target_path,
                        const std::string& file_key, std::uint64_t limit, std::string* why) {
    // 37 bytes is the fixed head, the digest with an empty name, and at least one body byte; the
    // fixed fields up to offset 19 are read only after this check.
    if (!block || length < 37) return refuse(why, "the block is " + std::to_string(length) + " bytes, shorter than its head");
    if (clib::load_le(block, 2) != 0) return refuse(why, "the block does not start with its 0 mark");
    const std::uint64_t body_size = clib::load_le(block + 2, 4);
    const std::uint64_t unpacked = clib::load_le(block + 6, 4);
    const std::uint32_t crc = static_cast<std::uint32_t>(clib::load_le(block + 10, 4));
    const std::uint8_t method = block[14];
    const std::uint8_t flag = block[15];
    const std::uint64_t name_length = clib::load_le(block + 16, 4);
    // Both offsets are 64-bit sums of a 32-bit name length, so even a name length near 4 GiB
    // cannot wrap around and slip past the check below.
    const std::uint64_t digest_at = block_head_size + name_length;
    const std::uint64_t body_at = digest_at + block_digest_size;
    if (body_at > length) return refuse(why, "the block's name length " + std::to_string(name_length) + " runs past its end");
    const std::string digest = hex_digest(block + digest_at);
    if (digest != file_key) return refuse(why, "the block's digest " + digest + " is not the file's key " + file_key);
    // Since body_at is at most length here, the subtraction cannot underflow. The body size must
    // match exactly: a block with trailing bytes is refused as surely as a cut-off one.
    if (body_size != length - body_at)
        return refuse(why, "the block's body size says " + std::to_string(body_size) + " bytes, " +
                               std::to_string(length - body_at) + " follow");
    const std::uint8_t* body = block + body_at;
    const std::uint32_t actual_crc = clib::get_crc32(body, static_cast<std::size_t>(body_size));
    if (actual_crc != crc) return refuse(why, "the body's CRC-32 is " + hex32(actual_crc) + ", the block says " + hex32(crc));

    // A stored body is written as it is and checked against the caller's limit directly, not
    // against the decompressor's cap.
    if (method == 0) {
        if (flag != 0) return refuse(why, "a stored body marked compressed");
        if (body_size > limit) return refuse(why, "the file is " + std::to_string(body_size) + " bytes, above the limit of " + std::to_string(limit));
        return write_whole_file(target_path, body, body_size, why);
    }
    if (method != clib::compress_method_lzma && method != clib::compress_method_zlib)
        return refuse(why, "unknown compression method " + std::to_string(method));
    // The unpacked size is the block's own field, capped; a stream of
    // unknown size may produce at most that many bytes.
    const std::uint64_t cap = std::min<std::uint64_t>(limit, clib::decompress_size_limit);
    // A compressed body must claim at least one byte. With a limit of 1 MiB and a larger library
    // cap, cap is 1 MiB, and a claim of 2 MiB is refused before anything is unpacked.
    if (unpacked == 0 || unpacked > cap)
        return refuse(why, "the unpacked size " + std::to_string(unpacked) + " is 0 or above the limit of " + std::to_string(cap));
    std::uint8_t* out = nullptr;
    // out_size goes in holding the block's unpacked size and is read afterwards as the count
    // actually produced.
    std::uint32_t out_size = static_cast<std::uint32_t>(unpacked);
    // body_size came from a 32-bit field, so the cast loses nothing.
    bool ok = clib::decompress_buffer(method, body, static_cast<std::uint32_t>(body_size), &out, &out_size);
    if (!ok || !out) {
        if (out) clib::memory_manager::get_mutable_instance().free(out);
        return refuse(why, std::string("the body does not unpack (") + (method == clib::compress_method_lzma ? "LZMA" : "zlib") + ")");
    }
    // A body that unpacks to a size other than the block's own field is refused even though it
    // unpacked; out is freed on both paths below.
    if (out_size != unpacked)
        ok = refuse(why, "the body unpacks to " + std::to_string(out_size) + " bytes, the block says " + std::to_string(unpacked));
    else
        ok = write_whole_file(target_path, out, out_size, why);
    clib::memory_manager::get_mutable_instance().free(out);
    return ok;
}

}  // namespace supdate
