#include "clib/codec/decompress.h"

#include <zlib.h>

#include <cstdlib>
#include <cstring>

#include "LzmaDec.h"
#include "clib/memory/memory_manager.h"

namespace clib {

namespace {

constexpr std::uint32_t lzma_header_size = LZMA_PROPS_SIZE + 8;
// A stream whose plain size is unknown starts with a block of four times its
// own size (at least 64 KiB), which covers most data without a regrowth; the
// block then doubles. Untouched room of a large block costs no memory.
constexpr std::uint32_t unknown_size_min = 1u << 16;
constexpr std::uint32_t unknown_size_ratio = 4;

// The decoder's own tables come from the system heap (a zero-byte request
// gives null, as the SDK expects).
void* sdk_alloc(void*, size_t size) { return size == 0 ? nullptr : std::malloc(size); }
void sdk_free(void*, void* address) { std::free(address); }
ISzAlloc sdk_allocator = {sdk_alloc, sdk_free};

// Frees the decoder tables when the call ends, however it ends.
struct probs_guard {
    CLzmaDec* dec;
    ~probs_guard() { LzmaDec_FreeProbs(dec, &sdk_allocator); }
};

}  // namespace

lzma_codec& lzma_codec::get_instance() {
    // Never destroyed: worker threads may still decode while the process exits.
    static lzma_codec* codec = new lzma_codec();
    return *codec;
}

int lzma_codec::decode(const std::uint8_t* src, std::uint32_t src_length, std::uint8_t** buffer,
                       std::uint32_t* size, std::uint32_t limit) const {
    if (!src || !buffer || !size) return -1;
    *buffer = nullptr;
    *size = 0;
    if (src_length < lzma_header_size) return SZ_ERROR_INPUT_EOF;

    std::uint64_t declared = 0;
    for (int i = 7; i >= 0; --i) declared = (declared << 8) | src[LZMA_PROPS_SIZE + i];
    const bool known = declared != ~std::uint64_t(0);
    if (known && declared > limit) return SZ_ERROR_MEM;  // refused before any allocation

    CLzmaDec dec;
    LzmaDec_Construct(&dec);
    SRes res = LzmaDec_AllocateProbs(&dec, src, LZMA_PROPS_SIZE, &sdk_allocator);
    if (res != SZ_OK) return res;
    probs_guard guard{&dec};

    // The output block is the decoder's dictionary: one linear buffer that
    // holds the whole plain text, so back-references never wrap. When the
    // size is unknown it grows (the decoder keeps positions, not pointers).
    std::uint64_t guess = std::uint64_t(src_length) * unknown_size_ratio;
    if (guess < unknown_size_min) guess = unknown_size_min;
    if (guess > limit) guess = limit;
    std::uint32_t capacity = known ? static_cast<std::uint32_t>(declared) : static_cast<std::uint32_t>(guess);
    std::uint8_t* out = static_cast<std::uint8_t*>(pool().allocate(capacity ? capacity : 1));
    if (!out) return SZ_ERROR_MEM;
    LzmaDec_Init(&dec);
    dec.dic = out;
    dec.dicBufSize = capacity;

    const std::uint8_t* in = src + lzma_header_size;
    std::size_t in_left = src_length - lzma_header_size;
    bool done = false;
    while (!done) {
        // Once the block can hold no more, the stream must end right there.
        const bool at_end = known || capacity == limit;
        SizeT in_used = in_left;
        ELzmaStatus status = LZMA_STATUS_NOT_SPECIFIED;
        res = LzmaDec_DecodeToDic(&dec, capacity, in, &in_used, at_end ? LZMA_FINISH_END : LZMA_FINISH_ANY,
                                  &status);
        in += in_used;
        in_left -= in_used;
        if (res != SZ_OK) break;
        switch (status) {
            case LZMA_STATUS_FINISHED_WITH_MARK:
                // An end marker before the declared size means a short stream.
                if (known && dec.dicPos != capacity) res = SZ_ERROR_DATA;
                done = true;
                break;
            case LZMA_STATUS_MAYBE_FINISHED_WITHOUT_MARK:
                if (dec.dicPos == capacity && known) {
                    done = true;
                    break;
                }
                // Unknown size: a stream without end marker cannot be told
                // from one that goes on; ask for room as if it went on.
                [[fallthrough]];
            case LZMA_STATUS_NOT_FINISHED:
                if (at_end || dec.dicPos != capacity) {
                    res = SZ_ERROR_DATA;
                    done = true;
                    break;
                }
                {
                    std::uint32_t grown = capacity > limit / 2 ? limit : capacity * 2;
                    void* bigger = pool().reallocate(out, grown);
                    if (!bigger) {
                        res = SZ_ERROR_MEM;
                        done = true;
                        break;
                    }
                    out = static_cast<std::uint8_t*>(bigger);
                    capacity = grown;
                    dec.dic = out;
                    dec.dicBufSize = capacity;
                }
                break;
            case LZMA_STATUS_NEEDS_MORE_INPUT:
            default:
                // The input ran out before the stream ended.
                res = SZ_ERROR_INPUT_EOF;
                done = true;
                break;
        }
    }
    if (res != SZ_OK) {
        pool().free(out);
        return res;
    }
    *buffer = out;
    *size = static_cast<std::uint32_t>(dec.dicPos);
    return SZ_OK;
}

bool decompress_buffer(std::uint32_t method, const std::uint8_t* src, std::uint32_t src_length,
                       std::uint8_t** buffer, std::uint32_t* size) {
    if (!src || src_length == 0 || !buffer || !size) return false;
    if (method == compress_method_zlib) {
        const std::uint32_t expected = *size;
        *buffer = nullptr;
        *size = 0;
        if (expected == 0 || expected > decompress_size_limit) return false;
        auto* out = static_cast<std::uint8_t*>(pool().allocate(expected));
        if (!out) return false;
        uLongf produced = expected;
        if (uncompress(out, &produced, src, src_length) != Z_OK) {
            pool().free(out);
            return false;
        }
        *buffer = out;
        *size = static_cast<std::uint32_t>(produced);
        return true;
    }
    if (method == compress_method_lzma) {
        const std::uint32_t expected = *size;
        const std::uint32_t limit =
            expected != 0 && expected < decompress_size_limit ? expected : decompress_size_limit;
        return lzma_codec::get_instance().decode(src, src_length, buffer, size, limit) == SZ_OK;
    }
    return false;
}

}  // namespace clib
