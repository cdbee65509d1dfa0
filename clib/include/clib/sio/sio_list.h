#pragma once
// Lists of sio values, and their lazy reader and streaming writer.
//
// List blob (what follows the 0xD0 tag):
//   length  uint value: bytes of the value part
//   count   uint value: number of values
//   count values, filling exactly length bytes
// The header integers may be of any integer type; their low 32 bits count.
#include <cstdint>

#include "clib/memory/memory_allocator.h"
#include "clib/object/refobject.h"
#include "clib/sio/sio_data.h"
#include "clib/sio/sio_scratch.h"
#include "clib/stream/mem_stream.h"

namespace clib {

class sio_list : public refobject {
public:
    // A new empty list holding one reference for the caller.
    static sio_list* create();

    // Writes the blob. A value that cannot be encoded fails the whole write
    // (0, nothing written).
    virtual int write(sostream* s);
    // Reads a blob and appends its values; 0 on a truncated or malformed
    // blob (values read before the failure stay). A blob whose header cannot
    // be read is taken as an empty list (1).
    virtual int read(sistream* s);
    // Appends a copy of the value; 1.
    virtual int add(const sio_data& v);
    // The same with a value the caller gives up: moved in, its holder changes
    // owner without a reference taken and dropped. A subclass gets its own
    // add (const&) as usual.
    int add(sio_data&& v);

    std::uint32_t size() const { return static_cast<std::uint32_t>(values_.size()); }
    // Copies the value at index into out; 0 when index >= size.
    int get(std::uint32_t index, sio_data& out) const;
    const clib::vector<sio_data>& values() const { return values_; }

protected:
    friend struct sio_detail::access;
    sio_list() = default;
    ~sio_list() override = default;

    clib::vector<sio_data> values_;
};

// Keeps a list blob unparsed (borrowed from the stream when it can lend
// memory, else copied) and hands out its values one at a time. A borrowed
// blob must outlive the reader. size() and get() see no values.
class sio_list_reader : public sio_list {
public:
    static sio_list_reader* create();

    // Reads the header and keeps the value bytes. 1, also when the header is
    // missing (no values); 0 when fewer bytes are left than the header says.
    int read(sistream* s) override;
    // The next value; 0 after the last one or when it cannot be read.
    int next(sio_data& out);

    std::uint32_t get_count() const { return count_; }
    std::uint32_t get_index() const { return index_; }

protected:
    sio_list_reader();

private:
    friend struct sio_detail::access;
    simem_stream inner_;
    std::uint32_t count_ = 0;
    std::uint32_t index_ = 0;
};

// Encodes each value the moment it is added; write() emits the blob.
class sio_list_writer : public sio_list {
public:
    static sio_list_writer* create();

    // Encodes the value; 0 (and nothing kept of it) when it cannot be encoded.
    int add(const sio_data& v) override;
    // Header and the encoded values; 1 when everything was written.
    int write(sostream* s) override;

    std::uint32_t get_count() const { return count_; }
    // The encoded values so far (null before the first) and their bytes.
    const std::uint8_t* get_data() const { return scratch_.data(); }
    std::uint32_t get_data_size() const { return scratch_.size(); }

protected:
    sio_list_writer();

private:
    sio_scratch scratch_;
    std::uint32_t count_ = 0;
};

}  // namespace clib
