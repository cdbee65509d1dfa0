#pragma once
// Calls of script functions named by a stored text.
//
// The scripts hand the program the names of the functions it should call
// (a network message, a widget event, a timer tick...). The name is a dotted
// path resolved from the globals of "tessavine_script" at every call:
// "net.login.on_reply" is globals.net.login.on_reply. The function runs in
// protected mode; whatever it does, the caller gets an answer and the Lua
// stack is left as it was.
//
//   call_script_by_path("ui.on_click", 1, widget_id, "canel", true);
//
// Arguments: numbers become Lua numbers, bool a boolean, const char* and
// std::string Lua strings (a null const char* is nil), script_nil nil, and
// script_push(f) runs f(L), which must push exactly one value (a table, an
// object handle...). Main thread only.
#include <lua.hpp>

#include <cstddef>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

enum class script_call_result {
    not_attempted,  // null or empty name, no engine, no Lua state
    not_found,      // a step of the name is nil, or a middle step is not a table
    not_function,   // the last value exists and is not a function
    failed,         // the function raised an error (or no stack room was left)
    succeeded,
};

// Type-erased arguments: push() pushes exactly count values.
struct script_call_args {
    int count = 0;
    void (*push)(lua_State* L, const void* data) = nullptr;
    const void* data = nullptr;
};

// The routine behind call_script_by_path. With nresults 1, *returned_true
// (when given) tells whether the call succeeded with the boolean true as its
// first result. Logs "LUA FEILD, NOT FIND FUNCTION: %s", "[DAT ERROR]:%s
// function is not exits", or "[DAT ERROR]:CALL DAT M FUNCTION %s error" then
// "[DAT ERROR]:%s" with the error text.
script_call_result call_script_path(const char* name, int nresults, const script_call_args* args = nullptr,
                                    bool* returned_true = nullptr);

// ---- argument pushing ----

struct script_nil_t {};
constexpr script_nil_t script_nil{};

template <class F>
struct script_push_fn {
    F fn;
};
// An argument pushed by the caller's function (one value).
template <class F>
script_push_fn<F> script_push(F fn) {
    return script_push_fn<F>{std::move(fn)};
}

inline void push_script_value(lua_State* L, bool v) { lua_pushboolean(L, v ? 1 : 0); }
inline void push_script_value(lua_State* L, const char* v) {
    if (v)
        lua_pushstring(L, v);
    else
        lua_pushnil(L);
}
inline void push_script_value(lua_State* L, const std::string& v) { lua_pushlstring(L, v.data(), v.size()); }
inline void push_script_value(lua_State* L, script_nil_t) { lua_pushnil(L); }
template <class T, typename std::enable_if<std::is_arithmetic<T>::value && !std::is_same<T, bool>::value, int>::type = 0>
void push_script_value(lua_State* L, T v) {
    lua_pushnumber(L, static_cast<lua_Number>(v));
}
template <class T, typename std::enable_if<std::is_enum<T>::value, int>::type = 0>
void push_script_value(lua_State* L, T v) {
    lua_pushnumber(L, static_cast<lua_Number>(static_cast<typename std::underlying_type<T>::type>(v)));
}
template <class F>
void push_script_value(lua_State* L, const script_push_fn<F>& p) {
    p.fn(L);
}

// Calls the function named by the dotted path with the given arguments,
// asking for nresults results (0 or 1). With 1 the answer is true only when
// the function returned the boolean true first; with 0 it is true when the
// call succeeded. Every other outcome answers false.
template <class... A>
bool call_script_by_path(const char* name, int nresults, const A&... args) {
    using pack = std::tuple<const A&...>;
    const pack values(args...);
    script_call_args a;
    a.count = static_cast<int>(sizeof...(A));
    a.data = &values;
    a.push = [](lua_State* L, const void* data) {
        std::apply([L](const auto&... v) { (push_script_value(L, v), ...); }, *static_cast<const pack*>(data));
    };
    bool returned_true = false;
    const script_call_result r = call_script_path(name, nresults, &a, &returned_true);
    return nresults == 0 ? r == script_call_result::succeeded : returned_true;
}
