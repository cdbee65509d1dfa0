#pragma once
// Growable encoded bytes in a pooled block: what the streaming writers have
// encoded so far, and the value writer's per-thread buffer. Places in it are
// offsets, since any append may move the bytes. A failed growth keeps the
// bytes already there.
#include <cstdint>

namespace clib {

class sio_scratch {
public:
    sio_scratch() = default;
    ~sio_scratch();
    sio_scratch(const sio_scratch&) = delete;
    sio_scratch& operator=(const sio_scratch&) = delete;

    std::uint32_t size() const { return size_; }
    // The bytes (null before the first append).
    const std::uint8_t* data() const { return data_; }
    std::uint8_t* at(std::uint32_t offset) { return data_ + offset; }

    // n writable bytes at the end, counted once commit()ed; null when no
    // memory is left.
    std::uint8_t* room(std::uint32_t n) { return cap_ - size_ >= n ? data_ + size_ : grow(n); }
    void commit(std::uint32_t n) { size_ += n; }
    // Drops the bytes from offset n on.
    void truncate(std::uint32_t n) { size_ = n; }
    // Appends n bytes; src may lie in this buffer. False (nothing appended)
    // when no memory is left or src is null with n > 0.
    bool append(const void* src, std::uint32_t n);
    // Gives the block back when nothing is kept and it has grown past
    // 256 KiB (the per-thread buffer between messages).
    void trim();

private:
    std::uint8_t* grow(std::uint32_t n);

    std::uint8_t* data_ = nullptr;
    std::uint32_t size_ = 0;
    std::uint32_t cap_ = 0;
};

}  // namespace clib
