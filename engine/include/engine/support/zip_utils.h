#pragma once
// Inflation of compressed texture files: gzip files, CCZ blocks ("CCZ!"
// header, then a zlib stream) and the ".minz" kind, which this engine does
// not unpack. Every output buffer comes from clib::memory_manager and
// belongs to the caller; a null `out` is a contract violation.
#include <cstddef>
#include <cstdint>

namespace engine {

// The most bytes any of these calls will produce (256 MiB).
constexpr std::uint32_t kMaxInflatedLength = 256u << 20;

// CCZ header, 16 bytes, big-endian fields.
struct CCZHeader {
    unsigned char sig[4];         // "CCZ!"
    std::uint16_t compression_type;  // 0 = zlib
    std::uint16_t version;           // at most 2
    std::uint32_t reserved;
    std::uint32_t len;               // inflated length
};
constexpr int kCczHeaderSize = 16;

// The whole inflated gzip file (a file that is not gzip at all is read as
// it is, as zlib does); -1 when the file cannot be opened or read, its
// stream is damaged or cut short, or it inflates to more than
// kMaxInflatedLength.
int inflateGZipFile(const char* path, unsigned char** out);
// prefixLength bytes copied from the front of the file, then the inflated
// CCZ block found there; returns prefixLength + inflated length, or -1.
int inflateCCZFile(const char* path, unsigned char** out, int prefixLength = 0);
// The inflated CCZ block; returns its length, or -1.
int inflateCCZData(const unsigned char* data, int length, unsigned char** out);
// Always 0; out is left untouched.
int inflateMinzData(const unsigned char* data, int length, unsigned char** out);

// Reads the 16-byte header (false when data is shorter or the tag, the
// compression type or the version is not accepted).
bool readCCZHeader(const unsigned char* data, std::size_t length, CCZHeader* header);

}  // namespace engine
