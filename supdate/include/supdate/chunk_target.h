#pragma once
// Where the chunks of the running transfer land as they arrive. The update
// session's I/O thread copies each chunk that continues the transfer straight
// into the file's receive buffer, so the main thread only counts it instead
// of copying it during its frame. The main thread places any chunk the I/O
// thread could not (one that arrived before the buffer was named, say) itself.
// Both go through one lock.
//
// The main thread counts a chunk as in place only when the bytes there were
// copied from that very chunk: the I/O thread notes each copy (offset,
// length, where the bytes came from), and the main thread takes the notes in
// the order the chunks arrived. A server may send one offset twice with other
// bytes; the I/O thread may then have copied the second while the main thread
// takes the first, which the I/O thread passed over (it came before the
// buffer was named). The main thread then copies its chunk itself, and the
// copies made after it are forgotten: the file holds exactly the chunks the
// main thread took, and its check decides whether they are right.
#include <cstdint>
#include <deque>
#include <mutex>

namespace clib {
class npackage;
class refobject;
}  // namespace clib

namespace supdate {

class chunk_target {
public:
    // Bytes the I/O thread may copy ahead of what the main thread took. In a
    // download the main thread follows within the session's receive cap; the
    // bound matters only when it stops taking the chunks (another file became
    // current), as every copy holds its package until it is taken.
    static constexpr std::uint32_t max_ahead = 16u << 20;

    static chunk_target& instance();

    // Main thread: chunks of transfer tid are copied into base, whose first
    // stored bytes are in place, up to capacity bytes.
    void arm(std::uint32_t tid, std::uint8_t* base, std::uint32_t capacity, std::uint32_t stored);
    // Main thread: when armed on base, nothing is copied into it any more
    // once this returns (the buffer may then be handed on or freed).
    void disarm(const std::uint8_t* base);

    // I/O thread: copies the chunk when it belongs to the armed transfer and
    // starts where the bytes in place end. True when copied; bytes must then
    // stay where they are until the main thread placed the chunk or the
    // target was armed again or disarmed.
    bool offer(std::uint32_t tid, std::uint32_t offset, const std::uint8_t* bytes, std::uint32_t length);
    // I/O thread: the same for a received package, when it is a whole chunk.
    // The package is held until the main thread took its chunk (so no later
    // package can have its bytes at the same address meanwhile).
    bool offer(clib::npackage* package);

    // Main thread, for a chunk taken at offset of transfer tid into base, in
    // the order the chunks arrived: true when its bytes are in place there,
    // copied now unless the I/O thread copied this very chunk; false when the
    // target is not armed on base for tid (the caller then stores the chunk
    // itself).
    bool place(std::uint32_t tid, const std::uint8_t* base, std::uint32_t offset, const std::uint8_t* bytes,
               std::uint32_t length);

    // Bytes in place for the armed transfer (0 when none), for tests.
    std::uint32_t stored() const;
    // Chunks placed so far that the I/O thread had copied, and that the main
    // thread copied itself, for tests and benchmarks.
    std::uint64_t taken_as_copied() const;
    std::uint64_t copied_by_main() const;

private:
    // One chunk the I/O thread copied and the main thread has not taken yet.
    struct copy {
        std::uint32_t offset;
        std::uint32_t length;
        const std::uint8_t* source;
        clib::refobject* holder;  // the package, held; null for bytes of the caller
    };

    chunk_target() = default;
    bool offer_held(std::uint32_t tid, std::uint32_t offset, const std::uint8_t* bytes, std::uint32_t length,
                    clib::refobject* holder);
    // Empties the notes into out (lock held); the caller then releases them
    // (their packages) with the lock let go.
    void forget_copies(std::deque<copy>& out);
    static void release(std::deque<copy>& copies);

    mutable std::mutex lock_;
    std::uint32_t tid_ = 0;
    std::uint8_t* base_ = nullptr;
    std::uint32_t capacity_ = 0;
    // End of the bytes in place: what the main thread took, then the copies
    // noted in copies_, in order and without a gap.
    std::uint32_t stored_ = 0;
    std::uint32_t ahead_ = 0;  // bytes of copies_
    std::deque<copy> copies_;
    std::uint64_t taken_as_copied_ = 0;
    std::uint64_t copied_by_main_ = 0;
};

}  // namespace supdate
