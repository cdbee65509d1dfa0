#pragma once
// Helpers for tests of message routing and the message schema: a session
// that records what is sent and closed without any socket, packages with a
// given id and body, and a receiver that records what it is handed.
#include <cstdint>
#include <string>
#include <vector>

#include "clib/net/npackage.h"
#include "clib/net/session.h"
#include "clib/snet/niprocess.h"

namespace test_support {

// A session without a connection: new_header / new_package make plain
// objects, send keeps a reference on every package, close counts.
class recording_session : public clib::session {
public:
    recording_session() = default;
    clib::npackage_header* new_header() override;
    clib::npackage* new_package() override;
    int send(clib::npackage* package) override;
    void close() override { ++closes; }

    // The header and body bytes of the i-th package sent.
    std::uint32_t sent_id(std::size_t i) const;
    std::uint32_t sent_length(std::size_t i) const;
    std::string sent_body(std::size_t i) const;

    std::vector<clib::npackage*> sent;  // one reference each
    int closes = 0;
    int refuse = 0;  // send returns 0 while set

protected:
    ~recording_session() override;
};

// A package with a header of that id and the body bytes (one reference).
clib::npackage* make_package(std::uint32_t id, const std::string& body = std::string());

// One call the receiver got.
struct received_call {
    std::string what;  // "message", "connect", "close", "error", "timeout"
    clib::session* session = nullptr;
    clib::npackage* package = nullptr;  // not held
    std::uint32_t id = 0;               // message id, or the error bits
    std::string module;                 // module and message names
    std::string message;
};

class recording_receiver : public clib::snet::niprocess {
public:
    static recording_receiver* create() { return new recording_receiver(); }

    bool on_message(clib::session* s, clib::npackage* package, std::uint32_t message_id,
                    clib::snet::nmodule* module, clib::snet::nfunction* message) override;
    bool on_connect(clib::session* s) override;
    bool on_close(clib::session* s) override;
    bool on_error(clib::session* s, std::uint32_t bits) override;
    bool on_timeout(clib::session* s) override;

    std::vector<received_call> calls;

protected:
    recording_receiver() = default;
    ~recording_receiver() override = default;
};

}  // namespace test_support
