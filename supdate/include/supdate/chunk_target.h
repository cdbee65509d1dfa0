#pragma once
// Where the chunks of the running transfer land as they arrive. The update
// session's I/O thread copies each chunk that continues the transfer straight
// into the file's receive buffer, so the main thread only counts it instead
// of copying it during its frame. The main thread places any chunk the I/O
// thread could not (one that arrived before the buffer was named, say) itself,
// and the two never write the same bytes: both go through one lock and write
// only at the end of what is in place.
#include <cstdint>
#include <mutex>

namespace clib {
class npackage;
}

namespace supdate {

class chunk_target {
public:
    static chunk_target& instance();

    // Main thread: chunks of transfer tid are copied into base, whose first
    // stored bytes are in place, up to capacity bytes.
    void arm(std::uint32_t tid, std::uint8_t* base, std::uint32_t capacity, std::uint32_t stored);
    // Main thread: when armed on base, nothing is copied into it any more
    // once this returns (the buffer may then be handed on or freed).
    void disarm(const std::uint8_t* base);

    // I/O thread: copies the chunk when it belongs to the armed transfer and
    // starts where the bytes in place end. True when copied.
    bool offer(std::uint32_t tid, std::uint32_t offset, const std::uint8_t* bytes, std::uint32_t length);
    // I/O thread: the same for a received package, when it is a whole chunk.
    bool offer(clib::npackage* package);

    // Main thread, for a chunk taken at offset of transfer tid into base:
    // true when its bytes are in place there, copied now if the I/O thread
    // had not; false when the target is not armed on base for tid (the
    // caller then stores the chunk itself).
    bool place(std::uint32_t tid, const std::uint8_t* base, std::uint32_t offset, const std::uint8_t* bytes,
               std::uint32_t length);

    // Bytes in place for the armed transfer (0 when none), for tests.
    std::uint32_t stored() const;

private:
    chunk_target() = default;

    mutable std::mutex lock_;
    std::uint32_t tid_ = 0;
    std::uint8_t* base_ = nullptr;
    std::uint32_t capacity_ = 0;
    std::uint32_t stored_ = 0;
};

}  // namespace supdate
