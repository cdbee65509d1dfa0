// Memory streams over blocks of the pooled memory manager.
#include "clib/stream/mem_stream.h"

#include <cstring>

#include "clib/memory/memory_manager.h"

namespace clib {

namespace {

constexpr std::uint64_t max_buffer = 0xFFFFFFFFu;

// Reading at the cursor of a stream (the input stream's and the read-write
// stream's read side). Nothing moves on a refusal.
template <class Stream, class Byte>
int read_at(Stream& s, Byte*& cur, void* dst, std::uint32_t n) {
    if (!dst || n == 0 || !cur || s.get_remain_size() < n) return 0;
    std::memcpy(dst, cur, n);
    cur += n;
    return 1;
}

template <class Stream, class Byte>
const std::uint8_t* take_at(Stream& s, Byte*& cur, std::uint32_t n) {
    if (n == 0 || !cur || s.get_remain_size() < n) return nullptr;
    const std::uint8_t* p = cur;
    cur += n;
    return p;
}

template <class Stream, class Byte>
int skip_at(Stream& s, Byte*& cur, std::uint32_t n) {
    if (s.get_remain_size() < n) return 0;
    if (cur) cur += n;
    return 1;
}

// Room grown in whole steps until it holds n bytes; 0 when that would pass
// the 32-bit size of a buffer of `used` other bytes. Small buffers grow by
// the base step; a buffer larger than two steps grows by whole base steps
// worth about half its size, so filling a large buffer with small values
// costs a logarithmic number of reallocations instead of a linear one.
std::uint64_t grown_room(std::uint64_t room, std::uint64_t n, std::uint64_t base, std::uint64_t used) {
    std::uint64_t step = used / 2 > base ? used / 2 / base * base : base;
    if (n > room) room += (n - room + step - 1) / step * step;
    if (used + room > max_buffer) return 0;
    return room;
}

}  // namespace

// ---- simem_stream -------------------------------------------------------------

simem_stream::simem_stream(std::uint32_t n) {
    if (n == 0) return;
    auto* p = static_cast<std::uint8_t*>(pool().allocate(n));
    if (!p) return;
    std::memset(p, 0, n);
    begin_ = cur_ = p;
    end_ = p + n;
    owned_ = true;
}

simem_stream::~simem_stream() { release(); }

void simem_stream::release() {
    if (owned_ && begin_) pool().free(const_cast<std::uint8_t*>(begin_));
    begin_ = cur_ = end_ = nullptr;
    owned_ = false;
}

int simem_stream::resize(std::uint32_t n) {
    if (!owned_) begin_ = cur_ = end_ = nullptr;  // forget a borrowed block
    std::uint32_t have = get_size();
    if (begin_ && have >= n) {
        owned_ = true;
        return 1;
    }
    if (n == 0) return 1;
    auto* p = static_cast<std::uint8_t*>(pool().reallocate(const_cast<std::uint8_t*>(begin_), n));
    if (!p) return 0;
    std::memset(p + have, 0, n - have);
    begin_ = cur_ = p;
    end_ = p + n;
    owned_ = true;
    return 1;
}

void simem_stream::set_data(const void* data, std::uint32_t size) {
    release();
    if (!data) return;
    begin_ = cur_ = static_cast<const std::uint8_t*>(data);
    end_ = begin_ + size;
}

int simem_stream::read(void* dst, std::uint32_t n) { return read_at(*this, cur_, dst, n); }

const std::uint8_t* simem_stream::get_read_ptr(std::uint32_t n) { return take_at(*this, cur_, n); }

int simem_stream::skip(std::uint32_t n) {
    // The readers of the value encoding skip once per value they read in
    // place: this stream's own bounds, no call to ask for them.
    if (static_cast<std::uint32_t>(end_ - cur_) < n) return 0;
    if (cur_) cur_ += n;
    return 1;
}

// ---- somem_stream -------------------------------------------------------------

somem_stream::~somem_stream() { release(); }

void somem_stream::release() {
    pool().free(begin_);
    begin_ = end_ = cur_ = nullptr;
    capacity_ = 0;
}

int somem_stream::write(const void* src, std::uint32_t n) {
    if (n == 0) return 1;
    if (!src) return 0;
    std::uint64_t room = static_cast<std::uint64_t>(end_ - cur_);
    if (room < n) {
        std::uint64_t grow = grown_room(room, n, 1024, capacity_);
        std::uint64_t used = static_cast<std::uint64_t>(cur_ - begin_);
        void* p = grow ? pool().reallocate(begin_, capacity_ + grow) : nullptr;
        if (!p) {
            release();
            return 0;
        }
        capacity_ = static_cast<std::uint32_t>(capacity_ + grow);
        begin_ = static_cast<std::uint8_t*>(p);
        cur_ = begin_ + used;
        end_ = begin_ + capacity_;
    }
    std::memcpy(cur_, src, n);
    cur_ += n;
    return 1;
}

// ---- smem_stream --------------------------------------------------------------

smem_stream::~smem_stream() { release(); }

void smem_stream::release() {
    pool().free(begin_);
    begin_ = end_ = wpos_ = rpos_ = nullptr;
}

void smem_stream::adopt_buffer(std::uint8_t* block, std::uint32_t capacity, std::uint32_t size) {
    if (block != begin_) release();
    if (size > capacity) size = capacity;
    begin_ = block;
    end_ = block ? block + capacity : nullptr;
    wpos_ = block ? block + size : nullptr;
    rpos_ = block;
}

std::uint8_t* smem_stream::detach_buffer() {
    std::uint8_t* b = begin_;
    begin_ = end_ = wpos_ = rpos_ = nullptr;
    return b;
}

int smem_stream::resize(std::uint32_t n) {
    std::uint32_t old_size = get_capacity();
    std::uint32_t w = get_size();
    std::uint32_t r = tell();
    if (n == 0) {
        release();
        return 1;
    }
    auto* p = static_cast<std::uint8_t*>(pool().reallocate(begin_, n));
    if (!p) return 0;
    if (old_size > n) w = r = 0;
    begin_ = p;
    end_ = p + n;
    wpos_ = p + w;
    rpos_ = p + r;
    std::memset(wpos_, 0, n - w);
    return 1;
}

int smem_stream::reserve(std::uint32_t n) { return grow(n, true); }

int smem_stream::reserve_unfilled(std::uint32_t n) { return grow(n, false); }

int smem_stream::grow(std::uint32_t n, bool zero) {
    std::uint64_t room = static_cast<std::uint64_t>(end_ - wpos_);
    if (room >= n) return 1;
    std::uint64_t size = get_capacity();
    std::uint64_t more = grown_room(room, n, 256, size);
    std::uint32_t w = get_size();
    std::uint32_t r = tell();
    void* p = more ? pool().reallocate(begin_, size + more) : nullptr;
    if (!p) {
        release();
        return 0;
    }
    begin_ = static_cast<std::uint8_t*>(p);
    end_ = begin_ + (size + more);
    wpos_ = begin_ + w;
    rpos_ = begin_ + r;
    if (zero) std::memset(wpos_, 0, static_cast<std::size_t>(end_ - wpos_));
    return 1;
}

void smem_stream::advance_write(std::uint32_t n) {
    std::uint32_t room = static_cast<std::uint32_t>(end_ - wpos_);
    wpos_ += n < room ? n : room;
}

int smem_stream::write(const void* src, std::uint32_t n) {
    if (n == 0) return 1;
    if (!src) return 0;
    if (!reserve(n)) return 0;
    std::memcpy(wpos_, src, n);
    wpos_ += n;
    return 1;
}

int smem_stream::read(void* dst, std::uint32_t n) { return read_at(*this, rpos_, dst, n); }

const std::uint8_t* smem_stream::get_read_ptr(std::uint32_t n) { return take_at(*this, rpos_, n); }

int smem_stream::skip(std::uint32_t n) { return skip_at(*this, rpos_, n); }

}  // namespace clib
