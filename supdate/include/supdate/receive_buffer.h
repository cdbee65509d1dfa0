#pragma once
// The receive buffer of a download. A large block keeps the bytes of the
// file just written for the next large download instead of going back to
// the system: a fresh block of tens of MiB pays a page fault for every page
// as the chunks are copied in, which costs more than the transfer itself on
// a busy machine. One such block is kept at a time, and only between
// downloads that follow each other: the update manager lets it go once no
// file is queued or being written (and a memory warning lets it go too).
#include <cstdint>

#include "clib/stream/mem_stream.h"

namespace supdate {

class receive_buffer : public clib::smem_stream {
public:
    // Blocks from this size on are kept and reused; smaller ones come and go
    // with the memory manager.
    static constexpr std::uint32_t keep_from = 1u << 20;
    // The largest block kept.
    static constexpr std::uint32_t keep_at_most = 128u << 20;

    receive_buffer() = default;
    // A large block goes back to the keeper.
    ~receive_buffer() override;

    // Room for n bytes from the start, empty, not zeroed (filled only by
    // write()): on the kept block when it holds n without being more than
    // twice as large. False when no memory is left.
    bool prepare(std::uint32_t n);
};

// Frees the kept block (memory is short, or the updater is shut down).
void release_kept_receive_buffer();
// Bytes of the kept block (0 when none).
std::size_t kept_receive_bytes();
// Downloads that took the kept block so far.
std::uint64_t kept_receive_reuses();

}  // namespace supdate
