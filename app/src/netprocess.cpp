/*
 * Passes network events into Lua scripts. A decoded message goes to the script function named
 * "module.message", with its fields pushed by push_message_values; any mismatch between body and
 * description is reported as a peer warning after the call. Connect, close, error and timeout
 * events call the script paths set by set_net_event, each given the session's handle, which
 * push_session_handle builds through the function registered with set_session_handle_pusher.
 */
#include "app/netprocess.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "app/message_values.h"
#include "app/script_call.h"
#include "app/script_host.h"
#include "clib/base/log.h"
#include "clib/net/peer_warnings.h"
#include "clib/net/session.h"
#include "clib/script/script_errors.h"
#include "clib/snet/nfunction.h"

namespace {

// Set by set_session_handle_pusher. While it is null, every handle pushes as nil.
session_handle_pusher s_pusher = nullptr;

}  // namespace

void set_session_handle_pusher(session_handle_pusher pusher) { s_pusher = pusher; }

// Always pushes one value: the handle, or nil for a null session or when no pusher is set.
void push_session_handle(lua_State* L, clib::session* s) {
    if (s_pusher && s)
        s_pusher(L, s);
    else
        lua_pushnil(L);
}

namespace {

// Returns true when the script was called, whether it succeeded or raised an error. Any other
// result of call_script_path counts as the message not handled.
bool call_message_function(clib::session* s, clib::npackage* package, const clib::string& module_name,
                           clib::snet::nfunction* message) {
    const clib::string& message_name = message->get_name();
    std::string name;
    name.reserve(module_name.size() + 1 + message_name.size());
    name.append(module_name.data(), module_name.size()).append(".").append(message_name.data(), message_name.size());

    // Bundles what the push callback needs, since the callback receives it only as an untyped
    // pointer. mismatch is filled during the push and read after the call returns.
    struct body {
        clib::snet::nfunction* message;
        clib::npackage* package;
        std::string mismatch;
    } b{message, package, std::string()};
    script_call_args args;
    // The count only reserves stack room; the call takes what was pushed.
    args.count = static_cast<int>(message->get_param_count());
    args.data = &b;
    args.push = [](lua_State* L, const void* data) {
        body* p = const_cast<body*>(static_cast<const body*>(data));
        // A result below 0 means nothing was pushed, so the push raises a Lua error inside the
        // call instead of returning.
        if (push_message_values(L, *p->message, p->package, &p->mismatch) < 0)
            luaL_error(L, "too many message fields");
    };
    const script_call_result r = call_script_path(name.c_str(), 0, &args);
    // The script got what could be read; the sender hears nothing of it, so
    // the user does.
    if (!b.mismatch.empty())
        clib::peer_warnings::shared().report(s, "message id " + std::to_string(message->get_message_id()) + " (" +
                                                    clib::printable_text(name, 80) +
                                                    ") does not match its description: " + b.mismatch);
    return r == script_call_result::succeeded || r == script_call_result::failed;
}

}  // namespace

bool netprocess::on_message(clib::session* s, clib::npackage* package, std::uint32_t, clib::snet::nmodule* module,
                            clib::snet::nfunction* message) {
    if (!message || !s || !module) return false;
    if (!get_app_script_state()) return false;
    const clib::string& module_name = module->get_name();
    const clib::string& message_name = message->get_name();
    // This one message is answered true without calling any script.
    if (module_name == "scene" && message_name == "get_scene_data_info") return true;
    try {
        return call_message_function(s, package, module_name, message);
    } catch (const std::bad_alloc&) {
        // The function's name, or the warning of a mismatch, ran out of
        // memory (the call reports its own failures): the message counts as
        // dropped.
        char name[160];
        std::snprintf(name, sizeof name, "%.*s.%.*s", static_cast<int>(std::min<std::size_t>(module_name.size(), 64)),
                      module_name.data(), static_cast<int>(std::min<std::size_t>(message_name.size(), 64)),
                      message_name.data());
        clib::report_script_memory_error("net message function", name);
        return false;
    }
}

// Returns false for a null session, an empty event name or no script state. The session id goes to
// call_script_by_path, and with_bits adds bits as an argument after the handle.
bool netprocess::call_event(const std::string& name, clib::session* s, bool with_bits, std::uint32_t bits) {
    if (!s || name.empty()) return false;
    if (!get_app_script_state()) return false;
    const std::uint32_t id = s->get_id();
    if (with_bits)
        return call_script_by_path(name.c_str(), 0, id, script_push([s](lua_State* L) { push_session_handle(L, s); }),
                                   bits);
    return call_script_by_path(name.c_str(), 0, id, script_push([s](lua_State* L) { push_session_handle(L, s); }));
}

bool netprocess::on_connect(clib::session* s) { return call_event(connect_, s, false, 0); }
bool netprocess::on_close(clib::session* s) { return call_event(close_, s, false, 0); }
// Only the error event passes bits to its script.
bool netprocess::on_error(clib::session* s, std::uint32_t bits) { return call_event(error_, s, true, bits); }
bool netprocess::on_timeout(clib::session* s) { return call_event(timeout_, s, false, 0); }

// A null argument keeps the current name, so events can be set one at a time.
void netprocess::set_net_event(const char* connect, const char* close, const char* error, const char* timeout) {
    if (connect) connect_ = connect;
    if (close) close_ = close;
    if (error) error_ = error;
    if (timeout) timeout_ = timeout;
}
