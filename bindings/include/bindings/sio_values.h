#pragma once
// Lua values in the sio encoding, both ways (the natives of gbuff).
//
// Written: a boolean as bool, a number as double, a string as string (every
// byte of it), a table as a map of its entries in traversal order (keys and
// values by these same rules), anything else as the boolean false.
//
// Read: each sio value becomes one Lua value: bool a boolean; the integer
// types, float and double numbers (uint read as signed 32 bits, the 64-bit
// integers as the nearest double of the signed value); string and bytes a
// string; map a table (pairs whose key cannot index a table are skipped);
// list an array table from 1.
#include <lua.hpp>

#include <cstdint>

#include "clib/stream/sstream.h"

namespace bindings {

// Tables nested deeper than this are neither written nor read (the limit of
// the library's own sio reader).
constexpr int sio_lua_max_depth = 64;

enum class sio_write_status {
    ok,
    cycle,      // a table contains itself
    too_deep,   // tables nested deeper than sio_lua_max_depth
    no_memory,  // the encoder or the stack could not grow
};

// Encodes the values at stack positions first..last (relative positions
// count from the top as usual), in order, into out.
// On any status but ok, out may hold part of the values: encode into a
// scratch stream and copy it on success. Leaves the stack as it was.
sio_write_status write_sio_values(lua_State* L, int first, int last, clib::sostream& out);

// The message of a status for the Lua error the native raises.
const char* sio_write_message(sio_write_status status);

// Reads up to count values from in and pushes each; stops at the first
// value that cannot be read, that nests too deep or for which the stack has
// no room. Answers the number of values pushed.
int push_sio_values(lua_State* L, clib::sistream& in, std::int64_t count);

}  // namespace bindings
