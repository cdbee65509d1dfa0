// The sio value writer.
//
// A map or list value is encoded whole into a per-thread buffer and handed
// to the stream in one write: the blob header (body length and count) goes
// in front of the body once the body is known, moving the body down over
// the room left for the longest header. Maps and lists of the plain holder
// types are walked directly; the streaming writers' encoded bytes are copied
// whole behind their header (and a writer value written to a stream goes
// there directly); other holder types (lazy readers, subclasses) write
// themselves into the buffer through their own write(). The bytes are the
// same as writing value by value. The writers' add lives here too, so that
// they encode through the same inlined loop.
#include <algorithm>
#include <cstring>
#include <typeinfo>

#include "clib/memory/memory_manager.h"
#include "clib/sio/sdata_map.h"
#include "clib/sio/sio_data.h"
#include "clib/sio/sio_list.h"
#include "clib/sio/sio_scratch.h"
#include "clib/stream/sstream.h"
#include "sio/sio_internal.h"

namespace clib {

// ---- scratch bytes -------------------------------------------------------------

sio_scratch::~sio_scratch() { pool().free(data_); }

bool sio_scratch::append(const void* src, std::uint32_t n) {
    if (n == 0) return true;
    if (!src) return false;
    // src may lie in this buffer (a holder copying bytes it wrote here).
    const auto* from = static_cast<const std::uint8_t*>(src);
    const bool inside = data_ && from >= data_ && from < data_ + cap_;
    const std::size_t offset = inside ? static_cast<std::size_t>(from - data_) : 0;
    std::uint8_t* to = room(n);
    if (!to) return false;
    std::memmove(to, inside ? data_ + offset : from, n);
    size_ += n;
    return true;
}

void sio_scratch::trim() {
    if (size_ == 0 && cap_ > (256u << 10)) {
        pool().free(data_);
        data_ = nullptr;
        cap_ = 0;
    }
}

std::uint8_t* sio_scratch::grow(std::uint32_t n) {
    const std::uint64_t want = std::uint64_t(size_) + n;
    if (want > 0xFFFFFFFFu) return nullptr;
    // The pool's block sizes: 60, 124 and 252 usable bytes, then doubling.
    std::uint64_t cap = cap_ ? cap_ : 60;
    while (cap < want) cap = cap * 2 + 4;
    cap = std::min<std::uint64_t>(cap, 0xFFFFFFFFu);
    void* p = pool().reallocate(data_, static_cast<std::size_t>(cap));
    if (!p) return nullptr;
    data_ = static_cast<std::uint8_t*>(p);
    cap_ = static_cast<std::uint32_t>(cap);
    return data_ + size_;
}

namespace {

using sio_detail::put_masked;

using encode_buffer = sio_scratch;

thread_local encode_buffer t_buffer;

// The buffer as an output stream, for holders that write themselves.
class buffer_stream final : public sostream {
public:
    explicit buffer_stream(encode_buffer& b) : b_(b) {}
    int write(const void* src, std::uint32_t n) override { return b_.append(src, n) ? 1 : 0; }
    encode_buffer& buffer() { return b_; }

private:
    encode_buffer& b_;
};

// The most bytes a scalar value or a blob header takes.
constexpr unsigned longest_header = 10;

// The bytes of a scalar value (at most 10); 0 for strings, bytes, maps and
// lists.
unsigned put_scalar(std::uint8_t* buf, const sio_data& v) {
    const std::uint64_t raw = v.get_raw();
    const std::uint32_t tag = v.get_tag();
    switch (tag) {
        case sio_tag_bool:
            buf[0] = (raw & 0xFF) ? 0x01 : 0x00;
            return 1;
        case sio_tag_char:
        case sio_tag_uchar:
            return put_masked(buf, tag, raw, 1);
        case sio_tag_short:
        case sio_tag_ushort:
            return put_masked(buf, tag, raw, 2);
        case sio_tag_int:
        case sio_tag_uint:
            return put_masked(buf, tag, raw, 4);
        case sio_tag_float:
            buf[0] = sio_tag_float;
            store_le(buf + 1, raw, 4);
            return 5;
        case sio_tag_double:
            buf[0] = sio_tag_double;
            store_le(buf + 1, raw, 8);
            return 9;
        case sio_tag_int64:
        case sio_tag_uint64:
        case sio_tag_long: {
            const std::uint64_t value = tag == sio_tag_long ? static_cast<std::uint32_t>(raw) : raw;
            buf[0] = static_cast<std::uint8_t>(tag);
            return 1 + put_masked(buf + 1, 0, value, 8);
        }
        default:
            return 0;
    }
}

// A string or byte array: the length under the tag, then the bytes.
// The bytes never lie in the buffer (they belong to a string or byte array
// holder), so header and bytes go into one piece of room.
bool put_sized(encode_buffer& b, std::uint32_t code, const void* data, std::uint32_t n) {
    if (n != 0 && !data) return false;
    if (n > 0xFFFFFFFFu - 5) return false;
    std::uint8_t* p = b.room(5 + n);
    if (!p) return false;
    const unsigned h = put_masked(p, code, n, 4);
    if (n != 0) std::memcpy(p + h, data, n);
    b.commit(h + n);
    return true;
}

bool put_value(encode_buffer& b, const sio_data& v);

// A value inside a map or list: booleans and integers of up to four bytes,
// the bulk of a message's keys and values, are written in the caller's loop;
// everything else goes through put_value.
inline __attribute__((always_inline)) bool put_item(encode_buffer& b, const sio_data& v) {
    const std::uint32_t tag = v.get_tag();
    if (tag > sio_tag_uint) return put_value(b, v);
    std::uint8_t* p = b.room(longest_header);
    if (!p) return false;
    const std::uint64_t raw = v.get_raw();
    if (tag == sio_tag_bool) {
        p[0] = (raw & 0xFF) ? 0x01 : 0x00;
        b.commit(1);
    } else {
        // char and uchar one byte wide, short and ushort two, int and uint four.
        const unsigned width = tag <= sio_tag_uchar ? 1 : tag <= sio_tag_ushort ? 2 : 4;
        b.commit(put_masked(p, tag, raw, width));
    }
    return true;
}

// Tag, header and body of a map or list blob; body() appends the count
// values. The header's room is taken at its longest (longest_header) and
// what is left over is closed up afterwards.

template <class Body>
bool put_blob(encode_buffer& b, std::uint32_t code, std::uint32_t count, Body&& body) {
    const std::uint32_t tag_at = b.size();
    std::uint8_t* p = b.room(1 + longest_header);
    if (!p) return false;
    p[0] = static_cast<std::uint8_t>(code);
    b.commit(1 + longest_header);
    const std::uint32_t body_at = b.size();
    if (!body()) return false;
    const std::uint32_t length = b.size() - body_at;
    std::uint8_t head[longest_header];
    unsigned h = put_masked(head, sio_tag_uint, length, 4);
    h += put_masked(head + h, sio_tag_uint, count, 4);
    std::uint8_t* base = b.at(tag_at + 1);
    if (h != longest_header) std::memmove(base + h, base + longest_header, length);
    std::memcpy(base, head, h);
    b.truncate(tag_at + 1 + h + length);
    return true;
}

// A holder of another type writes itself after the tag.
template <class Holder>
bool put_by_holder(encode_buffer& b, std::uint32_t code, Holder* h) {
    const std::uint8_t tag = static_cast<std::uint8_t>(code);
    if (!b.append(&tag, 1)) return false;
    buffer_stream out(b);
    return h->write(&out) != 0;
}

// Tag, header and the bytes a streaming writer has encoded. The bytes may
// be this buffer's own (a writer added to itself).
bool put_encoded(encode_buffer& b, std::uint32_t code, std::uint32_t count, const std::uint8_t* body,
                 std::uint32_t n) {
    std::uint8_t head[1 + longest_header];
    head[0] = static_cast<std::uint8_t>(code);
    unsigned h = 1 + put_masked(head + 1, sio_tag_uint, n, 4);
    h += put_masked(head + h, sio_tag_uint, count, 4);
    const auto at = reinterpret_cast<std::uintptr_t>(body);
    const auto from = reinterpret_cast<std::uintptr_t>(b.data());
    const bool inside = n != 0 && b.data() && at >= from && at < from + b.size();
    const std::uint32_t offset = inside ? static_cast<std::uint32_t>(at - from) : 0;
    // Room for the header at its longest, so that it is copied whole.
    std::uint8_t* p = b.room(sizeof head + n);
    if (!p) return false;
    std::memcpy(p, head, sizeof head);
    if (n != 0) std::memcpy(p + h, inside ? b.at(offset) : body, n);
    b.commit(h + n);
    return true;
}

bool put_map(encode_buffer& b, sdata_map* m) {
    const std::type_info& type = typeid(*m);
    if (&type == &typeid(sdata_map_writer)) {
        const auto* w = static_cast<const sdata_map_writer*>(m);
        return put_encoded(b, sio_tag_map, w->get_count(), w->get_data(), w->get_data_size());
    }
    if (&type != &typeid(sdata_map)) return put_by_holder(b, sio_tag_map, m);
    const sdata_map_entries& entries = m->entries();
    // A pair that cannot be encoded fails the whole map.
    return put_blob(b, sio_tag_map, static_cast<std::uint32_t>(entries.size()), [&] {
        for (const auto& e : entries)
            if (!put_item(b, e.first) || !put_item(b, e.second)) return false;
        return true;
    });
}

bool put_list(encode_buffer& b, sio_list* l) {
    const std::type_info& type = typeid(*l);
    if (&type == &typeid(sio_list_writer)) {
        const auto* w = static_cast<const sio_list_writer*>(l);
        return put_encoded(b, sio_tag_list, w->get_count(), w->get_data(), w->get_data_size());
    }
    if (&type != &typeid(sio_list)) return put_by_holder(b, sio_tag_list, l);
    const clib::vector<sio_data>& values = l->values();
    return put_blob(b, sio_tag_list, static_cast<std::uint32_t>(values.size()), [&] {
        for (const sio_data& v : values)
            if (!put_item(b, v)) return false;
        return true;
    });
}

bool put_value(encode_buffer& b, const sio_data& v) {
    switch (v.get_tag()) {
        case sio_tag_string: {
            const sio_string* h = v.get_string_holder();
            return put_sized(b, sio_tag_string, h ? h->c_str() : nullptr, h ? h->length() : 0);
        }
        case sio_tag_bytes: {
            std::uint32_t length = 0;
            const std::uint8_t* p = v.get_bytearray(length);
            return put_sized(b, sio_tag_bytes, p, length);
        }
        case sio_tag_map: {
            sdata_map* m = v.get_map();
            return m && put_map(b, m);
        }
        case sio_tag_list: {
            sio_list* l = v.get_list();
            return l && put_list(b, l);
        }
        default: {
            std::uint8_t* p = b.room(longest_header);
            if (!p) return false;
            const unsigned n = put_scalar(p, v);
            b.commit(n);
            return n != 0;
        }
    }
}

// The bytes of a streaming writer's blob straight to the stream: the tag
// and header in one write, then the encoded bytes.
int write_encoded(sostream* s, std::uint32_t code, std::uint32_t count, const std::uint8_t* body, std::uint32_t n) {
    std::uint8_t head[1 + longest_header];
    head[0] = static_cast<std::uint8_t>(code);
    unsigned h = 1 + put_masked(head + 1, sio_tag_uint, n, 4);
    h += put_masked(head + h, sio_tag_uint, count, 4);
    if (!s->write(head, h)) return 0;
    if (n == 0) return 1;  // nothing more (some streams refuse 0 bytes)
    return s->write(body, n);
}

int write_sized(sostream* s, std::uint32_t code, const void* data, std::uint32_t n) {
    std::uint8_t head[5];
    unsigned h = put_masked(head, code, n, 4);
    if (!s->write(head, h)) return 0;
    if (n == 0) return 1;
    return s->write(data, n);
}

}  // namespace

int sio_data_write(const sio_data& v, sostream* s) {
    if (!s) return 0;
    std::uint8_t buf[longest_header];
    if (const unsigned n = put_scalar(buf, v)) return s->write(buf, n);
    switch (v.get_tag()) {
        case sio_tag_string: {
            const sio_string* h = v.get_string_holder();
            return write_sized(s, sio_tag_string, h ? h->c_str() : nullptr, h ? h->length() : 0);
        }
        case sio_tag_bytes: {
            std::uint32_t length = 0;
            const std::uint8_t* p = v.get_bytearray(length);
            return write_sized(s, sio_tag_bytes, p, length);
        }
        case sio_tag_map: {
            // A streaming writer's bytes are ready: no need to gather them.
            const sdata_map* m = v.get_map();
            if (m && &typeid(*m) == &typeid(sdata_map_writer)) {
                const auto* w = static_cast<const sdata_map_writer*>(m);
                return write_encoded(s, sio_tag_map, w->get_count(), w->get_data(), w->get_data_size());
            }
            break;
        }
        case sio_tag_list: {
            const sio_list* l = v.get_list();
            if (l && &typeid(*l) == &typeid(sio_list_writer)) {
                const auto* w = static_cast<const sio_list_writer*>(l);
                return write_encoded(s, sio_tag_list, w->get_count(), w->get_data(), w->get_data_size());
            }
            break;
        }
        default:
            return 0;
    }
    // A holder writing itself into the buffer (see put_by_holder) appends
    // its values in place.
    if (&typeid(*s) == &typeid(buffer_stream)) return put_value(static_cast<buffer_stream*>(s)->buffer(), v) ? 1 : 0;
    encode_buffer& b = t_buffer;
    const std::uint32_t start = b.size();
    int ok = put_value(b, v) ? 1 : 0;
    if (ok) ok = s->write(b.at(start), b.size() - start);
    b.truncate(start);
    b.trim();
    return ok;
}

// The writers' add: here, where the encoder's loop inlines.
int sdata_map_writer::add(const sio_data& key, const sio_data& value) {
    const std::uint32_t before = scratch_.size();
    if (!put_item(scratch_, key) || !put_item(scratch_, value)) {
        scratch_.truncate(before);
        return 0;
    }
    ++count_;
    return 1;
}

int sio_list_writer::add(const sio_data& v) {
    const std::uint32_t before = scratch_.size();
    if (!put_item(scratch_, v)) {
        scratch_.truncate(before);
        return 0;
    }
    ++count_;
    return 1;
}

int sio_write_uint(sostream* s, std::uint32_t v, std::uint32_t tag) {
    if (!s) return 0;
    std::uint8_t buf[5];
    return s->write(buf, put_masked(buf, tag & 0xF0, v, 4));
}

int sio_write_int(sostream* s, std::int32_t v, std::uint32_t tag) {
    return sio_write_uint(s, static_cast<std::uint32_t>(v), tag);
}

int sio_write_string(sostream* s, const char* text) {
    if (!s || !text) return 0;
    return write_sized(s, sio_tag_string, text, static_cast<std::uint32_t>(std::strlen(text)));
}

int sio_write_string(sostream* s, const std::string& text) {
    if (!s) return 0;
    return write_sized(s, sio_tag_string, text.data(), static_cast<std::uint32_t>(text.size()));
}

}  // namespace clib
