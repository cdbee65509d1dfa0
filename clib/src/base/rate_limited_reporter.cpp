#include "clib/base/rate_limited_reporter.h"

#include <cstdio>
#include <utility>
#include <vector>

#include "clib/base/log.h"
#include "clib/base/tick.h"

namespace clib {

rate_limited_reporter::rate_limited_reporter(level kind, std::int64_t interval_ms, std::size_t max_messages)
    : level_(kind), interval_(interval_ms > 0 ? interval_ms : 0), max_messages_(max_messages > 0 ? max_messages : 1) {}

void rate_limited_reporter::set_clock(clock c) {
    std::lock_guard<std::mutex> lock(mutex_);
    clock_ = std::move(c);
}

void rate_limited_reporter::set_writer(writer w) {
    std::lock_guard<std::mutex> lock(mutex_);
    writer_ = std::move(w);
}

std::int64_t rate_limited_reporter::now() const { return clock_ ? clock_() : get_tick(); }

void rate_limited_reporter::write(const writer& to, const std::string& text) const {
    if (to)
        to(text);
    else if (level_ == level::error)
        error_text(text);
    else
        warning_text(text);
}

std::string rate_limited_reporter::repeated(const std::string& line, std::uint64_t times, std::int64_t elapsed_ms) {
    char tail[96];
    const double seconds = static_cast<double>(elapsed_ms > 0 ? elapsed_ms : 0) / 1000.0;
    if (times == 1)
        std::snprintf(tail, sizeof tail, " (repeated once in %.1f s)", seconds);
    else
        std::snprintf(tail, sizeof tail, " (repeated %llu times in %.1f s)", static_cast<unsigned long long>(times),
                      seconds);
    return line + tail;
}

void rate_limited_reporter::make_room(std::int64_t at, std::string& out) {
    if (messages_.size() < max_messages_) return;
    // Quiet messages first: nothing held back and their interval over.
    for (auto it = messages_.begin(); it != messages_.end();) {
        if (it->second.held == 0 && at - it->second.shown_at >= interval_)
            it = messages_.erase(it);
        else
            ++it;
    }
    if (messages_.size() < max_messages_) return;
    for (const auto& m : messages_) {
        if (m.second.held == 0) continue;
        if (!out.empty()) out += '\n';
        out += repeated(m.second.line, m.second.held, at - m.second.shown_at);
    }
    messages_.clear();
}

bool rate_limited_reporter::report(const std::string& line, const std::string& detail, const std::string& key) {
    std::string dropped, text;
    writer w;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const std::int64_t at = now();
        const std::string& id = key.empty() ? line : key;
        auto it = messages_.find(id);
        if (it == messages_.end()) {
            make_room(at, dropped);
            it = messages_.emplace(id, entry()).first;
        } else if (at - it->second.shown_at < interval_) {
            ++it->second.held;
            it->second.line = line;
            return false;
        }
        entry& e = it->second;
        e.line = line;
        if (e.held == 0) {
            // A new message, or one back after a quiet interval: in full.
            text = detail.empty() ? line : line + "\n" + detail;
        } else {
            text = repeated(line, e.held + 1, at - e.shown_at);
        }
        e.shown_at = at;
        e.held = 0;
        w = writer_;
    }
    // Written outside the lock: a writer may report again.
    if (!dropped.empty()) write(w, dropped);
    write(w, text);
    return true;
}

void rate_limited_reporter::flush() {
    std::vector<std::string> texts;
    writer w;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const std::int64_t at = now();
        for (auto& m : messages_) {
            if (m.second.held == 0) continue;
            texts.push_back(repeated(m.second.line, m.second.held, at - m.second.shown_at));
            m.second.held = 0;
            m.second.shown_at = at;
        }
        w = writer_;
    }
    for (const std::string& t : texts) write(w, t);
}

void rate_limited_reporter::clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    messages_.clear();
}

std::size_t rate_limited_reporter::size() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return messages_.size();
}

}  // namespace clib
