#pragma once
// The 44-byte header that begins the game's data files, the script container
// built on it, and the word scramble of container bodies.
//
// Layout (little-endian): u16 header_size (44), u16 version (1), u32 body_size
// (bytes after the header), u8 kind, u8 mode (2: body scrambled with the key),
// 2 reserved bytes, 16-byte key, 16 reserved bytes.
#include <cstddef>
#include <cstdint>

namespace clib {

class simem_stream;

namespace file_util {

constexpr std::uint16_t file_header_size = 44;

// Kinds of file named by the header.
enum : std::uint8_t {
    file_kind_animation = 1,
    file_kind_ui_library = 2,
    file_kind_script = 3,  // scripts and message-description files
    file_kind_database = 6,
    file_kind_image_first = 10,  // 10 to 17: images, by decode format
    file_kind_image_last = 17,
};

// Body storage modes.
enum : std::uint8_t { file_mode_plain = 0, file_mode_scrambled = 2 };

class file_header {
public:
    // header_size 44, version 1, body_size 0, kind 6, everything else 0.
    file_header();
    virtual ~file_header() = default;

    // Size of the header on disk (a derived header adds its own part).
    virtual std::uint16_t get_size() const;
    // Fills the fields from the 44 bytes at bytes (no checks); 1.
    virtual int parse(const std::uint8_t* bytes);
    // Stores the 44 bytes at out + *offset and adds 44 to *offset; 1.
    virtual int write(std::uint8_t* out, std::uint32_t* offset) const;

    std::uint16_t header_size;
    std::uint16_t version;
    std::uint32_t body_size;
    std::uint8_t kind;
    std::uint8_t mode;
    std::uint8_t reserved0[2];
    std::uint8_t key[16];
    std::uint8_t reserved1[16];
};

// Scrambles or unscrambles length bytes in place (the routine is its own
// inverse). Whole 32-bit little-endian words only: trailing length mod 4 bytes
// stay as they are. Word i is complemented unless i mod 4 is 0, then XORed
// with key word (i mod key words). Nothing happens for a length below 4, a
// key shorter than 4 bytes or null pointers. Any alignment is accepted.
// Returns 1.
int word_xor_scramble(void* words, std::int32_t length, const void* key, std::int32_t key_length);

// When data[0, size) is a script or message-description container (at least
// 45 bytes, header_size from 44 up to the data's size, version 1, kind 3, and
// body_size equal to the bytes after the header) returns the body's offset
// (header_size) and fills *header when given; otherwise returns 0.
std::uint32_t check_script_container(const std::uint8_t* data, std::size_t size, file_header* header = nullptr);

// Container check over a private, writable copy of a file: returns the body
// (unscrambled in place for mode 2) or data itself when there is no valid
// container. Never call it on mapped or shared memory.
std::uint8_t* unpack_script_container(std::uint8_t* data, std::size_t size);

// The same check on a memory input stream positioned at the first byte of a
// file. Returns where the text starts and leaves the stream there: the
// stream's current position when there is no container (nothing moves),
// otherwise the body, whose length is then the stream's remaining size.
// A scrambled body is unscrambled in the stream's own block; a stream that
// borrows its memory (a mapped page, a caller's constant data) first takes a
// private copy of what remains, so borrowed memory is never written.
const std::uint8_t* unpack_script_container(simem_stream& stream);

}  // namespace file_util
}  // namespace clib
