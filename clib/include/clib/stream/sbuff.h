#pragma once
// The scripts' byte buffer: a read-write memory stream with a reference
// count. Made with one reference (create); the owner drops it with del_ref.
#include <cstdint>
#include <string>

#include "clib/object/refobject.h"
#include "clib/stream/mem_stream.h"

namespace clib {

class sbuff : public smem_stream, public refobject {
public:
    // A new empty buffer holding one reference for the caller.
    static sbuff* create() { return new sbuff(); }

    // Typed reads return the value read, or 0 (false, 0.0) when fewer bytes
    // remain than the value needs (nothing is consumed then).
    bool sread_bool();
    char sread_char();
    std::uint8_t sread_uchar();
    std::int16_t sread_short();
    std::uint16_t sread_ushort();
    std::int32_t sread_int();
    std::uint32_t sread_uint();
    std::int64_t sread_long();  // 8 bytes, signed 64-bit
    float sread_float();
    double sread_double();
    // The next string's text (up to its first 0 byte), or the empty text when
    // none could be read. Valid until the next sread_string or the buffer's end.
    const char* sread_string();

    // Typed writes return the write's result (1, or 0 when memory ran out or
    // the value cannot be stored, such as a text longer than 65535 bytes).
    int swrite_bool(bool v);
    int swrite_char(char v);
    int swrite_uchar(std::uint8_t v);
    int swrite_short(std::int16_t v);
    int swrite_ushort(std::uint16_t v);
    int swrite_int(std::int32_t v);
    int swrite_uint(std::uint32_t v);
    int swrite_long(std::int64_t v);  // 8 bytes, signed 64-bit
    int swrite_float(float v);
    int swrite_double(double v);
    // Null text: 0.
    int swrite_string(const char* text);

protected:
    sbuff() = default;
    ~sbuff() override = default;

private:
    std::string last_string_;
};

}  // namespace clib
