#pragma once
// Errors and warnings for the user that may come again and again (a script
// function that fails every frame, a peer that sends a bad frame every few
// milliseconds), with their repeats limited so that they cannot flood the
// terminal.
//
// Two reports with the same line are the same message; a caller may give a
// key instead (an error raised at the same place, whatever its text), and
// the count then comes with the latest line. The first report of a message
// is written in full (the line, then its detail lines, a traceback say).
// Repeats within the interval (a second by default) are only counted; the
// first repeat after it writes the line once more with the count,
// "<line> (repeated 60 times in 1.0 s)" ("once" for one), and the counting
// starts again. A message that comes back after a quiet interval, with no
// repeat held back, is written in full again.
// flush() writes the counts still held back (at the end of a run).
//
// The number of messages remembered is bounded. When the table is full,
// messages that have gone quiet (nothing held back, their interval over)
// make room; when none has, a report of a message not in the table is only
// counted, and those counts are written once an interval in one line,
// "<N> reports of other messages not shown in 1.0 s (more different messages
// than the 256 counted one by one)". The messages in the table go on being
// counted one by one: a flood of different messages neither floods the log
// nor pushes out the counts of the messages that came first.
//
// A line is made printable (printable_text) and cut at log_line_limit before
// it is remembered or written; detail lines are written as they are given
// (the default writer makes each printable).
//
//   static clib::rate_limited_reporter frame_warnings(clib::rate_limited_reporter::level::warning);
//   frame_warnings.report("session 3: frame of 70000 bytes refused");
//
// The clock and the writer can be replaced (tests count without sleeping).
// Any thread: reports are counted under a lock and written outside it.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>

namespace clib {

class rate_limited_reporter {
public:
    enum class level { error, warning };
    // Milliseconds that never go back.
    using clock = std::function<std::int64_t()>;
    // Receives each text to write: one line, or a line and its detail lines.
    using writer = std::function<void(const std::string& text)>;

    // interval_ms: the least time between two writes of one message.
    // max_messages: how many different messages are remembered; beyond it
    // the quiet ones are forgotten, and when none is quiet the reports of
    // other messages are counted together.
    explicit rate_limited_reporter(level kind = level::error, std::int64_t interval_ms = 1000,
                                   std::size_t max_messages = 256);
    rate_limited_reporter(const rate_limited_reporter&) = delete;
    rate_limited_reporter& operator=(const rate_limited_reporter&) = delete;

    // Empty: the core library's tick (clib::get_tick).
    void set_clock(clock c);
    // Empty: stderr and the log sink through clib::error_text or
    // clib::warning_text, by the level.
    void set_writer(writer w);

    // Reports a message. line: what happened, in one line; detail: further
    // lines (without a final line feed) written only with a full report;
    // key: what makes two reports the same message (empty: the line).
    // True when something was written.
    bool report(const std::string& line, const std::string& detail = std::string(),
                const std::string& key = std::string());
    // A report made while memory is short (the normal report failed with
    // std::bad_alloc): nothing is allocated. All such reports share one
    // slot: the first in an interval is written, with the count of those
    // held back since the last one written; the line is cut at about 1 KiB.
    // It goes to the writer when a string can be made for it, else straight
    // to stderr. True when something was written.
    bool report_unallocated(const char* line) noexcept;
    // Writes the count of every message whose repeats are held back.
    void flush();
    // Forgets every message and every count, writing nothing.
    void clear();
    // How many messages are remembered.
    std::size_t size() const;

private:
    struct entry {
        std::string line;           // the latest line reported
        std::int64_t shown_at = 0;  // when the message was last written
        std::uint64_t held = 0;     // repeats since then
    };
    std::int64_t now() const;
    void write(const writer& to, const std::string& text) const;
    static std::string repeated(const std::string& line, std::uint64_t times, std::int64_t elapsed_ms);
    // Makes room for one more message by forgetting the quiet ones; false
    // when none is quiet and the table is full.
    bool make_room(std::int64_t now);
    // The line counting the reports that found no room; empty when none did.
    std::string others_line(std::int64_t now) const;

    const level level_;
    const std::int64_t interval_;
    const std::size_t max_messages_;
    mutable std::mutex mutex_;
    clock clock_;
    writer writer_;
    std::unordered_map<std::string, entry> messages_;
    std::uint64_t others_held_ = 0;      // reports that found no room
    std::int64_t others_since_ = 0;      // when the first of them came
    std::uint64_t unallocated_held_ = 0;  // report_unallocated calls not written
    std::int64_t unallocated_shown_at_ = 0;
    bool unallocated_shown_ = false;
};

}  // namespace clib
