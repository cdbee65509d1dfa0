#pragma once
// Input streams over files found by the file location search (write path,
// then read path): sifstream reads through stdio, sifmem_stream copies the
// whole file into memory once and reads it from there. Neither reads
// "res.dat": a name found only in the database fails to open.
#include <cstdint>
#include <cstdio>

#include "clib/stream/mem_stream.h"

namespace clib {

class sifstream : public sistream {
public:
    sifstream() = default;
    ~sifstream() override;

    sifstream(const sifstream&) = delete;
    sifstream& operator=(const sifstream&) = delete;

    // Closes first, then locates the name and opens the file found on disk
    // for binary reading; the size is taken from the opened file. 0 for a
    // null name, a name not found, found only in the database, or a file
    // too large for 32-bit positions.
    virtual int open(const char* name);
    // Closes the file; size and position become 0. Returns 1.
    virtual int close();
    virtual bool is_open();

    std::uint32_t get_size() const { return size_; }

    std::uint32_t get_remain_size() override;
    // 0 for no file, null dst, n = 0, or fewer than n bytes left.
    int read(void* dst, std::uint32_t n) override;
    // A stdio stream cannot lend memory: always null.
    const std::uint8_t* get_read_ptr(std::uint32_t n) override;
    std::uint32_t tell() override;
    int skip(std::uint32_t n) override;

protected:
    bool opened_ = false;

private:
    FILE* file_ = nullptr;
    std::uint32_t size_ = 0;
    std::uint32_t position_ = 0;
};

class sifmem_stream : public sifstream {
public:
    sifmem_stream() = default;
    ~sifmem_stream() override;

    // Locates the name and copies the whole file into memory through a
    // read-only mapping that is released before returning. An empty file
    // opens as an empty stream without any mapping. 0 for a null name, a
    // name not found or found only in the database, or a failed mapping.
    int open(const char* name) override;
    // Drops the loaded bytes. Returns 1.
    int close() override;
    bool is_open() override;

    // Bytes left from the current position (0 when not open).
    std::uint32_t get_length() { return get_remain_size(); }

    // Every input operation forwards to the loaded bytes, and returns 0
    // (or null) when nothing is loaded.
    std::uint32_t get_remain_size() override;
    int read(void* dst, std::uint32_t n) override;
    int read_int(std::int32_t* out) override;
    int read_uint(std::uint32_t* out) override;
    int read_float(float* out) override;
    int read_double(double* out) override;
    int read_short(std::int16_t* out) override;
    int read_ushort(std::uint16_t* out) override;
    int read_bool(bool* out) override;
    int read_long(long* out) override;
    int read_uint64(std::uint64_t* out) override;
    int read_ulong(unsigned long* out) override;
    int read_int64(std::int64_t* out) override;
    int read_char(char* out) override;
    int read_uchar(std::uint8_t* out) override;
    int read_string(std::string& out) override;
    int read_string(clib::string& out) override;
    const std::uint8_t* get_read_ptr(std::uint32_t n) override;
    const std::uint8_t* get_begin() override;
    const std::uint8_t* get_cur() override;
    std::uint32_t tell() override;
    int skip(std::uint32_t n) override;

private:
    simem_stream* loaded() { return opened_ ? inner_ : nullptr; }

    simem_stream* inner_ = nullptr;
};

}  // namespace clib
