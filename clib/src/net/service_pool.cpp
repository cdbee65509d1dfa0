// The pool of I/O services and the loop that runs each of them on a thread.
#include "clib/net/service_pool.h"

#include <chrono>
#include <exception>
#include <stdexcept>

#include "clib/base/log.h"

namespace clib {

service_run::service_run(service_wrap* service) : service_(service) {
    if (service_) service_->add_ref();
}

service_run::~service_run() {
    if (service_) service_->del_ref();
}

void service_run::run() {
    auto& io = service_->get_io_context();
    // The pool keeps a work guard on the service, so run() waits for work
    // instead of polling; it returns when the service is stopped. Errors
    // escaping a completion are logged and the loop carries on.
    while (!stop_.load()) {
        try {
            io.run();
        } catch (const std::exception& e) {
            debug_log("[net] io service error: %s", e.what());
            continue;
        } catch (...) {
            debug_log("[net] io service error: unknown exception");
            continue;
        }
        if (stop_.load()) break;
        // Out of work without a stop: make the service runnable again.
        io.restart();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

service_pool::service_pool(std::uint32_t count) {
    if (count == 0) throw std::runtime_error("service_pool size is 0");
    services_.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) services_.push_back(new service_wrap());
}

service_pool::~service_pool() {
    stop();
    release();
}

void service_pool::start(std::uint32_t threads) {
    if (started_) return;
    started_ = true;
    for (service_wrap* s : services_) {
        s->get_io_context().restart();
        guards_.emplace_back(boost::asio::make_work_guard(s->get_io_context()));
    }
    for (std::uint32_t pass = 0; pass < threads; ++pass) {
        for (service_wrap* s : services_) {
            auto* runner = new service_run(s);
            runners_.push_back(runner);
            threads_.emplace_back([runner] { runner->run(); });
        }
    }
}

service_wrap* service_pool::next_service() {
    if (services_.empty()) return nullptr;
    std::uint32_t n = static_cast<std::uint32_t>(services_.size());
    std::uint32_t i = index_.load();
    std::uint32_t next;
    do {
        next = i + 1 >= n ? 0 : i + 1;
    } while (!index_.compare_exchange_weak(i, next));
    return services_[next];
}

void service_pool::stop() {
    for (service_run* r : runners_) r->stop();
    for (auto& g : guards_) g.reset();
    guards_.clear();
    for (service_wrap* s : services_) s->get_io_context().stop();
    for (auto& t : threads_)
        if (t.joinable()) t.join();
    threads_.clear();
    for (service_run* r : runners_) delete r;
    runners_.clear();
    started_ = false;
}

void service_pool::drain() {
    // Aborted operations complete at once; a few rounds let completions
    // that post follow-up work (a close step, a writer) finish as well.
    for (service_wrap* s : services_) {
        auto& io = s->get_io_context();
        for (int round = 0; round < 64; ++round) {
            io.restart();
            std::size_t n = 0;
            try {
                n = io.poll();
            } catch (const std::exception& e) {
                debug_log("[net] io service error: %s", e.what());
                n = 1;
            }
            if (n == 0) break;
        }
    }
}

void service_pool::release() {
    for (service_run* r : runners_) delete r;
    runners_.clear();
    for (service_wrap* s : services_) s->del_ref();
    services_.clear();
}

}  // namespace clib
