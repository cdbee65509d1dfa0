// Lists of sio values, their lazy reader and their streaming writer.
#include "clib/sio/sio_list.h"

#include <algorithm>
#include <typeinfo>
#include <utility>

#include "sio/sio_internal.h"

namespace clib {

using namespace sio_detail;

sio_list* sio_list::create() { return new sio_list(); }

int sio_list::write(sostream* s) {
    if (!s) return 0;
    somem_stream scratch;
    for (const sio_data& v : values_)
        if (!sio_data_write(v, &scratch)) return 0;  // never a blob with values missing
    return write_blob(s, static_cast<std::uint32_t>(values_.size()), scratch.get_data(), scratch.get_size());
}

int sio_list::read(sistream* s) {
    if (!s) return 0;
    std::uint32_t length = 0, count = 0;
    if (!read_blob_header(s, length, count)) return 1;  // no header: an empty list
    simem_stream inner;
    if (!take_blob(s, length, inner)) return 0;
    // Every value takes at least one byte: a count beyond the length cannot
    // be honest, so it does not size the reservation.
    values_.reserve(values_.size() + std::min(count, length));
    for (std::uint32_t i = 0; i < count; ++i) {
        sio_data v;
        if (!read_in_place(v, inner)) return 0;
        values_.push_back(std::move(v));
    }
    return 1;
}

int sio_list::add(const sio_data& v) {
    values_.push_back(v);
    return 1;
}

int sio_list::add(sio_data&& v) {
    if (typeid(*this) != typeid(sio_list)) return add(static_cast<const sio_data&>(v));
    values_.push_back(std::move(v));
    return 1;
}

int sio_list::get(std::uint32_t index, sio_data& out) const {
    if (index >= values_.size()) return 0;
    out = values_[index];
    return 1;
}

// ---- reader ------------------------------------------------------------------

sio_list_reader::sio_list_reader() = default;

sio_list_reader* sio_list_reader::create() { return new sio_list_reader(); }

int sio_list_reader::read(sistream* s) {
    inner_.set_data(nullptr, 0);
    count_ = index_ = 0;
    if (!s) return 0;
    std::uint32_t length = 0, count = 0;
    if (!read_blob_header(s, length, count)) return 1;  // no header: no values
    if (!take_blob(s, length, inner_)) return 0;
    count_ = count;
    return 1;
}

int sio_list_reader::next(sio_data& out) {
    if (index_ >= count_) return 0;
    ++index_;
    return read_in_place(out, inner_);
}

// ---- writer ------------------------------------------------------------------

sio_list_writer::sio_list_writer() = default;

sio_list_writer* sio_list_writer::create() { return new sio_list_writer(); }

// add is defined with the value writer (sio_write.cpp).

int sio_list_writer::write(sostream* s) {
    if (!s) return 0;
    return write_blob(s, count_, scratch_.data(), scratch_.size());
}

}  // namespace clib
