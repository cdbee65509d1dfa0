#pragma once
// Walking UTF-8 text one character at a time, as every text measure and
// layout of the UI does it.
//
// A byte below 0x80 is a character of one byte. Otherwise the lead byte's
// count of leading one bits (2 to 7) is the length, and a byte with no such
// pattern (a stray continuation byte 10xxxxxx, or 0xFF) starts a character
// of 8 bytes. A length that would run past the end of the text is cut there.
#include <cstddef>
#include <cstdint>

namespace sui {

inline std::size_t utf8_lead_length(unsigned char lead) {
    if (lead < 0x80) return 1;
    for (std::size_t k = 2; k <= 7; ++k) {
        const unsigned mask = (0xFFu << (7 - k)) & 0xFFu;  // top k + 1 bits
        const unsigned ones = (0xFFu << (8 - k)) & 0xFFu;  // top k bits set, then a zero
        if ((lead & mask) == ones) return k;
    }
    return 8;
}

// Length of the character at p, never reaching past end (p < end).
inline std::size_t utf8_char_length(const char* p, const char* end) {
    const std::size_t n = utf8_lead_length(static_cast<unsigned char>(*p));
    const std::size_t left = static_cast<std::size_t>(end - p);
    return n < left ? n : left;
}

// The glyph key of a character: its bytes in order from the lowest byte of a
// u64, zero-padded. A newline is the key 10.
inline std::uint64_t utf8_glyph_key(const char* p, std::size_t length) {
    std::uint64_t key = 0;
    for (std::size_t i = 0; i < length && i < 8; ++i)
        key |= std::uint64_t(static_cast<unsigned char>(p[i])) << (8 * i);
    return key;
}

// The bytes of a glyph key (up to 8, stopping at the first zero byte) as a
// NUL-terminated text; out must hold 9 bytes. Returns the byte count.
inline std::size_t utf8_key_text(std::uint64_t key, char* out) {
    std::size_t n = 0;
    for (; n < 8; ++n) {
        const char c = static_cast<char>((key >> (8 * n)) & 0xFF);
        if (!c) break;
        out[n] = c;
    }
    out[n] = '\0';
    return n;
}

}  // namespace sui
