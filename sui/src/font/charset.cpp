/*
 * Converts a NUL-terminated string from one character set to another with iconv, writing into a
 * zeroed scratch buffer from the engine's memory manager. Returns 0 on success or when there is
 * nothing to convert, and -1 when the converter cannot be opened, the buffer cannot be had, or the
 * conversion fails.
 */
#include <iconv.h>

#include <cerrno>
#include <cstring>

#include "clib/memory/memory_manager.h"
#include "sui/font/text_measure.h"

namespace sui {

int convert_charset(const char* text, std::string& out, const char* from_code, const char* to_code) {
    // Null arguments count as nothing to convert: the result is 0 and out is left as it was.
    if (!text || !from_code || !to_code) return 0;
    const std::size_t length = std::strlen(text);
    if (length == 0) {
        out.clear();
        return 0;
    }
    iconv_t converter = iconv_open(to_code, from_code);
    if (converter == reinterpret_cast<iconv_t>(-1)) return -1;
    auto& memory = clib::memory_manager::get_mutable_instance();
    // Four output bytes per input byte, plus one spare byte so the fullest output still ends in a
    // zero for strlen. For example, a 3-byte input gets 12 bytes of room and 13 allocated.
    const std::size_t capacity = length * 4;
    auto* buffer = static_cast<char*>(memory.allocate(capacity + 1));
    int result = -1;
    if (buffer) {
        std::memset(buffer, 0, capacity + 1);
        char* in = const_cast<char*>(text);
        std::size_t in_left = length;
        char* outp = buffer;
        std::size_t out_left = capacity;
        // The whole input in one call; an invalid or cut-short sequence, or
        // output that does not fit, is a failure.
        if (iconv(converter, &in, &in_left, &outp, &out_left) != static_cast<std::size_t>(-1) && in_left == 0 &&
            iconv(converter, nullptr, nullptr, &outp, &out_left) != static_cast<std::size_t>(-1)) {
            // The length runs up to the first zero byte, so the zeroed buffer marks where the
            // output ended.
            out.assign(buffer, std::strlen(buffer));
            result = 0;
        }
        memory.free(buffer);
    }
    iconv_close(converter);
    return result;
}

}  // namespace sui
