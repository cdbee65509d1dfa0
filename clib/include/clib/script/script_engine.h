#pragma once
// The Lua 5.1 host: one state per engine, created over the engines' own
// pooled allocator, with protected file, buffer and call-by-name operations
// that log script errors instead of passing them on.
//
// Main thread only. Every entry into Lua that can raise (library opening,
// name lookup, argument pushing, the call itself, loading) runs inside a
// protected call, so no script error can end the process; and every entry
// point catches std::bad_alloc from its own reporting, so a script that runs
// out of memory is reported (as a fixed line when nothing more can be had)
// and the caller goes on.
#include <lua.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <type_traits>

#include "clib/memory/memory_allocator.h"
#include "clib/memory/memory_manager.h"

namespace clib {

class script_engine {
public:
    // Results of call_func / pcall besides Lua's own statuses (0 ok, 1 yield,
    // 2 run-time error, 4 memory, 5 error handler).
    static constexpr int status_no_state = -1;   // the engine has no Lua state
    static constexpr int status_exception = -5;  // a native exception went through the call

    // Outcome of a call by dotted name.
    enum call_outcome {
        call_not_attempted,  // null or empty name, or no Lua state
        call_not_found,      // a step of the name is nil (or could not be looked up)
        call_not_function,   // the last value exists and is not a function
        call_failed,         // the function raised an error
        call_succeeded,
    };

    script_engine();
    ~script_engine();  // closes the state
    script_engine(const script_engine&) = delete;
    script_engine& operator=(const script_engine&) = delete;

    // Creates the state if there is none: 1 when a state exists or was made,
    // 0 when it cannot be made. Opens base (with coroutine), table, string,
    // math and a reduced os (time, clock, date, difftime), then every module
    // opener in registration order, each protected: an opener that fails is
    // logged and the others still run.
    int start();
    // Registers a module opener for start; registering one again moves it to
    // the end. Openers registered after start are not called.
    void add_open_func(lua_CFunction opener);

    // Runs the named script file: the name is resolved as the program's files
    // are (write path, then read path); 1 on success. The stack is left as it was.
    int run_file(const char* name);
    // Runs a buffer of Lua source; the name only labels log lines (may be
    // null). 1 on success. The stack is left as it was.
    int run_buffer(const char* name, const char* data, int length);

    // Pushes the global of that name (looked up in protected mode; a lookup
    // that raises pushes nil and is logged): 0, or -1 without a state.
    int push_func(const char* name);
    // Protected call of the function and nargs arguments on the stack. 0 on
    // success (nresults results left on the stack); a Lua error returns its
    // status with the error text kept (get_last_error) and logged, and the
    // stack set back below the function; a native exception returns
    // status_exception the same way.
    int pcall(const char* name, int nargs, int nresults);
    // Calls a global function without arguments: push_func + pcall.
    int call_func(const char* name, int nresults);
    // Calls a global function with the nargs arguments the caller already
    // pushed (they are consumed). A bad count returns LUA_ERRRUN untouched.
    int call_func(const char* name, int nargs, int nresults);
    // The same with one number argument (the flag has no effect).
    template <class T>
    int call_func(const char* name, int nresults, T value, bool flag) {
        static_assert(std::is_arithmetic<T>::value, "call_func passes numbers");
        return call_global(name, 0, nresults, true, static_cast<lua_Number>(value));
    }
    // After call_func: drops its results. With popped false one further value
    // is dropped first. 1 when the expected results were there (or none were
    // expected), 0 when fewer values than that are on the stack above the
    // call's base (then nothing is dropped). Without a state: 0.
    int clear_call(bool popped);

    // Calls the function named by a dotted path from the globals ("a.b.f").
    // push_args (called inside the protected call, after the function was
    // found) pushes the arguments and returns their count. With nresults 1,
    // *returned_true tells whether the first result is the boolean true.
    // Logs "LUA FEILD, NOT FIND FUNCTION: %s", "[DAT ERROR]:%s function is not
    // exits" or "[DAT ERROR]:CALL DAT M FUNCTION %s error" + "[DAT ERROR]:%s".
    // The stack is always left as it was.
    template <class F>
    call_outcome call_path(const char* name, int nresults, F&& push_args, bool* returned_true = nullptr) {
        using fn = typename std::remove_reference<F>::type;
        return call_path_impl(
            name, nresults, [](lua_State* L, void* data) { return (*static_cast<fn*>(data))(L); },
            const_cast<void*>(static_cast<const void*>(&push_args)), returned_true);
    }
    call_outcome call_path(const char* name, int nresults = 0, bool* returned_true = nullptr) {
        return call_path_impl(name, nresults, nullptr, nullptr, returned_true);
    }

    // A garbage-collector request (lua_gc) made in protected mode, since
    // finalizers run inside it. -1 without a state or when it raised.
    int collect_garbage(int what, int data);

    lua_State* get_state() const { return state_; }
    const std::string& get_last_error() const { return last_error_; }
    // The stack traceback of the last error raised in a call or a run (see
    // traceback_pcall); empty when it made none.
    const std::string& get_last_traceback() const { return last_traceback_; }

    // The most bytes this engine's state may hold; 0 (the default) sets no
    // limit. A request past it is refused as one the heap cannot meet would
    // be: the script that made it gets Lua's "not enough memory" error. The
    // scripts can be kept within a budget this way, and tests make them run
    // out of memory.
    void set_memory_limit(std::size_t bytes);
    std::size_t get_memory_limit() const { return memory_.limit; }
    // Bytes the state holds now.
    std::size_t get_memory_in_use() const { return memory_.in_use; }
    // Requests of the state refused so far (past the limit or by the heap).
    std::uint64_t get_refused_allocations() const { return memory_.refused; }

    // The allocator every engine's state uses (unlocked: main thread only).
    // Each started engine keeps it alive until its state is closed.
    static memory_manager& get_allocator();

private:
    using arg_pusher = int (*)(lua_State*, void*);
    struct request;
    // What the state holds, counted by its allocator.
    struct memory_account {
        memory_manager* manager = nullptr;
        std::size_t in_use = 0;
        std::size_t limit = 0;
        std::uint64_t refused = 0;
    };
    static int protected_entry(lua_State* L);
    // The state's lua_Alloc; ud is the engine's memory_account.
    static void* allocate(void* ud, void* ptr, std::size_t old_size, std::size_t new_size);

    int call_global(const char* name, int nargs, int nresults, bool with_value, lua_Number value);
    call_outcome call_path_impl(const char* name, int nresults, arg_pusher push, void* data, bool* returned_true);
    int run_protected(request& req, int nargs, int nresults);
    // Runs a chunk request with no arguments and leaves the stack as it was;
    // false with the failure's text when it did not load or raised.
    bool run_chunk(request& req, std::string& failure);
    // After a call: a failure logged and reported, and the stack set back to
    // base. A report that runs out of memory is made as a fixed one.
    int finish_call(const char* name, int status, int base);
    int report_failure(const char* name, int status, int base);
    call_outcome path_outcome(const char* name, int status, int phase, int base);
    // A call without a state: logged when it can be.
    int no_state(const char* name);
    // The last error text set without throwing (emptied when no memory is left).
    void keep_last_error(const char* text) noexcept;
    // A call whose report ran out of memory: the stack set back to base and
    // a fixed report made ("<what> <name>: not enough memory").
    void memory_failure(const char* what, const char* name, int base) noexcept;
    void close();

    lua_State* state_ = nullptr;
    std::shared_ptr<memory_manager> allocator_;  // outlives state_
    clib::list<lua_CFunction> openers_;
    int entry_ref_ = LUA_NOREF;  // registry slot of the protected entry function
    int expected_results_ = 0;   // of the last call_func
    int call_base_ = 0;          // stack height before the last call_func
    std::string last_error_;
    std::string last_traceback_;
    memory_account memory_;
};

// Engines by name; it owns them. The singleton
// boost::serialization::singleton<clib::script_engine_manager>.
class script_engine_manager {
public:
    script_engine_manager() = default;
    ~script_engine_manager();  // release_all
    script_engine_manager(const script_engine_manager&) = delete;
    script_engine_manager& operator=(const script_engine_manager&) = delete;

    static script_engine_manager& get_instance();

    // The engine registered under the name (null is the empty name); made
    // (not started) and registered when there is none. Never null.
    script_engine* find_engine(const char* name);
    // The engine registered under the name, or null; makes nothing.
    script_engine* get_engine(const char* name) const;
    // Deletes every engine (closing its state) and empties the map.
    void release_all();

private:
    std::map<std::string, script_engine*> engines_;
};

}  // namespace clib
