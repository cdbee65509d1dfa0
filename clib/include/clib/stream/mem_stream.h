#pragma once
// Streams over memory: simem_stream (input over an owned or borrowed block),
// somem_stream (growable output) and smem_stream (read-write buffer with a
// read and a write position; base of sbuff and of the network package).
// Buffers come from the pooled memory manager; the stream objects themselves
// live wherever their owner puts them. No locks: one thread at a time.
#include <cstdint>

#include "clib/stream/sstream.h"

namespace clib {

class simem_stream : public sistream {
public:
    // Empty, owning nothing.
    simem_stream() = default;
    // Owns a new zero-filled block of n bytes, positioned at its start.
    explicit simem_stream(std::uint32_t n);
    // Reads the caller's memory in place (see set_data).
    simem_stream(const void* data, std::uint32_t size) { set_data(data, size); }
    ~simem_stream() override;

    simem_stream(const simem_stream&) = delete;
    simem_stream& operator=(const simem_stream&) = delete;

    // Makes the stream own a block of at least n bytes. A borrowed block is
    // forgotten (never freed). A smaller owned block is reallocated to exactly
    // n bytes (new bytes zeroed) and reading restarts at its start; a large
    // enough block keeps its contents and position. 1, or 0 when no memory is
    // left (an owned block is then kept as it was).
    int resize(std::uint32_t n);
    // Frees an owned block, then reads data[0, size) in place without owning
    // it; the caller keeps that memory alive while the stream reads it.
    void set_data(const void* data, std::uint32_t size);

    bool is_owned() const { return owned_; }
    // Bytes of the block (read or not).
    std::uint32_t get_size() const { return static_cast<std::uint32_t>(end_ - begin_); }
    // Writable view of an owned block, for filling it after resize (null when
    // the block is borrowed).
    std::uint8_t* get_buffer() { return owned_ ? const_cast<std::uint8_t*>(begin_) : nullptr; }

    std::uint32_t get_remain_size() override { return static_cast<std::uint32_t>(end_ - cur_); }
    int read(void* dst, std::uint32_t n) override;
    const std::uint8_t* get_read_ptr(std::uint32_t n) override;
    const std::uint8_t* get_begin() override { return begin_; }
    const std::uint8_t* get_cur() override { return cur_; }
    std::uint32_t tell() override { return static_cast<std::uint32_t>(cur_ - begin_); }
    int skip(std::uint32_t n) override;

private:
    void release();

    const std::uint8_t* begin_ = nullptr;
    const std::uint8_t* cur_ = nullptr;
    const std::uint8_t* end_ = nullptr;
    bool owned_ = false;
};

class somem_stream : public sostream {
public:
    somem_stream() = default;
    ~somem_stream() override;

    somem_stream(const somem_stream&) = delete;
    somem_stream& operator=(const somem_stream&) = delete;

    // Appends n bytes, growing the buffer in steps of 1024 bytes of room.
    // n = 0 succeeds; a null src with n > 0 fails. When the buffer cannot
    // grow the stream is left empty and the write returns 0.
    int write(const void* src, std::uint32_t n) override;

    // Bytes written and their start.
    std::uint32_t get_size() const { return static_cast<std::uint32_t>(cur_ - begin_); }
    const std::uint8_t* get_data() const { return begin_; }
    std::uint32_t get_capacity() const { return capacity_; }

private:
    void release();

    std::uint8_t* begin_ = nullptr;
    std::uint8_t* end_ = nullptr;
    std::uint8_t* cur_ = nullptr;
    std::uint32_t capacity_ = 0;
};

class smem_stream : public sistream, public sostream {
public:
    smem_stream() = default;
    ~smem_stream() override;

    smem_stream(const smem_stream&) = delete;
    smem_stream& operator=(const smem_stream&) = delete;

    // Appends n bytes at the write position, growing the buffer in steps of
    // 256 bytes of room. n = 0 succeeds and changes nothing; a null src with
    // n > 0 fails. When the buffer cannot grow the stream is left empty and
    // the write returns 0. Classes that change how bytes are appended
    // override this one operation; every typed write goes through it.
    int write(const void* src, std::uint32_t n) override;

    // Reallocates the buffer to exactly n bytes. When the old buffer was no
    // larger, both positions keep their offsets; otherwise both go back to
    // the start. The bytes from the write position to the new end are zeroed.
    // 1, or 0 when no memory is left (the stream is then unchanged).
    int resize(std::uint32_t n);
    // Makes room for n more bytes after the write position; 1, or 0 when the
    // buffer cannot grow (the stream is then left empty). The room is zeroed.
    int reserve(std::uint32_t n);
    // The same room, not zeroed: for a buffer that is then filled only by
    // write() (a receive buffer), where zeroing would only touch every page
    // once more. Never advance_write over room not written.
    int reserve_unfilled(std::uint32_t n);
    // Moves the write position forward by min(n, room left), after bytes were
    // placed in reserved room through get_write_cur.
    void advance_write(std::uint32_t n);

    // Start of the buffer, bytes written, allocated bytes, next free byte.
    std::uint8_t* get_data() { return begin_; }
    std::uint32_t get_size() const { return static_cast<std::uint32_t>(wpos_ - begin_); }
    std::uint32_t get_capacity() const { return static_cast<std::uint32_t>(end_ - begin_); }
    std::uint8_t* get_write_cur() { return wpos_; }

    std::uint32_t get_remain_size() override { return static_cast<std::uint32_t>(wpos_ - rpos_); }
    int read(void* dst, std::uint32_t n) override;
    const std::uint8_t* get_read_ptr(std::uint32_t n) override;
    const std::uint8_t* get_begin() override { return begin_; }
    const std::uint8_t* get_cur() override { return rpos_; }
    std::uint32_t tell() override { return static_cast<std::uint32_t>(rpos_ - begin_); }
    int skip(std::uint32_t n) override;

protected:
    // Takes over a block of the memory manager with capacity usable bytes,
    // the first size of them counting as written (read from the start); the
    // old buffer is freed. For buffers that come from a pool of their own.
    void adopt_buffer(std::uint8_t* block, std::uint32_t capacity, std::uint32_t size);
    // Hands the buffer to the caller (null when there is none) and leaves
    // the stream empty.
    std::uint8_t* detach_buffer();

private:
    void release();
    int grow(std::uint32_t n, bool zero);

    std::uint8_t* begin_ = nullptr;
    std::uint8_t* end_ = nullptr;
    std::uint8_t* wpos_ = nullptr;
    std::uint8_t* rpos_ = nullptr;
};

}  // namespace clib
