/*
 * Turns any bytes into text that is safe to print: printable ASCII and valid UTF-8 pass through,
 * line feed, carriage return and tab become backslash letters, and every other control or invalid
 * byte becomes a \xHH escape. next_piece converts one character at a time. make_printable feeds
 * both the string output and the fixed-buffer output, stops before a length limit and ends a cut
 * text with a note of how many input bytes were left out. printable_lines does the same for each
 * line, keeping the line feeds and tabs.
 */
#include "clib/base/printable_text.h"

#include <cstdio>
#include <cstring>

namespace clib {

namespace {

// The length of the valid UTF-8 sequence at p (n bytes there), or 0 when
// the bytes there are not one (overlong forms and surrogates included).
std::size_t utf8_length(const unsigned char* p, std::size_t n) {
    const unsigned c = p[0];
    if (c < 0x80) return 1;
    std::size_t length;
    unsigned low = 0x80, high = 0xBF;  // the second byte's range
    // Leads C0 and C1 could only start overlong two-byte forms, so two-byte leads start at C2.
    // Continuation bytes used as leads and leads from F5 up are refused.
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        // After E0 the second byte must be A0 or more, or the form is overlong. After ED it must
        // be 9F or less, which keeps out the surrogates U+D800 to U+DFFF.
        if (c == 0xE0) low = 0xA0;
        if (c == 0xED) high = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        // F0 needs a second byte of 90 or more, or the form is overlong. F4 allows at most 8F, so
        // nothing above U+10FFFF passes.
        if (c == 0xF0) low = 0x90;
        if (c == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    // The length check comes first, so a sequence cut off by the end of the input is never read
    // past and counts as invalid.
    if (n < length || p[1] < low || p[1] > high) return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (p[i] < 0x80 || p[i] > 0xBF) return 0;
    return length;
}

// What one character of the input becomes.
struct piece {
    // Eight bytes fit the largest piece: two \xHH escapes for a C1 control, or four UTF-8 bytes.
    char text[8];
    std::size_t size = 0;
    // The input bytes this piece stands for. An escape's size differs from it.
    std::size_t consumed = 0;
};

void add_escape(piece& out, unsigned char c) {
    static const char hex[] = "0123456789abcdef";
    out.text[out.size++] = '\\';
    out.text[out.size++] = 'x';
    out.text[out.size++] = hex[c >> 4];
    out.text[out.size++] = hex[c & 15];
}

piece next_piece(const unsigned char* p, std::size_t n, bool keep_tabs) {
    piece out;
    const unsigned char c = p[0];
    out.consumed = 1;
    // Printable ASCII only; 0x7f falls to the escape below.
    if (c >= 0x20 && c < 0x7f) {
        out.text[out.size++] = static_cast<char>(c);
    } else if (c < 0x80) {
        // Tabs are kept only by printable_lines. printable_text shows them as \t.
        if (c == '\t' && keep_tabs) {
            out.text[out.size++] = '\t';
        } else if (c == '\n' || c == '\r' || c == '\t') {
            out.text[out.size++] = '\\';
            out.text[out.size++] = c == '\n' ? 'n' : c == '\r' ? 'r' : 't';
        } else {
            add_escape(out, c);
        }
    } else {
        const std::size_t length = utf8_length(p, n);
        // A byte that starts no valid sequence is escaped alone and only that byte is consumed, so
        // the next byte is tried afresh.
        if (length == 0) {
            add_escape(out, c);
        } else if (length == 2 && c == 0xC2 && p[1] <= 0x9F) {
            // A C1 control in UTF-8.
            add_escape(out, c);
            // Both bytes are escaped, so C2 85 gives the eight characters \xc2\x85.
            add_escape(out, p[1]);
            out.consumed = 2;
        } else {
            std::memcpy(out.text, p, length);
            out.size = length;
            out.consumed = length;
        }
    }
    return out;
}

struct string_out {
    std::string& s;
    void append(const char* data, std::size_t n) { s.append(data, n); }
};

struct buffer_out {
    char* data;
    std::size_t room;  // bytes left, the terminating zero not counted
    std::size_t size = 0;
    void append(const char* p, std::size_t n) {
        // Clips to what is left, keeping one byte free for the terminator that printable_text
        // writes.
        if (n > room) n = room;
        std::memcpy(data + size, p, n);
        size += n;
        room -= n;
    }
};

// The text made printable into out; see the header.
template <class Out>
void make_printable(const unsigned char* p, std::size_t n, std::size_t max, bool keep_tabs, Out& out) {
    // The note's length for the largest count there can be.
    char note[64];
    // The note is sized for the whole input length n, the largest count it can show, so the real
    // note (with n - i) never needs more room. For example, n = 100 gives "... (100 bytes cut)",
    // 19 bytes, and with max 50 the text budget is 31.
    const int note_room = std::snprintf(note, sizeof note, "... (%zu bytes cut)", n);
    const std::size_t note_max = note_room > 0 ? static_cast<std::size_t>(note_room) : 0;
    const std::size_t budget = max > note_max ? max - note_max : 0;
    std::size_t i = 0, written = 0;
    while (i < n) {
        const piece pc = next_piece(p + i, n - i, keep_tabs);
        // Stops before a piece that would cross the budget, so a multi-byte piece is never split.
        if (written + pc.size > budget) break;
        out.append(pc.text, pc.size);
        written += pc.size;
        i += pc.consumed;
    }
    if (i == n) return;
    // The rest is written when it fits in the room the note would take.
    char tail[sizeof note + 8];
    std::size_t tail_size = 0, j = i;
    while (j < n) {
        const piece pc = next_piece(p + j, n - j, keep_tabs);
        // Two bounds apply: the total must stay within max, and the tail must fit its buffer.
        if (written + tail_size + pc.size > max || tail_size + pc.size > sizeof tail) break;
        std::memcpy(tail + tail_size, pc.text, pc.size);
        tail_size += pc.size;
        j += pc.consumed;
    }
    // The whole rest fit in the note's room, so it is written in place of the note.
    if (j == n) {
        out.append(tail, tail_size);
        return;
    }
    // The count is input bytes left unwritten, not output characters.
    const int size = std::snprintf(note, sizeof note, "... (%zu bytes cut)", n - i);
    if (size > 0) out.append(note, static_cast<std::size_t>(size));
}

}  // namespace

std::string printable_text(const std::string& text, std::size_t max) {
    return printable_text(text.data(), text.size(), max);
}

std::string printable_text(const char* data, std::size_t size, std::size_t max) {
    std::string out;
    if (!data || size == 0) return out;
    // Reserves for little escaping; the string grows as needed.
    out.reserve(size < max ? size : max);
    string_out to{out};
    make_printable(reinterpret_cast<const unsigned char*>(data), size, max, false, to);
    return out;
}

std::size_t printable_text(char* out, std::size_t out_size, const char* data, std::size_t size) noexcept {
    if (!out || out_size == 0) return 0;
    // One byte is kept for the terminator. The same size is passed as max, so the text and the
    // note fit the buffer. The return value leaves out the terminator.
    buffer_out to{out, out_size - 1};
    // Null or empty input still writes the terminator and returns 0.
    if (data && size > 0) make_printable(reinterpret_cast<const unsigned char*>(data), size, out_size - 1, false, to);
    out[to.size] = '\0';
    return to.size;
}

std::string printable_lines(const std::string& text, std::size_t max_line) {
    std::string out;
    out.reserve(text.size() < 4096 ? text.size() : 4096);
    string_out to{out};
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find('\n', start);
        const std::size_t stop = end == std::string::npos ? text.size() : end;
        // Each line gets its own limit and its own cut note, with tabs kept.
        make_printable(p + start, stop - start, max_line, true, to);
        if (end == std::string::npos) break;
        // A final line feed leaves an empty last line, so "a\n" comes out as "a\n".
        out += '\n';
        start = end + 1;
    }
    return out;
}

}  // namespace clib
