#pragma once
// Serialised maps of sio values.
//
// Map blob (what follows the 0xC0 tag):
//   length  uint value: bytes of the pair part
//   count   uint value: number of pairs
//   count pairs (key value, then value value), filling exactly length bytes
// The header integers may be of any integer type; their low 32 bits count.
#include <cstdint>
#include <string>
#include <utility>

#include <boost/unordered_map.hpp>

#include "clib/memory/memory_allocator.h"
#include "clib/object/refobject.h"
#include "clib/sio/sio_data.h"
#include "clib/sio/sio_scratch.h"
#include "clib/stream/mem_stream.h"

namespace clib {

using sdata_map_entries =
    boost::unordered_map<sio_data, sio_data, sio_data_hash, sio_data_equal,
                         memory_allocator<std::pair<const sio_data, sio_data>>>;

class sdata_map : public refobject {
public:
    // A new empty map holding one reference for the caller.
    static sdata_map* create();

    // Writes the blob (pairs in hash order). A key or value that cannot be
    // encoded fails the whole write (0, nothing written).
    virtual int write(sostream* s);
    // Reads a blob and adds its pairs; 0 on a missing header or a truncated
    // or malformed blob (pairs added before the failure stay).
    virtual int read(sistream* s);
    // Stores copies of key and value, replacing an equal key; 1.
    virtual int add(const sio_data& key, const sio_data& value);
    // The same with values the caller gives up: they are moved in, so their
    // holders change owner without a reference taken and dropped. A subclass
    // gets its own add (const&) as usual.
    int add(sio_data&& key, sio_data&& value);

    // 1 and a copy of the stored value, or 0 when the key is absent.
    int get(const sio_data& key, sio_data& out) const;
    // 1 and the stored value's text ("" unless it is a string), or 0.
    int get(const sio_data& key, std::string& out) const;
    // 1 and the low 1, 2 or 4 of the stored value's 8 bytes, whatever its
    // type (no conversion: a short read as uint arrives zero-extended, a
    // float read as int arrives as its bit pattern; string, bytes, map and
    // list values give 0), or 0 when the key is absent.
    int get(const sio_data& key, bool& out) const;
    int get(const sio_data& key, char& out) const;
    int get(const sio_data& key, unsigned char& out) const;
    int get(const sio_data& key, short& out) const;
    int get(const sio_data& key, unsigned short& out) const;
    int get(const sio_data& key, int& out) const;
    int get(const sio_data& key, unsigned int& out) const;
    int get(const sio_data& key, float& out) const;

    std::size_t size() const { return entries_.size(); }
    const sdata_map_entries& entries() const { return entries_; }

protected:
    friend struct sio_detail::access;
    sdata_map();
    // A map whose table starts with the given number of buckets (0: none
    // until the first pair).
    explicit sdata_map(std::size_t buckets);
    ~sdata_map() override = default;

    const sio_data* find(const sio_data& key) const;

    sdata_map_entries entries_;
};

// Keeps a map blob unparsed (borrowed from the stream when it can lend
// memory, else copied) and hands out its pairs in stored order. A borrowed
// blob must outlive the reader. Its own entries stay empty.
class sdata_map_reader : public sdata_map {
public:
    static sdata_map_reader* create();

    // Reads the header and keeps the pair bytes; 0 when the header is missing
    // or fewer bytes are left than it says.
    int read(sistream* s) override;
    // The next pair; 0 after the last one or when it cannot be read.
    int next(sio_data& key, sio_data& value);

    std::uint32_t get_count() const { return count_; }
    std::uint32_t get_index() const { return index_; }

protected:
    sdata_map_reader();

private:
    friend struct sio_detail::access;
    simem_stream inner_;
    std::uint32_t count_ = 0;
    std::uint32_t index_ = 0;
};

// Encodes each pair the moment it is added; write() emits the blob. Equal
// keys are not merged. Its own entries stay empty.
class sdata_map_writer : public sdata_map {
public:
    static sdata_map_writer* create();

    // Encodes key and value; 0 (and nothing kept of the pair) when either
    // cannot be encoded.
    int add(const sio_data& key, const sio_data& value) override;
    // Header and the encoded pairs; 1 when everything was written.
    int write(sostream* s) override;

    std::uint32_t get_count() const { return count_; }
    // The encoded pairs so far (null before the first) and their bytes.
    const std::uint8_t* get_data() const { return scratch_.data(); }
    std::uint32_t get_data_size() const { return scratch_.size(); }

protected:
    sdata_map_writer();

private:
    sio_scratch scratch_;
    std::uint32_t count_ = 0;
};

}  // namespace clib
