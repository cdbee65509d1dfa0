// libFuzzer target for the script container: the check on a pointer, the
// unpack of a private copy and the unpack of a memory stream (borrowed and
// owned, from an offset) must agree on where the text starts and what it
// holds, stay inside the bytes given, and never write borrowed memory.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "clib/file/file_header.h"
#include "clib/stream/mem_stream.h"
#include "fuzz_support.h"

using namespace clib;

namespace {

using fuzz::check;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    if (size < 1 || size > (1u << 20)) return 0;
    // The first byte is how many bytes come before the file in the stream.
    const std::size_t skip = bytes[0] % 8 < size - 1 ? bytes[0] % 8 : 0;
    const std::uint8_t* data = bytes + 1 + skip;
    const std::size_t n = size - 1 - skip;

    file_util::file_header header;
    const std::uint32_t body = file_util::check_script_container(data, n, &header);
    if (body) {
        check(body == header.header_size && body >= file_util::file_header_size && body < n);
        check(header.body_size == n - body);
    }

    // Pointer form on a private copy: the text is the body (unscrambled) or
    // the whole copy.
    std::vector<std::uint8_t> copy(data, data + n);
    const std::uint8_t* text = file_util::unpack_script_container(copy.data(), copy.size());
    check(text == copy.data() + body);
    if (!body || header.mode != file_util::file_mode_scrambled)
        check(n == 0 || std::memcmp(copy.data(), data, n) == 0);
    const std::size_t text_length = n - body;

    // Stream form over borrowed memory: a copy of the input that must come
    // out unchanged, read from the offset.
    std::vector<std::uint8_t> borrowed(bytes + 1, bytes + size);
    {
        simem_stream stream(borrowed.data(), static_cast<std::uint32_t>(borrowed.size()));
        if (skip) check(stream.skip(static_cast<std::uint32_t>(skip)) == 1);
        const std::uint8_t* t = file_util::unpack_script_container(stream);
        check(stream.get_cur() == t);
        check(stream.get_remain_size() == text_length);
        check(text_length == 0 || std::memcmp(t, text, text_length) == 0);
        check(borrowed.empty() || std::memcmp(borrowed.data(), bytes + 1, borrowed.size()) == 0);
    }

    // Stream form over a block of the stream's own.
    {
        simem_stream stream(static_cast<std::uint32_t>(size - 1));
        if (stream.get_buffer()) {
            std::memcpy(stream.get_buffer(), bytes + 1, size - 1);
            if (skip) check(stream.skip(static_cast<std::uint32_t>(skip)) == 1);
            const std::uint8_t* t = file_util::unpack_script_container(stream);
            check(stream.get_cur() == t);
            check(stream.get_remain_size() == text_length);
            check(text_length == 0 || std::memcmp(t, text, text_length) == 0);
        }
    }
    return 0;
}
