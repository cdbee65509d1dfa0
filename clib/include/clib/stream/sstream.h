#pragma once
// The binary stream interfaces every reader and writer of the library goes
// through: sistream (input) and sostream (output).
//
// Values are fixed-width and little-endian on every host, with no alignment
// and no padding between them:
//   bool, char, uchar 1 byte (bool reads true for any non-zero byte)
//   short, ushort 2; int, uint, float 4; double, int64, uint64 8
//   long  8: a 32-bit signed value sign-extended to 8 bytes; reading keeps
//         the low 4 bytes (sign-extended into the long)
//   ulong 8: a 32-bit unsigned value with 4 zero bytes on top; reading keeps
//         the low 4 bytes
//   string: u16 length n, then n bytes, no terminator (n <= 65535)
//
// Every read returns 1 or 0; a failed typed read consumes nothing and leaves
// its output unchanged. Every write returns 1 or 0.
#include <cstdint>
#include <string>

#include "clib/memory/memory_allocator.h"

namespace clib {

// Longest text the string form can carry.
constexpr std::uint32_t max_stream_string = 0xFFFF;

// Virtual base of both interfaces.
class sstream {
public:
    virtual ~sstream() = default;
};

class sistream : public virtual sstream {
public:
    ~sistream() override = default;

    // Bytes left to read.
    virtual std::uint32_t get_remain_size() { return 0; }
    // Copies n bytes to dst and advances past them; 1, or 0 (nothing consumed
    // for memory streams) when dst is null, n is 0 or fewer than n bytes remain.
    virtual int read(void* dst, std::uint32_t n) = 0;

    virtual int read_int(std::int32_t* out);
    virtual int read_uint(std::uint32_t* out);
    virtual int read_float(float* out);
    virtual int read_double(double* out);
    virtual int read_short(std::int16_t* out);
    virtual int read_ushort(std::uint16_t* out);
    virtual int read_bool(bool* out);
    virtual int read_long(long* out);
    virtual int read_uint64(std::uint64_t* out);
    virtual int read_ulong(unsigned long* out);
    virtual int read_int64(std::int64_t* out);
    virtual int read_char(char* out);
    virtual int read_uchar(std::uint8_t* out);
    // Appends the stored text up to its first 0 byte to out. A zero length
    // leaves out as it is. Fewer than 2 bytes left: 0, nothing consumed; a
    // length longer than what is left: 0 with the length prefix consumed.
    virtual int read_string(std::string& out);
    virtual int read_string(clib::string& out);

    // Lends a pointer to the next n bytes and advances past them; null when
    // n is 0, the stream cannot lend memory or fewer than n bytes remain.
    // The pointer stays valid while the stream lives and is not reallocated.
    virtual const std::uint8_t* get_read_ptr(std::uint32_t n) = 0;
    // Start of the stream's memory and its next unread byte (null when the
    // stream has no memory of its own).
    virtual const std::uint8_t* get_begin() { return nullptr; }
    virtual const std::uint8_t* get_cur() { return nullptr; }
    // Bytes consumed so far.
    virtual std::uint32_t tell() = 0;
    // Advances n bytes; 0 (nothing consumed) when fewer than n remain.
    virtual int skip(std::uint32_t n) = 0;

private:
    template <class S>
    int read_string_into(S& out);
};

class sostream : public virtual sstream {
public:
    ~sostream() override = default;

    // Appends n bytes; 1 or 0.
    virtual int write(const void* src, std::uint32_t n) = 0;

    virtual int write_bool(bool v);
    virtual int write_char(char v);
    virtual int write_uchar(std::uint8_t v);
    virtual int write_short(std::int16_t v);
    virtual int write_ushort(std::uint16_t v);
    virtual int write_int(std::int32_t v);
    virtual int write_uint(std::uint32_t v);
    // The long forms carry 32-bit values: a value outside that range is
    // refused (0, nothing written) rather than stored cut.
    virtual int write_long(long v);
    virtual int write_uint64(std::uint64_t v);
    virtual int write_ulong(unsigned long v);
    virtual int write_int64(std::int64_t v);
    virtual int write_float(float v);
    virtual int write_double(double v);
    // String form. A text longer than 65535 bytes is refused (0, nothing
    // written); a null text fails; an empty text writes the length 0 alone.
    virtual int write_string(const std::string& s);
    virtual int write_string(const clib::string& s);
    virtual int write_string(const char* s);

private:
    int write_string_bytes(const char* p, std::size_t n);
};

// Little-endian helpers shared by the streams and their users.
inline void store_le(std::uint8_t* p, std::uint64_t v, unsigned width) {
    for (unsigned i = 0; i < width; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
inline std::uint64_t load_le(const std::uint8_t* p, unsigned width) {
    std::uint64_t v = 0;
    for (unsigned i = width; i-- > 0;) v = v << 8 | p[i];
    return v;
}

}  // namespace clib
