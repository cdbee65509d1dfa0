#include "supdate/chunk_target.h"

#include <cstring>

#include "clib/net/npackage.h"
#include "clib/stream/mem_stream.h"
#include "supdate/nupdate.h"

namespace supdate {

chunk_target& chunk_target::instance() {
    // Never destroyed: an I/O thread may still offer a chunk while the
    // program ends.
    static auto* target = new chunk_target();
    return *target;
}

void chunk_target::forget_copies(std::deque<copy>& out) {
    out.swap(copies_);
    copies_.clear();
    ahead_ = 0;
}

void chunk_target::release(std::deque<copy>& copies) {
    for (const copy& c : copies)
        if (c.holder) c.holder->del_ref();
    copies.clear();
}

void chunk_target::arm(std::uint32_t tid, std::uint8_t* base, std::uint32_t capacity, std::uint32_t stored) {
    std::deque<copy> dropped;
    {
        std::lock_guard<std::mutex> guard(lock_);
        forget_copies(dropped);
        tid_ = tid;
        base_ = base;
        capacity_ = capacity;
        stored_ = stored <= capacity ? stored : capacity;
    }
    release(dropped);
}

void chunk_target::disarm(const std::uint8_t* base) {
    std::deque<copy> dropped;
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (!base_ || base_ != base) return;
        forget_copies(dropped);
        base_ = nullptr;
        tid_ = 0;
        capacity_ = 0;
        stored_ = 0;
    }
    release(dropped);
}

bool chunk_target::offer_held(std::uint32_t tid, std::uint32_t offset, const std::uint8_t* bytes,
                              std::uint32_t length, clib::refobject* holder) {
    if (!bytes || length == 0) return false;
    std::lock_guard<std::mutex> guard(lock_);
    if (!base_ || tid == 0 || tid != tid_ || offset != stored_ || length > capacity_ - stored_ ||
        length > max_ahead - ahead_)
        return false;
    std::memcpy(base_ + stored_, bytes, length);
    if (holder) holder->add_ref();
    copies_.push_back({offset, length, bytes, holder});
    stored_ += length;
    ahead_ += length;
    return true;
}

bool chunk_target::offer(std::uint32_t tid, std::uint32_t offset, const std::uint8_t* bytes, std::uint32_t length) {
    return offer_held(tid, offset, bytes, length, nullptr);
}

bool chunk_target::offer(clib::npackage* package) {
    if (!package || !package->get_header() || package->get_header()->get_message_id() != msg_file_data) return false;
    // Read through a view of its bytes: the package's own read position is
    // the main thread's.
    clib::simem_stream view(package->get_data(), package->get_body_size());
    file_data_head head;
    if (!read_file_data_head(&view, head) || head.got != head.length) return false;
    return offer_held(head.transfer_id, head.offset, head.bytes, head.length, package);
}

bool chunk_target::place(std::uint32_t tid, const std::uint8_t* base, std::uint32_t offset,
                         const std::uint8_t* bytes, std::uint32_t length) {
    std::deque<copy> dropped;
    bool copied = false;
    clib::refobject* taken = nullptr;
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (!base_ || base_ != base || tid == 0 || tid != tid_ || offset > capacity_ || length > capacity_ - offset)
            return false;
        // The oldest copy is this chunk's when it came from the same bytes
        // (the same package, which the copy holds) to the same place.
        if (!copies_.empty()) {
            const copy& c = copies_.front();
            if (c.offset == offset && c.length == length && c.source == bytes && length) {
                copied = true;
                taken = c.holder;
                ahead_ -= c.length;
                copies_.pop_front();
                ++taken_as_copied_;
            }
        }
        if (!copied) {
            // Not copied from this chunk: whatever the I/O thread put from
            // here on came from other chunks (a chunk passed over, an offset
            // sent twice). This chunk's bytes go in, and the I/O thread goes
            // on from their end.
            if (length) std::memcpy(base_ + offset, bytes, length);
            forget_copies(dropped);
            stored_ = offset + length;
            ++copied_by_main_;
        }
    }
    if (taken) taken->del_ref();
    release(dropped);
    return true;
}

std::uint32_t chunk_target::stored() const {
    std::lock_guard<std::mutex> guard(lock_);
    return base_ ? stored_ : 0;
}

std::uint64_t chunk_target::taken_as_copied() const {
    std::lock_guard<std::mutex> guard(lock_);
    return taken_as_copied_;
}

std::uint64_t chunk_target::copied_by_main() const {
    std::lock_guard<std::mutex> guard(lock_);
    return copied_by_main_;
}

}  // namespace supdate
