// gnet: game sessions, their event functions, message descriptions and the
// sending of described messages.
%module gnet
%include "binding.swg"

%{
#include <cstdint>

#include "app/application.h"
#include "app/device_info.h"
#include "app/message_values.h"
#include "app/netprocess.h"
#include "bindings/lua_binding.h"
#include "clib/net/client.h"
#include "clib/net/net_manager.h"
#include "clib/net/session.h"
#include "clib/snet/nmodule_manager.h"

// The module's functions carry the names the scripts see (argument errors
// and the overload message name them); static, beside the system's own
// connect and close, which take other arguments.

// The device's network identifier (get_mac_address).
static const char* get_mac() { return get_mac_address().c_str(); }

// A new session of the application's network manager reporting to the
// message schema; null (and nothing kept) when it cannot connect.
static clib::session* gnet_open(const char* host, const char* port, bool background) {
    if (!host || !*host || !port || !*port) return nullptr;
    clib::net_manager* manager = application::get_mutable_instance().get_net_manager();
    if (!manager) return nullptr;
    clib::client* c = manager->create_client(&clib::snet::nmodule_manager::get_instance());
    if (!c) return nullptr;
    const int ok = background ? c->async_connect(host, port) : c->connect(host, port);
    if (!ok) {
        c->del_ref();
        return nullptr;
    }
    return c;
}

static clib::session* async_connect(const char* host, const char* port) { return gnet_open(host, port, true); }
static clib::session* connect(const char* host, const char* port) { return gnet_open(host, port, false); }

static bool close(clib::session* s) {
    if (!s) return false;
    s->close();
    return true;
}

static netprocess* receiver() {
    return dynamic_cast<netprocess*>(clib::snet::nmodule_manager::get_instance().get_process());
}

// Script order: connect, error, close, time-out.
static bool set_net_event(const char* connect, const char* error, const char* close, const char* timeout) {
    netprocess* p = receiver();
    if (!p) return false;
    p->set_net_event(connect, close, error, timeout);
    return true;
}

static bool set_net_event(const char* connect, const char* error, const char* close) {
    netprocess* p = receiver();
    if (!p) return false;
    p->set_net_event(connect, close, error, nullptr);
    return true;
}

static bool load_des(const char* name, bool binary) {
    if (!name) return false;
    return clib::snet::nmodule_manager::get_instance().load_des(name, binary) != 0;
}

static bool asyc_load_des(const char* name, bool binary) {
    if (!name || !*name) return false;
    clib::snet::nmodule_manager::get_instance().asyc_load_des(name, binary);
    return false;
}
%}

%newobject async_connect;
%newobject connect;

namespace clib {
%nodefaultctor session;
%nodefaultdtor session;
class session {
public:
    // The session object's id: never reused, never an address.
    unsigned int get_id();
    void set_time_out(unsigned int ms);
    unsigned int get_time_out();
};
}  // namespace clib

%refcounted_handles(session, clib::session)

const char* get_mac();
clib::session* async_connect(const char* host, const char* port);
clib::session* connect(const char* host, const char* port);
bool close(clib::session* s);
bool set_net_event(const char* connect, const char* error, const char* close, const char* timeout);
bool set_net_event(const char* connect, const char* error, const char* close);
bool load_des(const char* name, bool binary);
bool asyc_load_des(const char* name, bool binary);

%wrapper %{
// A handle of the session for an event function: it takes the reference
// that its collection hook gives back.
static void gnet_push_session(lua_State *L, clib::session *s) {
  s->add_ref();
  SWIG_NewPointerObj(L, (void *)s, SWIGTYPE_p_clib__session, 0);
}

// gnet.send(session or nil, message id, field values...)
static int gnet_send(lua_State *L) {
  clib::session *s = 0;
  if (!lua_isuserdata(L, 1) && !lua_isnil(L, 1))
    bindings::raise_error(L, "Error in %s (arg %d), expected '%s' got '%s'", "send", 1, "clib::session *",
                          bindings::type_name(L, 1));
  if (!lua_isnumber(L, 2))
    bindings::raise_error(L, "Error in %s (arg %d), expected '%s' got '%s'", "send", 2, "unsigned int",
                          bindings::type_name(L, 2));
  if (!lua_isnil(L, 1) && !SWIG_IsOK(SWIG_ConvertPtr(L, 1, (void **)&s, SWIGTYPE_p_clib__session, 0)))
    bindings::raise_error(L, "Error in %s (arg %d), expected '%s' got '%s'", "send", 1, "clib::session *",
                          bindings::type_name(L, 1));
  if (lua_tonumber(L, 2) < 0) bindings::raise_error(L, "number must not be negative");
  const std::uint32_t id = bindings::to_integer<std::uint32_t>(lua_tonumber(L, 2));
  lua_pushboolean(L, send_script_message(s, id, L) ? 1 : 0);
  return 1;
}

// gnet.url_to_ip(text): resolves nothing.
static int gnet_url_to_ip(lua_State *L) {
  bindings::check_arg_count(L, "url_to_ip", 1, 1);
  bindings::check_text_or_nil(L, "url_to_ip", 1);
  lua_pushstring(L, "");
  return 1;
}
%}

%init %{
  /* The module table is on top here. */
  set_session_handle_pusher(gnet_push_session);
  lua_pushstring(L, "send");
  lua_pushcfunction(L, gnet_send);
  lua_rawset(L, -3);
  lua_pushstring(L, "url_to_ip");
  lua_pushcfunction(L, gnet_url_to_ip);
  lua_rawset(L, -3);
%}
