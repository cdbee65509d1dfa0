#pragma once
// Decompression of downloaded files: method 1 is LZMA (5-byte properties,
// 8-byte little-endian plain size, then the stream), method 2 is zlib.
#include <cstdint>

namespace clib {

enum : std::uint32_t {
    compress_method_lzma = 1,
    compress_method_zlib = 2,
};

// Largest plain size produced when the caller does not say what to expect
// (and the most any call will ever allocate): 256 MiB.
constexpr std::uint32_t decompress_size_limit = 256u << 20;

// The process-wide LZMA decoder front: one instance, made on first use; the
// decoder state of every call is its own, so calls may run on any thread.
class lzma_codec {
public:
    static lzma_codec& get_instance();

    // Decodes src (13-byte header, then the stream) into a new block from the
    // pooled allocator. Returns 0 on success, -1 when src, buffer or size is
    // null, otherwise the LZMA SDK's error code (SZ_ERROR_*).
    //
    // The plain size is the header's; a header of all 0xFF ("size unknown",
    // the stream then ends with its end marker) decodes up to `limit` bytes.
    // A declared size above `limit` is refused without allocating, and a
    // stream that ends before its declared size, or does not end within the
    // limit, fails. On failure *buffer is null and *size 0.
    int decode(const std::uint8_t* src, std::uint32_t src_length, std::uint8_t** buffer, std::uint32_t* size,
               std::uint32_t limit = decompress_size_limit) const;

    lzma_codec(const lzma_codec&) = delete;
    lzma_codec& operator=(const lzma_codec&) = delete;

private:
    lzma_codec() = default;
    ~lzma_codec() = default;
};

// Turns a compressed buffer into a new block of plain bytes.
//
// On input *size is the expected plain size: method 2 needs it; for method 1
// a non-zero value is the most the stream may declare (or produce, when its
// size is unknown), 0 leaves the project limit. On success *buffer is a new
// block from the pooled allocator (clib::memory_manager) holding *size bytes;
// the caller frees it. On failure false is returned and *buffer is null,
// except for null or empty input and unknown methods, which leave it as it was.
bool decompress_buffer(std::uint32_t method, const std::uint8_t* src, std::uint32_t src_length,
                       std::uint8_t** buffer, std::uint32_t* size);

}  // namespace clib
