#pragma once
// Pieces shared by the value, list and map code of the sio encoding.
#include <cstdint>
#include <memory>

#include "clib/sio/sio_data.h"
#include "clib/stream/mem_stream.h"

namespace clib {
namespace sio_detail {

// Reads the bytes a mask names (bit k: byte k of a width-byte value) in one
// read, so a short stream consumes nothing; the bytes land in their places
// of out, the others are 0.
int read_masked(sistream* s, std::uint32_t mask, unsigned width, std::uint64_t& out);

// Writes code | mask, then the non-zero bytes of the width-byte value v, into
// buf (room for 1 + width bytes); returns the byte count.
unsigned put_masked(std::uint8_t* buf, std::uint32_t code, std::uint64_t v, unsigned width);

// Blob header: length and count, each one integer value of any integer type
// whose low 32 bits count. 0 when either cannot be read (the bytes of a
// failed integer are not consumed, its tag byte is).
int read_blob_header(sistream* s, std::uint32_t& length, std::uint32_t& count);

// Points inner at the next length bytes of s: borrowed when s can lend them,
// else copied into a block owned by inner, allocated only once s is known
// to hold that many bytes. 0 when fewer are left.
int take_blob(sistream* s, std::uint32_t length, simem_stream& inner);

// Header (length = size, count) as uint values, then the body bytes.
int write_blob(sostream* s, std::uint32_t count, const std::uint8_t* body, std::uint32_t size);

// Runs encode(scratch) and keeps its bytes only when it succeeds; a failed
// encode leaves scratch as it was before. When the scratch lost its earlier
// bytes (memory ran out), broken is set.
template <class Encode>
int append_encoded(std::unique_ptr<somem_stream>& scratch, bool& broken, Encode&& encode) {
    if (broken || !scratch) return 0;
    const std::uint32_t before = scratch->get_size();
    if (encode(static_cast<sostream*>(scratch.get()))) return 1;
    const std::uint32_t after = scratch->get_size();
    if (after < before) {
        broken = true;
    } else if (after != before) {
        // The stream has no way to shrink: rebuild it from the kept bytes.
        // This only runs on the failure path.
        std::unique_ptr<somem_stream> fresh(new somem_stream);
        if (before != 0 && !fresh->write(scratch->get_data(), before)) {
            broken = true;
        } else {
            scratch = std::move(fresh);
        }
    }
    return 0;
}

// Counts nesting of maps and lists on this thread while a value is read.
class depth_guard {
public:
    depth_guard();
    ~depth_guard();
    depth_guard(const depth_guard&) = delete;
    depth_guard& operator=(const depth_guard&) = delete;
    bool ok() const { return ok_; }

private:
    bool ok_;
};

}  // namespace sio_detail
}  // namespace clib
