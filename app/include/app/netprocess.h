#pragma once
// The game's receiver of network messages and session events.
//
// Every received message whose description is known becomes a call of the
// script function named "<module>.<message>" with one Lua value per field
// (message_values.h); the module "scene" message "get_scene_data_info" is
// answered without the scripts. Session events call the functions the
// scripts named with gnet.set_net_event, with (session id, session handle)
// and, for an error, the error bits.
//
// The session id is the session object's id (clib::object::get_id): a
// number never reused while the process runs, the same one the handle's
// get_id answers. Main thread only.
#include <lua.hpp>

#include <cstdint>
#include <string>

#include "clib/snet/niprocess.h"

// Pushes a script handle of the session (taking the reference the handle
// gives back when it is collected); installed by the gnet module.
using session_handle_pusher = void (*)(lua_State* L, clib::session* s);
void set_session_handle_pusher(session_handle_pusher pusher);
// Pushes the session's handle with the installed pusher (nil when none).
void push_session_handle(lua_State* L, clib::session* s);

class netprocess : public clib::snet::niprocess {
public:
    netprocess() = default;

    bool on_message(clib::session* s, clib::npackage* package, std::uint32_t message_id,
                    clib::snet::nmodule* module, clib::snet::nfunction* message) override;
    bool on_connect(clib::session* s) override;
    bool on_close(clib::session* s) override;
    bool on_error(clib::session* s, std::uint32_t bits) override;
    bool on_timeout(clib::session* s) override;

    // Each text replaces its stored name (empty turns the event off); null
    // leaves it as it was.
    void set_net_event(const char* connect, const char* close, const char* error, const char* timeout);

    const std::string& get_connect_name() const { return connect_; }
    const std::string& get_close_name() const { return close_; }
    const std::string& get_error_name() const { return error_; }
    const std::string& get_timeout_name() const { return timeout_; }

protected:
    ~netprocess() override = default;

private:
    bool call_event(const std::string& name, clib::session* s, bool with_bits, std::uint32_t bits);

    std::string connect_;
    std::string close_;
    std::string error_;
    std::string timeout_;
};
