/*
 * Computes the zlib CRC-32 of a buffer; null or empty input returns 0.
 */
#include "clib/math/crc32.h"

#include <zlib.h>

namespace clib {

std::uint32_t get_crc32(const void* data, std::size_t length) {
    if (!data || length == 0) return 0;
    uLong crc = crc32(0L, Z_NULL, 0);
    const Bytef* p = static_cast<const Bytef*>(data);
    while (length > 0) {
        // zlib takes a uInt length, so large buffers go in 2^30-byte pieces.
        uInt piece = length > (1u << 30) ? (1u << 30) : static_cast<uInt>(length);
        crc = crc32(crc, p, piece);
        p += piece;
        length -= piece;
    }
    return static_cast<std::uint32_t>(crc);
}

}  // namespace clib
