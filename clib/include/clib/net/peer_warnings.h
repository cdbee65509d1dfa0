#pragma once
// Warnings about what a peer sent that the client could not use and dropped
// (a frame of a length no package has, a message id no description knows, a
// body that does not match its description): one line each,
// "<session>: <what>", rate-limited like script errors, so that a peer that
// sends the same fault many times a second cannot flood the terminal.
//
// Each different line is a message of its own to the rate limiter. Different
// lines are capped as well: past a few of them within one interval (a peer
// sending ever new ids, say), the rest are only counted under one line.
//
// Any thread.
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

#include "clib/base/rate_limited_reporter.h"

namespace clib {

class session;

class peer_warnings {
public:
    static constexpr std::int64_t interval_ms = 1000;
    // Different lines written within one interval before the rest are counted.
    static constexpr std::size_t lines_per_interval = 8;
    // The line that counts them.
    static constexpr const char* more_line = "more dropped messages from peers than are shown one by one";

    // The process's reporter of peer faults.
    static peer_warnings& shared();

    peer_warnings();

    // The warning "<session>: <what>" (the session as its describe() names it).
    void report(const session* s, const std::string& what);

    // Tests: the clock (also the rate limiter's) and the writer; empty
    // restores the tick and stderr.
    void set_clock(rate_limited_reporter::clock c);
    void set_writer(rate_limited_reporter::writer w);
    // Writes the counts of repeats still held back (at the end of a run).
    void flush() { reporter_.flush(); }
    // Forgets every line and count.
    void clear();

private:
    std::int64_t now() const;

    rate_limited_reporter reporter_;
    mutable std::mutex mutex_;
    rate_limited_reporter::clock clock_;
    std::int64_t window_start_ = 0;
    std::size_t written_in_window_ = 0;
};

}  // namespace clib
