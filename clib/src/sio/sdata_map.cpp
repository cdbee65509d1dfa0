// Serialised maps of sio values, their lazy reader and their streaming writer.
#include "clib/sio/sdata_map.h"

#include <cstring>
#include <typeinfo>
#include <utility>

#include "sio/sio_internal.h"

namespace clib {

using namespace sio_detail;

sdata_map::sdata_map() : entries_(11) {}
sdata_map::sdata_map(std::size_t buckets) : entries_(buckets) {}

sdata_map* sdata_map::create() { return new sdata_map(); }

int sdata_map::write(sostream* s) {
    if (!s) return 0;
    somem_stream scratch;
    for (const auto& e : entries_) {
        // A pair that cannot be encoded fails the whole map: a blob with a
        // key and no value (or a count that does not match) would corrupt
        // everything read after it.
        if (!sio_data_write(e.first, &scratch) || !sio_data_write(e.second, &scratch)) return 0;
    }
    return write_blob(s, static_cast<std::uint32_t>(entries_.size()), scratch.get_data(), scratch.get_size());
}

int sdata_map::read(sistream* s) {
    if (!s) return 0;
    std::uint32_t length = 0, count = 0;
    if (!read_blob_header(s, length, count)) return 0;
    simem_stream inner;
    if (!take_blob(s, length, inner)) return 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        sio_data key, value;
        if (!read_pair_in_place(key, value, inner)) return 0;
        add(key, value);
    }
    return 1;
}

int sdata_map::add(const sio_data& key, const sio_data& value) {
    auto placed = entries_.emplace(key, value);
    if (!placed.second) {
        // An equal key is there: the new pair replaces it, key included.
        entries_.erase(placed.first);
        entries_.emplace(key, value);
    }
    return 1;
}

int sdata_map::add(sio_data&& key, sio_data&& value) {
    if (typeid(*this) != typeid(sdata_map)) return add(static_cast<const sio_data&>(key), static_cast<const sio_data&>(value));
    auto placed = entries_.try_emplace(std::move(key), std::move(value));
    if (!placed.second) {
        // try_emplace left both values alone: the pair replaces the old one.
        entries_.erase(placed.first);
        entries_.emplace(std::move(key), std::move(value));
    }
    return 1;
}

const sio_data* sdata_map::find(const sio_data& key) const {
    auto it = entries_.find(key);
    return it == entries_.end() ? nullptr : &it->second;
}

int sdata_map::get(const sio_data& key, sio_data& out) const {
    const sio_data* v = find(key);
    if (!v) return 0;
    out = *v;
    return 1;
}

int sdata_map::get(const sio_data& key, std::string& out) const {
    const sio_data* v = find(key);
    if (!v) return 0;
    out = v->get_string();
    return 1;
}

// The numeric reads copy the low bytes of the stored value as they are (the
// UI records read properties this way, whatever type they were written
// with). Object values store no number and read 0.
namespace {
template <class T>
int get_low_bytes(const sio_data* v, T& out) {
    if (!v) return 0;
    const std::uint64_t raw = v->get_raw();
    std::uint8_t bytes[8];
    store_le(bytes, raw, 8);
    std::memcpy(&out, bytes, sizeof(T));
    return 1;
}
}  // namespace

int sdata_map::get(const sio_data& key, bool& out) const {
    const sio_data* v = find(key);
    if (!v) return 0;
    out = (v->get_raw() & 0xFF) != 0;  // any non-zero byte is true
    return 1;
}
int sdata_map::get(const sio_data& key, char& out) const { return get_low_bytes(find(key), out); }
int sdata_map::get(const sio_data& key, unsigned char& out) const { return get_low_bytes(find(key), out); }
int sdata_map::get(const sio_data& key, short& out) const { return get_low_bytes(find(key), out); }
int sdata_map::get(const sio_data& key, unsigned short& out) const { return get_low_bytes(find(key), out); }
int sdata_map::get(const sio_data& key, int& out) const { return get_low_bytes(find(key), out); }
int sdata_map::get(const sio_data& key, unsigned int& out) const { return get_low_bytes(find(key), out); }
int sdata_map::get(const sio_data& key, float& out) const { return get_low_bytes(find(key), out); }

// ---- reader ------------------------------------------------------------------

// A reader's own table stays empty: it allocates no buckets.
sdata_map_reader::sdata_map_reader() : sdata_map(0) {}

sdata_map_reader* sdata_map_reader::create() { return new sdata_map_reader(); }

int sdata_map_reader::read(sistream* s) {
    inner_.set_data(nullptr, 0);
    count_ = index_ = 0;
    if (!s) return 0;
    std::uint32_t length = 0, count = 0;
    if (!read_blob_header(s, length, count)) return 0;
    if (!take_blob(s, length, inner_)) return 0;
    count_ = count;
    return 1;
}

int sdata_map_reader::next(sio_data& key, sio_data& value) {
    if (index_ >= count_) return 0;
    ++index_;
    return read_pair_in_place(key, value, inner_);
}

// ---- writer ------------------------------------------------------------------

// A writer's own table stays empty: it allocates no buckets.
sdata_map_writer::sdata_map_writer() : sdata_map(0) {}

sdata_map_writer* sdata_map_writer::create() { return new sdata_map_writer(); }

// add is defined with the value writer (sio_write.cpp).

int sdata_map_writer::write(sostream* s) {
    if (!s) return 0;
    return write_blob(s, count_, scratch_.data(), scratch_.size());
}

}  // namespace clib
