#pragma once
// Helpers for tests of sio values: building lists and maps, encoding to
// bytes, decoding from bytes, and a canonical text form (the one tools/sio.py
// prints with "dump") for comparing values across implementations.
#include <initializer_list>
#include <string>
#include <utility>

#include "clib/sio/sdata_map.h"
#include "clib/sio/sio_data.h"
#include "clib/sio/sio_list.h"

namespace test_support {

// A list / map value holding a new holder with the given items.
clib::sio_data sio_list_of(std::initializer_list<clib::sio_data> items);
clib::sio_data sio_map_of(std::initializer_list<std::pair<clib::sio_data, clib::sio_data>> pairs);

// The encoded bytes of a value (expects the write to succeed).
std::string sio_encode(const clib::sio_data& v);
// Reads one value from bytes; true when the read succeeded and consumed
// every byte.
bool sio_decode(const std::string& bytes, clib::sio_data& out);

// Canonical text: "uint:5", "float:3f800000", "str:616263", "list[a,b]",
// "map{k=v,...}" with pairs sorted. Lists and maps must be plain holders
// (not lazy readers).
std::string sio_canonical(const clib::sio_data& v);

}  // namespace test_support
