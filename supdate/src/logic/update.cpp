#include "supdate/update.h"

#include "clib/base/tick.h"
#include "clib/file/file_util.h"
#include "clib/math/md5.h"
#include "clib/net/client.h"
#include "clib/stream/mem_stream.h"
#include "supdate/chunk_target.h"
#include "supdate/net_handler.h"
#include "supdate/nupdate.h"
#include "supdate/receive_buffer.h"
#include "supdate/report.h"

namespace supdate {

update::update() = default;

update::~update() { drop_received(); }

void update::set_name(const std::string& n) {
    name = n;
    file_key.clear();
    if (!clib::get_md5_string(n.data(), n.size(), file_key)) {
        // The MD5 of no bytes (the helper refuses length 0).
        file_key = "d41d8cd98f00b204e9800998ecf8427e";
    }
}

bool update::start() {
    if (requested || being_written) return true;
    net_handler& h = net_handler::instance();
    if (!h.has_session()) return false;
    if (!nupdate::send_file_request(h.get_session(), file_key,
                                    h.get_device_id(), received))
        return false;
    requested = true;
    refused.clear();  // a new transfer
    return true;
}

void update::report_progress(const std::string& script) { call_script_down_progress(script, name, received, size); }

void update::begin_receive(std::uint32_t new_size, const std::string& progress_script) {
    // A buffer made for another size belongs to another version of the
    // file: its bytes cannot be continued.
    if (buffer_ && new_size != size) drop_received();
    size = new_size;
    if (!buffer_) {
        // Filled only by append(): not zeroed first, and a large one reuses
        // the block of an earlier download whose pages are already there.
        auto* b = new receive_buffer();
        if (b->prepare(new_size)) {
            buffer_ = b;
        } else {
            delete b;
        }
        received = 0;
    }
    // The chunks of this transfer are copied in as they arrive, from where
    // the bytes in hand end.
    if (buffer_ && buffer_->get_capacity() >= size)
        chunk_target::instance().arm(transfer_id, buffer_->get_data(), size, received);
    report_progress(progress_script);
}

void update::append(std::uint32_t length, const std::uint8_t* bytes, const std::string& progress_script) {
    if (!buffer_ || length == 0 || !bytes) return;
    // Never more than the announced size.
    if (static_cast<std::uint64_t>(received) + length > size) {
        note_refused("a chunk of " + std::to_string(length) + " bytes passing the announced size was ignored");
        return;
    }
    if (chunk_target::instance().place(transfer_id, buffer_->get_data(), received, bytes, length)) {
        buffer_->advance_write(length);
    } else if (!buffer_->write(bytes, length)) {
        // The stream empties itself when it cannot grow: start over.
        note_refused("the receive buffer could not grow");
        drop_received();
        return;
    }
    received += length;
    speed_statistics::instance().add_bytes(length);
    report_progress(progress_script);
}

bool update::remove_local() { return clib::file_util::fremove(name.c_str(), 0); }

void update::drop_received() {
    if (buffer_) chunk_target::instance().disarm(buffer_->get_data());
    delete buffer_;
    buffer_ = nullptr;
    received = 0;
}

clib::smem_stream* update::take_buffer() {
    if (buffer_) chunk_target::instance().disarm(buffer_->get_data());
    clib::smem_stream* b = buffer_;
    buffer_ = nullptr;
    return b;
}

// ---------------------------------------------------------------------------

speed_statistics& speed_statistics::instance() {
    static speed_statistics stats;
    return stats;
}

speed_statistics::speed_statistics() : sections_(20) {
    sections_[0].start = static_cast<std::uint64_t>(clib::get_tick());
}

void speed_statistics::set_section_data(std::uint32_t count, std::uint32_t interval) {
    if (count == 0 || interval == 0) return;
    sections_.assign(count, section());
    interval_ = interval;
    current_ = 0;
    sections_[0].start = static_cast<std::uint64_t>(clib::get_tick());
}

void speed_statistics::add_bytes(std::uint64_t n) { sections_[current_].bytes += n; }

void speed_statistics::reset() {
    for (auto& s : sections_) s = section();
    // The current section restarts now: left at 0 it would count the whole
    // time since the clock's start as transfer time.
    sections_[current_].start = static_cast<std::uint64_t>(clib::get_tick());
}

float speed_statistics::calc_speed() {
    std::uint64_t now = static_cast<std::uint64_t>(clib::get_tick());
    section& cur = sections_[current_];
    cur.elapsed = now >= cur.start ? now - cur.start : 0;
    std::uint64_t bytes = 0;
    std::uint64_t elapsed = 0;
    for (const auto& s : sections_) {
        bytes += s.bytes;
        elapsed += s.elapsed;
    }
    float speed = elapsed ? static_cast<float>(bytes * 1000 / elapsed) : 0.0f;
    if (now >= cur.start + interval_) {
        current_ = (current_ + 1) % static_cast<std::uint32_t>(sections_.size());
        sections_[current_] = section();
        sections_[current_].start = now;
    }
    return speed;
}

}  // namespace supdate
