#pragma once
// The session event interface. Every call comes from the session's process()
// on the main thread, during the network manager's per-frame update, with no
// session lock held. The handler is not owned by its sessions: it must stay
// alive while any session that names it can still be processed (or be taken
// off them with client::set_handler(nullptr)).
#include <cstdint>

namespace clib {

class session;
class npackage;

// Error bits of on_error.
enum : std::uint32_t { net_error_write = 1, net_error_read = 2, net_error_connect = 4 };

class ihandle {
public:
    virtual ~ihandle() = default;

    // An asynchronous connect completed.
    virtual void on_connect(session* s) = 0;
    // The session closed (delivered once).
    virtual void on_close(session* s) = 0;
    // One received package; the caller keeps its reference and drops it after.
    virtual void on_package(session* s, npackage* package) = 0;
    // Error bits collected since the last delivery (net_error_*).
    virtual void on_error(session* s, std::uint32_t bits) = 0;
    // The send queue drained (never delivered by this library's sessions).
    virtual void on_send_empty(session* s) = 0;
    // The idle time-out expired.
    virtual void on_timeout(session* s) = 0;
};

}  // namespace clib
