/*
 * Reads and writes a fixed 44-byte little-endian file header and uses it to recognise script
 * containers: a header of kind script and version 1, followed by exactly body_size bytes of body.
 * When a container's mode is file_mode_scrambled, its body goes through scramble_words with the
 * header's key. That transform undoes itself, so one routine both scrambles and restores. The
 * unpack functions return a pointer just past the header, or the input unchanged when the bytes
 * are not a container.
 */
#include "clib/file/file_header.h"

#include <cstring>

#include "clib/stream/mem_stream.h"

namespace clib {
namespace file_util {

namespace {

// Bytes are assembled least significant first whatever the host byte order, so a header reads the
// same on every machine.
std::uint32_t load32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}
std::uint16_t load16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
void store32(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
    p[2] = static_cast<std::uint8_t>(v >> 16);
    p[3] = static_cast<std::uint8_t>(v >> 24);
}
void store16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

}  // namespace

file_header::file_header()
    : header_size(file_header_size), version(1), body_size(0), kind(file_kind_database), mode(0), reserved0{},
      key{}, reserved1{} {}

std::uint16_t file_header::get_size() const { return header_size; }

// Reads the 44-byte layout field by field: sizes at 0 and 2, body size at 4, kind and mode at 8
// and 9, the key at 12, then the reserved bytes. The caller must supply at least 44 bytes, since
// nothing is checked, and the result is always 1.
int file_header::parse(const std::uint8_t* bytes) {
    header_size = load16(bytes);
    version = load16(bytes + 2);
    body_size = load32(bytes + 4);
    kind = bytes[8];
    mode = bytes[9];
    std::memcpy(reserved0, bytes + 10, sizeof reserved0);
    std::memcpy(key, bytes + 12, sizeof key);
    std::memcpy(reserved1, bytes + 28, sizeof reserved1);
    return 1;
}

// Writes the same layout at out + *offset and advances *offset by 44, so headers can be appended
// back to back. The caller must make room for the 44 bytes.
int file_header::write(std::uint8_t* out, std::uint32_t* offset) const {
    std::uint8_t* p = out + *offset;
    store16(p, header_size);
    store16(p + 2, version);
    store32(p + 4, body_size);
    p[8] = kind;
    p[9] = mode;
    std::memcpy(p + 10, reserved0, sizeof reserved0);
    std::memcpy(p + 12, key, sizeof key);
    std::memcpy(p + 28, reserved1, sizeof reserved1);
    *offset += file_header_size;
    return 1;
}

namespace {

// A word whose index is not a multiple of 4 is inverted before the XOR with the current key word;
// j cycles through the key_words words. Running the routine twice gives back the input, since ~(~w
// ^ k) ^ k == w. Bytes after the last whole word are left as they are.
void scramble_words(std::uint8_t* p, std::size_t length, const std::uint8_t* k, std::size_t key_words) {
    const std::size_t n = length / 4;
    std::size_t j = 0;
    for (std::size_t i = 0; i < n; ++i, p += 4) {
        std::uint32_t w = load32(p);
        if (i % 4 != 0) w = ~w;
        store32(p, w ^ load32(k + 4 * j));
        if (++j == key_words) j = 0;
    }
}

}  // namespace

int word_xor_scramble(void* words, std::int32_t length, const void* key, std::int32_t key_length) {
    // Refused input is left untouched, and the result is 1 either way.
    if (!words || !key || length < 4 || key_length < 4) return 1;
    scramble_words(static_cast<std::uint8_t*>(words), static_cast<std::size_t>(length),
                   static_cast<const std::uint8_t*>(key), static_cast<std::size_t>(key_length / 4));
    return 1;
}

std::uint32_t check_script_container(const std::uint8_t* data, std::size_t size, file_header* header) {
    // 44 bytes alone are plain data: a container has a body.
    if (!data || size <= file_header_size) return 0;
    file_header h;
    h.parse(data);
    // A header_size below 44 would put the body inside the header, one beyond
    // the data would put it nowhere: neither is a container.
    if (h.header_size < file_header_size || h.header_size > size) return 0;
    if (h.version != 1 || h.kind != file_kind_script) return 0;
    // Example: 100 bytes with header_size 44 need body_size 56; a body_size of 55 or 57 makes the
    // data plain.
    if (std::uint64_t(h.body_size) != size - h.header_size) return 0;
    if (header) *header = h;
    return h.header_size;
}

std::uint8_t* unpack_script_container(std::uint8_t* data, std::size_t size) {
    file_header h;
    const std::uint32_t body = check_script_container(data, size, &h);
    if (body == 0) return data;
    if (h.mode == file_mode_scrambled) {
        // The body is changed in place, so data must be writable, and the header is still there: a
        // second call on the same bytes would scramble them back.
        scramble_words(data + body, size - body, h.key, sizeof h.key / 4);
    }
    return data + body;
}

const std::uint8_t* unpack_script_container(simem_stream& stream) {
    const std::uint8_t* start = stream.get_cur();
    const std::uint32_t remain = stream.get_remain_size();
    file_header h;
    const std::uint32_t body = check_script_container(start, remain, &h);
    if (body == 0) return start;
    if (h.mode == file_mode_scrambled) {
        // A stream that borrows its bytes never has them written. If the resize fails, the start
        // is returned without the header being skipped.
        if (!stream.is_owned()) {
            // The borrowed bytes stay alive (their owner keeps them) while
            // they are copied into a block of the stream's own.
            if (!stream.resize(remain) || !stream.get_buffer()) return start;
            std::memcpy(stream.get_buffer(), start, remain);
        }
        std::uint8_t* text = stream.get_buffer() + stream.tell() + body;
        scramble_words(text, remain - body, h.key, sizeof h.key / 4);
    }
    // Moves past the header, so get_cur now points at the body.
    stream.skip(body);
    return stream.get_cur();
}

}  // namespace file_util
}  // namespace clib
