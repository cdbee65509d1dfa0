#pragma once
// The file object the scripts open (and the updater writes through): raw
// little-endian values, 0-terminated strings and whole buffers.
//
// Writing always goes to the write path, under the MD5 form of the name.
// Reading takes the file from the write path, else the read path, else the
// resource database "res.dat", whose entry is copied into memory at open.
// A mode containing "w", "a" or "+" opens the write-path file; any other
// mode reads, so a shipped file is never opened for writing. Names that
// start with "/" or hold a ".." segment are refused.
//
// Widths: bool, char, uchar 1 byte; short, ushort 2; int, uint, float 4;
// long (signed 64-bit), ulong (unsigned 64-bit), double 8.
#include <cstdint>
#include <cstdio>
#include <string>

#include "clib/object/refobject.h"

namespace clib {

class simem_stream;
class sbuff;

class file : public refobject {
public:
    // A new closed file object (mode "rb") holding one reference for the caller.
    static file* create() { return new file(); }

    // Closes, then opens name. A non-empty mode replaces the stored mode
    // (stdio modes: r, w or a, then any of b and +); an invalid mode fails
    // and is not kept. False for a null, empty or unsafe name, a read of a
    // name found nowhere, or a file that cannot be opened.
    bool open(const char* name, const char* mode);
    // Closes the disk file and drops a database copy. Returns 1.
    int close();
    // True while a disk file is open (a database copy reports false).
    bool is_open() const { return file_ != nullptr; }
    // Flushes the disk file; false without one.
    bool flush();
    const std::string& get_mode() const { return mode_; }

    // Each read returns the value, or 0 (false, 0.0) when the whole value
    // could not be read.
    bool read_bool();
    char read_char();
    std::uint8_t read_uchar();
    std::int16_t read_short();
    std::uint16_t read_ushort();
    std::int32_t read_int();
    std::uint32_t read_uint();
    float read_float();
    double read_double();
    std::int64_t read_long();
    std::uint64_t read_ulong();
    // The bytes up to the next 0 byte (consumed) or the end of the data. The
    // text stays valid until the next read_string or the object's end.
    const char* read_string();
    // A new script buffer (one reference for the caller) holding the next
    // count bytes, or everything left when count < 1; fewer when fewer are
    // left. Null when nothing is open or nothing could be read.
    sbuff* read_buff(std::int64_t count);

    // Writes need a disk file; true when the whole value was written.
    bool write_bool(bool v);
    bool write_char(char v);
    bool write_uchar(std::uint8_t v);
    bool write_short(std::int16_t v);
    bool write_ushort(std::uint16_t v);
    bool write_int(std::int32_t v);
    bool write_uint(std::uint32_t v);
    bool write_float(float v);
    bool write_long(long long v);
    bool write_ulong(unsigned long long v);
    bool write_double(double v);
    // The text's bytes, then one 0 byte. Null text: false.
    bool write_string(const char* text);
    // The buffer's unread bytes, from its read position (the buffer's read
    // position does not move). Null buffer: false.
    bool write_buff(sbuff* buffer);

protected:
    file() = default;
    ~file() override;

private:
    bool read_bytes(void* dst, std::uint32_t n);
    bool write_bytes(const void* src, std::uint32_t n);
    template <class T>
    T read_le();
    bool open_database_copy(const char* name);

    FILE* file_ = nullptr;
    std::string mode_ = "rb";
    std::string last_string_;
    simem_stream* memory_ = nullptr;
    // The name of a file opened for writing, whose location-cache entries are
    // dropped again once it has been written.
    std::string written_name_;
};

}  // namespace clib
