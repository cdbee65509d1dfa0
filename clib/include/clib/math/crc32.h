#pragma once
#include <cstddef>
#include <cstdint>

namespace clib {

// Standard CRC-32 (zlib's); 0 for an empty buffer.
std::uint32_t get_crc32(const void* data, std::size_t length);

}  // namespace clib
