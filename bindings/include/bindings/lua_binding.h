#pragma once
// Helpers shared by the generated script modules and the hand-written
// functions (natives) that modules add: number conversions that never
// overflow, errors raised without a position prefix, and the registry of the
// handle types that the modules of a Lua state have made.
#include <lua.hpp>

#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

#include "clib/base/saturate.h"

namespace bindings {

// A Lua number as an integer type: truncated toward zero, saturated at the
// type's bounds (so -1e300 gives the minimum and 1e300 the maximum); NaN
// gives 0. Never an undefined conversion.
template <class T>
T to_integer(lua_Number value) {
    static_assert(std::is_integral<T>::value, "integer types only");
    if constexpr (std::is_same<T, bool>::value) {
        return value != 0;
    } else {
        return clib::saturate_cast<T>(value);
    }
}

// A Lua number as the low bits of a narrow integer type: truncated toward
// zero and saturated to the signed 32-bit range like to_integer<int32_t>,
// then cut to the type's width (300 as an unsigned char is 44, -1 as an
// unsigned short is 65535).
template <class T>
T to_low_bits(lua_Number value) {
    static_assert(std::is_integral<T>::value && sizeof(T) <= 4, "narrow integer types only");
    return static_cast<T>(static_cast<std::uint32_t>(to_integer<std::int32_t>(value)));
}

// A Lua number as a float: finite values beyond the float range give the
// largest float of that sign; infinities and NaN stay as they are.
float to_float(lua_Number value);

// Raises a Lua error whose message is exactly the formatted text (the
// lua_pushfstring formats), with no "chunk:line:" prefix. Never returns.
[[noreturn]] void raise_error(lua_State* L, const char* format, ...);

// Argument checks for natives, with the messages the generated wrappers use.
// "Error in %s expected %d..%d args, got %d"
void check_arg_count(lua_State* L, const char* name, int min, int max);
// "Error in %s (arg %d), expected '%s' got '%s'" unless arg is a number
// (or a numeric string); answers it.
lua_Number check_number(lua_State* L, const char* name, int arg, const char* expected = "number");
// The same for a string, a number (its text), or nil or nothing (null).
const char* check_text_or_nil(lua_State* L, const char* name, int arg, const char* expected = "char const *");
// Adds a native to the module table on top of the stack (a raw set: the
// table's own assignment hook is not run).
void set_native(lua_State* L, const char* name, lua_CFunction fn);
// The name of what lies at idx as the messages and swig_type give it.
const char* type_name(lua_State* L, int idx);

// File names from scripts. A name argument is read with to_file_name: the
// string's text, null for nil or nothing, and for a string with a NUL byte
// inside the marker unsafe_name, so a name is never cut short at the NUL.
// refuse_name answers true, and logs the refusal under what, for a name
// that would leave its root: a leading "/", a ".." segment, or the marker.
// A null name is not refused (the operations answer it themselves).
extern const char unsafe_name[];
const char* to_file_name(lua_State* L, int idx);
bool refuse_name(const char* what, const char* name);

// An object handle: a full userdata of three words, the type record of the
// class it was pushed as, the owned flag and the object's address.
struct handle_layout {
    const void* type;
    int own;
    void* ptr;
};

// The registry of handle types of a Lua state: a handle is accepted only
// when its type record was registered, with its class string, by a module
// opened in that state.
void register_handle_type(lua_State* L, const void* type, const char* class_string);
bool is_handle_type(lua_State* L, const void* type);
// The handle at idx, or null for anything else (other userdata included).
handle_layout* to_handle(lua_State* L, int idx);

}  // namespace bindings
