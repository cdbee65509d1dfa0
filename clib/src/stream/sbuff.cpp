// The scripts' byte buffer: thin typed calls over the read-write memory stream.
#include "clib/stream/sbuff.h"

namespace clib {

// Each generated reader starts from zero so nothing uninitialised is returned, and it discards the
// read's status, so the script gets only the value.
#define CLIB_SREAD(name, type, reader) \
    type sbuff::name() {               \
        type v = 0;                    \
        reader(&v);                    \
        return v;                      \
    }

// sread_long maps to the 8-byte read_int64 rather than read_long, so the full 64-bit value comes
// back instead of only its low 32 bits.
CLIB_SREAD(sread_bool, bool, read_bool)
CLIB_SREAD(sread_char, char, read_char)
CLIB_SREAD(sread_uchar, std::uint8_t, read_uchar)
CLIB_SREAD(sread_short, std::int16_t, read_short)
CLIB_SREAD(sread_ushort, std::uint16_t, read_ushort)
CLIB_SREAD(sread_int, std::int32_t, read_int)
CLIB_SREAD(sread_uint, std::uint32_t, read_uint)
CLIB_SREAD(sread_long, std::int64_t, read_int64)
CLIB_SREAD(sread_float, float, read_float)
CLIB_SREAD(sread_double, double, read_double)

#undef CLIB_SREAD

const char* sbuff::sread_string() {
    // Cleared first because read_string appends to what the string already holds; if the read
    // fails the returned text is empty.
    last_string_.clear();
    read_string(last_string_);
    // The pointer refers into last_string_, so it stays valid only until the next sread_string
    // call on this buffer.
    return last_string_.c_str();
}

int sbuff::swrite_bool(bool v) { return write_bool(v); }
int sbuff::swrite_char(char v) { return write_char(v); }
int sbuff::swrite_uchar(std::uint8_t v) { return write_uchar(v); }
int sbuff::swrite_short(std::int16_t v) { return write_short(v); }
int sbuff::swrite_ushort(std::uint16_t v) { return write_ushort(v); }
int sbuff::swrite_int(std::int32_t v) { return write_int(v); }
int sbuff::swrite_uint(std::uint32_t v) { return write_uint(v); }
int sbuff::swrite_long(std::int64_t v) { return write_int64(v); }
int sbuff::swrite_float(float v) { return write_float(v); }
int sbuff::swrite_double(double v) { return write_double(v); }

int sbuff::swrite_string(const char* text) {
    // A null text writes nothing and reports 0 instead of being stored as an empty string.
    if (!text) return 0;
    return write_string(text);
}

}  // namespace clib
