#pragma once
// The receiver of routed messages and session events: the application
// implements it and registers one with nmodule_manager::set_process. Every
// call comes on the main thread, from a session's event delivery; the
// caller keeps its references on the session and the package, and ignores
// the results.
#include <cstdint>

#include "clib/object/refobject.h"

namespace clib {

class session;
class npackage;

namespace snet {

class nmodule;
class nfunction;

class niprocess : public virtual refobject {
public:
    // One received package whose id has a description. The body is read
    // from its start (decode_message of nbody.h reads it by the description).
    virtual bool on_message(session* s, npackage* package, std::uint32_t message_id, nmodule* module,
                            nfunction* message) = 0;
    virtual bool on_connect(session* s) = 0;
    virtual bool on_close(session* s) = 0;
    // Error bits: 1 write, 2 read or framing, 4 connect.
    virtual bool on_error(session* s, std::uint32_t bits) = 0;
    // The session's idle time-out expired; the session stays open.
    virtual bool on_timeout(session* s) = 0;

protected:
    ~niprocess() override = default;
};

}  // namespace snet
}  // namespace clib
