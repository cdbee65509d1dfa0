#pragma once
// Walking the lists and maps of sio values, whether they were read as lazy
// readers (sio_data_buf) or as plain holders. Each walk stops at the first
// element the callable refuses or that cannot be read.
#include <cstdint>
#include <string>
#include <utility>

#include "clib/memory/memory_allocator.h"
#include "clib/object/refobject.h"
#include "clib/sio/sdata_map.h"
#include "clib/sio/sio_data.h"
#include "clib/sio/sio_list.h"
#include "clib/stream/sstream.h"

namespace clib {
namespace snet {
namespace detail {

// A string read from a value (sio_data::get_string) as a clib string.
inline clib::string to_clib(const std::string& s) { return clib::string(s.data(), s.size()); }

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

// Reads a table of descriptions (T: nstruct or nmodule) in either form and
// appends them to out: records are a count and that many T::read records;
// the sio form is a list of maps from field ids to values (other keys are
// skipped). 1 when the whole table was read; what was read before a failure
// stays in out.
template <class T>
int read_table(sistream* in, bool records, clib::vector<ref_ptr<T>>& out) {
    if (!in) return 0;
    if (records) {
        std::uint32_t count = 0;
        if (!in->read_uint(&count)) return 0;
        // Every record read consumes bytes: a damaged count ends at the
        // first record that fails, without any reservation up front.
        for (std::uint32_t i = 0; i < count; ++i) {
            ref_ptr<T> item = ref_ptr<T>::adopt(T::create());
            if (!item->read(in)) return 0;
            out.push_back(std::move(item));
        }
        return 1;
    }
    sio_data_buf list;
    if (!sio_data_read(list, in) || list.get_tag() != sio_tag_list) return 0;
    return for_each_element(list, [&out](const sio_data& element) {
        ref_ptr<T> item = ref_ptr<T>::adopt(T::create());
        const int ok = for_each_pair(element, [&item](const sio_data& key, const sio_data& value) {
            if (!is_integer_tag(key.get_tag())) return true;
            return item->set_value(key.get_uint(), value) != 0;
        });
        if (!ok) return false;
        out.push_back(std::move(item));
        return true;
    });
}

}  // namespace detail
}  // namespace snet
}  // namespace clib
