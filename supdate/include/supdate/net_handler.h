#pragma once
// The one session to the update server: connects on request, reports the
// session's state changes, routes the replies to the protocol module and
// keeps the device and channel ids every request carries. Main thread only.
#include <cstdint>
#include <string>

#include "clib/net/sample_handle.h"

namespace clib {
class client;
class net_manager;
}  // namespace clib

namespace supdate {

// Keep-alive interval of the update session.
constexpr std::uint32_t default_keep_alive_ms = 5000;

class net_handler : public clib::sample_handle {
public:
    static net_handler& instance();

    // Registers the protocol module (ids 970 to 999); 1.
    int init() override;

    void set_server(clib::net_manager* manager, const std::string& host, const std::string& port);
    // Nothing without a network manager or while a session exists.
    void connect();
    // Closes and forgets the session; no state is reported for it.
    void disconnect();
    // disconnect(), and forget the network manager (ordered shutdown).
    void shutdown();

    void on_connect(clib::session* s) override;
    void on_close(clib::session* s) override;
    void on_error(clib::session* s, std::uint32_t bits) override;
    void on_timeout(clib::session* s) override;

    clib::client* get_session() const { return session_; }
    bool has_session() const { return session_ != nullptr; }
    std::uint32_t get_device_id() const { return device_id_; }
    void set_device_id(std::uint32_t id) { device_id_ = id; }
    std::uint32_t get_channel_id() const { return channel_id_; }
    void set_channel_id(std::uint32_t id) { channel_id_ = id; }
    const std::string& get_state_script() const { return state_script_; }
    void set_state_script(const std::string& name) { state_script_ = name; }
    // Interval of the keep-alive timer of sessions made from now on.
    void set_keep_alive(std::uint32_t ms) { keep_alive_ms_ = ms; }
    std::uint32_t get_keep_alive() const { return keep_alive_ms_; }

private:
    net_handler() = default;
    ~net_handler() override;
    void drop_session();

    clib::net_manager* manager_ = nullptr;
    clib::client* session_ = nullptr;
    std::uint32_t device_id_ = 0;
    std::uint32_t channel_id_ = 0;
    std::string state_script_;
    std::string host_;
    std::string port_;
    std::uint32_t keep_alive_ms_ = default_keep_alive_ms;
    bool module_added_ = false;
};

}  // namespace supdate
