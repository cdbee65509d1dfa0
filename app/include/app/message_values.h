#pragma once
// Message values between the scripts and network packages.
//
// A message body is one sio value per described field, in description
// order. Received values become Lua values (structures as tables keyed by
// field name, arrays as tables keyed 1..n); script arguments become the
// values of a message to send.
//
// Receiving follows the type of the value as it arrived: 8-, 16- and
// signed 32-bit integers arrive as they are; an unsigned 32-bit value is
// read as a signed 32-bit one (4294967295 arrives as -1); 64-bit integers
// arrive as the nearest number; strings and byte arrays as strings; lists
// are expanded only for array fields and maps only for structure fields
// whose structure is registered (else an empty table; map pairs with an
// unknown id are left out).
//
// Sending takes each field from the Lua value at its place:
//   bool                 the value when it is a boolean, else false
//   8- and 16-bit        a number (or a string that reads as one) truncated
//                        toward zero and clamped to the signed 32-bit range,
//                        then its low 8 / 16 bits (u8 from -3 sends 253,
//                        s8 from 300 sends 44); anything else 0
//   s32                  truncated, clamped to the signed 32-bit range
//   u32                  truncated, clamped to 0 .. 2^32-1
//   s64, float, double   truncated and clamped / narrowed / as it is
//   string               the text, or a number's text form; else ""
//   structure            a map of the table's string keys that name fields
//                        (key = the field id as a signed 32-bit value)
//   array                elements 1..#t; not a table: an empty list
// NaN gives 0 and infinities clamp, for every integer type.
//
// Nesting is capped at clib::snet::nbody_max_depth lists and maps both
// ways: a table that contains itself, or a body nested deeper, cannot
// exhaust the C or the Lua stack. A message whose values nest deeper (or
// outgrow a package) is not sent; a received value deeper than the cap
// arrives as an empty table. Main thread only.
#include <lua.hpp>

#include <cstdint>
#include <string>

#include "clib/sio/sio_data.h"
#include "clib/snet/nparam.h"

namespace clib {
class npackage;
class session;
class sistream;
namespace snet {
class nfunction;
}
}  // namespace clib

// Pushes the Lua form of one received value (exactly one value).
void sio_to_lua(lua_State* L, const clib::sio_data& value, const clib::snet::nparam& field);

// Pushes one value per field of the message, read from the body in order;
// a field that cannot be read (the body ended) and every later one push
// false. Returns the count pushed (the field count), or -1 when the stack
// has no room for them (nothing is pushed).
// When mismatch is given it receives the first way the body differs from
// the description, or stays empty: a field missing or unreadable, a value
// of another kind than its field (a list, a map, a text or a number), or
// bytes left after the last field. The values are pushed all the same.
int push_message_values(lua_State* L, const clib::snet::nfunction& message, clib::sistream* body,
                        std::string* mismatch = nullptr);
int push_message_values(lua_State* L, const clib::snet::nfunction& message, clib::npackage* package,
                        std::string* mismatch = nullptr);

// The value to send for the Lua value at index (whole: a field of a message
// or structure; false: one element of an array). False when it nests deeper
// than the cap or has no stack room; out is then unspecified.
bool lua_to_sio(lua_State* L, int index, const clib::snet::nparam& field, bool whole, clib::sio_data& out);

// Builds the message of that id from the Lua values at stack index 3 and
// up (one per field; missing ones give the default values above) and
// queues it on the session. False without sending for a null session, an
// id without module or description, values that cannot be encoded, or a
// body too long for a package; otherwise the session's send result.
bool send_script_message(clib::session* s, std::uint32_t message_id, lua_State* L);
