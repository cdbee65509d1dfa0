#pragma once
// Pieces shared by the value, list and map code of the sio encoding.
#include <cstdint>
#include <cstring>

#include "clib/sio/sio_data.h"
#include "clib/stream/mem_stream.h"
#include "clib/stream/sstream.h"

namespace clib {
namespace sio_detail {

// Reads the bytes a mask names (bit k: byte k of a width-byte value) in one
// read, so a short stream consumes nothing; the bytes land in their places
// of out, the others are 0.
int read_masked(sistream* s, std::uint32_t mask, unsigned width, std::uint64_t& out);

// The unread bytes of a stream whose memory is contiguous, read in place.
// Its reads consume exactly what the same reads through the stream would: a
// tag or mask byte as soon as it is there, the bytes of a masked integer or
// of a float all at once or not at all.
// Set bits of a mask of at most 8 bits.
inline unsigned bits_set(std::uint32_t mask) {
    static constexpr std::uint8_t nibble[16] = {0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4};
    return nibble[mask & 0x0F] + nibble[mask >> 4 & 0x0F];
}

struct cursor {
    const std::uint8_t* p;
    const std::uint8_t* end;

    std::uint32_t left() const { return static_cast<std::uint32_t>(end - p); }
    bool byte(std::uint8_t& out) {
        if (p == end) return false;
        out = *p++;
        return true;
    }
    bool bytes(std::uint8_t* out, std::uint32_t n) {
        if (left() < n) return false;
        std::memcpy(out, p, n);
        p += n;
        return true;
    }
    bool masked(std::uint32_t mask, unsigned width, std::uint64_t& out) {
        mask &= (1u << width) - 1;
        out = 0;
        if (left() < bits_set(mask)) return false;
        // One step per byte present, straight to its place.
        std::uint64_t v = 0;
        for (; mask; mask &= mask - 1) v |= std::uint64_t(*p++) << (8 * __builtin_ctz(mask));
        out = v;
        return true;
    }
};

// The same reads through any input stream.
struct stream_reads {
    sistream* s;

    bool byte(std::uint8_t& out) { return s->read_uchar(&out) != 0; }
    bool bytes(std::uint8_t* out, std::uint32_t n) { return s->read(out, n) != 0; }
    bool masked(std::uint32_t mask, unsigned width, std::uint64_t& out) {
        return read_masked(s, mask, width, out) != 0;
    }
};

// A cursor over the rest of s when its memory is contiguous (a memory
// stream), else false. What the cursor consumes goes back to the stream
// through s->skip.
inline bool unread_bytes(sistream* s, cursor& c) {
    const std::uint8_t* p = s->get_cur();
    if (!p) return false;
    c.p = p;
    c.end = p + s->get_remain_size();
    return true;
}

// The value bytes after the tag of a scalar (code = the tag's type, low =
// its low nibble) into raw; false when they are not all there.
template <class Reads>
inline __attribute__((always_inline)) bool read_scalar(Reads& in, std::uint32_t code, std::uint32_t low, std::uint64_t& raw) {
    switch (code) {
        case sio_tag_bool:
            raw = low & 1;
            return true;
        case sio_tag_char:
        case sio_tag_uchar:
            return in.masked(low & 1, 1, raw);
        case sio_tag_short:
        case sio_tag_ushort:
            // Every mask bit names a byte; bytes above the type's width are
            // read (keeping the stream in step) and dropped.
            if (!in.masked(low, 4, raw)) return false;
            raw &= 0xFFFF;
            return true;
        case sio_tag_int:
        case sio_tag_uint:
            return in.masked(low, 4, raw);
        case sio_tag_float:
        case sio_tag_double: {
            const unsigned width = code == sio_tag_float ? 4 : 8;
            std::uint8_t b[8];
            if (!in.bytes(b, width)) return false;
            raw = load_le(b, width);
            return true;
        }
        case sio_tag_int64:
        case sio_tag_uint64:
        case sio_tag_long: {
            std::uint8_t mask;
            if (!in.byte(mask) || !in.masked(mask, 8, raw)) return false;
            if (code == sio_tag_long) raw = static_cast<std::uint32_t>(raw);
            return true;
        }
        default:
            return false;  // strings, bytes, maps and lists are no scalars
    }
}

// One blob header integer: any integer type (bool included); low 32 bits.
template <class Reads>
inline __attribute__((always_inline)) bool read_header_int(Reads& in, std::uint32_t& out) {
    std::uint8_t tag;
    if (!in.byte(tag)) return false;
    const std::uint32_t code = tag & 0xF0u;
    if (code == sio_tag_uint) {  // what the writers put there
        std::uint64_t v = 0;
        if (!in.masked(tag & 0x0Fu, 4, v)) return false;
        out = static_cast<std::uint32_t>(v);
        return true;
    }
    if (code == sio_tag_float || code == sio_tag_double) return false;  // not an integer
    std::uint64_t v = 0;
    if (code == sio_tag_short || code == sio_tag_ushort) {
        // Here all four mask bits count (a header is a length, not a short).
        if (!in.masked(tag & 0x0Fu, 4, v)) return false;
    } else if (!read_scalar(in, code, tag & 0x0Fu, v)) {
        return false;
    }
    out = static_cast<std::uint32_t>(v);
    return true;
}


// Writes code | mask, then the non-zero bytes of the width-byte value v, into
// buf (room for 1 + width bytes); returns the byte count. Every byte is
// stored and only the non-zero ones advance, so there is no branch per byte.
inline unsigned put_masked(std::uint8_t* buf, std::uint32_t code, std::uint64_t v, unsigned width) {
    // Most integers in a message (keys, counts, small values) fit one byte.
    if (v < 0x100) {
        const unsigned used = v != 0;
        buf[0] = static_cast<std::uint8_t>(code | used);
        buf[1] = static_cast<std::uint8_t>(v);
        return 1 + used;
    }
    unsigned n = 1;
    std::uint32_t mask = 0;
    for (unsigned k = 0; k < width; ++k) {
        const auto b = static_cast<std::uint8_t>(v >> (8 * k));
        const unsigned used = b != 0;
        buf[n] = b;
        n += used;
        mask |= used << k;
    }
    buf[0] = static_cast<std::uint8_t>(code | mask);
    return n;
}

// sio_data_read from a simem_stream (a blob held by a reader or map).
int read_in_place(sio_data& v, simem_stream& s);
// A key and then its value that way; 1 when both were read (a failed key
// leaves the value as it was).
int read_pair_in_place(sio_data& key, sio_data& value, simem_stream& s);

// Blob header: length and count, each one integer value of any integer type
// whose low 32 bits count. 0 when either cannot be read (the bytes of a
// failed integer are not consumed, its tag byte is).
int read_blob_header(sistream* s, std::uint32_t& length, std::uint32_t& count);

// Points inner at the next length bytes of s: borrowed when s can lend them,
// else copied into a block owned by inner, allocated only once s is known
// to hold that many bytes. 0 when fewer are left.
int take_blob(sistream* s, std::uint32_t length, simem_stream& inner);

// Header (length = size, count) as uint values, then the body bytes.
int write_blob(sostream* s, std::uint32_t count, const std::uint8_t* body, std::uint32_t size);

// Maps and lists being read on this thread, nested.
extern __thread std::uint32_t read_depth;

// Counts nesting of maps and lists on this thread while a value is read.
class depth_guard {
public:
    depth_guard() : ok_(++read_depth <= sio_max_depth) {}
    ~depth_guard() { --read_depth; }
    depth_guard(const depth_guard&) = delete;
    depth_guard& operator=(const depth_guard&) = delete;
    bool ok() const { return ok_; }

private:
    bool ok_;
};

}  // namespace sio_detail
}  // namespace clib
