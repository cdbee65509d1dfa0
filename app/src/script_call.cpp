#include "app/script_call.h"

#include <cstring>
#include <new>
#include <string>

#include "app/script_host.h"
#include "clib/base/log.h"
#include "clib/script/script_errors.h"

namespace {

// Its address keys the protected entry function in the Lua registry, so that
// reaching the entry needs no allocation outside a protected call.
char entry_key;

enum call_phase { phase_lookup, phase_not_found, phase_not_function, phase_call, phase_done };

struct call_request {
    const char* name;
    int nresults;
    const script_call_args* args;
    int phase;
    bool first_true;
};

// Runs inside lua_pcall with the request as its one argument: walks the
// dotted name from the globals, then pushes the arguments and calls.
int call_entry(lua_State* L) {
    auto* r = static_cast<call_request*>(lua_touserdata(L, 1));
    lua_settop(L, 0);
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    const char* segment = r->name;
    for (;;) {
        const char* dot = std::strchr(segment, '.');
        const std::size_t length = dot ? static_cast<std::size_t>(dot - segment) : std::strlen(segment);
        lua_pushlstring(L, segment, length);
        lua_gettable(L, -2);  // metamethods of the current table apply
        lua_remove(L, -2);
        if (lua_isnil(L, -1)) {
            r->phase = phase_not_found;
            return 0;
        }
        if (!dot) break;
        // Only a table leads on: a number would raise, and a string would
        // reach the string library through its metatable.
        if (!lua_istable(L, -1)) {
            r->phase = phase_not_found;
            return 0;
        }
        segment = dot + 1;
    }
    if (!lua_isfunction(L, -1)) {
        r->phase = phase_not_function;
        return 0;
    }
    r->phase = phase_call;
    const int count = r->args ? r->args->count : 0;
    if (count > 0) {
        luaL_checkstack(L, count, "too many arguments");
        // A pusher that runs out of memory (building a message's values,
        // say) fails the call as Lua's own allocations do.
        bool short_of_memory = false;
        try {
            r->args->push(L, r->args->data);
        } catch (const std::bad_alloc&) {
            short_of_memory = true;
        }
        if (short_of_memory) {
            lua_pushliteral(L, "not enough memory");  // Lua keeps this text: nothing is allocated
            return lua_error(L);
        }
    }
    lua_call(L, lua_gettop(L) - 1, r->nresults);
    r->phase = phase_done;
    if (r->nresults != 0 && lua_gettop(L) >= 1) r->first_true = lua_isboolean(L, 1) && lua_toboolean(L, 1);
    return 0;
}

int install_entry(lua_State* L) {
    lua_pushlightuserdata(L, &entry_key);
    lua_pushcfunction(L, call_entry);
    lua_rawset(L, LUA_REGISTRYINDEX);
    return 0;
}

// The error's text, made printable and cut (script_error_text).
std::string error_text(lua_State* L, int status, int base) {
    if (status < 0) return "native exception";
    if (lua_gettop(L) <= base) return "no error value";
    return clib::script_error_text(L, -1);
}

class name_copy {
public:
    explicit name_copy(const char* name) {
        const std::size_t length = std::strlen(name);
        if (length < sizeof local_) {
            std::memcpy(local_, name, length + 1);
            text_ = local_;
        } else {
            heap_.assign(name, length);
            text_ = heap_.c_str();
        }
    }
    name_copy(const name_copy&) = delete;
    name_copy& operator=(const name_copy&) = delete;
    const char* c_str() const { return text_; }

private:
    char local_[128];
    std::string heap_;
    const char* text_;
};

// A name from the scripts as a debug line shows it.
std::string shown(const name_copy& name) { return clib::printable_text(name.c_str(), std::strlen(name.c_str()), 256); }

// The call failed: logged, and reported to the user with where in the
// scripts it failed.
void log_failure(const name_copy& name, const std::string& text, const std::string& traceback) {
    clib::debug_log("[DAT ERROR]:CALL DAT M FUNCTION %s error", shown(name).c_str());
    clib::debug_log("[DAT ERROR]:%s", text.c_str());
    clib::report_script_error(std::string("script function ") + name.c_str(), text, traceback);
}

script_call_result call_unguarded(lua_State* L, const char* name, int base, int nresults,
                                  const script_call_args* args, bool* returned_true);

}  // namespace

script_call_result call_script_path(const char* name, int nresults, const script_call_args* args,
                                    bool* returned_true) {
    if (returned_true) *returned_true = false;
    if (!name || !*name) return script_call_result::not_attempted;
    lua_State* L = get_app_script_state();
    if (!L) return script_call_result::not_attempted;
    const int base = lua_gettop(L);
    // The start of the name, for a report made when memory is short: the
    // caller's text may be gone by then.
    char short_name[128];
    std::strncpy(short_name, name, sizeof short_name - 1);
    short_name[sizeof short_name - 1] = '\0';
    try {
        return call_unguarded(L, name, base, nresults, args, returned_true);
    } catch (const std::bad_alloc&) {
        // The call's report (or the copy of its name) ran out of memory.
        lua_settop(L, base);
        if (returned_true) *returned_true = false;
        clib::report_script_memory_error("script function", short_name);
        return script_call_result::failed;
    }
}

namespace {

script_call_result call_unguarded(lua_State* L, const char* name, int base, int nresults,
                                  const script_call_args* args, bool* returned_true) {
    // The caller's text may go away during the call (a function that
    // destroys the widget or timer holding its name); the walk and the logs
    // use a copy, on the stack for the usual short names.
    name_copy copy(name);
    if (!lua_checkstack(L, 3)) {
        log_failure(copy, "stack overflow", std::string());
        return script_call_result::failed;
    }
    lua_pushlightuserdata(L, &entry_key);
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (!lua_isfunction(L, -1)) {
        lua_settop(L, base);
        if (lua_cpcall(L, install_entry, nullptr) != 0) {
            log_failure(copy, error_text(L, LUA_ERRMEM, base), std::string());
            lua_settop(L, base);
            return script_call_result::failed;
        }
        lua_pushlightuserdata(L, &entry_key);
        lua_rawget(L, LUA_REGISTRYINDEX);
    }

    call_request request{copy.c_str(), nresults, args, phase_lookup, false};
    lua_pushlightuserdata(L, &request);
    std::string traceback;
    const int status = clib::traceback_pcall(L, 1, 0, &traceback);

    script_call_result result = script_call_result::succeeded;
    if (status == 0) {
        if (request.phase == phase_not_found) {
            clib::debug_log("LUA FEILD, NOT FIND FUNCTION: %s", shown(copy).c_str());
            result = script_call_result::not_found;
        } else if (request.phase == phase_not_function) {
            clib::debug_log("[DAT ERROR]:%s function is not exits", shown(copy).c_str());
            result = script_call_result::not_function;
        }
    } else if (request.phase == phase_lookup) {
        // A metamethod raised while a step was looked up: nothing to call.
        clib::debug_log("LUA FEILD, NOT FIND FUNCTION: %s", shown(copy).c_str());
        clib::debug_log("[DAT ERROR]:%s", error_text(L, status, base).c_str());
        result = script_call_result::not_found;
    } else {
        log_failure(copy, error_text(L, status, base), traceback);
        result = script_call_result::failed;
    }
    lua_settop(L, base);
    if (returned_true) *returned_true = result == script_call_result::succeeded && request.first_true;
    return result;
}

}  // namespace
