// Reader of the "CBB" click-bitmap trailer of an animation file.
//
// Layout (offsets from the tag's first byte; little-endian):
//   0 "CBB", 3 u32 block size (from offset 0), 7 u8 compressed, 8 u8 click
//   present, 9 u8 pixel test, 10 u8 scale divisor, 11 u16 A click lists
//   (u16 state, u8 m, m times: u8 n + n u16 region indexes), u16 B regions
//   (u16 bitmap, u16 x, u16 y), u16 C bitmaps (u16 width, u16 height, u32
//   offset into the bit data), u32 L, compressed only: u32 unpacked length,
//   then L bytes of bit data (a zlib stream or raw).
// Everything must lie inside the block, and every bitmap inside the bit data;
// anything else means the file has no click data.
#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "clib/stream/mem_stream.h"
#include "sui/animated/animated_resource.h"

namespace sui {

namespace {

constexpr std::uint32_t fixed_size = 13;  // tag, block size, flags, scale, A
// A zlib stream unpacks to at most about 1032 bytes per stored byte.
constexpr std::uint64_t max_inflate_ratio = 1032;
// Bit data may run on past the last bitmap (raw data is taken whole); packed
// data is unpacked whole too, but at most this much beyond what the bitmaps
// reach, so a small stream cannot make us allocate gigabytes.
constexpr std::uint64_t max_unpacked_beyond_bitmaps = 16u << 20;

const std::uint8_t* find_tag(const std::uint8_t* data, std::uint32_t size) {
    for (std::uint32_t i = 0; i + 3 <= size; ++i) {
        const void* p = std::memchr(data + i, 'C', size - i);
        if (!p) return nullptr;
        i = static_cast<std::uint32_t>(static_cast<const std::uint8_t*>(p) - data);
        if (i + 3 <= size && data[i + 1] == 'B' && data[i + 2] == 'B') return data + i;
    }
    return nullptr;
}

std::uint64_t bitmap_bytes(const click_bitmap_item& b) {
    return (static_cast<std::uint64_t>(b.width) * b.height + 7) / 8;
}

bool read_lists(clib::simem_stream& in, click_bitmap_data& out) {
    std::uint16_t count = 0;
    if (!in.read_ushort(&count)) return false;
    for (unsigned i = 0; i < count; ++i) {
        std::uint16_t state = 0;
        std::uint8_t frames = 0;
        if (!in.read_ushort(&state) || !in.read_uchar(&frames)) return false;
        click_frame_list list(frames);
        for (auto& regions : list) {
            std::uint8_t n = 0;
            if (!in.read_uchar(&n)) return false;
            regions.resize(n);
            for (auto& r : regions)
                if (!in.read_ushort(&r)) return false;
        }
        out.lists.emplace(state, std::move(list));
    }
    return true;
}

bool read_regions(clib::simem_stream& in, click_bitmap_data& out) {
    std::uint16_t count = 0;
    if (!in.read_ushort(&count)) return false;
    out.regions.resize(count);
    for (auto& r : out.regions)
        if (!in.read_ushort(&r.bitmap) || !in.read_ushort(&r.x) || !in.read_ushort(&r.y)) return false;
    return true;
}

// Reads the bitmap records; offsets are kept in *offsets until the bit data
// is in place. reach: how many bytes of bit data the bitmaps need (the end
// of the one that ends last).
bool read_bitmaps(clib::simem_stream& in, click_bitmap_data& out, clib::vector<std::uint32_t>& offsets,
                  std::uint64_t& reach) {
    std::uint16_t count = 0;
    if (!in.read_ushort(&count)) return false;
    out.bitmaps.resize(count);
    offsets.resize(count);
    reach = 0;
    for (std::size_t i = 0; i < count; ++i) {
        auto& b = out.bitmaps[i];
        if (!in.read_ushort(&b.width) || !in.read_ushort(&b.height) || !in.read_uint(&offsets[i])) return false;
        reach = std::max(reach, offsets[i] + bitmap_bytes(b));
    }
    return true;
}

bool read_bits(clib::simem_stream& in, bool compressed, std::uint64_t reach, click_bitmap_data& out) {
    std::uint32_t stored = 0, unpacked = 0;
    if (!in.read_uint(&stored)) return false;
    if (compressed && !in.read_uint(&unpacked)) return false;
    if (stored > in.get_remain_size()) return false;
    const std::uint8_t* src = in.get_read_ptr(stored);
    if (!compressed) {
        if (stored) out.bit_data.assign(src, src + stored);
        return true;
    }
    // The unpacked length is at most what the stored stream can hold and not
    // far beyond what the bitmaps reach; it must come out exactly. The
    // bitmaps read from its start, as they do from raw data.
    if (unpacked > reach + max_unpacked_beyond_bitmaps ||
        unpacked > static_cast<std::uint64_t>(stored) * max_inflate_ratio)
        return false;
    if (unpacked == 0) return stored == 0;
    if (!src) return false;
    out.bit_data.resize(unpacked);
    uLongf got = unpacked;
    if (uncompress(out.bit_data.data(), &got, src, stored) != Z_OK || got != unpacked) return false;
    return true;
}

bool parse_block(const std::uint8_t* tag, std::uint32_t remain, click_bitmap_data& out) {
    if (remain < fixed_size) return false;
    std::uint32_t block = static_cast<std::uint32_t>(tag[3]) | static_cast<std::uint32_t>(tag[4]) << 8 |
                          static_cast<std::uint32_t>(tag[5]) << 16 | static_cast<std::uint32_t>(tag[6]) << 24;
    if (block < fixed_size || block > remain) return false;
    bool compressed = tag[7] != 0;
    if (tag[8] == 0 || tag[9] == 0 || tag[10] == 0) return false;
    out.has_click = true;
    out.pixel_test = true;
    out.scale = tag[10];

    clib::simem_stream in(tag, block);
    in.skip(11);
    clib::vector<std::uint32_t> offsets;
    std::uint64_t reach = 0;
    if (!read_lists(in, out) || !read_regions(in, out) || !read_bitmaps(in, out, offsets, reach) ||
        !read_bits(in, compressed, reach, out))
        return false;
    for (std::size_t i = 0; i < out.bitmaps.size(); ++i) {
        auto& b = out.bitmaps[i];
        if (static_cast<std::uint64_t>(offsets[i]) + bitmap_bytes(b) > out.bit_data.size()) return false;
        b.bits = out.bit_data.data() + offsets[i];
    }
    return true;
}

}  // namespace

click_bitmap_data::click_bitmap_data() : lists(11) {}

void click_bitmap_data::clear() {
    has_click = false;
    pixel_test = false;
    scale = 0;
    bit_data.clear();
    bitmaps.clear();
    regions.clear();
    lists.clear();
}

bool parse_click_bitmap(const std::uint8_t* data, std::uint32_t size, click_bitmap_data& out) {
    out.clear();
    const std::uint8_t* tag = data ? find_tag(data, size) : nullptr;
    if (!tag) return false;
    if (!parse_block(tag, size - static_cast<std::uint32_t>(tag - data), out)) {
        out.clear();
        return false;
    }
    return true;
}

}  // namespace sui
