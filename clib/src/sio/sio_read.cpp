// The sio value reader.
//
// A plain value read from a memory stream is decoded in place: one cursor
// walks the stream's bytes (nested maps and lists included) and the stream
// is advanced once at the end by what was consumed. Everything else - other
// streams, and the object values of sio_data subclasses, which choose their
// own holders - goes through the stream one read at a time. Both ways
// consume the same bytes and build the same values, on success and failure.
#include <algorithm>
#include <typeinfo>
#include <utility>

#include "clib/sio/sdata_map.h"
#include "clib/sio/sio_data.h"
#include "clib/sio/sio_list.h"
#include "clib/stream/sstream.h"
#include "sio/sio_internal.h"

namespace clib {
namespace sio_detail {

struct spare_reader;

struct access {
    // Every read below fills a value that was just cleared (or made).
    static int read(sio_data& v, cursor& c);
    // read() for a sio_data_buf: maps and lists become lazy readers over
    // the cursor's own memory (reused from spare when it holds one).
    static int read_buf(sio_data& v, cursor& c, spare_reader& spare);
    static int read_lazy_in_place(sio_data& v, cursor& c, spare_reader& spare);
    static int read_map(sio_data& v, cursor& c);
    static int read_list(sio_data& v, cursor& c);
    static int read_from_stream(sio_data& v, sistream* s);
    // A map or list of a sio_data_buf as its lazy reader; the stream is
    // advanced past what the cursor read, then lends (or copies) the blob.
    // The reader comes from spare when that holds one of the right kind.
    static int read_lazy(sio_data& v, cursor& c, sistream* s, spare_reader& spare);
    // Detaches v's holder into spare when it is a lazy reader that v alone
    // holds and that holds nothing of its own.
    static void keep_spare(sio_data& v, spare_reader& spare);
    // sio_data_read of one value (or of a key and its value) from a blob a
    // reader or map holds: the stream's bytes are walked by one cursor and
    // the stream is advanced once.
    static int read_in_place(sio_data& v, simem_stream& s);
    static int read_pair_in_place(sio_data& key, sio_data& value, simem_stream& s);
};

// A lazy reader kept from the value's previous contents: reading the next
// map or list of a sequence reuses it instead of making a new one (a reader
// is an object of its own, with its id, its count and its stream). Nobody
// else holds it, so nobody can tell; whatever is not reused is dropped.
struct spare_reader {
    refobject* r = nullptr;
    spare_reader() = default;
    spare_reader(const spare_reader&) = delete;
    spare_reader& operator=(const spare_reader&) = delete;
    ~spare_reader() {
        if (r) r->del_ref();
    }
    // The kept reader when it is exactly a T, else a new T.
    template <class T>
    T* take() {
        if (r && typeid(*r) == typeid(T)) {
            T* t = static_cast<T*>(r);
            r = nullptr;
            return t;
        }
        return T::create();
    }
};

namespace {

bool is_object(std::uint32_t code) {
    return code == sio_tag_string || code == sio_tag_bytes || code == sio_tag_map || code == sio_tag_list;
}

// A string or byte array holder (T) of the length the tag and the bytes
// after it give, copied from the cursor; the empty one for length 0.
template <class T>
T* take_sized(cursor& c, std::uint8_t tag) {
    std::uint64_t n = 0;
    if (!c.masked(tag & 0x0Fu, 4, n)) return nullptr;
    if (n == 0) return T::create(std::uint32_t(0));
    if (n > c.left()) return nullptr;
    T* h = T::create(reinterpret_cast<const char*>(c.p), static_cast<std::uint32_t>(n));
    if (h->length() != n) {  // no memory
        h->del_ref();
        return nullptr;
    }
    c.p += n;
    return h;
}

// The next length bytes as a cursor of their own; false when fewer are left.
bool take_inner(cursor& c, std::uint32_t length, cursor& inner) {
    if (length > c.left()) return false;
    inner.p = c.p;
    inner.end = c.p + length;
    c.p += length;
    return true;
}

}  // namespace

inline __attribute__((always_inline)) int access::read(sio_data& v, cursor& c) {
    std::uint8_t tag;
    if (!c.byte(tag)) return 0;
    const std::uint32_t code = tag & 0xF0u;
    v.tag_ = code;
    // The small integers (char to uint: most keys and values) first, in one
    // branch: the mask is bit 0 for the one-byte types, the low nibble for
    // the others; short and ushort keep two of the bytes named.
    if (code - sio_tag_char <= sio_tag_uint - sio_tag_char) {
        const std::uint32_t mask = code <= sio_tag_uchar ? tag & 1u : tag & 0x0Fu;
        if (!c.masked(mask, 4, v.raw_)) return 0;
        if (code == sio_tag_short || code == sio_tag_ushort) v.raw_ &= 0xFFFF;
        return 1;
    }
    switch (code) {
        case sio_tag_string:
            return (v.holder_ = take_sized<sio_string>(c, tag)) != nullptr;
        case sio_tag_bytes:
            return (v.holder_ = take_sized<sio_bytearray>(c, tag)) != nullptr;
        case sio_tag_map:
            return read_map(v, c);
        case sio_tag_list:
            return read_list(v, c);
        default:
            return read_scalar(c, code, tag & 0x0Fu, v.raw_) ? 1 : 0;
    }
}

int access::read_map(sio_data& v, cursor& c) {
    depth_guard depth;
    if (!depth.ok()) return 0;
    std::uint32_t length = 0, count = 0;
    cursor inner;
    if (!read_header_int(c, length) || !read_header_int(c, count) || !take_inner(c, length, inner)) return 0;
    sdata_map* m = sdata_map::create();
    for (std::uint32_t i = 0; i < count; ++i) {
        sio_data key, value;
        if (!read(key, inner) || !read(value, inner)) {
            m->del_ref();
            return 0;
        }
        // A later pair with an equal key replaces the earlier one, key and all.
        auto placed = m->entries_.try_emplace(std::move(key), std::move(value));
        if (!placed.second) {
            m->entries_.erase(placed.first);
            m->entries_.emplace(std::move(key), std::move(value));
        }
    }
    v.holder_ = m;
    return 1;
}

int access::read_list(sio_data& v, cursor& c) {
    depth_guard depth;
    if (!depth.ok()) return 0;
    sio_list* l = sio_list::create();
    v.holder_ = l;
    std::uint32_t length = 0, count = 0;
    if (!read_header_int(c, length) || !read_header_int(c, count)) return 1;  // no header: an empty list
    cursor inner;
    if (!take_inner(c, length, inner)) {
        v.clear();
        return 0;
    }
    // Every value takes at least one byte: a count beyond the length cannot
    // be honest, so it does not size the reservation.
    l->values_.reserve(std::min(count, length));
    for (std::uint32_t i = 0; i < count; ++i) {
        sio_data item;
        if (!read(item, inner)) {
            v.clear();
            return 0;
        }
        l->values_.push_back(std::move(item));
    }
    return 1;
}

void access::keep_spare(sio_data& v, spare_reader& spare) {
    refobject* h = v.holder_;
    if (!h || h->get_ref_count() != 1) return;
    if (v.tag_ == sio_tag_map) {
        if (typeid(*h) != typeid(sdata_map_reader) || !static_cast<sdata_map_reader*>(h)->entries_.empty()) return;
    } else if (v.tag_ == sio_tag_list) {
        if (typeid(*h) != typeid(sio_list_reader) || !static_cast<sio_list_reader*>(h)->values_.empty()) return;
    } else {
        return;
    }
    spare.r = h;
    v.holder_ = nullptr;
}

int access::read_lazy(sio_data& v, cursor& c, sistream* s, spare_reader& spare) {
    const std::uint8_t* start = c.p;
    std::uint8_t tag = 0;
    c.byte(tag);  // there: the caller has seen it
    const std::uint32_t code = tag & 0xF0u;
    v.tag_ = code;
    depth_guard depth;
    std::uint32_t length = 0, count = 0;
    const bool header = depth.ok() && read_header_int(c, length) && read_header_int(c, count);
    s->skip(static_cast<std::uint32_t>(c.p - start));
    if (!depth.ok()) return 0;
    if (code == sio_tag_list) {
        sio_list_reader* r = spare.take<sio_list_reader>();
        v.holder_ = r;
        r->count_ = r->index_ = 0;
        if (!header) {  // no header: no values
            r->inner_.set_data(nullptr, 0);
            return 1;
        }
        if (!take_blob(s, length, r->inner_)) {
            v.clear();
            return 0;
        }
        r->count_ = count;
        return 1;
    }
    if (!header) return 0;
    sdata_map_reader* r = spare.take<sdata_map_reader>();
    if (!take_blob(s, length, r->inner_)) {
        r->del_ref();
        return 0;
    }
    r->count_ = count;
    r->index_ = 0;
    v.holder_ = r;
    return 1;
}

int access::read_lazy_in_place(sio_data& v, cursor& c, spare_reader& spare) {
    // What read_lazy does with a memory stream, which always lends: the
    // header is consumed, then the blob borrowed when it is all there.
    std::uint8_t tag = 0;
    c.byte(tag);  // there: the caller has seen it
    const std::uint32_t code = tag & 0xF0u;
    v.tag_ = code;
    depth_guard depth;
    if (!depth.ok()) return 0;
    std::uint32_t length = 0, count = 0;
    const bool header = read_header_int(c, length) && read_header_int(c, count);
    if (code == sio_tag_list) {
        sio_list_reader* r = spare.take<sio_list_reader>();
        v.holder_ = r;
        r->count_ = r->index_ = 0;
        if (!header) {  // no header: no values
            r->inner_.set_data(nullptr, 0);
            return 1;
        }
        if (length > c.left()) {
            r->inner_.set_data(nullptr, 0);
            v.clear();
            return 0;
        }
        r->inner_.set_data(length ? c.p : nullptr, length);
        c.p += length;
        r->count_ = count;
        return 1;
    }
    if (!header || length > c.left()) return 0;
    sdata_map_reader* r = spare.take<sdata_map_reader>();
    r->inner_.set_data(length ? c.p : nullptr, length);
    c.p += length;
    r->count_ = count;
    r->index_ = 0;
    v.holder_ = r;
    return 1;
}

inline __attribute__((always_inline)) int access::read_buf(sio_data& v, cursor& c, spare_reader& spare) {
    const std::uint32_t code = *c.p & 0xF0u;
    if (code == sio_tag_map || code == sio_tag_list) return read_lazy_in_place(v, c, spare);
    return read(v, c);
}

int access::read_from_stream(sio_data& v, sistream* s) {
    std::uint8_t tag;
    if (!s->read_uchar(&tag)) return 0;
    const std::uint32_t code = tag & 0xF0u;
    v.tag_ = code;
    refobject* h = nullptr;
    switch (code) {
        case sio_tag_string:
            h = v.read_string(s, tag);
            break;
        case sio_tag_bytes:
            h = v.read_bytearray(s, tag);
            break;
        case sio_tag_map:
        case sio_tag_list: {
            depth_guard depth;
            if (!depth.ok()) return 0;
            if (code == sio_tag_map)
                h = v.read_map(s, tag);
            else
                h = v.read_list(s, tag);
            break;
        }
        default: {
            stream_reads in{s};
            return read_scalar(in, code, tag & 0x0Fu, v.raw_) ? 1 : 0;
        }
    }
    if (!h) return 0;
    v.holder_ = h;
    return 1;
}

}  // namespace sio_detail

namespace sio_detail {
namespace {

// The stream calls of the reader; a simem_stream known as one (a reader's
// own blob) is called directly.
const std::uint8_t* unread(sistream* s, cursor& c) { return unread_bytes(s, c) ? c.p : nullptr; }
const std::uint8_t* unread(simem_stream* s, cursor& c) {
    c.p = s->simem_stream::get_cur();
    c.end = c.p + s->simem_stream::get_remain_size();
    return c.p;
}
void consume(sistream* s, std::uint32_t n) { s->skip(n); }
void consume(simem_stream* s, std::uint32_t n) { s->simem_stream::skip(n); }

template <class Stream>
int read_value(sio_data& v, Stream* s) {
    spare_reader spare;
    if (&typeid(v) == &typeid(sio_data_buf)) access::keep_spare(v, spare);
    v.clear();
    if (!s) return 0;
    cursor c;
    if (!unread(s, c) || c.p == c.end) return access::read_from_stream(v, s);
    // A subclass may build its own holders for objects: those go through its
    // hooks on the stream, except for sio_data_buf, whose hooks are known
    // (plain strings and bytes, lazy readers for maps and lists). Comparing
    // the type_info addresses is enough: a type seen as different only takes
    // the slower way.
    const std::uint32_t code = *c.p & 0xF0u;
    if (is_object(code) && &typeid(v) != &typeid(sio_data)) {
        if (&typeid(v) != &typeid(sio_data_buf)) return access::read_from_stream(v, s);
        if (code == sio_tag_map || code == sio_tag_list) return access::read_lazy(v, c, s, spare);
    }
    const std::uint8_t* start = c.p;
    const int ok = access::read(v, c);
    consume(s, static_cast<std::uint32_t>(c.p - start));
    return ok;
}


// A value of exactly this type builds the plain holders, one of exactly
// sio_data_buf the lazy readers; any other subclass reads through its hooks.
enum class holder_kind { plain, buf, hooks };
inline holder_kind kind_of(const sio_data& v) {
    const std::type_info& t = typeid(v);
    if (&t == &typeid(sio_data)) return holder_kind::plain;
    if (&t == &typeid(sio_data_buf)) return holder_kind::buf;
    return holder_kind::hooks;
}

// Clears v (keeping a lazy reader it alone holds for reuse) and reads one
// value from c; false leaves the reason in the value as read_value would.
inline __attribute__((always_inline)) int read_at_cursor(sio_data& v, holder_kind kind, cursor& c) {
    if (kind == holder_kind::plain) {
        v.clear();
        return access::read(v, c);
    }
    spare_reader spare;
    access::keep_spare(v, spare);
    v.clear();
    if (c.p == c.end) return 0;
    return access::read_buf(v, c, spare);
}

}  // namespace

int access::read_in_place(sio_data& v, simem_stream& s) {
    const holder_kind kind = kind_of(v);
    if (kind == holder_kind::hooks) return read_value(v, &s);
    cursor c;
    c.p = s.simem_stream::get_cur();
    c.end = c.p + s.simem_stream::get_remain_size();
    const std::uint8_t* start = c.p;
    const int ok = read_at_cursor(v, kind, c);
    if (c.p != start) s.simem_stream::skip(static_cast<std::uint32_t>(c.p - start));
    return ok;
}

int access::read_pair_in_place(sio_data& key, sio_data& value, simem_stream& s) {
    const holder_kind key_kind = kind_of(key), value_kind = kind_of(value);
    if (key_kind == holder_kind::hooks || value_kind == holder_kind::hooks)
        return read_value(key, &s) && read_value(value, &s) ? 1 : 0;
    cursor c;
    c.p = s.simem_stream::get_cur();
    c.end = c.p + s.simem_stream::get_remain_size();
    const std::uint8_t* start = c.p;
    const int ok = read_at_cursor(key, key_kind, c) && read_at_cursor(value, value_kind, c) ? 1 : 0;
    if (c.p != start) s.simem_stream::skip(static_cast<std::uint32_t>(c.p - start));
    return ok;
}

int read_in_place(sio_data& v, simem_stream& s) { return access::read_in_place(v, s); }
int read_pair_in_place(sio_data& key, sio_data& value, simem_stream& s) {
    return access::read_pair_in_place(key, value, s);
}

}  // namespace sio_detail

int sio_data_read(sio_data& v, sistream* s) { return sio_detail::read_value(v, s); }

int sio_read_bytes_in_place(sistream* s, const std::uint8_t*& bytes, std::uint32_t& length) {
    sio_detail::cursor c;
    if (!s || !sio_detail::unread_bytes(s, c)) return 0;
    const std::uint8_t* start = c.p;
    std::uint8_t tag = 0;
    std::uint64_t n = 0;
    if (!c.byte(tag) || (tag & 0xF0u) != sio_tag_bytes || !c.masked(tag & 0x0Fu, 4, n) || n > c.left()) return 0;
    bytes = n ? c.p : nullptr;
    length = static_cast<std::uint32_t>(n);
    c.p += n;
    s->skip(static_cast<std::uint32_t>(c.p - start));
    return 1;
}

}  // namespace clib
