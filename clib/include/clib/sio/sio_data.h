#pragma once
// The sio typed value encoding: one tag byte whose high nibble names the
// type, then the value with as few bytes as it needs.
//
//   0x00 bool    value in bit 0 of the tag's low nibble, nothing follows
//   0x10 char, 0x20 uchar, 0x30 short, 0x40 ushort, 0x50 int, 0x60 uint
//                low nibble = byte mask: bit k set when byte k (little-endian)
//                is non-zero; only those bytes follow, lowest first
//   0x70 float, 0x80 double   the 4 / 8 raw bytes
//   0x90 int64, 0xF0 uint64, 0xE0 long (a 32-bit value in the 64-bit form)
//                one mask byte for the 8 bytes, then the non-zero bytes
//   0xA0 string, 0xB0 bytes   the length as a masked integer in the low
//                nibble, then the bytes (no terminator)
//   0xC0 map, 0xD0 list       a blob: length and count as uint values, then
//                count values (count key/value pairs for a map) filling
//                exactly length bytes
//
// A clib::sio_data holds one value: scalars by value, strings, byte arrays,
// maps and lists through a reference-counted holder that copies share.
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

#include "clib/memory/memory_allocator.h"
#include "clib/object/refobject.h"

namespace clib {

class sistream;
class sostream;
class sdata_map;
class sdata_map_reader;
class sio_list;
class sio_list_reader;
namespace sio_detail {
struct access;  // the value reader's fast path
}

// Type codes (the high nibble of a tag byte; the in-memory tag).
enum sio_type : std::uint32_t {
    sio_tag_bool = 0x00,
    sio_tag_char = 0x10,
    sio_tag_uchar = 0x20,
    sio_tag_short = 0x30,
    sio_tag_ushort = 0x40,
    sio_tag_int = 0x50,
    sio_tag_uint = 0x60,
    sio_tag_float = 0x70,
    sio_tag_double = 0x80,
    sio_tag_int64 = 0x90,
    sio_tag_string = 0xA0,
    sio_tag_bytes = 0xB0,
    sio_tag_map = 0xC0,
    sio_tag_list = 0xD0,
    sio_tag_long = 0xE0,
    sio_tag_uint64 = 0xF0,
};

// Maps and lists nested deeper than this fail to read. Real data (UI
// records, message descriptions) nests a handful of levels; the limit keeps
// a hostile blob from exhausting the stack.
constexpr std::uint32_t sio_max_depth = 64;

// A string holder: length text bytes, 0-terminated (may hold 0 bytes inside).
class sio_string : public refobject {
public:
    // From a NUL-terminated text (null gives the empty text).
    static sio_string* create(const char* text);
    // From n bytes of data (null data gives n zero bytes).
    static sio_string* create(const char* data, std::uint32_t n);
    // n zero bytes, for filling through data().
    static sio_string* create(std::uint32_t n);

    // The text, never null ("" when empty or when allocation failed).
    const char* c_str() const { return length_ ? data_ : ""; }
    char* data() { return data_; }
    std::uint32_t length() const { return length_; }
    std::uint32_t capacity() const { return capacity_; }

protected:
    sio_string(const char* data, std::uint32_t n, bool copy);
    ~sio_string() override;

private:
    // The holder and its n + 1 text bytes in one block (copy: from data).
    static sio_string* make(const char* data, std::uint32_t n, bool copy);
    sio_string(char* text, const char* data, std::uint32_t n, bool copy);

    std::uint32_t capacity_ = 0;
    std::uint32_t length_ = 0;
    char* data_ = nullptr;
    bool text_inside_ = false;  // data_ is part of this object's own block
};

// A byte array holder.
class sio_bytearray : public refobject {
public:
    // n bytes, each set to fill.
    static sio_bytearray* create(std::uint32_t n, std::uint8_t fill = 0);
    // A copy of n bytes of data.
    static sio_bytearray* create(const void* data, std::uint32_t n);

    // Null when the array is empty.
    std::uint8_t* data() { return length_ ? data_ : nullptr; }
    const std::uint8_t* data() const { return length_ ? data_ : nullptr; }
    std::uint32_t length() const { return length_; }
    std::uint32_t capacity() const { return capacity_; }

protected:
    sio_bytearray(std::uint32_t n, std::uint8_t fill);
    ~sio_bytearray() override;

private:
    std::uint32_t capacity_ = 0;
    std::uint32_t length_ = 0;
    std::uint8_t* data_ = nullptr;
};

// Scalars are built from the C++ type of the same width and sign; there is
// deliberately no constructor from long, long long or size_t (pick int,
// unsigned, make_int64 or make_uint64), so a wide value is never narrowed
// silently. A const char* makes a string, never a bool.
class sio_data {
public:
    sio_data() = default;  // bool false
    // Defined here: a message is built from hundreds of them.
    sio_data(bool v) : tag_(sio_tag_bool), raw_(v ? 1 : 0) {}
    sio_data(char v) : tag_(sio_tag_char), raw_(static_cast<std::uint8_t>(v)) {}
    sio_data(signed char v) : tag_(sio_tag_char), raw_(static_cast<std::uint8_t>(v)) {}
    sio_data(unsigned char v) : tag_(sio_tag_uchar), raw_(v) {}
    sio_data(short v) : tag_(sio_tag_short), raw_(static_cast<std::uint16_t>(v)) {}
    sio_data(unsigned short v) : tag_(sio_tag_ushort), raw_(v) {}
    sio_data(int v) : tag_(sio_tag_int), raw_(static_cast<std::uint32_t>(v)) {}
    sio_data(unsigned int v) : tag_(sio_tag_uint), raw_(v) {}
    sio_data(float v);
    sio_data(double v);
    // int64 from its two 32-bit halves.
    sio_data(std::int32_t low, std::int32_t high);
    // Strings: a new holder with a copy of the text.
    sio_data(const char* text);
    sio_data(const std::string& text);
    sio_data(const clib::string& text);
    // Objects: takes one reference on the holder (null allowed).
    sio_data(sio_string* s);
    sio_data(sio_bytearray* b);
    sio_data(sdata_map* m);
    sio_data(sio_list* l);
    // The same, taking over the caller's reference instead of taking one
    // more (null allowed): a holder just made goes into its value without a
    // reference taken and dropped.
    static sio_data adopt(sio_string* s) { return sio_data(sio_tag_string, s); }
    static sio_data adopt(sio_bytearray* b) { return sio_data(sio_tag_bytes, b); }
    static sio_data adopt(sdata_map* m);
    static sio_data adopt(sio_list* l);
    // Any other pointer would otherwise become a bool value.
    template <class T, class = typename std::enable_if<!std::is_convertible<T*, const refobject*>::value &&
                                                       !std::is_same<typename std::remove_cv<T>::type, char>::value>::type>
    sio_data(T*) = delete;

    // The types without a constructor of their own.
    static sio_data make_int64(std::int64_t v);
    static sio_data make_uint64(std::uint64_t v);
    static sio_data make_long(std::int32_t v);
    static sio_data make_string(const char* data, std::uint32_t n);
    static sio_data make_bytes(const void* data, std::uint32_t n);

    // Copies share the holder (one more reference). Defined here: decoded
    // values are moved and dropped by the hundred.
    sio_data(const sio_data& o) : tag_(o.tag_), raw_(o.raw_), holder_(o.holder_) {
        if (holder_) holder_->add_ref();
    }
    sio_data(sio_data&& o) noexcept : tag_(o.tag_), raw_(o.raw_), holder_(o.holder_) {
        o.holder_ = nullptr;
        o.raw_ = 0;
    }
    sio_data& operator=(const sio_data& o);
    sio_data& operator=(sio_data&& o) noexcept;
    // Becomes a map value holding m (one reference taken; null allowed).
    sio_data& operator=(sdata_map* m);
    virtual ~sio_data() { clear(); }

    // Drops the holder's reference and zeroes the value; the tag stays.
    void clear() {
        refobject* old = holder_;
        holder_ = nullptr;
        raw_ = 0;
        if (old) old->del_ref();
    }

    std::uint32_t get_tag() const { return tag_; }
    bool is_object() const;

    // The text of a string value, else "".
    std::string get_string() const;
    sio_string* get_string_holder() const;
    // The map / list holder when the tag matches, else null.
    sdata_map* get_map() const;
    sio_list* get_list() const;
    // Bytes and length of a byte-array value, else null and 0.
    const std::uint8_t* get_bytearray(std::uint32_t& length) const;
    sio_bytearray* get_bytearray_holder() const;

    // The 8 value bytes as stored (scalars in their own width in the low
    // bytes, higher bytes 0); object values read 0.
    std::uint64_t get_raw() const { return raw_; }
    // The low bytes reinterpreted, whatever the type (no conversion).
    bool get_bool() const { return (raw_ & 0xFF) != 0; }
    std::int8_t get_char() const { return static_cast<std::int8_t>(raw_); }
    std::uint8_t get_uchar() const { return static_cast<std::uint8_t>(raw_); }
    std::int16_t get_short() const { return static_cast<std::int16_t>(raw_); }
    std::uint16_t get_ushort() const { return static_cast<std::uint16_t>(raw_); }
    std::int32_t get_int() const { return static_cast<std::int32_t>(raw_); }
    std::uint32_t get_uint() const { return static_cast<std::uint32_t>(raw_); }
    float get_float() const;
    double get_double() const;
    std::int64_t get_int64() const { return static_cast<std::int64_t>(raw_); }
    std::uint64_t get_uint64() const { return raw_; }
    // Numeric value by type (signed types sign-extended, floats truncated
    // toward zero and saturated; non-numbers give 0).
    std::int64_t to_int64() const;
    double to_double() const;

    // How the value reader builds object values; a subclass may choose other
    // holders (sio_data_buf reads maps and lists lazily). Each returns a new
    // holder with one reference, or null on failure.
    virtual sio_bytearray* read_bytearray(sistream* s, std::uint8_t tag);
    virtual sio_string* read_string(sistream* s, std::uint8_t tag);
    virtual sdata_map* read_map(sistream* s, std::uint8_t tag);
    virtual sio_list* read_list(sistream* s, std::uint8_t tag);

private:
    // A value of the given object tag holding h (its reference adopted).
    sio_data(std::uint32_t tag, refobject* h) : tag_(tag), holder_(h) {}
    friend int sio_data_read(sio_data& value, sistream* s);
    friend struct sio_detail::access;
    void set_holder(std::uint32_t tag, refobject* h);  // adopts h's reference

    std::uint32_t tag_ = sio_tag_bool;
    std::uint64_t raw_ = 0;         // scalar bytes, 0 for objects
    refobject* holder_ = nullptr;   // string, bytes, map or list holder
};

// A value whose maps and lists are read as lazy readers (sdata_map_reader,
// sio_list_reader) that borrow the source memory when the stream can lend
// it: that memory must outlive the readers.
class sio_data_buf : public sio_data {
public:
    using sio_data::sio_data;
    sio_data_buf() = default;
    sio_data_buf(const sio_data& v) : sio_data(v) {}
    using sio_data::operator=;

    sdata_map* read_map(sistream* s, std::uint8_t tag) override;
    sio_list* read_list(sistream* s, std::uint8_t tag) override;

    // The held reader when the value is a map / list read that way, else null.
    sdata_map_reader* get_map_reader() const;
    sio_list_reader* get_list_reader() const;
};

// Reads one value; 1 when a whole value was read. The value is cleared
// first; when not even the tag can be read it keeps its tag. Holders made
// by a failed read are dropped.
int sio_data_read(sio_data& value, sistream* s);
// Reads one byte array value without copying it, from a stream whose unread
// bytes are contiguous (a memory stream): bytes then points into the stream's
// memory (null for an empty array), which must outlive its use. 1 when a
// whole byte array was read; 0, with nothing consumed and the outputs left
// alone, when the stream cannot lend its memory or the next value is not a
// whole byte array (sio_data_read then reads it, or fails, as usual).
int sio_read_bytes_in_place(sistream* s, const std::uint8_t*& bytes, std::uint32_t& length);
// Appends one value; 1, or 0 when the stream failed or a map or list value
// (at any depth) has no holder. A map or list that fails inside may leave
// its first bytes in the stream; the list and map writers roll them back.
int sio_data_write(const sio_data& value, sostream* s);

// A 32-bit value as one masked integer under tag (type code, low nibble 0).
int sio_write_uint(sostream* s, std::uint32_t v, std::uint32_t tag = sio_tag_uint);
int sio_write_int(sostream* s, std::int32_t v, std::uint32_t tag = sio_tag_int);
// A string value; null text or stream: 0.
int sio_write_string(sostream* s, const char* text);
int sio_write_string(sostream* s, const std::string& text);

// Equality and hash used by map keys: different tags never match (int 5 is
// not uint 5); floats compare as numbers (0.0 == -0.0, NaN matches nothing);
// strings by text; bytes, maps and lists only by holder identity.
bool operator==(const sio_data& a, const sio_data& b);
inline bool operator!=(const sio_data& a, const sio_data& b) { return !(a == b); }
std::size_t hash_value(const sio_data& v);

// Integer keys (the usual ones: property and field ids) are hashed and
// compared here; everything else by hash_value and operator==.
struct sio_data_hash {
    std::size_t operator()(const sio_data& v) const {
        const std::uint32_t tag = v.get_tag();
        if (tag == sio_tag_int || tag == sio_tag_uint) return v.get_uint();
        return hash_value(v);
    }
};
struct sio_data_equal {
    bool operator()(const sio_data& a, const sio_data& b) const {
        const std::uint32_t tag = a.get_tag();
        if (tag != b.get_tag()) return false;
        if (tag == sio_tag_int || tag == sio_tag_uint) return a.get_uint() == b.get_uint();
        return a == b;
    }
};

}  // namespace clib
