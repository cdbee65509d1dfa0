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

void chunk_target::arm(std::uint32_t tid, std::uint8_t* base, std::uint32_t capacity, std::uint32_t stored) {
    std::lock_guard<std::mutex> guard(lock_);
    tid_ = tid;
    base_ = base;
    capacity_ = capacity;
    stored_ = stored <= capacity ? stored : capacity;
}

void chunk_target::disarm(const std::uint8_t* base) {
    std::lock_guard<std::mutex> guard(lock_);
    if (!base_ || base_ != base) return;
    base_ = nullptr;
    tid_ = 0;
    capacity_ = 0;
    stored_ = 0;
}

bool chunk_target::offer(std::uint32_t tid, std::uint32_t offset, const std::uint8_t* bytes, std::uint32_t length) {
    if (!bytes || length == 0) return false;
    std::lock_guard<std::mutex> guard(lock_);
    if (!base_ || tid == 0 || tid != tid_ || offset != stored_ || length > capacity_ - stored_) return false;
    std::memcpy(base_ + stored_, bytes, length);
    stored_ += length;
    return true;
}

bool chunk_target::offer(clib::npackage* package) {
    if (!package || !package->get_header() || package->get_header()->get_message_id() != msg_file_data) return false;
    // Read through a view of its bytes: the package's own read position is
    // the main thread's.
    clib::simem_stream view(package->get_data(), package->get_body_size());
    file_data_head head;
    if (!read_file_data_head(&view, head) || head.got != head.length) return false;
    return offer(head.transfer_id, head.offset, head.bytes, head.length);
}

bool chunk_target::place(std::uint32_t tid, const std::uint8_t* base, std::uint32_t offset,
                         const std::uint8_t* bytes, std::uint32_t length) {
    std::lock_guard<std::mutex> guard(lock_);
    if (!base_ || base_ != base || tid == 0 || tid != tid_ || offset > capacity_ || length > capacity_ - offset)
        return false;
    // Already copied by the I/O thread: the chunks of one transfer come in
    // the same order on both threads.
    if (offset + length <= stored_) return true;
    if (length) std::memcpy(base_ + offset, bytes, length);
    stored_ = offset + length;
    return true;
}

std::uint32_t chunk_target::stored() const {
    std::lock_guard<std::mutex> guard(lock_);
    return base_ ? stored_ : 0;
}

}  // namespace supdate
