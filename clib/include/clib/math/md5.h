#pragma once
// MD5 (RFC 1321) and the digest forms the library keys files by.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace clib {

struct md5_ctx {
    std::uint32_t count[2];  // bit count, low word first
    std::uint32_t state[4];
    unsigned char buffer[64];
};

void md5_init(md5_ctx* ctx);
void md5_update(md5_ctx* ctx, const void* data, std::int64_t length);  // length < 1 adds nothing
void md5_final(md5_ctx* ctx, unsigned char out[16]);

// 32 lowercase hex digits; 0 (out unchanged) for null data or length 0.
int get_md5_string(const void* data, std::size_t length, std::string& out);
// The digest as two little-endian u64 halves; 0 for null data or length 0.
int get_md5long(const void* data, std::size_t length, std::uint64_t& first, std::uint64_t& second);

namespace math {

struct md5long {
    std::uint64_t first = 0;
    std::uint64_t second = 0;

    md5long() = default;
    md5long(std::uint64_t a, std::uint64_t b) : first(a), second(b) {}
    // Digest of a name (both halves 0 for an empty name).
    static md5long of(const void* data, std::size_t length);
    static md5long of(const std::string& s) { return of(s.data(), s.size()); }

    bool operator==(const md5long& o) const { return first == o.first && second == o.second; }
    bool operator!=(const md5long& o) const { return !(*this == o); }
    bool operator<(const md5long& o) const { return first != o.first ? first < o.first : second < o.second; }
};

std::size_t hash_value(const md5long& v);

}  // namespace math
}  // namespace clib

template <>
struct std::hash<clib::math::md5long> {
    std::size_t operator()(const clib::math::md5long& v) const { return clib::math::hash_value(v); }
};
