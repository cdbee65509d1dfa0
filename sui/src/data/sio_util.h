#pragma once
// Reading record properties out of sio values.
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "clib/object/refobject.h"
#include "clib/sio/sdata_map.h"
#include "clib/sio/sio_data.h"
#include "clib/sio/sio_list.h"

namespace sui {
namespace detail {

// The value's low 32 bits, whatever its type.
inline std::uint32_t payload(const clib::sio_data& v) { return v.get_uint(); }
inline std::int32_t payload_int(const clib::sio_data& v) { return v.get_int(); }
inline std::uint8_t payload_byte(const clib::sio_data& v) { return v.get_uchar(); }
inline bool payload_bool(const clib::sio_data& v) { return v.get_uchar() != 0; }
inline float payload_float(const clib::sio_data& v) {
    const std::uint32_t bits = v.get_uint();
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

inline bool is_map(const clib::sio_data& v) { return v.get_tag() == clib::sio_tag_map && v.get_map(); }
inline bool is_list(const clib::sio_data& v) { return v.get_tag() == clib::sio_tag_list && v.get_list(); }
inline bool is_integer(const clib::sio_data& v) {
    switch (v.get_tag()) {
    case clib::sio_tag_char: case clib::sio_tag_uchar: case clib::sio_tag_short: case clib::sio_tag_ushort:
    case clib::sio_tag_int: case clib::sio_tag_uint: case clib::sio_tag_int64: case clib::sio_tag_uint64:
    case clib::sio_tag_long:
        return true;
    default:
        return false;
    }
}

// The value stored under the numeric id, whatever integer type its key has;
// null when absent.
const clib::sio_data* find_id(const clib::sdata_map* map, unsigned id);

// set_value on a record or painter, noting the id when it was taken.
template <class Record>
bool apply(Record& record, unsigned id, const clib::sio_data& value) {
    if (!record.set_value(id, value)) return false;
    record.present.mark(id);
    return true;
}

// Calls apply(id, value) for every pair of the reader, in stored order.
template <class Apply>
void for_each_pair(clib::sdata_map_reader* reader, Apply apply) {
    clib::sio_data key;
    clib::sio_data_buf value;
    while (reader->get_index() < reader->get_count() && reader->next(key, value))
        apply(static_cast<unsigned>(key.to_int64()), value);
}

// Calls apply(id, value) for each id in turn; false at the first id the map
// lacks (the ids before it have been applied).
template <class Apply>
bool for_each_id(const clib::sdata_map* map, std::initializer_list<unsigned> ids, Apply apply) {
    for (unsigned id : ids) {
        const clib::sio_data* value = find_id(map, id);
        if (!value) return false;
        apply(id, *value);
    }
    return true;
}

// The pairs of a map value in stored order: its lazy reader, or a reader
// made from the map's own pairs. Null when the value is not a map.
clib::ref_ptr<clib::sdata_map_reader> pair_reader(const clib::sio_data& value);

// The items of a list value; nested maps and lists come as lazy readers
// where the list was read lazily.
std::vector<clib::sio_data_buf> list_items(const clib::sio_data& value);

}  // namespace detail
}  // namespace sui
