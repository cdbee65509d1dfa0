#pragma once
// The pool of I/O services: each service has its own thread(s), and sessions
// are bound to the services in turn.
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include "clib/object/refobject.h"

namespace clib {

// Owns one I/O service. Sessions bound to it hold a reference, so the service
// outlives every socket and timer made on it.
class service_wrap : public refobject {
public:
    service_wrap() = default;
    boost::asio::io_context& get_io_context() { return io_; }

protected:
    ~service_wrap() override = default;

private:
    boost::asio::io_context io_;
};

// Runs one I/O service on one thread until stopped. An exception escaping a
// completion is logged and the run continues.
class service_run {
public:
    service_run(service_wrap* service);
    ~service_run();
    service_run(const service_run&) = delete;
    service_run& operator=(const service_run&) = delete;

    void run();
    void stop() { stop_.store(true); }

private:
    service_wrap* service_;
    std::atomic<bool> stop_{false};
};

class service_pool : public refobject {
public:
    // count services; 0 throws std::runtime_error("service_pool size is 0").
    explicit service_pool(std::uint32_t count);

    // Starts threads per service (once; a later call does nothing).
    void start(std::uint32_t threads);
    // The service to bind the next session to, in turn (advanced before use,
    // so with several services the first session goes to the second).
    // Lent, no reference.
    service_wrap* next_service();
    // Stops the services and joins their threads. Work still queued stays
    // in the services (see drain).
    void stop();
    // With the threads stopped: runs what completions are ready on the
    // calling thread until none is left (bounded), so aborted operations
    // release what they hold.
    void drain();
    // Drops the services and runners.
    void release();

    std::uint32_t size() const { return static_cast<std::uint32_t>(services_.size()); }
    service_wrap* get_service(std::uint32_t i) const { return i < services_.size() ? services_[i] : nullptr; }
    bool is_started() const { return started_; }

protected:
    ~service_pool() override;

private:
    using work_guard = boost::asio::executor_work_guard<boost::asio::io_context::executor_type>;

    std::vector<service_wrap*> services_;
    std::vector<std::thread> threads_;
    std::vector<service_run*> runners_;
    std::vector<work_guard> guards_;
    std::atomic<std::uint32_t> index_{0};
    bool started_ = false;
};

}  // namespace clib
