// Typed reads and writes shared by every stream: each value goes through the
// stream's raw read or write as explicit little-endian bytes.
#include "clib/stream/sstream.h"

#include <climits>
#include <cstring>

#include "clib/memory/memory_manager.h"

namespace clib {

namespace {

// Reads width bytes and returns them as a little-endian number in *v.
int read_raw(sistream& s, unsigned width, std::uint64_t* v) {
    // Eight bytes cover the widest value; every call in this file passes a width of 1, 2, 4 or 8.
    std::uint8_t b[8];
    // On a short read *v is left untouched and 0 is returned, so every typed read below fails
    // without writing to its output.
    if (!s.read(b, width)) return 0;
    *v = load_le(b, width);
    return 1;
}

// Stores the low width bytes of v, least significant first: 0x0102 with width 2 becomes the bytes
// 02 01. The result is the stream's own write result.
int write_raw(sostream& s, std::uint64_t v, unsigned width) {
    std::uint8_t b[8];
    store_le(b, v, width);
    return s.write(b, width);
}

}  // namespace

// ---- input ------------------------------------------------------------------

#define CLIB_TYPED_READ(name, type, width, convert)         \
    int sistream::name(type* out) {                         \
        if (!out) return 0;                                 \
        std::uint64_t v;                                    \
        if (!read_raw(*this, width, &v)) return 0;          \
        convert;                                            \
        return 1;                                           \
    }

// Signed reads go through the unsigned type of the same width so the top bit becomes the sign:
// bytes FF FF FF FF read as -1. read_long and read_ulong consume 8 bytes but keep only the low 32,
// matching write_long and write_ulong, which accept only 32-bit values and write them as 8 bytes.
CLIB_TYPED_READ(read_int, std::int32_t, 4, *out = static_cast<std::int32_t>(static_cast<std::uint32_t>(v)))
CLIB_TYPED_READ(read_uint, std::uint32_t, 4, *out = static_cast<std::uint32_t>(v))
CLIB_TYPED_READ(read_short, std::int16_t, 2, *out = static_cast<std::int16_t>(static_cast<std::uint16_t>(v)))
CLIB_TYPED_READ(read_ushort, std::uint16_t, 2, *out = static_cast<std::uint16_t>(v))
CLIB_TYPED_READ(read_bool, bool, 1, *out = v != 0)
CLIB_TYPED_READ(read_char, char, 1, *out = static_cast<char>(static_cast<std::uint8_t>(v)))
CLIB_TYPED_READ(read_uchar, std::uint8_t, 1, *out = static_cast<std::uint8_t>(v))
CLIB_TYPED_READ(read_uint64, std::uint64_t, 8, *out = v)
CLIB_TYPED_READ(read_int64, std::int64_t, 8, *out = static_cast<std::int64_t>(v))
CLIB_TYPED_READ(read_long, long, 8, *out = static_cast<std::int32_t>(static_cast<std::uint32_t>(v)))
CLIB_TYPED_READ(read_ulong, unsigned long, 8, *out = static_cast<std::uint32_t>(v))
CLIB_TYPED_READ(read_float, float, 4, {
    std::uint32_t bits = static_cast<std::uint32_t>(v);
    std::memcpy(out, &bits, 4);
})
CLIB_TYPED_READ(read_double, double, 8, std::memcpy(out, &v, 8))

#undef CLIB_TYPED_READ

template <class S>
int sistream::read_string_into(S& out) {
    // The layout is a 2-byte little-endian length followed by that many bytes with no terminator.
    // A length of 0 succeeds and appends nothing.
    if (get_remain_size() < 2) return 0;
    std::uint16_t n = 0;
    if (!read_ushort(&n)) return 0;
    if (n == 0) return 1;
    if (get_remain_size() < n) return 0;
    auto& mm = memory_manager::get_mutable_instance();
    // One extra byte holds a terminator so the bytes read can be measured with strlen.
    char* tmp = static_cast<char*>(mm.allocate(std::size_t(n) + 1));
    if (!tmp) return 0;
    tmp[n] = 0;
    int ok = read(tmp, n);
    // Only the bytes before the first NUL are appended, although all n are consumed: for stored
    // bytes 'a', 'b', 0, 'c' the string gains "ab".
    if (ok) out.append(tmp, std::strlen(tmp));
    // The buffer goes back to the memory manager whether or not the read succeeded.
    mm.free(tmp);
    return ok ? 1 : 0;
}

// Both overloads append to out rather than replace its contents.
int sistream::read_string(std::string& out) { return read_string_into(out); }
int sistream::read_string(clib::string& out) { return read_string_into(out); }

// ---- output -----------------------------------------------------------------

int sostream::write_bool(bool v) { return write_raw(*this, v ? 1 : 0, 1); }
int sostream::write_char(char v) { return write_raw(*this, static_cast<std::uint8_t>(v), 1); }
int sostream::write_uchar(std::uint8_t v) { return write_raw(*this, v, 1); }
int sostream::write_short(std::int16_t v) { return write_raw(*this, static_cast<std::uint16_t>(v), 2); }
int sostream::write_ushort(std::uint16_t v) { return write_raw(*this, v, 2); }
int sostream::write_int(std::int32_t v) { return write_raw(*this, static_cast<std::uint32_t>(v), 4); }
int sostream::write_uint(std::uint32_t v) { return write_raw(*this, v, 4); }
int sostream::write_uint64(std::uint64_t v) { return write_raw(*this, v, 8); }
int sostream::write_int64(std::int64_t v) { return write_raw(*this, static_cast<std::uint64_t>(v), 8); }

int sostream::write_long(long v) {
    // Values outside the signed 32-bit range are refused with nothing written. Accepted ones take
    // 8 bytes, so that read_long can consume them.
    if (v < INT32_MIN || v > INT32_MAX) return 0;
    return write_int64(static_cast<std::int64_t>(v));
}

int sostream::write_ulong(unsigned long v) {
    // Same rule for unsigned values: anything above UINT32_MAX is refused, and the rest are
    // written as 8 bytes.
    if (v > UINT32_MAX) return 0;
    return write_int64(static_cast<std::int64_t>(v));
}

int sostream::write_float(float v) {
    std::uint32_t bits;
    // The float's bit pattern is copied byte for byte, so -0.0 and NaN bits come back unchanged
    // through read_float.
    std::memcpy(&bits, &v, 4);
    return write_raw(*this, bits, 4);
}

int sostream::write_double(double v) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, 8);
    return write_raw(*this, bits, 8);
}

int sostream::write_string_bytes(const char* p, std::size_t n) {
    // An over-long string is refused before anything is written, so no stray length prefix is left
    // in the stream.
    if (n > max_stream_string) return 0;
    if (!write_ushort(static_cast<std::uint16_t>(n))) return 0;
    // An empty string is only the 2-byte zero length.
    if (n == 0) return 1;
    return write(p, static_cast<std::uint32_t>(n));
}

int sostream::write_string(const std::string& s) { return write_string_bytes(s.data(), s.size()); }
int sostream::write_string(const clib::string& s) { return write_string_bytes(s.data(), s.size()); }
int sostream::write_string(const char* s) {
    // A null pointer is refused rather than written as an empty string.
    if (!s) return 0;
    return write_string_bytes(s, std::strlen(s));
}

}  // namespace clib
