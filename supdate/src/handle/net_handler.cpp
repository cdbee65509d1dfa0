#include "supdate/net_handler.h"

#include "clib/net/client.h"
#include "clib/net/ihandle.h"
#include "clib/net/net_manager.h"
#include "supdate/chunk_target.h"
#include "supdate/nupdate.h"
#include "supdate/report.h"
#include "supdate/update_manager.h"

namespace supdate {

namespace {

// On the update session's I/O thread: each chunk of the running transfer
// goes straight into its file's buffer.
struct chunk_observer : clib::arrival_observer {
    void on_arrival(clib::session*, clib::npackage* package) override { chunk_target::instance().offer(package); }
};

chunk_observer& observer() {
    // Never destroyed: sessions may read while the program ends.
    static auto* o = new chunk_observer();
    return *o;
}

}  // namespace

net_handler& net_handler::instance() {
    static net_handler handler;
    return handler;
}

net_handler::~net_handler() { drop_session(); }

int net_handler::init() {
    if (!module_added_) module_added_ = add_module(new net_update()) != 0;
    return 1;
}

void net_handler::set_server(clib::net_manager* manager, const std::string& host, const std::string& port) {
    manager_ = manager;
    host_ = host;
    port_ = port;
    connect();
}

void net_handler::connect() {
    if (!manager_ || session_) return;
    clib::client* c = manager_->create_client(this);
    if (!c) return;
    c->set_time_out(keep_alive_ms_);
    c->set_arrival_observer(&observer());
    session_ = c;
    if (!c->async_connect(host_.c_str(), port_.c_str())) {
        // Empty host or port, or a name that does not resolve: no state.
        drop_session();
    }
}

void net_handler::drop_session() {
    if (!session_) return;
    clib::client* c = session_;
    session_ = nullptr;
    c->del_ref();
}

void net_handler::disconnect() {
    if (!session_) return;
    clib::client* c = session_;
    session_ = nullptr;
    // The session is no longer ours: its close event must not reach us.
    c->set_handler(nullptr);
    c->close();
    c->del_ref();
}

void net_handler::shutdown() {
    disconnect();
    manager_ = nullptr;
}

// Events of sessions other than the current one (a session dropped or
// replaced while its events were on their way) are ignored.

void net_handler::on_connect(clib::session* s) {
    if (!s || s != session_) return;
    update_manager& m = update_manager::instance();
    m.suspend();
    call_script_net_state(state_script_, 1);
    m.resume();
}

void net_handler::on_close(clib::session* s) {
    if (!s || s != session_) return;
    drop_session();
    call_script_net_state(state_script_, 2);
    update_manager::instance().suspend();
}

void net_handler::on_error(clib::session* s, std::uint32_t bits) {
    if (!s || s != session_) return;
    if (bits & clib::net_error_connect) {
        drop_session();
        call_script_net_state(state_script_, 3);
    } else {
        call_script_net_state(state_script_, 4);
    }
}

void net_handler::on_timeout(clib::session* s) {
    if (s && s == session_) s->close();
}

}  // namespace supdate
