#pragma once
// Walking the lists and maps of sio values, whether they were read as lazy
// readers (sio_data_buf) or as plain holders. Each walk stops at the first
// element the callable refuses or that cannot be read.
#include <cstdint>

#include "clib/sio/sdata_map.h"
#include "clib/sio/sio_data.h"
#include "clib/sio/sio_list.h"

namespace clib {
namespace snet {
namespace detail {

// Calls fn(element) for every element of a list value, in order. 1 when
// every element was read and accepted; 0 for a value that is not a list.
template <class Fn>
int for_each_element(const sio_data& v, Fn&& fn) {
    sio_list* list = v.get_list();
    if (!list) return 0;
    if (auto* reader = dynamic_cast<sio_list_reader*>(list)) {
        while (reader->get_index() < reader->get_count()) {
            sio_data_buf element;
            if (!reader->next(element)) return 0;
            if (!fn(static_cast<const sio_data&>(element))) return 0;
        }
        return 1;
    }
    for (const sio_data& element : list->values())
        if (!fn(element)) return 0;
    return 1;
}

// Calls fn(key, value) for every pair of a map value (stored order for a
// reader). 1 when every pair was read and accepted; 0 for a value that is
// not a map.
template <class Fn>
int for_each_pair(const sio_data& v, Fn&& fn) {
    sdata_map* map = v.get_map();
    if (!map) return 0;
    if (auto* reader = dynamic_cast<sdata_map_reader*>(map)) {
        while (reader->get_index() < reader->get_count()) {
            sio_data_buf key, value;
            if (!reader->next(key, value)) return 0;
            if (!fn(static_cast<const sio_data&>(key), static_cast<const sio_data&>(value))) return 0;
        }
        return 1;
    }
    for (const auto& pair : map->entries())
        if (!fn(pair.first, pair.second)) return 0;
    return 1;
}

inline bool is_integer_tag(std::uint32_t tag) {
    switch (tag) {
        case sio_tag_char: case sio_tag_uchar: case sio_tag_short: case sio_tag_ushort:
        case sio_tag_int: case sio_tag_uint: case sio_tag_int64: case sio_tag_long:
        case sio_tag_uint64:
            return true;
        default:
            return false;
    }
}

}  // namespace detail
}  // namespace snet
}  // namespace clib
