#include "clib/net/peer_warnings.h"

#include <utility>

#include "clib/base/printable_text.h"
#include "clib/base/tick.h"
#include "clib/net/session.h"

namespace clib {

peer_warnings& peer_warnings::shared() {
    static peer_warnings* warnings = new peer_warnings();  // used by I/O threads until the process ends
    return *warnings;
}

peer_warnings::peer_warnings() : reporter_(rate_limited_reporter::level::warning, interval_ms) {}

std::int64_t peer_warnings::now() const { return clock_ ? clock_() : get_tick(); }

void peer_warnings::report(const session* s, const std::string& what) {
    // What a peer sent may be in the text: cut to the limit of outside text
    // (the reporter makes the line printable).
    const std::string line =
        (s ? s->describe() : std::string("a session")) + ": " + printable_text(what, log_text_limit);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const std::int64_t t = now();
        if (t - window_start_ >= interval_ms) {
            window_start_ = t;
            written_in_window_ = 0;
        }
        if (written_in_window_ >= lines_per_interval) {
            reporter_.report(more_line);
            return;
        }
    }
    if (!reporter_.report(line)) return;
    std::lock_guard<std::mutex> lock(mutex_);
    ++written_in_window_;
}

void peer_warnings::set_clock(rate_limited_reporter::clock c) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        clock_ = c;
    }
    reporter_.set_clock(std::move(c));
}

void peer_warnings::set_writer(rate_limited_reporter::writer w) { reporter_.set_writer(std::move(w)); }

void peer_warnings::clear() {
    reporter_.clear();
    std::lock_guard<std::mutex> lock(mutex_);
    window_start_ = 0;
    written_in_window_ = 0;
}

}  // namespace clib
