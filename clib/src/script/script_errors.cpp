#include "clib/script/script_errors.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "clib/base/printable_text.h"
#include "clib/script/script_stop.h"

namespace clib {

namespace {

// Its address keys the handler in each state's registry: once stored there,
// reaching it allocates nothing outside a protected call.
char handler_key;

// The traceback the handler made during the current traceback_pcall.
std::string& noted_traceback() {
    static std::string* text = new std::string();  // reachable from handlers run at exit
    return *text;
}

// Levels shown at the top and at the bottom of a deep stack; the ones in
// between are left out.
constexpr int top_levels = 12;
constexpr int bottom_levels = 10;

struct trace_frame {
    bool unnamed_native;  // a C function called without a name
    std::string text;
};

// Chunk and function names come from the scripts (a chunk name given to
// loadstring, a function stored under any string key): each is made
// printable and cut, so that a frame stays one line of bounded length.
constexpr std::size_t frame_name_limit = 200;

std::string frame_name(const char* text) { return printable_text(text, std::strlen(text), frame_name_limit); }

trace_frame describe_frame(lua_State* L, lua_Debug& ar) {
    lua_getinfo(L, "Snl", &ar);
    trace_frame f{*ar.what == 'C' && !(ar.namewhat && *ar.namewhat), "\t"};
    const std::string source = frame_name(ar.short_src);
    f.text += source;
    f.text += ':';
    if (ar.currentline > 0) f.text += std::to_string(ar.currentline) + ':';
    if (ar.namewhat && *ar.namewhat) {
        f.text += " in function '";
        f.text += ar.name ? frame_name(ar.name) : std::string("?");
        f.text += '\'';
    } else if (*ar.what == 'm') {
        f.text += " in main chunk";
    } else if (*ar.what == 'C' || *ar.what == 't') {
        f.text += " ?";
    } else {
        f.text += " in function <";
        f.text += source;
        f.text += ':' + std::to_string(ar.linedefined) + '>';
    }
    return f;
}

// The deepest level of the stack (0 when only level 0 exists): found by
// halving, since each probe walks the stack from the top.
int deepest_level(lua_State* L) {
    lua_Debug ar;
    int known = 0, beyond = 1;
    while (lua_getstack(L, beyond, &ar)) {
        known = beyond;
        if (beyond > (1 << 24)) return known;
        beyond *= 2;
    }
    while (beyond - known > 1) {
        const int mid = known + (beyond - known) / 2;
        if (lua_getstack(L, mid, &ar))
            known = mid;
        else
            beyond = mid;
    }
    return known;
}

// The traceback from level `first` down: empty when nothing but the native
// entry functions of the protected calls is there.
std::string make_traceback(lua_State* L, int first) {
    const int last = deepest_level(L);
    std::vector<trace_frame> frames;
    lua_Debug ar;
    for (int level = first; level <= last; ++level) {
        if (level == first + top_levels && last - level >= bottom_levels) {
            frames.push_back(trace_frame{false, "\t..."});
            level = last - bottom_levels;
            continue;
        }
        if (!lua_getstack(L, level, &ar)) break;
        frames.push_back(describe_frame(L, ar));
    }
    // Native frames without a name are the functions the program enters
    // Lua by (the protected calls' entries): they tell the reader nothing.
    std::vector<trace_frame> shown;
    for (trace_frame& f : frames)
        if (!f.unnamed_native) shown.push_back(std::move(f));
    frames.swap(shown);
    if (frames.empty()) return std::string();
    std::string text = "stack traceback:";
    for (const trace_frame& f : frames) {
        text += '\n';
        text += f.text;
    }
    return text;
}

int install_handler(lua_State* L) {
    lua_pushlightuserdata(L, &handler_key);
    lua_pushcfunction(L, script_traceback_handler);
    lua_rawset(L, LUA_REGISTRYINDEX);
    return 0;
}

// Pushes the handler, storing it in the registry the first time. False (and
// nothing pushed) when it cannot be had.
bool push_handler(lua_State* L) {
    if (!lua_checkstack(L, 2)) return false;
    lua_pushlightuserdata(L, &handler_key);
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (lua_isfunction(L, -1)) return true;
    lua_pop(L, 1);
    if (lua_cpcall(L, install_handler, nullptr) != 0) {
        lua_pop(L, 1);
        return false;
    }
    lua_pushlightuserdata(L, &handler_key);
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (lua_isfunction(L, -1)) return true;
    lua_pop(L, 1);
    return false;
}

}  // namespace

int script_traceback_handler(lua_State* L) {
    // Level 0 is this handler; level 1 raised the error.
    try {
        noted_traceback() = make_traceback(L, 1);
    } catch (...) {
        noted_traceback().clear();
    }
    lua_settop(L, 1);
    return 1;
}

int traceback_pcall(lua_State* L, int nargs, int nresults, std::string* traceback) {
    begin_script_call(L);  // a stop's grace counts from here (script_stop.h)
    const int function = lua_gettop(L) - nargs;
    int handler = 0;
    if (function >= 1 && push_handler(L)) {
        lua_insert(L, function);
        handler = function;
    }
    noted_traceback().clear();
    int status;
    try {
        status = lua_pcall(L, nargs, nresults, handler);
    } catch (...) {
        // Went through Lua: nothing above the call is worth keeping.
        noted_traceback().clear();
        if (traceback) traceback->clear();
        lua_settop(L, function - 1);
        return -1;
    }
    if (handler) lua_remove(L, handler);
    // Set only now: the call may have run other protected calls meanwhile.
    if (traceback) {
        if (status != 0)
            traceback->swap(noted_traceback());
        else
            traceback->clear();
    }
    noted_traceback().clear();
    return status;
}

rate_limited_reporter& script_error_reporter() {
    static rate_limited_reporter* reporter = new rate_limited_reporter(rate_limited_reporter::level::error);
    return *reporter;
}

void report_script_error(const std::string& what, const std::string& message, const std::string& traceback) {
    // With a traceback, the same function failing at the same place is the
    // same error whatever its text ("frame 61", "frame 62"...).
    // The name is cut in the key too: the reporter keeps its keys.
    const std::string shown_what = printable_text(what, log_text_limit);
    script_error_reporter().report(shown_what + ": " + printable_text(message, log_text_limit), traceback,
                                   traceback.empty() ? std::string() : shown_what + "\n" + traceback);
}

std::string script_error_text(lua_State* L, int index) {
    if (lua_type(L, index) == LUA_TNUMBER) {
        // Formatted here: lua_tolstring would turn the value into a string
        // in place, an allocation outside any protected call.
        char number[64];
        std::snprintf(number, sizeof number, LUA_NUMBER_FMT, lua_tonumber(L, index));
        return number;
    }
    std::size_t length = 0;
    if (lua_type(L, index) == LUA_TSTRING) {
        const char* s = lua_tolstring(L, index, &length);
        return printable_text(s, length, log_text_limit);
    }
    return std::string("(error object is a ") + luaL_typename(L, index) + " value)";
}

void report_script_memory_error(const char* what, const char* name) noexcept {
    char line[512];
    std::snprintf(line, sizeof line, "%s%s%s: not enough memory", what ? what : "", what && name ? " " : "",
                  name ? name : "");
    script_error_reporter().report_unallocated(line);
}

}  // namespace clib
