/*
 * Writes error or warning reports while holding back repeats. Each distinct message, identified by
 * its key or else its printable line, is written in full once and then only counted while its
 * interval runs. The next report after the interval writes the line with the count and the elapsed
 * seconds. Up to max_messages distinct messages are counted one by one; reports of any further
 * ones are summed into one "others" line. report_unallocated keeps one separate count for reports
 * made without allocating, and flush writes every pending count; all writing happens after mutex_
 * is released.
 */
#include "clib/base/rate_limited_reporter.h"

#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "clib/base/log.h"
#include "clib/base/printable_text.h"
#include "clib/base/tick.h"

namespace clib {

// An interval of 0 or less holds nothing back. A max_messages of 0 becomes 1, so one message can
// still be counted.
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

// Uses the set clock when there is one, else get_tick. Both are in milliseconds, like the
// intervals.
std::int64_t rate_limited_reporter::now() const { return clock_ ? clock_() : get_tick(); }

// With no writer, the text goes to error_text or warning_text by level, which keep its line feeds
// (the detail's line).
void rate_limited_reporter::write(const writer& to, const std::string& text) const {
    if (to)
        to(text);
    else if (level_ == level::error)
        error_text(text);
    else
        warning_text(text);
}

// times counts every report the line stands for. For example, 3 reports in 1200 ms give "
// (repeated 3 times in 1.2 s)"; a negative elapsed time shows as 0.0.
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

bool rate_limited_reporter::make_room(std::int64_t at) {
    if (messages_.size() < max_messages_) return true;
    // Quiet messages go: nothing held back and their interval over. One
    // that is still busy stays, or it would come back as new (and be
    // written in full) at its next report.
    for (auto it = messages_.begin(); it != messages_.end();) {
        if (it->second.held == 0 && at - it->second.shown_at >= interval_)
            it = messages_.erase(it);
        else
            ++it;
    }
    // False when every entry is still busy; the caller then counts the report under others.
    return messages_.size() < max_messages_;
}

std::string rate_limited_reporter::others_line(std::int64_t at) const {
    if (others_held_ == 0) return std::string();
    char text[160];
    // Measured in seconds since the first report counted under others.
    const double seconds = static_cast<double>(at - others_since_ > 0 ? at - others_since_ : 0) / 1000.0;
    std::snprintf(text, sizeof text,
                  "%llu %s not shown in %.1f s (more different messages than the %zu counted one by one)",
                  static_cast<unsigned long long>(others_held_),
                  others_held_ == 1 ? "report of another message" : "reports of other messages", seconds,
                  max_messages_);
    return text;
}

bool rate_limited_reporter::report(const std::string& given_line, const std::string& detail, const std::string& key) {
    // Room is left for the count a repeat adds to the line.
    const std::string line = printable_text(given_line, log_line_limit - 64);
    std::string others, text;
    writer w;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const std::int64_t at = now();
        // Once its interval from the first such report is over, the others count is written ahead
        // of this report's own text.
        if (others_held_ > 0 && at - others_since_ >= interval_) {
            others = others_line(at);
            others_held_ = 0;
        }
        const std::string& id = key.empty() ? line : key;
        auto it = messages_.find(id);
        if (it == messages_.end()) {
            if (make_room(at)) {
                it = messages_.emplace(id, entry()).first;
            } else if (others_held_++ == 0) {
                others_since_ = at;
            }
        } else if (at - it->second.shown_at < interval_) {
            // Within the interval the report is counted and the newest line is kept for the repeat
            // text. Setting it to end means nothing is written.
            ++it->second.held;
            it->second.line = line;
            it = messages_.end();
        } else {
            // Written below: its interval is over.
        }
        if (it != messages_.end()) {
            entry& e = it->second;
            e.line = line;
            if (e.held == 0) {
                // A new message, or one back after a quiet interval: in full.
                text = detail.empty() ? line : line + "\n" + detail;
            } else {
                // held + 1 includes this report. With interval 1000 and reports at 0, 200, 500 and
                // 1200, the line is written in full at 0, then at 1200 as " (repeated 3 times in
                // 1.2 s)" without its detail.
                text = repeated(line, e.held + 1, at - e.shown_at);
            }
            // The interval restarts with each written report.
            e.shown_at = at;
            e.held = 0;
        }
        // The writer is copied under the lock, so set_writer may run at the same time.
        if (!others.empty() || !text.empty()) w = writer_;
    }
    // Written outside the lock: a writer may report again.
    if (!others.empty()) write(w, others);
    // False when the report was held back or only counted under others, even if an others line
    // went out.
    if (text.empty()) return false;
    write(w, text);
    return true;
}

bool rate_limited_reporter::report_unallocated(const char* line) noexcept {
    std::uint64_t held;
    writer w;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const std::int64_t at = now();
        // One slot serves every line reported this way, whatever its text. Within the interval
        // after the last written one, each report is only counted.
        if (unallocated_shown_ && at - unallocated_shown_at_ < interval_) {
            ++unallocated_held_;
            return false;
        }
        held = unallocated_held_;
        unallocated_held_ = 0;
        unallocated_shown_ = true;
        unallocated_shown_at_ = at;
        // Copying the writer may allocate. If that throws, the log's unallocated form is used
        // below.
        try {
            w = writer_;
        } catch (...) {
            w = nullptr;
        }
    }
    char text[1024];
    // Keeps 96 bytes free for the count note appended below.
    const std::size_t length = printable_text(text, sizeof text - 96, line, line ? std::strlen(line) : 0);
    if (held > 0)
        std::snprintf(text + length, sizeof text - length, " (and %llu more reports while memory was short)",
                      static_cast<unsigned long long>(held));
    // If the writer throws, for example when no string can be made, the text falls through to the
    // log's unallocated error or warning form.
    if (w) {
        try {
            w(std::string(text));
            return true;
        } catch (...) {
            // No string to be had: straight to stderr.
        }
    }
    if (level_ == level::error)
        error_text_unallocated(text);
    else
        warning_text_unallocated(text);
    return true;
}

// Writes a repeat line for each message with held reports, then the others line and the
// unallocated count. Their intervals restart at now, so the next report within the interval is
// held again. The entries stay tracked.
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
        if (others_held_ > 0) {
            texts.push_back(others_line(at));
            others_held_ = 0;
        }
        if (unallocated_held_ > 0) {
            char text[128];
            std::snprintf(text, sizeof text, "%llu more %s while memory was short %s not shown",
                          static_cast<unsigned long long>(unallocated_held_),
                          unallocated_held_ == 1 ? "report made" : "reports made", unallocated_held_ == 1 ? "was" : "were");
            texts.push_back(text);
            unallocated_held_ = 0;
            unallocated_shown_at_ = at;
        }
        w = writer_;
    }
    // Written after the lock is released, in the order collected.
    for (const std::string& t : texts) write(w, t);
}

// Forgets every message and count without writing them, so held reports are lost, and the next
// unallocated report is written at once.
void rate_limited_reporter::clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    messages_.clear();
    others_held_ = 0;
    unallocated_held_ = 0;
    unallocated_shown_ = false;
}

// The number of distinct messages tracked, never more than max_messages.
std::size_t rate_limited_reporter::size() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return messages_.size();
}

}  // namespace clib
