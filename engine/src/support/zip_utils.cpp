/*
 * Inflates gzip files and CCZ data into buffers from the clib pool, which the caller must free
 * through the same pool. A CCZ block starts with a header read big-endian from its first 16 bytes
 * (signature, compression type, version, reserved, inflated length), followed by a zlib stream
 * that must inflate to exactly the stated length. readCCZHeader checks that header and
 * inflateBlock decodes the stream. Gzip files are read in growing chunks because their inflated
 * size is not known in advance. The gzip and CCZ functions clear *out first and return -1 on
 * failure, otherwise the inflated byte count, bounded by kMaxInflatedLength.
 */
#include "engine/support/zip_utils.h"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <cstring>

#include "clib/file/anchored_paths.h"
#include "clib/memory/memory_manager.h"
#include "engine/base/assert.h"
#include "engine/platform/file_utils.h"

namespace engine {

namespace {

// The size of the first gzread request, 512 KiB, and of the buffer allocated before any read.
constexpr unsigned kGZipFirstRead = 512u * 1024u;

// Inflates one CCZ block (header at data) into dest, which has exactly the
// header's inflated length. The stream must produce exactly that many bytes.
bool inflateBlock(const unsigned char* data, std::size_t length, const CCZHeader& header, unsigned char* dest) {
    uLongf produced = header.len;
    // uncompress writes at most header.len bytes, so a stream needing more fails, and one ending
    // early leaves produced short; both are rejected.
    const int rc = uncompress(dest, &produced, data + kCczHeaderSize, static_cast<uLong>(length - kCczHeaderSize));
    return rc == Z_OK && produced == header.len;
}

}  // namespace

bool readCCZHeader(const unsigned char* data, std::size_t length, CCZHeader* header) {
    if (!data || length < std::size_t(kCczHeaderSize)) return false;
    std::memcpy(header->sig, data, 4);
    // Fields are big-endian: bytes 0x00 0x02 at offsets 4 and 5 give compression_type 2.
    header->compression_type = static_cast<std::uint16_t>((data[4] << 8) | data[5]);
    header->version = static_cast<std::uint16_t>((data[6] << 8) | data[7]);
    header->reserved = (std::uint32_t(data[8]) << 24) | (data[9] << 16) | (data[10] << 8) | data[11];
    header->len = (std::uint32_t(data[12]) << 24) | (data[13] << 16) | (data[14] << 8) | data[15];
    // Header fields are filled in even when the result is false; only a matching signature,
    // version 2 or lower and compression type 0 pass.
    return std::memcmp(header->sig, "CCZ!", 4) == 0 && header->version <= 2 && header->compression_type == 0;
}

int inflateGZipFile(const char* path, unsigned char** out) {
    ENGINE_ASSERT(out);
    *out = nullptr;
    if (!path) return -1;
    // Below the write root no link is followed (gzopen would follow one).
    const int fd = clib::file_util::open_found_file(path, O_RDONLY);
    if (fd < 0) return -1;
    gzFile file = gzdopen(fd, "rb");
    if (!file) {
        close(fd);
        return -1;
    }
    // Each read that fills its whole request doubles the request; the buffer
    // always ends exactly where the next request ends. Past the limit the
    // request shrinks to one byte more than allowed, which marks a file too
    // large.
    std::size_t request = kGZipFirstRead;
    std::size_t total = 0;
    auto* buffer = static_cast<unsigned char*>(clib::pool().allocate(request));
    bool failed = buffer == nullptr;
    while (!failed) {
        const int got = gzread(file, buffer + total, static_cast<unsigned>(request));
        if (got < 0) {
            failed = true;
            break;
        }
        total += static_cast<std::size_t>(got);
        // A short read means the stream has ended; a full read may mean more data, so the buffer
        // grows.
        if (static_cast<std::size_t>(got) < request) break;
        if (total > kMaxInflatedLength) {
            failed = true;
            break;
        }
        std::size_t next = request * 2;
        // After a full first read, total is 512 KiB and next is 1 MiB, so the buffer grows to 1.5
        // MiB. With more data than the limit, the capped request fills, total passes
        // kMaxInflatedLength and the check above fails the read.
        if (total + next > std::size_t(kMaxInflatedLength) + 1) next = std::size_t(kMaxInflatedLength) + 1 - total;
        auto* bigger = static_cast<unsigned char*>(clib::pool().reallocate(buffer, total + next));
        if (!bigger) {
            failed = true;
            break;
        }
        buffer = bigger;
        request = next;
    }
    // A stream cut short or with a bad check value ends in an error state.
    int errnum = Z_OK;
    // Read errors may only show in the stream's error state, so it is checked after the loop even
    // when every gzread returned data.
    gzerror(file, &errnum);
    if (errnum != Z_OK) failed = true;
    gzclose(file);
    if (failed) {
        if (buffer) clib::pool().free(buffer);
        return -1;
    }
    *out = buffer;
    return static_cast<int>(total);
}

int inflateCCZFile(const char* path, unsigned char** out, int prefixLength) {
    ENGINE_ASSERT(out);
    *out = nullptr;
    if (!path || prefixLength < 0) return -1;
    unsigned long size = 0;
    unsigned char* file = FileUtils::sharedFileUtils()->getFileData(path, "rb", &size);
    if (!file) return -1;
    int result = -1;
    CCZHeader header;
    const std::size_t prefix = static_cast<std::size_t>(prefixLength);
    if (size > prefix && readCCZHeader(file + prefix, size - prefix, &header) &&
        header.len <= kMaxInflatedLength - prefix) {
        // One byte beyond the data is allocated. The file's prefix bytes are copied unchanged
        // ahead of the inflated block.
        auto* buffer = static_cast<unsigned char*>(clib::pool().allocate(prefix + header.len + 1));
        if (buffer) {
            std::memcpy(buffer, file, prefix);
            if (inflateBlock(file + prefix, size - prefix, header, buffer + prefix)) {
                *out = buffer;
                result = static_cast<int>(prefix + header.len);
            } else {
                clib::pool().free(buffer);
            }
        }
    }
    // The raw file bytes are freed on every path, success included.
    clib::pool().free(file);
    return result;
}

int inflateCCZData(const unsigned char* data, int length, unsigned char** out) {
    ENGINE_ASSERT(out);
    *out = nullptr;
    if (!data || length <= 0) return -1;
    CCZHeader header;
    // Data shorter than the header or naming a length above the limit is rejected before any
    // allocation.
    if (!readCCZHeader(data, static_cast<std::size_t>(length), &header) || header.len > kMaxInflatedLength) return -1;
    auto* buffer = static_cast<unsigned char*>(clib::pool().allocate(std::size_t(header.len) + 1));
    if (!buffer) return -1;
    if (!inflateBlock(data, static_cast<std::size_t>(length), header, buffer)) {
        clib::pool().free(buffer);
        return -1;
    }
    *out = buffer;
    return static_cast<int>(header.len);
}

int inflateMinzData(const unsigned char*, int, unsigned char** out) {
    ENGINE_ASSERT(out);
    return 0;
}

}  // namespace engine
