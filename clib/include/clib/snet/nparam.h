#pragma once
// Field descriptions of the message schema, and the ordered field list that
// messages and structures are made of.
//
// A field's type code is the sio type code of the value that carries it
// (0 bool, 16 char, 32 uchar, 48 short, 64 ushort, 80 int, 96 uint,
// 112 float, 128 double, 144 int64, 160 string), or 224 for a structure
// named by the field's type name. Array mode 2 makes the field a list of
// values of that type.
//
// Two file forms carry field tables (see nmodule_manager.h for the whole
// file):
//   records  u32 count, then per field: name (string), type name (string),
//            type (u16), array mode (u16), id (i32), flag (bool); strings as
//            a u16 length and the bytes, integers little-endian
//   sio      a list of maps with integer keys: 0 name, 1 type name, 2 type,
//            3 array mode, 4 id, 5 flag
#include <cstdint>
#include <string>

#include "clib/memory/memory_allocator.h"

namespace clib {

class sistream;
class sostream;
class sio_data;
class sdata_map_reader;
class sdata_map_writer;

namespace snet {

// Type codes of fields.
enum : std::uint32_t {
    ntype_bool = 0x00,
    ntype_char = 0x10,
    ntype_uchar = 0x20,
    ntype_short = 0x30,
    ntype_ushort = 0x40,
    ntype_int = 0x50,
    ntype_uint = 0x60,
    ntype_float = 0x70,
    ntype_double = 0x80,
    ntype_int64 = 0x90,
    ntype_string = 0xA0,
    ntype_struct = 0xE0,
};

// Array mode of a list field.
constexpr std::uint32_t narray_mode = 2;

// One field description (a plain value).
struct nparam {
    clib::string name;       // the script-side key
    clib::string type_name;  // the structure's name when type is ntype_struct
    std::uint32_t type = ntype_int;
    std::uint32_t array = 0;  // narray_mode: a list of values
    std::int32_t id = 0;      // key of the field inside a structure value
    bool flag = false;        // carried by the files, not interpreted

    // A field described in code (tests, tools): a list of values of that
    // type when array is set.
    static nparam make(const char* name, std::uint32_t type, std::int32_t id = 0, bool array = false,
                       const char* type_name = "");

    bool is_array() const { return array == narray_mode; }

    // Record form of one field; 1 when every part was read / written.
    int read(sistream* in);
    int write(sostream* out) const;
    // sio form: one map's key / value; keys the field does not know are
    // ignored. save_sio adds keys 0 to 5 in order.
    void set_value(std::uint32_t key, const sio_data& value);
    int save_sio(sdata_map_writer* out) const;
};

// An ordered field list.
class nparam_container {
public:
    nparam_container() = default;
    virtual ~nparam_container() = default;

    // sio form: adds the field list under key 0.
    virtual int save_sio(sdata_map_writer* out) const;
    // sio form: reads a whole map, one set_value per pair in stored order.
    // 0 when the map cannot be read to its end.
    virtual int load_sio(sdata_map_reader* in);
    // Record form of the field table (count, then the fields).
    virtual int write(sostream* out) const;
    // Replaces the fields with the table read. The count only bounds the
    // loop: fields are read one by one, and the first one that fails ends
    // the table (0; the fields read before it stay).
    virtual int read(sistream* in);
    // Key 0 holds the field list; other keys are ignored here. 0 when the
    // value is not a list or one of its fields cannot be read.
    virtual int set_value(std::uint32_t key, const sio_data& value);

    // 1 and a copy of the first field of that name / id, 0 when none.
    int get_param(const char* name, nparam& out) const;
    int get_param(std::int32_t id, nparam& out) const;
    // The first field of that name / id (lent), or null.
    const nparam* find_param(const char* name) const;
    const nparam* find_param(std::int32_t id) const;

    void add_param(const nparam& p) { params_.push_back(p); }
    const clib::vector<nparam>& get_params() const { return params_; }
    std::size_t get_param_count() const { return params_.size(); }

protected:
    // Reads the field list of an sio value (a list of field maps).
    int load_param_list(const sio_data& list);

    clib::vector<nparam> params_;
};

}  // namespace snet
}  // namespace clib
