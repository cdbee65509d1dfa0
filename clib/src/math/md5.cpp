/*
 * Implements MD5 over byte buffers, both as an incremental context and as one-shot helpers.
 * md5_init must come first, then any number of md5_update calls, then md5_final, all on one
 * context. The helpers run that sequence through digest, then format the 16 bytes as hex or split
 * them into two 64-bit halves, which hash_value combines for Boost hashing.
 */
#include "clib/math/md5.h"

#include <boost/functional/hash.hpp>
#include <cstdio>
#include <cstring>

namespace clib {

namespace {

// Rotates left by c bits; c must be 1 to 31, and the steps use 4 to 23.
inline std::uint32_t rotl(std::uint32_t x, int c) { return (x << c) | (x >> (32 - c)); }

// The four rounds written out step by step (RFC 1321), so the compiler keeps
// every word in a register.
#define MD5_STEP(f, a, b, c, d, x, t, s) \
    (a) += f((b), (c), (d)) + (x) + (t); \
    (a) = rotl((a), (s)) + (b)
// Per bit, picks y where x is 1 and z where x is 0.
#define MD5_F(x, y, z) ((z) ^ ((x) & ((y) ^ (z))))
// Per bit, picks x where z is 1 and y where z is 0.
#define MD5_G(x, y, z) ((y) ^ ((z) & ((x) ^ (y))))
#define MD5_H(x, y, z) ((x) ^ (y) ^ (z))
#define MD5_I(x, y, z) ((y) ^ ((x) | ~(z)))

// Mixes one 64-byte block into the four state words; the block is read as sixteen little-endian
// 32-bit words, and the result is added to the incoming state, so state carries across blocks.
void transform(std::uint32_t state[4], const unsigned char block[64]) {
    std::uint32_t m[16];
    for (int i = 0; i < 16; ++i) {
        m[i] = std::uint32_t(block[i * 4]) | std::uint32_t(block[i * 4 + 1]) << 8 |
               std::uint32_t(block[i * 4 + 2]) << 16 | std::uint32_t(block[i * 4 + 3]) << 24;
    }
    std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];

    MD5_STEP(MD5_F, a, b, c, d, m[0], 0xd76aa478, 7);
    MD5_STEP(MD5_F, d, a, b, c, m[1], 0xe8c7b756, 12);
    MD5_STEP(MD5_F, c, d, a, b, m[2], 0x242070db, 17);
    MD5_STEP(MD5_F, b, c, d, a, m[3], 0xc1bdceee, 22);
    MD5_STEP(MD5_F, a, b, c, d, m[4], 0xf57c0faf, 7);
    MD5_STEP(MD5_F, d, a, b, c, m[5], 0x4787c62a, 12);
    MD5_STEP(MD5_F, c, d, a, b, m[6], 0xa8304613, 17);
    MD5_STEP(MD5_F, b, c, d, a, m[7], 0xfd469501, 22);
    MD5_STEP(MD5_F, a, b, c, d, m[8], 0x698098d8, 7);
    MD5_STEP(MD5_F, d, a, b, c, m[9], 0x8b44f7af, 12);
    MD5_STEP(MD5_F, c, d, a, b, m[10], 0xffff5bb1, 17);
    MD5_STEP(MD5_F, b, c, d, a, m[11], 0x895cd7be, 22);
    MD5_STEP(MD5_F, a, b, c, d, m[12], 0x6b901122, 7);
    MD5_STEP(MD5_F, d, a, b, c, m[13], 0xfd987193, 12);
    MD5_STEP(MD5_F, c, d, a, b, m[14], 0xa679438e, 17);
    MD5_STEP(MD5_F, b, c, d, a, m[15], 0x49b40821, 22);

    MD5_STEP(MD5_G, a, b, c, d, m[1], 0xf61e2562, 5);
    MD5_STEP(MD5_G, d, a, b, c, m[6], 0xc040b340, 9);
    MD5_STEP(MD5_G, c, d, a, b, m[11], 0x265e5a51, 14);
    MD5_STEP(MD5_G, b, c, d, a, m[0], 0xe9b6c7aa, 20);
    MD5_STEP(MD5_G, a, b, c, d, m[5], 0xd62f105d, 5);
    MD5_STEP(MD5_G, d, a, b, c, m[10], 0x02441453, 9);
    MD5_STEP(MD5_G, c, d, a, b, m[15], 0xd8a1e681, 14);
    MD5_STEP(MD5_G, b, c, d, a, m[4], 0xe7d3fbc8, 20);
    MD5_STEP(MD5_G, a, b, c, d, m[9], 0x21e1cde6, 5);
    MD5_STEP(MD5_G, d, a, b, c, m[14], 0xc33707d6, 9);
    MD5_STEP(MD5_G, c, d, a, b, m[3], 0xf4d50d87, 14);
    MD5_STEP(MD5_G, b, c, d, a, m[8], 0x455a14ed, 20);
    MD5_STEP(MD5_G, a, b, c, d, m[13], 0xa9e3e905, 5);
    MD5_STEP(MD5_G, d, a, b, c, m[2], 0xfcefa3f8, 9);
    MD5_STEP(MD5_G, c, d, a, b, m[7], 0x676f02d9, 14);
    MD5_STEP(MD5_G, b, c, d, a, m[12], 0x8d2a4c8a, 20);

    MD5_STEP(MD5_H, a, b, c, d, m[5], 0xfffa3942, 4);
    MD5_STEP(MD5_H, d, a, b, c, m[8], 0x8771f681, 11);
    MD5_STEP(MD5_H, c, d, a, b, m[11], 0x6d9d6122, 16);
    MD5_STEP(MD5_H, b, c, d, a, m[14], 0xfde5380c, 23);
    MD5_STEP(MD5_H, a, b, c, d, m[1], 0xa4beea44, 4);
    MD5_STEP(MD5_H, d, a, b, c, m[4], 0x4bdecfa9, 11);
    MD5_STEP(MD5_H, c, d, a, b, m[7], 0xf6bb4b60, 16);
    MD5_STEP(MD5_H, b, c, d, a, m[10], 0xbebfbc70, 23);
    MD5_STEP(MD5_H, a, b, c, d, m[13], 0x289b7ec6, 4);
    MD5_STEP(MD5_H, d, a, b, c, m[0], 0xeaa127fa, 11);
    MD5_STEP(MD5_H, c, d, a, b, m[3], 0xd4ef3085, 16);
    MD5_STEP(MD5_H, b, c, d, a, m[6], 0x04881d05, 23);
    MD5_STEP(MD5_H, a, b, c, d, m[9], 0xd9d4d039, 4);
    MD5_STEP(MD5_H, d, a, b, c, m[12], 0xe6db99e5, 11);
    MD5_STEP(MD5_H, c, d, a, b, m[15], 0x1fa27cf8, 16);
    MD5_STEP(MD5_H, b, c, d, a, m[2], 0xc4ac5665, 23);

    MD5_STEP(MD5_I, a, b, c, d, m[0], 0xf4292244, 6);
    MD5_STEP(MD5_I, d, a, b, c, m[7], 0x432aff97, 10);
    MD5_STEP(MD5_I, c, d, a, b, m[14], 0xab9423a7, 15);
    MD5_STEP(MD5_I, b, c, d, a, m[5], 0xfc93a039, 21);
    MD5_STEP(MD5_I, a, b, c, d, m[12], 0x655b59c3, 6);
    MD5_STEP(MD5_I, d, a, b, c, m[3], 0x8f0ccc92, 10);
    MD5_STEP(MD5_I, c, d, a, b, m[10], 0xffeff47d, 15);
    MD5_STEP(MD5_I, b, c, d, a, m[1], 0x85845dd1, 21);
    MD5_STEP(MD5_I, a, b, c, d, m[8], 0x6fa87e4f, 6);
    MD5_STEP(MD5_I, d, a, b, c, m[15], 0xfe2ce6e0, 10);
    MD5_STEP(MD5_I, c, d, a, b, m[6], 0xa3014314, 15);
    MD5_STEP(MD5_I, b, c, d, a, m[13], 0x4e0811a1, 21);
    MD5_STEP(MD5_I, a, b, c, d, m[4], 0xf7537e82, 6);
    MD5_STEP(MD5_I, d, a, b, c, m[11], 0xbd3af235, 10);
    MD5_STEP(MD5_I, c, d, a, b, m[2], 0x2ad7d2bb, 15);
    MD5_STEP(MD5_I, b, c, d, a, m[9], 0xeb86d391, 21);

    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

#undef MD5_STEP
#undef MD5_F
#undef MD5_G
#undef MD5_H
#undef MD5_I

void digest(const void* data, std::size_t length, unsigned char out[16]) {
    md5_ctx ctx;
    md5_init(&ctx);
    const unsigned char* p = static_cast<const unsigned char*>(data);
    // md5_update takes a signed length; feed very large buffers in pieces.
    while (length > 0) {
        std::size_t piece = length > (1u << 30) ? (1u << 30) : length;
        md5_update(&ctx, p, static_cast<std::int64_t>(piece));
        p += piece;
        length -= piece;
    }
    md5_final(&ctx, out);
}

// Reads eight bytes as a little-endian value: bytes 01 00 00 00 00 00 00 00 give 1.
std::uint64_t le64(const unsigned char* p) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

}  // namespace

// Zeroes the bit count and buffer and loads the standard MD5 initial state; required before any
// md5_update.
void md5_init(md5_ctx* ctx) {
    ctx->count[0] = ctx->count[1] = 0;
    ctx->state[0] = 0x67452301;
    ctx->state[1] = 0xefcdab89;
    ctx->state[2] = 0x98badcfe;
    ctx->state[3] = 0x10325476;
    std::memset(ctx->buffer, 0, sizeof ctx->buffer);
}

// Non-positive lengths and null data are ignored. count holds the total input in bits as a 64-bit
// value split into two 32-bit words.
void md5_update(md5_ctx* ctx, const void* data, std::int64_t length) {
    if (length < 1 || !data) return;
    const unsigned char* input = static_cast<const unsigned char*>(data);
    std::uint64_t bits = (std::uint64_t(ctx->count[1]) << 32 | ctx->count[0]);
    // Bytes waiting in buffer: after 70 bytes, bits = 560 and used = 560 / 8 mod 64 = 6.
    std::size_t used = static_cast<std::size_t>((bits >> 3) & 63);
    bits += std::uint64_t(length) << 3;
    ctx->count[0] = static_cast<std::uint32_t>(bits);
    ctx->count[1] = static_cast<std::uint32_t>(bits >> 32);

    std::size_t len = static_cast<std::size_t>(length);
    std::size_t i = 0;
    if (used) {
        std::size_t room = 64 - used;
        // Too little to complete the buffered block: append and wait for more.
        if (len < room) {
            std::memcpy(ctx->buffer + used, input, len);
            return;
        }
        std::memcpy(ctx->buffer + used, input, room);
        transform(ctx->state, ctx->buffer);
        i = room;
    }
    // Whole blocks are hashed straight from the input; only the tail, fewer than 64 bytes, is kept
    // in buffer.
    for (; i + 64 <= len; i += 64) transform(ctx->state, input + i);
    std::memcpy(ctx->buffer, input + i, len - i);
}

void md5_final(md5_ctx* ctx, unsigned char out[16]) {
    unsigned char bits[8];
    // The bit count is captured before padding, since md5_update below adds the padding to count.
    for (int i = 0; i < 4; ++i) {
        bits[i] = static_cast<unsigned char>(ctx->count[0] >> (8 * i));
        bits[i + 4] = static_cast<unsigned char>(ctx->count[1] >> (8 * i));
    }
    std::size_t used = (ctx->count[0] >> 3) & 63;
    // Only the first padding byte is 0x80; the rest are zero.
    static const unsigned char pad[64] = {0x80};
    // Pads so that 56 bytes are buffered and the 8-byte length completes a block: used = 60 gives
    // padlen = 60, and 60 + 60 = 120 = 64 + 56.
    std::size_t padlen = used < 56 ? 56 - used : 120 - used;
    md5_update(ctx, pad, static_cast<std::int64_t>(padlen));
    md5_update(ctx, bits, 8);
    // The digest is the state words, each written low byte first.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) out[i * 4 + j] = static_cast<unsigned char>(ctx->state[i] >> (8 * j));
}

// Returns 0 and leaves out unchanged for null or empty input, else 1 with out set to 32 lowercase
// hex characters.
int get_md5_string(const void* data, std::size_t length, std::string& out) {
    if (!data || length == 0) return 0;
    unsigned char d[16];
    digest(data, length, d);
    char hex[33];
    // Each call writes two digits and a terminator, so the last terminator lands in hex[32].
    for (int i = 0; i < 16; ++i) std::snprintf(hex + i * 2, 3, "%02x", d[i]);
    out.assign(hex, 32);
    return 1;
}

// Splits the digest into two little-endian 64-bit halves, first from bytes 0 to 7 and second from
// 8 to 15; returns 0 without writing for null or empty input.
int get_md5long(const void* data, std::size_t length, std::uint64_t& first, std::uint64_t& second) {
    if (!data || length == 0) return 0;
    unsigned char d[16];
    digest(data, length, d);
    first = le64(d);
    second = le64(d + 8);
    return 1;
}

namespace math {

// Runs get_md5long on the buffer and returns its two halves.
md5long md5long::of(const void* data, std::size_t length) {
    md5long v;
    get_md5long(data, length, v.first, v.second);
    return v;
}

// Mixes both halves with boost::hash_combine, so boost::hash can find this overload by
// argument-dependent lookup.
std::size_t hash_value(const md5long& v) {
    std::size_t seed = 0;
    boost::hash_combine(seed, v.first);
    boost::hash_combine(seed, v.second);
    return seed;
}

}  // namespace math
}  // namespace clib
