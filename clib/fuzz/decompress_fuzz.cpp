// libFuzzer target for the decompression of downloaded files. The first
// byte picks the method (LZMA or zlib, or an unknown one), the next three
// the plain size the caller expects (at most 1 MiB here), the rest is the
// compressed buffer. A call must fail cleanly or hand back a block of the
// pooled allocator that holds the size it reports, never more than asked.
#include <cstddef>
#include <cstdint>

#include "clib/codec/decompress.h"
#include "clib/memory/memory_manager.h"
#include "fuzz_support.h"

namespace {

using fuzz::check;

std::uint64_t declared_size(const std::uint8_t* src, std::uint32_t n) {
    if (n < 13) return 0;
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = v << 8 | src[5 + i];
    return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4 || size > (1u << 20)) return 0;
    const std::uint32_t method = data[0] % 4;
    const std::uint32_t expected = (std::uint32_t(data[1]) | std::uint32_t(data[2]) << 8 |
                                    std::uint32_t(data[3] & 0x0F) << 16) + 1;
    const std::uint8_t* src = data + 4;
    const auto n = static_cast<std::uint32_t>(size - 4);
    clib::memory_manager& pool = clib::memory_manager::get_mutable_instance();

    std::uint8_t* out = nullptr;
    std::uint32_t out_size = expected;
    const bool ok = clib::decompress_buffer(method, src, n, &out, &out_size);
    if (ok) {
        check(method == clib::compress_method_lzma || method == clib::compress_method_zlib);
        check(out != nullptr && out_size <= expected);
        check(pool.usable_size(out) >= out_size);
        if (method == clib::compress_method_lzma && declared_size(src, n) != ~std::uint64_t(0))
            check(out_size == declared_size(src, n));
        pool.free(out);
    } else if (method == clib::compress_method_lzma || method == clib::compress_method_zlib) {
        check(out == nullptr);
    }

    // The LZMA decoder on its own with the same cap.
    if (method == clib::compress_method_lzma) {
        std::uint8_t* block = nullptr;
        std::uint32_t block_size = 0;
        const int res = clib::lzma_codec::get_instance().decode(src, n, &block, &block_size, expected);
        check((res == 0) == ok);
        if (res == 0) {
            check(block != nullptr && block_size <= expected && pool.usable_size(block) >= block_size);
            pool.free(block);
        } else {
            check(block == nullptr && block_size == 0);
        }
    }
    return 0;
}
