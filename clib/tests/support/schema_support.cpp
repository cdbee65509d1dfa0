/*
 * Test doubles for the network layer. recording_session keeps every package given to send()
 * instead of transmitting it, and recording_receiver logs each callback as a received_call.
 * make_package builds a package whose header carries only a message id, with an optional body, to
 * feed to code under test.
 */
#include "schema_support.h"

#include "clib/snet/nfunction.h"

namespace test_support {

clib::npackage_header* recording_session::new_header() { return new clib::npackage_header(); }
clib::npackage* recording_session::new_package() { return new clib::npackage(); }

int recording_session::send(clib::npackage* package) {
    // A null package, or refuse set, makes send return 0 and keep nothing.
    if (!package || refuse) return 0;
    package->add_ref();
    sent.push_back(package);
    return 1;
}

recording_session::~recording_session() {
    for (auto* p : sent) p->del_ref();
}

std::uint32_t recording_session::sent_id(std::size_t i) const {
    // A package without a header reads as id 0; at() throws for an index past the sent list.
    return sent.at(i)->get_header() ? sent.at(i)->get_header()->get_message_id() : 0;
}

std::uint32_t recording_session::sent_length(std::size_t i) const {
    return sent.at(i)->get_header() ? sent.at(i)->get_header()->get_total_length() : 0;
}

std::string recording_session::sent_body(std::size_t i) const {
    clib::npackage* p = sent.at(i);
    return std::string(reinterpret_cast<const char*>(p->get_data()), p->get_body_size());
}

clib::npackage* make_package(std::uint32_t id, const std::string& body) {
    auto* p = new clib::npackage();
    auto* h = new clib::npackage_header();
    h->set_message_id(id);
    p->set_header(h);
    // The header's creating reference is dropped once it is attached, and the package is returned
    // with its reference from new for the caller.
    h->del_ref();
    // An empty body writes nothing, so the package has no body bytes.
    if (!body.empty()) p->write(body.data(), static_cast<std::uint32_t>(body.size()));
    return p;
}

bool recording_receiver::on_message(clib::session* s, clib::npackage* package, std::uint32_t message_id,
                                    clib::snet::nmodule* module, clib::snet::nfunction* message) {
    received_call c;
    c.what = "message";
    c.session = s;
    c.package = package;
    c.id = message_id;
    // Null module or message pointers are recorded as empty names, so the call is still logged.
    c.module = module ? std::string(module->get_name().c_str()) : "";
    c.message = message ? std::string(message->get_name().c_str()) : "";
    calls.push_back(c);
    return true;
}

bool recording_receiver::on_connect(clib::session* s) {
    calls.push_back({"connect", s, nullptr, 0, "", ""});
    return true;
}

bool recording_receiver::on_close(clib::session* s) {
    calls.push_back({"close", s, nullptr, 0, "", ""});
    return true;
}

bool recording_receiver::on_error(clib::session* s, std::uint32_t bits) {
    calls.push_back({"error", s, nullptr, bits, "", ""});
    return true;
}

bool recording_receiver::on_timeout(clib::session* s) {
    calls.push_back({"timeout", s, nullptr, 0, "", ""});
    return true;
}

}  // namespace test_support
