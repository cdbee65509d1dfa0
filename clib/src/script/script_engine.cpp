#include "clib/script/script_engine.h"

#include <algorithm>
#include <boost/serialization/singleton.hpp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "clib/base/log.h"
#include "clib/base/printable_text.h"
#include "clib/file/anchored_paths.h"
#include "clib/file/paths.h"
#include "clib/math/crc32.h"
#include "clib/script/script_errors.h"
#include "clib/script/script_stop.h"

namespace clib {

namespace {

// The one allocator of every engine. Engines hold a share of it while their
// state is open, so it is destroyed only after the last state has closed,
// whatever the order of static destruction at exit.
std::shared_ptr<memory_manager>& allocator_holder() {
    static std::shared_ptr<memory_manager> holder = std::make_shared<memory_manager>(6, false);
    return holder;
}

int panic_handler(lua_State* L) {
    std::size_t length = 0;
    const char* msg = lua_type(L, -1) == LUA_TSTRING ? lua_tolstring(L, -1, &length) : nullptr;
    // The message may be a script's text: printable, and cut to a buffer
    // that needs no allocation.
    char shown_msg[1024];
    if (msg)
        printable_text(shown_msg, sizeof shown_msg, msg, length);
    else if (lua_type(L, -1) == LUA_TNUMBER)
        std::snprintf(shown_msg, sizeof shown_msg, LUA_NUMBER_FMT, lua_tonumber(L, -1));
    else
        std::snprintf(shown_msg, sizeof shown_msg, "(no message)");
    try {
        debug_log("[dat]lua panic, state %p: %s", static_cast<void*>(L), shown_msg);
    } catch (...) {
        // stderr below has it.
    }
    std::fprintf(stderr, "[dat]lua panic, state %p: %s\n", static_cast<void*>(L), shown_msg);
    std::abort();
}

// The text of the error value on top of the stack (it may be any value).
// base: the stack height before the call; nothing above it means no value.
// The text is made printable and cut (script_error_text).
std::string error_text(lua_State* L, int base = 0) {
    if (lua_gettop(L) <= base) return std::string("no error value (stack full)");
    return script_error_text(L, -1);
}

// The text of a failed protected call's status: a native exception leaves
// no error value worth reading.
std::string failure_text(lua_State* L, int status, int base) {
    return status == script_engine::status_exception ? std::string("native exception") : error_text(L, base);
}

const char* or_empty(const char* s) { return s ? s : ""; }

// A name from the scripts as a debug line shows it.
std::string shown(const char* name) { return printable_text(or_empty(name), std::strlen(or_empty(name)), 256); }

const char* const memory_error_text = "not enough memory";

// The os functions scripts keep; the rest of os can run commands, end the
// program, change files or read the environment.
const char* const kept_os_functions[] = {"time", "clock", "date", "difftime"};
// Base functions that read files by path; scripts read files through the
// program's own file functions instead.
const char* const dropped_base_functions[] = {"dofile", "loadfile"};

// Precompiled chunks are refused everywhere: Lua 5.1 runs binary chunks
// without verifying them, so a crafted one (a downloaded script, say) could
// corrupt the process. Scripts are always shipped and downloaded as text.
bool is_binary_chunk(const char* data, std::size_t length) {
    return length > 0 && data && data[0] == LUA_SIGNATURE[0];
}

int load_text_chunk(lua_State* L, const char* data, std::size_t length, const char* chunkname) {
    if (is_binary_chunk(data, length)) {
        lua_pushfstring(L, "%s: precompiled chunks are not accepted", chunkname);
        return LUA_ERRSYNTAX;
    }
    return luaL_loadbuffer(L, data, length, chunkname);
}

int load_text_file(lua_State* L, const char* path) {
    // The located place may hold a link planted since: it is not followed.
    std::string bytes;
    if (!path || !file_util::read_found_file(path, bytes)) {
        lua_pushfstring(L, "cannot read %s", path ? path : "(null)");
        return LUA_ERRFILE;
    }
    // A leading "#" line (a shell header) is skipped as the stock loader does.
    std::size_t start = 0;
    if (!bytes.empty() && bytes[0] == '#') {
        start = bytes.find('\n');
        start = start == std::string::npos ? bytes.size() : start;
    }
    std::string chunkname = std::string("@") + path;
    return load_text_chunk(L, bytes.data() + start, bytes.size() - start, chunkname.c_str());
}

// loadstring(s [, chunkname]) for text only.
int text_loadstring(lua_State* L) {
    std::size_t length = 0;
    const char* s = luaL_checklstring(L, 1, &length);
    const char* chunkname = luaL_optstring(L, 2, s);
    if (load_text_chunk(L, s, length, chunkname) == 0) return 1;
    lua_pushnil(L);
    lua_insert(L, -2);
    return 2;
}

// load(func [, chunkname]) for text only: the pieces are gathered first so the
// whole chunk can be checked before it is compiled.
int text_load(lua_State* L) {
    luaL_checktype(L, 1, LUA_TFUNCTION);
    const char* chunkname = luaL_optstring(L, 2, "=(load)");
    lua_settop(L, 2);
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    for (;;) {
        lua_pushvalue(L, 1);
        lua_call(L, 0, 1);
        if (lua_isnil(L, -1)) {
            lua_pop(L, 1);
            break;
        }
        if (!lua_isstring(L, -1)) return luaL_error(L, "reader function must return a string");
        if (lua_objlen(L, -1) == 0) {
            lua_pop(L, 1);
            break;
        }
        luaL_addvalue(&b);
    }
    luaL_pushresult(&b);
    std::size_t length = 0;
    const char* s = lua_tolstring(L, -1, &length);
    if (load_text_chunk(L, s, length, chunkname) == 0) return 1;
    lua_pushnil(L);
    lua_insert(L, -2);
    return 2;
}

}  // namespace

// What the protected entry is asked to do, and where it got to.
enum class entry_mode { lookup_global, call_global, call_path, load_buffer, load_file, gc };
enum entry_phase { phase_lookup, phase_not_found, phase_not_function, phase_call, phase_load_failed, phase_done };

struct script_engine::request {
    entry_mode mode;
    const char* name = nullptr;  // global name, dotted path or file path
    int nresults = 0;
    bool with_value = false;
    lua_Number value = 0;
    arg_pusher push = nullptr;
    void* push_data = nullptr;
    const char* data = nullptr;  // buffer
    std::size_t length = 0;
    int gc_what = 0, gc_data = 0, gc_result = -1;
    int phase = phase_lookup;
    bool first_true = false;
};

int script_engine::protected_entry(lua_State* L) {
    request* r = static_cast<request*>(lua_touserdata(L, 1));
    lua_remove(L, 1);  // what is left are the caller's arguments (call_global only)
    if (r->mode != entry_mode::call_global) lua_settop(L, 0);
    switch (r->mode) {
    case entry_mode::lookup_global:
        lua_getfield(L, LUA_GLOBALSINDEX, or_empty(r->name));
        r->phase = phase_done;
        return 1;
    case entry_mode::call_global: {
        int nargs = lua_gettop(L);
        lua_getfield(L, LUA_GLOBALSINDEX, or_empty(r->name));
        lua_insert(L, 1);
        r->phase = phase_call;
        if (r->with_value) {
            lua_pushnumber(L, r->value);
            ++nargs;
        }
        lua_call(L, nargs, r->nresults);
        r->phase = phase_done;
        return lua_gettop(L);
    }
    case entry_mode::call_path: {
        // Walk "a.b.f" from the globals, one field per step (metamethods apply).
        lua_pushvalue(L, LUA_GLOBALSINDEX);
        const char* p = r->name;
        for (;;) {
            const char* dot = std::strchr(p, '.');
            std::size_t len = dot ? static_cast<std::size_t>(dot - p) : std::strlen(p);
            lua_pushlstring(L, p, len);
            lua_gettable(L, -2);
            lua_remove(L, -2);
            if (lua_isnil(L, -1)) {
                r->phase = phase_not_found;
                return 0;
            }
            if (!dot) break;
            p = dot + 1;
        }
        if (!lua_isfunction(L, -1)) {
            r->phase = phase_not_function;
            return 0;
        }
        r->phase = phase_call;
        int nargs = r->push ? r->push(L, r->push_data) : 0;
        lua_call(L, nargs, r->nresults);
        r->phase = phase_done;
        if (r->nresults != 0 && lua_gettop(L) >= 1) r->first_true = lua_isboolean(L, 1) && lua_toboolean(L, 1);
        return 0;
    }
    case entry_mode::load_buffer:
    case entry_mode::load_file: {
        int st = r->mode == entry_mode::load_buffer ? load_text_chunk(L, r->data, r->length, "line")
                                                    : load_text_file(L, r->name);
        if (st != 0) {
            r->phase = phase_load_failed;
            return lua_error(L);  // the load message, raised again
        }
        r->phase = phase_call;
        lua_call(L, 0, 0);
        r->phase = phase_done;
        return 0;
    }
    case entry_mode::gc:
        r->gc_result = lua_gc(L, r->gc_what, r->gc_data);
        r->phase = phase_done;
        return 0;
    }
    return 0;
}

namespace {

struct open_args {
    lua_CFunction entry;
    int entry_ref;
};

int open_standard(lua_State* L) {
    auto* args = static_cast<open_args*>(lua_touserdata(L, 1));
    const luaL_Reg libs[] = {
        {"", luaopen_base},  // base and coroutine
        {LUA_TABLIBNAME, luaopen_table},
        {LUA_STRLIBNAME, luaopen_string},
        {LUA_MATHLIBNAME, luaopen_math},
        {LUA_OSLIBNAME, luaopen_os},
    };
    for (const luaL_Reg& lib : libs) {
        lua_pushcfunction(L, lib.func);
        lua_pushstring(L, lib.name);
        lua_call(L, 1, 0);
    }

    for (const char* name : dropped_base_functions) {
        lua_pushnil(L);
        lua_setfield(L, LUA_GLOBALSINDEX, name);
    }
    lua_pushcfunction(L, text_loadstring);
    lua_setfield(L, LUA_GLOBALSINDEX, "loadstring");
    lua_pushcfunction(L, text_load);
    lua_setfield(L, LUA_GLOBALSINDEX, "load");

    // Replace os by a table of the kept functions only.
    lua_getfield(L, LUA_GLOBALSINDEX, LUA_OSLIBNAME);
    lua_newtable(L);
    for (const char* name : kept_os_functions) {
        lua_getfield(L, -2, name);
        lua_setfield(L, -2, name);
    }
    lua_pushvalue(L, -1);
    lua_setfield(L, LUA_GLOBALSINDEX, LUA_OSLIBNAME);
    lua_getfield(L, LUA_REGISTRYINDEX, "_LOADED");
    if (lua_istable(L, -1)) {
        lua_pushvalue(L, -2);
        lua_setfield(L, -2, LUA_OSLIBNAME);
    }
    lua_settop(L, 1);

    // Kept in the registry so that reaching it later allocates nothing
    // outside a protected call.
    lua_pushcfunction(L, args->entry);
    args->entry_ref = luaL_ref(L, LUA_REGISTRYINDEX);
    return 0;
}

}  // namespace

// ---- script_engine ----

memory_manager& script_engine::get_allocator() { return *allocator_holder(); }

script_engine::script_engine() = default;

script_engine::~script_engine() { close(); }

void* script_engine::allocate(void* ud, void* ptr, std::size_t old_size, std::size_t new_size) {
    auto* account = static_cast<memory_account*>(ud);
    if (new_size == 0) {
        account->manager->free(ptr);
        account->in_use -= old_size < account->in_use ? old_size : account->in_use;
        return nullptr;
    }
    // A growth past the limit is refused as one the heap refuses would be;
    // a shrink never is, as Lua requires.
    if (new_size > old_size && account->limit != 0 && account->in_use - old_size + new_size > account->limit) {
        ++account->refused;
        return nullptr;
    }
    void* p = account->manager->reallocate(ptr, new_size);
    if (p)
        account->in_use = account->in_use - old_size + new_size;
    else
        ++account->refused;
    return p;
}

void script_engine::set_memory_limit(std::size_t bytes) { memory_.limit = bytes; }

void script_engine::keep_last_error(const char* text) noexcept {
    try {
        last_error_ = text;
    } catch (...) {
        last_error_.clear();
    }
}

void script_engine::memory_failure(const char* what, const char* name, int base) noexcept {
    if (state_ && lua_gettop(state_) > base) lua_settop(state_, base);
    keep_last_error(memory_error_text);
    report_script_memory_error(what, name);
}

void script_engine::close() {
    if (state_) {
        lua_close(state_);
        state_ = nullptr;
    }
    entry_ref_ = LUA_NOREF;
    allocator_.reset();  // after the state: the allocator goes last
}

int script_engine::start() {
    if (state_) return 1;
    std::shared_ptr<memory_manager> alloc = allocator_holder();
    memory_.manager = alloc.get();
    lua_State* L = lua_newstate(&script_engine::allocate, &memory_);
    if (!L) {
        debug_log("[dat]lua_newstate failed");
        return 0;
    }
    lua_atpanic(L, panic_handler);
    // Before any thread is made in the state: threads take the hook over.
    install_script_stop_hook(L);
    state_ = L;
    allocator_ = std::move(alloc);

    open_args args{&script_engine::protected_entry, LUA_NOREF};
    if (lua_cpcall(L, open_standard, &args) != 0) {
        try {
            debug_log("[dat]open libraries error : %s", error_text(L).c_str());
        } catch (const std::bad_alloc&) {
            report_script_memory_error("script libraries", nullptr);
        }
        close();
        return 0;
    }
    entry_ref_ = args.entry_ref;

    for (lua_CFunction opener : openers_) {
        if (lua_cpcall(L, opener, nullptr) != 0) {
            try {
                debug_log("[dat]open module error : %s", error_text(L).c_str());
            } catch (const std::bad_alloc&) {
                report_script_memory_error("script module", nullptr);
            }
        }
        lua_settop(L, 0);
    }
    return 1;
}

void script_engine::add_open_func(lua_CFunction opener) {
    if (!opener) return;
    openers_.remove(opener);
    openers_.push_back(opener);
}

// Calls the protected entry with the request and the nargs values on top of
// the stack as its arguments.
int script_engine::run_protected(request& req, int nargs, int nresults) {
    lua_State* L = state_;
    last_traceback_.clear();
    if (!lua_checkstack(L, 2)) return LUA_ERRMEM;
    lua_rawgeti(L, LUA_REGISTRYINDEX, entry_ref_);  // allocates nothing
    if (nargs > 0) lua_insert(L, -(nargs + 1));
    lua_pushlightuserdata(L, &req);
    if (nargs > 0) lua_insert(L, -(nargs + 1));
    int status = traceback_pcall(L, nargs + 1, nresults, &last_traceback_);
    // The C++ build of Lua turns a native exception into status -1 with an
    // arbitrary value on top.
    if (status < 0) status = status_exception;
    return status;
}

bool script_engine::run_chunk(request& req, std::string& failure) {
    lua_State* L = state_;
    int base = lua_gettop(L);
    int status = run_protected(req, 0, 0);
    if (status != 0) {
        try {
            failure = failure_text(L, status, base);
        } catch (...) {
            lua_settop(L, base);
            throw;
        }
    }
    lua_settop(L, base);
    return status == 0;
}

int script_engine::finish_call(const char* name, int status, int base) {
    if (status == 0 || status == LUA_YIELD) return status;
    try {
        return report_failure(name, status, base);
    } catch (const std::bad_alloc&) {
        // No memory left to report the failure as it is (the call itself
        // may have run out of it): a fixed report.
        memory_failure("script function", name, base);
        return status;
    }
}

int script_engine::report_failure(const char* name, int status, int base) {
    lua_State* L = state_;
    if (status == status_exception) {
        lua_settop(L, base);
        last_error_ = "native exception";
        debug_log("[dat]lua pcall error .....");
        debug_log("[dat]lua_pcall exception, func %s, state %p, status %d, top %d", shown(name).c_str(),
                  static_cast<void*>(L), lua_status(L), lua_gettop(L));
        report_script_error(std::string("script function ") + or_empty(name), last_error_, std::string());
        return status_exception;
    }
    last_error_ = error_text(L, base);
    debug_log("[dat]func %s, err %d, result %s, state %p, status %d, top %d", shown(name).c_str(), status,
              last_error_.c_str(), static_cast<void*>(L), lua_status(L), lua_gettop(L));
    lua_settop(L, base);
    report_script_error(std::string("script function ") + or_empty(name), last_error_, last_traceback_);
    if (lua_gettop(L) != 0) {
        debug_log("[dat]top not zero, function %s, state %p, status %d, top %d", shown(name).c_str(),
                  static_cast<void*>(L), lua_status(L), lua_gettop(L));
    }
    return status;
}

int script_engine::no_state(const char* name) {
    keep_last_error("invalid lua state");
    try {
        debug_log("[dat]func %s, state %p, status %d, top %d", shown(name).c_str(), static_cast<void*>(nullptr), 0, 0);
    } catch (const std::bad_alloc&) {
        // Nothing was called: nothing to report.
    }
    return status_no_state;
}

int script_engine::push_func(const char* name) {
    last_error_.clear();
    if (!state_) return no_state(name);
    int base = lua_gettop(state_);
    request req;
    req.mode = entry_mode::lookup_global;
    req.name = name;
    int status = run_protected(req, 0, 1);
    if (status != 0) {
        finish_call(name, status, base);
        lua_pushnil(state_);  // the caller still finds one value
    }
    return 0;
}

int script_engine::pcall(const char* name, int nargs, int nresults) {
    if (!state_) {
        keep_last_error("invalid lua state");
        return status_no_state;
    }
    lua_State* L = state_;
    int base = std::max(0, lua_gettop(L) - nargs - 1);
    int status = traceback_pcall(L, nargs, nresults, &last_traceback_);
    if (status < 0) status = status_exception;
    return finish_call(name, status, base);
}

int script_engine::call_func(const char* name, int nresults) { return call_global(name, 0, nresults, false, 0); }

int script_engine::call_func(const char* name, int nargs, int nresults) {
    return call_global(name, nargs, nresults, false, 0);
}

int script_engine::call_global(const char* name, int nargs, int nresults, bool with_value, lua_Number value) {
    last_error_.clear();
    if (!state_) return no_state(name);
    if (nargs < 0 || nargs > lua_gettop(state_)) {
        keep_last_error("bad argument count");
        try {
            debug_log("[dat]func %s, err %d, result %s, state %p, status %d, top %d", shown(name).c_str(), LUA_ERRRUN,
                      last_error_.c_str(), static_cast<void*>(state_), lua_status(state_), lua_gettop(state_));
        } catch (const std::bad_alloc&) {
            // Nothing was called: nothing to report.
        }
        return LUA_ERRRUN;
    }
    int base = lua_gettop(state_) - nargs;
    request req;
    req.mode = entry_mode::call_global;
    req.name = name;
    req.nresults = nresults;
    req.with_value = with_value;
    req.value = value;
    int status = finish_call(name, run_protected(req, nargs, nresults), base);
    // Recorded after the call, so calls made by the script itself meanwhile
    // do not change what clear_call removes.
    expected_results_ = nresults;
    call_base_ = base;
    return status;
}

int script_engine::clear_call(bool popped) {
    if (!state_) return 0;
    lua_State* L = state_;
    int top = lua_gettop(L);
    if (!popped && top > 0) {
        lua_pop(L, 1);
        --top;
    }
    if (expected_results_ < 1) return 1;
    // Only the call's own results are removed: after a failed call there are
    // none, and the values below the call's base belong to the caller.
    if (top - call_base_ < expected_results_) return 0;
    lua_pop(L, expected_results_);
    return 1;
}

script_engine::call_outcome script_engine::call_path_impl(const char* name, int nresults, arg_pusher push, void* data,
                                                          bool* returned_true) {
    if (returned_true) *returned_true = false;
    if (!name || !*name || !state_) return call_not_attempted;
    last_error_.clear();
    lua_State* L = state_;
    int base = lua_gettop(L);
    request req;
    req.mode = entry_mode::call_path;
    req.name = name;
    req.nresults = nresults;
    req.push = push;
    req.push_data = data;
    int status = run_protected(req, 0, 0);

    call_outcome outcome = call_succeeded;
    try {
        outcome = path_outcome(name, status, req.phase, base);
    } catch (const std::bad_alloc&) {
        memory_failure("script function", name, base);
        outcome = status == 0 ? call_succeeded : call_failed;
    }
    lua_settop(L, base);
    if (returned_true) *returned_true = outcome == call_succeeded && req.first_true;
    return outcome;
}

script_engine::call_outcome script_engine::path_outcome(const char* name, int status, int phase, int base) {
    if (status == 0) {
        if (phase == phase_not_found) {
            debug_log("LUA FEILD, NOT FIND FUNCTION: %s", shown(name).c_str());
            return call_not_found;
        }
        if (phase == phase_not_function) {
            debug_log("[DAT ERROR]:%s function is not exits", shown(name).c_str());
            return call_not_function;
        }
        return call_succeeded;
    }
    last_error_ = failure_text(state_, status, base);
    lua_settop(state_, base);
    if (phase == phase_lookup) {
        // A step could not be indexed (or a metamethod raised): the
        // function is not there to call.
        debug_log("LUA FEILD, NOT FIND FUNCTION: %s", shown(name).c_str());
        debug_log("[DAT ERROR]:%s", last_error_.c_str());
        return call_not_found;
    }
    debug_log("[DAT ERROR]:CALL DAT M FUNCTION %s error", shown(name).c_str());
    debug_log("[DAT ERROR]:%s", last_error_.c_str());
    report_script_error(std::string("script function ") + name, last_error_, last_traceback_);
    return call_failed;
}

int script_engine::run_buffer(const char* name, const char* data, int length) {
    if (!data || length < 1 || !state_) return 0;
    const int base = lua_gettop(state_);
    try {
        request req;
        req.mode = entry_mode::load_buffer;
        req.data = data;
        req.length = static_cast<std::size_t>(length);
        std::string msg;
        if (run_chunk(req, msg)) return 1;
        if (req.phase == phase_load_failed) {
            std::uint32_t crc = get_crc32(data, req.length);
            debug_log("[dat]Load:%s Data error point:%p length:%d crc:%d", shown(name).c_str(),
                      static_cast<const void*>(data), length, static_cast<int>(crc));
        } else {
            debug_log("[dat]Error running Data filename=%s point:%p length:%d", shown(name).c_str(),
                      static_cast<const void*>(data), length);
        }
        debug_log("[dat]dat error : %s", msg.c_str());
        report_script_error(std::string("script ") + or_empty(name), msg, last_traceback_);
    } catch (const std::bad_alloc&) {
        memory_failure("script", name, base);
    }
    return 0;
}

int script_engine::run_file(const char* name) {
    if (!name || !state_) return 0;
    const int base = lua_gettop(state_);
    try {
        // Located as every file of the program: write path, then read path. A
        // name found only in "res.dat" has no path; the caller runs it as a buffer.
        std::string path;
        if (!get_file_path(name, path) || path.empty()) return 0;
        request req;
        req.mode = entry_mode::load_file;
        req.name = path.c_str();
        std::string msg;
        if (run_chunk(req, msg)) return 1;
        if (req.phase == phase_load_failed) {
            debug_log("[dat]load lua %s error : %s", shown(name).c_str(), msg.c_str());
        } else {
            debug_log("[dat]Error running File %s", shown(name).c_str());
            debug_log("[dat]dat error : %s", msg.c_str());
        }
        report_script_error(std::string("script ") + name, msg, last_traceback_);
    } catch (const std::bad_alloc&) {
        memory_failure("script", name, base);
    }
    return 0;
}

int script_engine::collect_garbage(int what, int data) {
    if (!state_) return -1;
    int base = lua_gettop(state_);
    request req;
    req.mode = entry_mode::gc;
    req.gc_what = what;
    req.gc_data = data;
    int status = run_protected(req, 0, 0);
    if (status != 0) {
        try {
            debug_log("[dat]lua gc error : %s", failure_text(state_, status, base).c_str());
        } catch (const std::bad_alloc&) {
            // Only logged when it can be, as any error of the collector.
        }
    }
    lua_settop(state_, base);
    return status == 0 ? req.gc_result : -1;
}

// ---- script_engine_manager ----

using engine_manager_singleton = boost::serialization::singleton<script_engine_manager>;

script_engine_manager& script_engine_manager::get_instance() { return engine_manager_singleton::get_mutable_instance(); }

script_engine_manager::~script_engine_manager() { release_all(); }

script_engine* script_engine_manager::find_engine(const char* name) {
    std::string key = or_empty(name);
    auto it = engines_.find(key);
    if (it != engines_.end()) return it->second;
    script_engine* engine = new script_engine();
    engines_.emplace(std::move(key), engine);
    return engine;
}

script_engine* script_engine_manager::get_engine(const char* name) const {
    auto it = engines_.find(or_empty(name));
    return it == engines_.end() ? nullptr : it->second;
}

void script_engine_manager::release_all() {
    std::map<std::string, script_engine*> engines;
    engines.swap(engines_);
    for (auto& entry : engines) delete entry.second;
}

}  // namespace clib
