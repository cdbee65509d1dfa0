// Memory streams and the script buffer: byte layout against python3's struct,
// strings at the length limit, growth, and reads at the end of data.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "clib/stream/mem_stream.h"
#include "clib/stream/sbuff.h"
#include "python_struct.h"
#include "test_support.h"

using test_support::struct_item;
using test_support::to_hex;

namespace {

std::string bytes_of(clib::somem_stream& s) {
    return std::string(reinterpret_cast<const char*>(s.get_data()), s.get_size());
}
std::string bytes_of(clib::smem_stream& s) {
    return std::string(reinterpret_cast<const char*>(s.get_data()), s.get_size());
}

// One typed value: how to write it, the struct that gives its bytes, and a
// read that must give it back.
struct typed_case {
    const char* name;
    std::function<int(clib::sostream&)> write;
    struct_item expected;
    std::function<bool(clib::sistream&)> read_back;
};

template <class T, class R>
std::function<bool(clib::sistream&)> reads(R reader, T want) {
    return [reader, want](clib::sistream& s) {
        T v{};
        return (s.*reader)(&v) == 1 && std::memcmp(&v, &want, sizeof v) == 0;
    };
}

std::vector<typed_case> typed_cases() {
    using S = clib::sistream;
    return {
        {"bool", [](clib::sostream& o) { return o.write_bool(true); }, {"<?", "True"}, reads(&S::read_bool, true)},
        {"char", [](clib::sostream& o) { return o.write_char(-5); }, {"<b", "-5"}, reads(&S::read_char, char(-5))},
        {"uchar", [](clib::sostream& o) { return o.write_uchar(200); }, {"<B", "200"},
         reads(&S::read_uchar, std::uint8_t(200))},
        {"short", [](clib::sostream& o) { return o.write_short(-2); }, {"<h", "-2"},
         reads(&S::read_short, std::int16_t(-2))},
        {"ushort", [](clib::sostream& o) { return o.write_ushort(0xBEEF); }, {"<H", "0xBEEF"},
         reads(&S::read_ushort, std::uint16_t(0xBEEF))},
        {"int", [](clib::sostream& o) { return o.write_int(-123456789); }, {"<i", "-123456789"},
         reads(&S::read_int, std::int32_t(-123456789))},
        {"uint", [](clib::sostream& o) { return o.write_uint(0xDEADBEEF); }, {"<I", "0xDEADBEEF"},
         reads(&S::read_uint, std::uint32_t(0xDEADBEEF))},
        {"float", [](clib::sostream& o) { return o.write_float(-1.5f); }, {"<f", "-1.5"},
         reads(&S::read_float, -1.5f)},
        {"double", [](clib::sostream& o) { return o.write_double(6.02214076e23); }, {"<d", "6.02214076e23"},
         reads(&S::read_double, 6.02214076e23)},
        {"int64", [](clib::sostream& o) { return o.write_int64(-0x123456789ABCll); }, {"<q", "-0x123456789ABC"},
         reads(&S::read_int64, std::int64_t(-0x123456789ABCll))},
        {"uint64", [](clib::sostream& o) { return o.write_uint64(0x0102030405060708ull); },
         {"<Q", "0x0102030405060708"}, reads(&S::read_uint64, std::uint64_t(0x0102030405060708ull))},
        {"long", [](clib::sostream& o) { return o.write_long(-2); }, {"<q", "-2"}, reads(&S::read_long, -2l)},
        {"long max", [](clib::sostream& o) { return o.write_long(INT32_MAX); }, {"<q", "2**31-1"},
         reads(&S::read_long, long(INT32_MAX))},
        {"long min", [](clib::sostream& o) { return o.write_long(INT32_MIN); }, {"<q", "-2**31"},
         reads(&S::read_long, long(INT32_MIN))},
        {"ulong", [](clib::sostream& o) { return o.write_ulong(5); }, {"<Q", "5"}, reads(&S::read_ulong, 5ul)},
        {"ulong max", [](clib::sostream& o) { return o.write_ulong(UINT32_MAX); }, {"<Q", "2**32-1"},
         reads(&S::read_ulong, static_cast<unsigned long>(UINT32_MAX))},
        {"string", [](clib::sostream& o) { return o.write_string("abc"); }, {"<H3s", "3, b'abc'"},
         [](clib::sistream& s) {
             std::string v;
             return s.read_string(v) == 1 && v == "abc";
         }},
    };
}

// Every output stream writes each value as struct packs it, and an input
// stream over those bytes reads it back, whole and at the stream's end.
TEST(StreamTyped, WritesMatchStructAndReadBack) {
    auto cases = typed_cases();
    std::vector<struct_item> items;
    for (auto& c : cases) items.push_back(c.expected);
    auto expected = test_support::struct_pack_all(items);
    ASSERT_EQ(expected.size(), cases.size());

    clib::somem_stream all_o;
    clib::smem_stream all_rw;
    std::string all;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        clib::somem_stream o;
        clib::smem_stream rw;
        ASSERT_EQ(cases[i].write(o), 1);
        ASSERT_EQ(cases[i].write(rw), 1);
        EXPECT_EQ(to_hex(bytes_of(o)), to_hex(expected[i]));
        EXPECT_EQ(to_hex(bytes_of(rw)), to_hex(expected[i]));
        cases[i].write(all_o);
        cases[i].write(all_rw);
        all += expected[i];

        clib::simem_stream in(expected[i].data(), static_cast<std::uint32_t>(expected[i].size()));
        EXPECT_TRUE(cases[i].read_back(in));
        EXPECT_EQ(in.get_remain_size(), 0u);
        EXPECT_TRUE(cases[i].read_back(rw));
        EXPECT_EQ(rw.get_remain_size(), 0u);
    }
    // Back to back, with no padding between values.
    EXPECT_EQ(to_hex(bytes_of(all_o)), to_hex(all));
    EXPECT_EQ(to_hex(bytes_of(all_rw)), to_hex(all));
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(c.read_back(all_rw));
    }
    EXPECT_EQ(all_rw.get_remain_size(), 0u);
    EXPECT_EQ(all_rw.tell(), all.size());
}

TEST(StreamTyped, LongFormsKeepThirtyTwoBits) {
    // Values that do not fit the 32-bit long forms are refused, not cut.
    clib::somem_stream o;
    EXPECT_EQ(o.write_long(long(INT32_MAX) + 1), 0);
    EXPECT_EQ(o.write_long(long(INT32_MIN) - 1), 0);
    EXPECT_EQ(o.write_ulong(0x100000000ul), 0);
    EXPECT_EQ(o.get_size(), 0u);

    // Reading keeps the low four bytes: the stored high half does not leak in.
    std::string b = test_support::from_hex("feffffff00000000" "0500000077777777");
    clib::simem_stream in(b.data(), static_cast<std::uint32_t>(b.size()));
    long l = 0;
    unsigned long ul = 0;
    EXPECT_EQ(in.read_long(&l), 1);
    EXPECT_EQ(l, -2);
    EXPECT_EQ(in.read_ulong(&ul), 1);
    EXPECT_EQ(ul, 5u);
}

// A typed read with fewer bytes left than its width fails, consumes nothing
// and leaves its output alone, on every input stream.
TEST(StreamTyped, ReadsPastTheEndFail) {
    struct short_read {
        const char* name;
        unsigned width;
        std::function<bool(clib::sistream&)> read_fails_untouched;
    };
    auto untouched = [](auto reader, auto sentinel) {
        return [reader, sentinel](clib::sistream& s) {
            auto v = sentinel;
            return (s.*reader)(&v) == 0 && std::memcmp(&v, &sentinel, sizeof v) == 0;
        };
    };
    using S = clib::sistream;
    std::vector<short_read> cases = {
        {"bool", 1, untouched(&S::read_bool, true)},
        {"char", 1, untouched(&S::read_char, char(7))},
        {"uchar", 1, untouched(&S::read_uchar, std::uint8_t(7))},
        {"short", 2, untouched(&S::read_short, std::int16_t(7))},
        {"ushort", 2, untouched(&S::read_ushort, std::uint16_t(7))},
        {"int", 4, untouched(&S::read_int, std::int32_t(7))},
        {"uint", 4, untouched(&S::read_uint, std::uint32_t(7))},
        {"float", 4, untouched(&S::read_float, 7.0f)},
        {"double", 8, untouched(&S::read_double, 7.0)},
        {"long", 8, untouched(&S::read_long, 7l)},
        {"ulong", 8, untouched(&S::read_ulong, 7ul)},
        {"int64", 8, untouched(&S::read_int64, std::int64_t(7))},
        {"uint64", 8, untouched(&S::read_uint64, std::uint64_t(7))},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string data(c.width - 1, '\x55');
        clib::simem_stream in(data.data(), c.width - 1);
        EXPECT_TRUE(c.read_fails_untouched(in));
        EXPECT_EQ(in.tell(), 0u);

        clib::smem_stream rw;
        rw.write(data.data(), c.width - 1);
        EXPECT_TRUE(c.read_fails_untouched(rw));
        EXPECT_EQ(rw.get_remain_size(), c.width - 1);

        clib::simem_stream empty;
        EXPECT_TRUE(c.read_fails_untouched(empty));
    }
    // A zero-length or null raw read fails too.
    char x[4] = {1, 2, 3, 4};
    clib::simem_stream in(x, 4);
    EXPECT_EQ(in.read(x, 0), 0);
    EXPECT_EQ(in.read(nullptr, 1), 0);
    EXPECT_EQ(in.tell(), 0u);
}

TEST(StreamString, LengthLimitAndForms) {
    struct string_case {
        std::size_t length;
        int result;
    };
    std::vector<string_case> cases = {{0, 1}, {1, 1}, {65535, 1}, {65536, 0}, {70000, 0}};
    std::vector<struct_item> prefixes;
    for (auto& c : cases) prefixes.push_back({"<H", c.result ? std::to_string(c.length) : "0"});
    auto prefix = test_support::struct_pack_all(prefixes);
    ASSERT_EQ(prefix.size(), cases.size());
    for (std::size_t k = 0; k < cases.size(); ++k) {
        string_case c = cases[k];
        SCOPED_TRACE(c.length);
        std::string text(c.length, 'x');
        for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 26);
        clib::string ltext(text.begin(), text.end());

        clib::somem_stream a, b, d;
        EXPECT_EQ(a.write_string(text), c.result);
        EXPECT_EQ(b.write_string(ltext), c.result);
        EXPECT_EQ(d.write_string(text.c_str()), c.result);
        if (!c.result) {
            // Refused whole: not even the length is written.
            EXPECT_EQ(a.get_size() + b.get_size() + d.get_size(), 0u);
            continue;
        }
        std::string want = prefix[k] + text;
        EXPECT_EQ(bytes_of(a), want);
        EXPECT_EQ(bytes_of(b), want);
        EXPECT_EQ(bytes_of(d), want);

        clib::simem_stream in(a.get_data(), a.get_size());
        std::string back;
        EXPECT_EQ(in.read_string(back), 1);
        EXPECT_EQ(back, text);
        clib::simem_stream lin(b.get_data(), b.get_size());
        clib::string lback;
        EXPECT_EQ(lin.read_string(lback), 1);
        EXPECT_EQ(lback, ltext);
    }
    clib::somem_stream o;
    EXPECT_EQ(o.write_string(static_cast<const char*>(nullptr)), 0);
    EXPECT_EQ(o.get_size(), 0u);
}

TEST(StreamString, ShortAndOddStoredStrings) {
    using test_support::from_hex;
    // Length 10 with 6 bytes after it: fails, the prefix stays consumed.
    std::string b = from_hex("0a00") + "abcdef";
    clib::simem_stream in(b.data(), static_cast<std::uint32_t>(b.size()));
    std::string s;
    EXPECT_EQ(in.read_string(s), 0);
    EXPECT_EQ(s, "");
    EXPECT_EQ(in.tell(), 2u);

    // One byte left: fails and consumes nothing.
    clib::simem_stream one("\x03", 1);
    EXPECT_EQ(one.read_string(s), 0);
    EXPECT_EQ(one.tell(), 0u);

    // Text stops at an embedded 0 byte, all stored bytes are consumed; the
    // text is appended to what the target held; a zero length leaves it.
    std::string c = from_hex("0500") + std::string("ab\0cd", 5) + from_hex("0000") + "tail";
    clib::simem_stream in2(c.data(), static_cast<std::uint32_t>(c.size()));
    std::string t = "x:";
    EXPECT_EQ(in2.read_string(t), 1);
    EXPECT_EQ(t, "x:ab");
    EXPECT_EQ(in2.tell(), 7u);
    EXPECT_EQ(in2.read_string(t), 1);
    EXPECT_EQ(t, "x:ab");
    EXPECT_EQ(in2.get_remain_size(), 4u);
}

TEST(StreamMemoryInput, LendSkipAndPositions) {
    const char data[] = "0123456789";
    clib::simem_stream in(data, 10);
    EXPECT_EQ(in.get_begin(), reinterpret_cast<const std::uint8_t*>(data));
    EXPECT_FALSE(in.is_owned());
    EXPECT_EQ(in.skip(6), 1);
    EXPECT_EQ(in.get_read_ptr(5), nullptr);  // 4 left
    EXPECT_EQ(in.get_read_ptr(0), nullptr);
    EXPECT_EQ(in.get_read_ptr(4), reinterpret_cast<const std::uint8_t*>(data + 6));
    EXPECT_EQ(in.get_remain_size(), 0u);
    EXPECT_EQ(in.skip(1), 0);
    EXPECT_EQ(in.tell(), 10u);

    clib::smem_stream rw;
    rw.write(data, 10);
    EXPECT_EQ(rw.skip(11), 0);
    EXPECT_EQ(rw.skip(3), 1);
    const std::uint8_t* p = rw.get_read_ptr(7);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::memcmp(p, data + 3, 7), 0);
    EXPECT_EQ(rw.get_read_ptr(1), nullptr);
    clib::smem_stream none;
    EXPECT_EQ(none.get_read_ptr(1), nullptr);
}

TEST(StreamMemoryInput, ResizeOwnsAndSetDataBorrows) {
    const char data[] = "abcdef";
    clib::simem_stream s(data, 6);
    s.skip(2);
    // A borrowed block is forgotten, never freed; the new block is zeroed.
    ASSERT_EQ(s.resize(4), 1);
    EXPECT_TRUE(s.is_owned());
    EXPECT_EQ(s.tell(), 0u);
    EXPECT_EQ(s.get_size(), 4u);
    std::uint8_t* buf = s.get_buffer();
    ASSERT_NE(buf, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 4), std::string(4, '\0'));
    std::memcpy(buf, "wxyz", 4);
    std::string data_now(data, 6);
    EXPECT_EQ(data_now, "abcdef");

    // Large enough: contents and position stay.
    s.skip(1);
    ASSERT_EQ(s.resize(3), 1);
    EXPECT_EQ(s.tell(), 1u);
    char c = 0;
    EXPECT_EQ(s.read_char(&c), 1);
    EXPECT_EQ(c, 'x');
    // Larger: the old bytes are kept, reading restarts at the start.
    ASSERT_EQ(s.resize(8), 1);
    EXPECT_EQ(s.tell(), 0u);
    std::string all(8, '?');
    EXPECT_EQ(s.read(&all[0], 8), 1);
    EXPECT_EQ(all, std::string("wxyz\0\0\0\0", 8));

    // set_data frees the owned block (ASan checks the leak) and borrows.
    s.set_data(data, 3);
    EXPECT_FALSE(s.is_owned());
    EXPECT_EQ(s.get_buffer(), nullptr);
    EXPECT_EQ(s.get_remain_size(), 3u);

    clib::simem_stream z(5);
    EXPECT_TRUE(z.is_owned());
    std::uint8_t five[5];
    EXPECT_EQ(z.read(five, 5), 1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(five), 5), std::string(5, '\0'));
}

TEST(StreamMemoryOutput, GrowthSteps) {
    clib::somem_stream o;
    EXPECT_EQ(o.write("", 0), 1);  // nothing to add is a success
    EXPECT_EQ(o.get_capacity(), 0u);
    EXPECT_EQ(o.write(nullptr, 1), 0);
    EXPECT_EQ(o.write("a", 1), 1);
    EXPECT_EQ(o.get_capacity(), 1024u);
    std::string big(2000, 'b');
    EXPECT_EQ(o.write(big.data(), 2000), 1);
    EXPECT_EQ(o.get_capacity(), 3071u);
    EXPECT_EQ(bytes_of(o), "a" + big);

    clib::smem_stream rw;
    EXPECT_EQ(rw.write("a", 1), 1);
    EXPECT_EQ(rw.get_capacity(), 256u);
    EXPECT_EQ(rw.write(big.data(), 300), 1);
    // 255 bytes of room grow by one step to 511; the buffer is 256 + 511.
    EXPECT_EQ(rw.get_capacity(), 767u);
}

// Filling a large buffer with small values reallocates a handful of times,
// not once per step of room.
TEST(StreamMemoryOutput, LargeBuffersGrowGeometrically) {
    clib::somem_stream o;
    clib::smem_stream rw;
    int o_grows = 0, rw_grows = 0;
    std::uint32_t o_cap = 0, rw_cap = 0;
    for (std::int32_t i = 0; i < (1 << 18); ++i) {
        ASSERT_EQ(o.write_int(i), 1);
        ASSERT_EQ(rw.write_int(i), 1);
        if (o.get_capacity() != o_cap) ++o_grows, o_cap = o.get_capacity();
        if (rw.get_capacity() != rw_cap) ++rw_grows, rw_cap = rw.get_capacity();
    }
    EXPECT_LE(o_grows, 40);
    EXPECT_LE(rw_grows, 40);
    EXPECT_LT(o_cap, 3u << 20);
    EXPECT_LT(rw_cap, 3u << 20);
    std::int32_t last = 0;
    rw.skip((1 << 20) - 4);
    EXPECT_EQ(rw.read_int(&last), 1);
    EXPECT_EQ(last, (1 << 18) - 1);
}

// Many writes of mixed sizes, with reads in between for the read-write
// stream, against a plain string model.
TEST(StreamMemoryOutput, ManyMixedWritesKeepEveryByte) {
    std::mt19937 gen(11);
    clib::somem_stream o;
    clib::smem_stream rw;
    std::string model;
    std::size_t read_pos = 0;
    for (int i = 0; i < 3000; ++i) {
        std::uint32_t n = gen() % 7 == 0 ? gen() % 3000 : gen() % 9;
        std::string piece(n, '\0');
        for (auto& ch : piece) ch = static_cast<char>(gen());
        switch (gen() % 4) {
            case 0:
                ASSERT_EQ(o.write(piece.data(), n), 1);
                ASSERT_EQ(rw.write(piece.data(), n), 1);
                model += piece;
                break;
            case 1: {
                std::uint32_t v = gen();
                ASSERT_EQ(o.write_uint(v), 1);
                ASSERT_EQ(rw.write_uint(v), 1);
                for (int k = 0; k < 4; ++k) model += static_cast<char>(v >> (8 * k));
                break;
            }
            case 2:
                ASSERT_EQ(o.write_string(piece), 1);
                ASSERT_EQ(rw.write_string(piece), 1);
                model += std::string(1, char(n & 0xFF)) + std::string(1, char(n >> 8)) + piece;
                break;
            default: {
                std::uint32_t want = std::min<std::uint32_t>(gen() % 64, rw.get_remain_size());
                std::string got(want, '\0');
                if (want) {
                    ASSERT_EQ(rw.read(&got[0], want), 1);
                }
                EXPECT_EQ(got, model.substr(read_pos, want));
                read_pos += want;
            }
        }
        ASSERT_EQ(o.get_size(), model.size());
        ASSERT_EQ(rw.get_remain_size(), model.size() - read_pos);
    }
    EXPECT_EQ(bytes_of(o), model);
    EXPECT_EQ(bytes_of(rw), model);
    EXPECT_GE(o.get_capacity(), model.size());
}

TEST(StreamReadWrite, ZeroLengthWritesSucceed) {
    // An empty map or list writes an empty value part: that must not fail.
    clib::smem_stream rw;
    EXPECT_EQ(rw.write("", 0), 1);
    EXPECT_EQ(rw.write(nullptr, 0), 1);
    EXPECT_EQ(rw.get_size(), 0u);
    EXPECT_EQ(rw.write_string(std::string()), 1);
    EXPECT_EQ(to_hex(bytes_of(rw)), "0000");
    EXPECT_EQ(rw.write(nullptr, 3), 0);
    EXPECT_EQ(rw.get_size(), 2u);
}

TEST(StreamReadWrite, ResizeReserveAndAdvance) {
    clib::smem_stream rw;
    rw.write("abcdef", 6);
    rw.skip(2);
    std::uint32_t cap = rw.get_capacity();

    // Growing keeps both positions and zeroes from the write position on.
    ASSERT_EQ(rw.resize(cap + 100), 1);
    EXPECT_EQ(rw.get_capacity(), cap + 100);
    EXPECT_EQ(rw.tell(), 2u);
    EXPECT_EQ(rw.get_size(), 6u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(rw.get_write_cur()), 3), std::string(3, '\0'));

    // Filling reserved room directly, then advancing (clamped to the room).
    ASSERT_EQ(rw.reserve(4), 1);
    std::memcpy(rw.get_write_cur(), "WXYZ", 4);
    rw.advance_write(4);
    EXPECT_EQ(bytes_of(rw), "abcdefWXYZ");
    rw.advance_write(1u << 30);
    EXPECT_EQ(rw.get_size(), rw.get_capacity());

    // Shrinking resets both positions and zeroes the whole buffer.
    ASSERT_EQ(rw.resize(4), 1);
    EXPECT_EQ(rw.get_size(), 0u);
    EXPECT_EQ(rw.tell(), 0u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(rw.get_data()), 4), std::string(4, '\0'));

    // Sizing for a fill of exactly n bytes, as a receive buffer does.
    clib::smem_stream body;
    ASSERT_EQ(body.resize(5), 1);
    std::memcpy(body.get_write_cur(), "hello", 5);
    body.advance_write(5);
    EXPECT_EQ(body.get_remain_size(), 5u);
    ASSERT_EQ(body.resize(0), 1);
    EXPECT_EQ(body.get_data(), nullptr);
}

TEST(StreamReadWrite, UnfilledRoomTakesWritesInPlace) {
    // A receive buffer: room for the whole announced size first, then the
    // pieces as they come. No reallocation while the pieces fit, every byte
    // kept, and a piece past the room still grows the buffer.
    for (std::uint32_t size : {0u, 1u, 255u, 4096u, (5u << 20) + 3}) {
        SCOPED_TRACE(size);
        clib::smem_stream buf;
        ASSERT_EQ(buf.reserve_unfilled(size), 1);
        EXPECT_GE(buf.get_capacity(), size);
        EXPECT_EQ(buf.get_size(), 0u);
        const std::uint8_t* start = buf.get_data();
        std::string expect;
        for (std::uint32_t at = 0; at < size;) {
            std::uint32_t n = std::min<std::uint32_t>(size - at, 1000 + at % 7);
            std::string piece(n, static_cast<char>('a' + at % 26));
            ASSERT_EQ(buf.write(piece.data(), n), 1);
            expect += piece;
            at += n;
        }
        EXPECT_EQ(buf.get_data(), start);
        EXPECT_EQ(bytes_of(buf), expect);
        ASSERT_EQ(buf.write("zz", 2), 1);
        EXPECT_EQ(bytes_of(buf), expect + "zz");
    }
}

TEST(ScriptBuffer, TypedRoundTripAndEmptyReads) {
    clib::sbuff* b = clib::sbuff::create();
    EXPECT_EQ(b->get_ref_count(), 1);
    EXPECT_EQ(b->swrite_bool(true), 1);
    EXPECT_EQ(b->swrite_char(-3), 1);
    EXPECT_EQ(b->swrite_uchar(250), 1);
    EXPECT_EQ(b->swrite_short(-300), 1);
    EXPECT_EQ(b->swrite_ushort(60000), 1);
    EXPECT_EQ(b->swrite_int(-70000), 1);
    EXPECT_EQ(b->swrite_uint(4000000000u), 1);
    EXPECT_EQ(b->swrite_long(-(1ll << 40)), 1);
    EXPECT_EQ(b->swrite_float(0.25f), 1);
    EXPECT_EQ(b->swrite_double(-1e300), 1);
    EXPECT_EQ(b->swrite_string("ab"), 1);
    EXPECT_EQ(b->swrite_string("cd"), 1);
    EXPECT_EQ(b->swrite_string(nullptr), 0);
    // A text too long for the string form is reported, not stored cut.
    std::string big(65536, 'q');
    EXPECT_EQ(b->swrite_string(big.c_str()), 0);

    std::string want = test_support::struct_pack("<?bBhHiIqfdH2sH2s",
                                                 "True, -3, 250, -300, 60000, -70000, 4000000000, -(1<<40), "
                                                 "0.25, -1e300, 2, b'ab', 2, b'cd'");
    EXPECT_EQ(to_hex(bytes_of(*b)), to_hex(want));

    EXPECT_EQ(b->sread_bool(), true);
    EXPECT_EQ(b->sread_char(), -3);
    EXPECT_EQ(b->sread_uchar(), 250);
    EXPECT_EQ(b->sread_short(), -300);
    EXPECT_EQ(b->sread_ushort(), 60000);
    EXPECT_EQ(b->sread_int(), -70000);
    EXPECT_EQ(b->sread_uint(), 4000000000u);
    EXPECT_EQ(b->sread_long(), -(1ll << 40));
    EXPECT_EQ(b->sread_float(), 0.25f);
    EXPECT_EQ(b->sread_double(), -1e300);
    EXPECT_STREQ(b->sread_string(), "ab");
    EXPECT_STREQ(b->sread_string(), "cd");

    // Nothing left: every read gives 0 or the empty text.
    EXPECT_EQ(b->sread_bool(), false);
    EXPECT_EQ(b->sread_int(), 0);
    EXPECT_EQ(b->sread_uint(), 0u);
    EXPECT_EQ(b->sread_long(), 0);
    EXPECT_EQ(b->sread_double(), 0.0);
    EXPECT_STREQ(b->sread_string(), "");

    b->add_ref();
    b->del_ref();
    EXPECT_EQ(b->get_ref_count(), 1);
    b->del_ref();
}

}  // namespace
