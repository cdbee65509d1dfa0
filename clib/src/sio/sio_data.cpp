// sio values: holders, the value reader and writer, equality and hash.
#include "clib/sio/sio_data.h"

#include <boost/functional/hash.hpp>
#include <cstring>
#include <typeinfo>
#include <utility>

#include "clib/base/saturate.h"
#include "clib/memory/memory_manager.h"
#include "clib/sio/sdata_map.h"
#include "clib/sio/sio_list.h"
#include "clib/stream/sstream.h"
#include "sio/sio_internal.h"

namespace clib {

namespace {

// Four-byte payloads (int, uint, long, float) live in the low 32 bits of raw_.
std::uint32_t low32(std::uint64_t v) { return static_cast<std::uint32_t>(v); }

}  // namespace

// ---- shared pieces --------------------------------------------------------

namespace sio_detail {

// Reads one byte for each set bit among the low width bits of mask and puts the byte for bit k at
// byte position k of out; unset positions stay zero. Example: mask 0b0101 and width 4 read two
// bytes b0 and b1, giving out = b0 | b1 << 16.
int read_masked(sistream* s, std::uint32_t mask, unsigned width, std::uint64_t& out) {
    std::uint8_t bytes[8];
    unsigned n = 0;
    for (unsigned k = 0; k < width; ++k)
        if (mask >> k & 1) ++n;
    out = 0;
    // With no bits set nothing is read and the value is 0.
    if (n == 0) return 1;
    if (!s->read(bytes, n)) return 0;
    unsigned i = 0;
    for (unsigned k = 0; k < width; ++k)
        if (mask >> k & 1) out |= std::uint64_t(bytes[i++]) << (8 * k);
    return 1;
}

// Reads the body length and then the item count. When unread_bytes exposes the stream's buffer,
// both are parsed from a cursor and the consumed bytes are skipped afterwards; otherwise they are
// read through the stream.
int read_blob_header(sistream* s, std::uint32_t& length, std::uint32_t& count) {
    cursor c;
    if (!unread_bytes(s, c)) {
        stream_reads in{s};
        return read_header_int(in, length) && read_header_int(in, count);
    }
    const std::uint8_t* start = c.p;
    const bool ok = read_header_int(c, length) && read_header_int(c, count);
    // The skip runs even when parsing failed, so the stream moves past whatever bytes the cursor
    // examined.
    s->skip(static_cast<std::uint32_t>(c.p - start));
    return ok;
}

// Makes inner view the next length bytes. It borrows the stream's memory when get_read_ptr can
// give it and copies into inner's own buffer otherwise. On failure inner is left empty.
int take_blob(sistream* s, std::uint32_t length, simem_stream& inner) {
    inner.set_data(nullptr, 0);
    if (length == 0) return 1;
    if (const std::uint8_t* p = s->get_read_ptr(length)) {
        inner.set_data(p, length);
        return 1;
    }
    // Checked before resizing, so a length larger than the stream allocates nothing.
    if (s->get_remain_size() < length) return 0;
    if (!inner.resize(length)) return 0;
    if (!s->read(inner.get_buffer(), length)) {
        inner.set_data(nullptr, 0);
        return 0;
    }
    return 1;
}

// The header is two masked unsigned integers, size then count, built in one buffer and written
// with a single call before the body.
int write_blob(sostream* s, std::uint32_t count, const std::uint8_t* body, std::uint32_t size) {
    if (!s) return 0;
    std::uint8_t head[10];
    unsigned n = put_masked(head, sio_tag_uint, size, 4);
    n += put_masked(head + n, sio_tag_uint, count, 4);
    if (!s->write(head, n)) return 0;
    if (size == 0) return 1;  // nothing more to write (some streams refuse 0 bytes)
    return s->write(body, size);
}

// Per thread, so reads on different threads keep separate nesting counts.
__thread std::uint32_t read_depth = 0;

}  // namespace sio_detail

using namespace sio_detail;

// ---- holders ---------------------------------------------------------------

sio_string::sio_string(const char* data, std::uint32_t n, bool copy) {
    // Length 0 leaves the members at their defaults: the empty text, with nothing allocated.
    if (n == 0) return;
    // n + 1 is computed in size_t, so n = 0xFFFFFFFF does not wrap to 0.
    data_ = static_cast<char*>(pool().allocate(std::size_t(n) + 1));
    if (!data_) return;  // no memory: the empty text
    // Without copy, or with null data, the n bytes are zeroed; create(n) uses this to get a buffer
    // that a read then fills.
    if (copy && data)
        std::memcpy(data_, data, n);
    else
        std::memset(data_, 0, n);
    data_[n] = 0;
    // The capacity counts the terminating zero.
    capacity_ = n + 1;
    length_ = n;
}

// The text lies in the same pool block as the object, and text_inside_ tells the destructor not to
// free it separately.
sio_string::sio_string(char* text, const char* data, std::uint32_t n, bool copy)
    : capacity_(n + 1), length_(n), data_(text), text_inside_(true) {
    if (copy && data)
        std::memcpy(data_, data, n);
    else
        std::memset(data_, 0, n);
    data_[n] = 0;
}

sio_string::~sio_string() {
    if (!text_inside_) pool().free(data_);
}

sio_string* sio_string::make(const char* data, std::uint32_t n, bool copy) {
    // One allocation instead of two: the text follows the object in its
    // block, and the block goes back whole when the object is deleted.
    if (n != 0 && n < 0xFFFFFFFFu) {
        if (void* block = pool().allocate(sizeof(sio_string) + std::size_t(n) + 1)) {
            char* text = static_cast<char*>(block) + sizeof(sio_string);
            return new (block) sio_string(text, data, n, copy);
        }
    }
    return new sio_string(data, n, copy);  // empty text, or memory is short
}

sio_string* sio_string::create(const char* text) {
    // A null text gives the empty string.
    return make(text, text ? static_cast<std::uint32_t>(std::strlen(text)) : 0, true);
}
sio_string* sio_string::create(const char* data, std::uint32_t n) { return make(data, n, true); }
// The n bytes start zeroed, ready to be filled.
sio_string* sio_string::create(std::uint32_t n) { return make(nullptr, n, false); }

sio_bytearray::sio_bytearray(std::uint32_t n, std::uint8_t fill) {
    if (n == 0) return;
    data_ = static_cast<std::uint8_t*>(pool().allocate(n));
    // No memory: the array stays empty with length 0.
    if (!data_) return;
    std::memset(data_, fill, n);
    capacity_ = length_ = n;
}

sio_bytearray::~sio_bytearray() { pool().free(data_); }

sio_bytearray* sio_bytearray::create(std::uint32_t n, std::uint8_t fill) { return new sio_bytearray(n, fill); }

sio_bytearray* sio_bytearray::create(const void* data, std::uint32_t n) {
    auto* b = new sio_bytearray(n, 0);
    // Copying only when length_ is set means a failed allocation gives an empty array instead of a
    // write through null.
    if (data && b->length_) std::memcpy(b->data_, data, n);
    return b;
}

// ---- sio_data --------------------------------------------------------------

namespace {
// Copies the value's bytes into the low end of a zeroed 64-bit word; a float fills the low 4 bytes
// and leaves the high 4 at zero.
template <class T>
std::uint64_t bits_of(T v) {
    std::uint64_t out = 0;
    std::memcpy(&out, &v, sizeof v);
    return out;
}
}  // namespace

sio_data::sio_data(float v) : tag_(sio_tag_float), raw_(bits_of(v)) {}
sio_data::sio_data(double v) : tag_(sio_tag_double), raw_(bits_of(v)) {}
// low goes through uint32 first so its sign does not spread into the high half. Example: low -1
// and high 1 give raw 0x00000001FFFFFFFF.
sio_data::sio_data(std::int32_t low, std::int32_t high)
    : tag_(sio_tag_int64),
      raw_(std::uint64_t(static_cast<std::uint32_t>(high)) << 32 | static_cast<std::uint32_t>(low)) {}

sio_data::sio_data(const char* text) : tag_(sio_tag_string), holder_(sio_string::create(text)) {}
sio_data::sio_data(const std::string& text)
    : tag_(sio_tag_string),
      holder_(sio_string::create(text.data(), static_cast<std::uint32_t>(text.size()))) {}
sio_data::sio_data(const clib::string& text)
    : tag_(sio_tag_string),
      holder_(sio_string::create(text.data(), static_cast<std::uint32_t>(text.size()))) {}

// These take a new reference, and the caller keeps its own.
sio_data::sio_data(sio_string* s) : tag_(sio_tag_string), holder_(s) {
    if (s) s->add_ref();
}
sio_data::sio_data(sio_bytearray* b) : tag_(sio_tag_bytes), holder_(b) {
    if (b) b->add_ref();
}
sio_data::sio_data(sdata_map* m) : tag_(sio_tag_map), holder_(m) {
    if (m) m->add_ref();
}
sio_data::sio_data(sio_list* l) : tag_(sio_tag_list), holder_(l) {
    if (l) l->add_ref();
}

// Defined here, where the holders' bases are known (adopting a pointer of
// a derived class needs the conversion to refobject).
sio_data sio_data::adopt(sdata_map* m) { return sio_data(sio_tag_map, m); }
sio_data sio_data::adopt(sio_list* l) { return sio_data(sio_tag_list, l); }

sio_data sio_data::make_int64(std::int64_t v) {
    sio_data d;
    d.tag_ = sio_tag_int64;
    d.raw_ = static_cast<std::uint64_t>(v);
    return d;
}

sio_data sio_data::make_uint64(std::uint64_t v) {
    sio_data d;
    d.tag_ = sio_tag_uint64;
    d.raw_ = v;
    return d;
}

sio_data sio_data::make_long(std::int32_t v) {
    sio_data d;
    d.tag_ = sio_tag_long;
    // The cast through uint32 stores a negative value zero-extended: -1 gives raw
    // 0x00000000FFFFFFFF.
    d.raw_ = static_cast<std::uint32_t>(v);
    return d;
}

sio_data sio_data::make_string(const char* data, std::uint32_t n) {
    sio_data d;
    // set_holder adds no reference, so the one create returns becomes this value's.
    d.set_holder(sio_tag_string, sio_string::create(data, n));
    return d;
}

sio_data sio_data::make_bytes(const void* data, std::uint32_t n) {
    sio_data d;
    d.set_holder(sio_tag_bytes, sio_bytearray::create(data, n));
    return d;
}

sio_data& sio_data::operator=(const sio_data& o) {
    // Take the new reference before dropping the old one: assigning a value
    // to itself (or to a copy sharing its holder) must not free the holder.
    if (o.holder_) o.holder_->add_ref();
    refobject* old = holder_;
    tag_ = o.tag_;
    raw_ = o.raw_;
    holder_ = o.holder_;
    if (old) old->del_ref();
    return *this;
}

sio_data& sio_data::operator=(sio_data&& o) noexcept {
    // Without this check, nulling o.holder_ would also null this value's holder, and the old
    // holder would then be released while still in use.
    if (this == &o) return *this;
    refobject* old = holder_;
    tag_ = o.tag_;
    raw_ = o.raw_;
    holder_ = o.holder_;
    // The source gives up its reference, so its destructor drops nothing; its tag is left as it
    // was.
    o.holder_ = nullptr;
    o.raw_ = 0;
    if (old) old->del_ref();
    return *this;
}

// Unlike set_holder, this takes a new reference on m, which the caller keeps.
sio_data& sio_data::operator=(sdata_map* m) {
    if (m) m->add_ref();
    refobject* old = holder_;
    tag_ = sio_tag_map;
    raw_ = 0;
    holder_ = m;
    if (old) old->del_ref();
    return *this;
}

// Adopts h without add_ref, drops the old holder last, and clears raw_ so no number is left behind
// an object.
void sio_data::set_holder(std::uint32_t tag, refobject* h) {
    refobject* old = holder_;
    tag_ = tag;
    raw_ = 0;
    holder_ = h;
    if (old) old->del_ref();
}

bool sio_data::is_object() const {
    return tag_ == sio_tag_string || tag_ == sio_tag_bytes || tag_ == sio_tag_map || tag_ == sio_tag_list;
}

sio_string* sio_data::get_string_holder() const {
    return tag_ == sio_tag_string ? static_cast<sio_string*>(holder_) : nullptr;
}

std::string sio_data::get_string() const {
    const sio_string* s = get_string_holder();
    // A non-string value or an empty holder gives the empty string.
    return s && s->length() ? std::string(s->c_str(), s->length()) : std::string();
}

sdata_map* sio_data::get_map() const { return tag_ == sio_tag_map ? static_cast<sdata_map*>(holder_) : nullptr; }
sio_list* sio_data::get_list() const { return tag_ == sio_tag_list ? static_cast<sio_list*>(holder_) : nullptr; }

sio_bytearray* sio_data::get_bytearray_holder() const {
    return tag_ == sio_tag_bytes ? static_cast<sio_bytearray*>(holder_) : nullptr;
}

const std::uint8_t* sio_data::get_bytearray(std::uint32_t& length) const {
    const sio_bytearray* b = get_bytearray_holder();
    length = b ? b->length() : 0;
    return b ? b->data() : nullptr;
}

float sio_data::get_float() const {
    std::uint32_t bits = low32(raw_);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

double sio_data::get_double() const {
    double d;
    std::memcpy(&d, &raw_, 8);
    return d;
}

// Narrow types widen with their sign (char, short and int sign-extend). A uint64 above INT64_MAX
// comes back negative. Float and double saturate at the int64 limits, and object values give 0.
std::int64_t sio_data::to_int64() const {
    switch (tag_) {
        case sio_tag_bool: return raw_ & 1;
        case sio_tag_char: return get_char();
        case sio_tag_uchar: return get_uchar();
        case sio_tag_short: return get_short();
        case sio_tag_ushort: return get_ushort();
        case sio_tag_int:
        case sio_tag_long: return get_int();
        case sio_tag_uint: return get_uint();
        case sio_tag_int64:
        case sio_tag_uint64: return static_cast<std::int64_t>(raw_);
        case sio_tag_float: return saturate_cast<std::int64_t>(get_float());
        case sio_tag_double: return saturate_cast<std::int64_t>(get_double());
        default: return 0;
    }
}

double sio_data::to_double() const {
    switch (tag_) {
        case sio_tag_float: return get_float();
        case sio_tag_double: return get_double();
        // A uint64 converts directly, so values above INT64_MAX keep their size instead of passing
        // through a negative int64.
        case sio_tag_uint64: return static_cast<double>(raw_);
        default: return static_cast<double>(to_int64());
    }
}

// ---- object reads -------------------------------------------------------------

namespace {

// A string or byte array holder (T) of the length the tag and the bytes after
// it give, filled from the stream; the empty one for length 0.
template <class T>
T* read_sized(sistream* s, std::uint8_t tag) {
    std::uint64_t n = 0;
    // The low four bits of the tag are the mask of which length bytes follow.
    if (!read_masked(s, tag & 0x0F, 4, n)) return nullptr;
    if (n == 0) return T::create(std::uint32_t(0));
    // Nothing is allocated for a length the stream cannot hold.
    if (n > s->get_remain_size()) return nullptr;
    T* h = T::create(static_cast<std::uint32_t>(n));
    // The length check also catches a failed allocation, which falls back to an empty holder of
    // length 0.
    if (h->length() != n || !s->read(h->data(), static_cast<std::uint32_t>(n))) {
        // Drops the only reference, freeing the holder.
        h->del_ref();
        return nullptr;
    }
    return h;
}

}  // namespace

sio_string* sio_data::read_string(sistream* s, std::uint8_t tag) { return read_sized<sio_string>(s, tag); }

sio_bytearray* sio_data::read_bytearray(sistream* s, std::uint8_t tag) { return read_sized<sio_bytearray>(s, tag); }

namespace {

// A new T (a map or list holder, or its lazy reader) read from the stream;
// null, with nothing left over, when it cannot be read.
template <class T>
T* create_read(sistream* s) {
    T* v = T::create();
    if (!v->read(s)) {
        v->del_ref();
        return nullptr;
    }
    return v;
}

}  // namespace

sdata_map* sio_data::read_map(sistream* s, std::uint8_t) { return create_read<sdata_map>(s); }

sio_list* sio_data::read_list(sistream* s, std::uint8_t) { return create_read<sio_list>(s); }

// Maps and lists read into this value become lazy readers that keep a view of the blob instead of
// filling a table. A null stream returns null before anything is created.
sdata_map* sio_data_buf::read_map(sistream* s, std::uint8_t) {
    if (!s) return nullptr;
    return create_read<sdata_map_reader>(s);
}

sio_list* sio_data_buf::read_list(sistream* s, std::uint8_t) {
    if (!s) return nullptr;
    return create_read<sio_list_reader>(s);
}

// The readers this value's reads make are exactly of the reader types; a
// holder of just that type needs no search of the class hierarchy.
sdata_map_reader* sio_data_buf::get_map_reader() const {
    sdata_map* m = get_map();
    if (m && typeid(*m) == typeid(sdata_map_reader)) return static_cast<sdata_map_reader*>(m);
    // A class derived from the reader is still found through the slower cast.
    return dynamic_cast<sdata_map_reader*>(m);
}
sio_list_reader* sio_data_buf::get_list_reader() const {
    sio_list* l = get_list();
    if (l && typeid(*l) == typeid(sio_list_reader)) return static_cast<sio_list_reader*>(l);
    return dynamic_cast<sio_list_reader*>(l);
}

// ---- equality and hash ------------------------------------------------------

namespace {
std::uint32_t text_length(const sio_data& v) {
    const sio_string* s = v.get_string_holder();
    // A value that is not a string counts as empty text.
    return s ? s->length() : 0;
}
const char* text_of(const sio_data& v) {
    const sio_string* s = v.get_string_holder();
    return s ? s->c_str() : "";
}
}  // namespace

// Tags must match, so an int 1 and a long 1 differ. Within a tag, only the bytes of the type's
// width are compared, so bits above them do not matter.
bool operator==(const sio_data& a, const sio_data& b) {
    if (a.get_tag() != b.get_tag()) return false;
    const std::uint64_t x = a.get_raw(), y = b.get_raw();
    switch (a.get_tag()) {
        case sio_tag_bool:
        case sio_tag_char:
        case sio_tag_uchar: return (x & 0xFF) == (y & 0xFF);
        case sio_tag_short:
        case sio_tag_ushort: return (x & 0xFFFF) == (y & 0xFFFF);
        case sio_tag_int:
        case sio_tag_uint:
        case sio_tag_long: return low32(x) == low32(y);
        // Compared by value: 0.0f equals -0.0f, and a NaN equals nothing, itself included.
        case sio_tag_float: return a.get_float() == b.get_float();
        case sio_tag_double: return a.get_double() == b.get_double();
        case sio_tag_int64:
        case sio_tag_uint64: return x == y;
        case sio_tag_string: {
            const std::uint32_t n = text_length(a);
            return n == text_length(b) && std::memcmp(text_of(a), text_of(b), n) == 0;
        }
        // The getters return null for other tags, so each comparison tests only the matching kind.
        // Two byte arrays with the same contents are unequal unless they share a holder.
        default:  // bytes, map, list: the same holder only
            return a.get_map() == b.get_map() && a.get_list() == b.get_list() &&
                   a.get_bytearray_holder() == b.get_bytearray_holder();
    }
}

// Values equal under == must hash alike; this is what lets sio_data serve as a map key.
std::size_t hash_value(const sio_data& v) {
    const std::uint64_t x = v.get_raw();
    switch (v.get_tag()) {
        case sio_tag_bool:
        case sio_tag_uchar: return x & 0xFF;
        // char and short widen with their sign, so -1 hashes as all ones.
        case sio_tag_char: return static_cast<std::size_t>(static_cast<std::int64_t>(v.get_char()));
        case sio_tag_short: return static_cast<std::size_t>(static_cast<std::int64_t>(v.get_short()));
        case sio_tag_ushort: return v.get_ushort();
        case sio_tag_int:
        case sio_tag_uint: return low32(x);
        // Zero hashes as 0 because 0.0f and -0.0f compare equal but have different bits.
        case sio_tag_float: return v.get_float() == 0.0f ? 0 : low32(x);
        case sio_tag_double: return v.get_double() == 0.0 ? 0 : boost::hash<double>()(v.get_double());
        case sio_tag_int64: return boost::hash<std::int64_t>()(static_cast<std::int64_t>(x));
        case sio_tag_long:
        case sio_tag_uint64: return boost::hash<std::uint64_t>()(x);
        case sio_tag_string: {
            // Hashes exactly the length bytes that == compares with memcmp, so embedded zero bytes
            // count.
            const auto* p = reinterpret_cast<const signed char*>(text_of(v));
            return boost::hash_range(p, p + text_length(v));
        }
        case sio_tag_bytes: return reinterpret_cast<std::size_t>(v.get_bytearray_holder());
        case sio_tag_map: return reinterpret_cast<std::size_t>(v.get_map());
        case sio_tag_list: return reinterpret_cast<std::size_t>(v.get_list());
    }
    // A tag outside the listed ones hashes to 0.
    return 0;
}

}  // namespace clib
