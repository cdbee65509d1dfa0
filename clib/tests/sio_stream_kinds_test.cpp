// Memory streams are read in place by a cursor; other streams one read at a
// time. Both must consume the same bytes and build the same values, also on
// truncated and damaged input. And values whose holders write themselves
// (streaming writers, lazy readers) inside plain maps and lists must encode
// to the bytes of the plain holders.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "clib/sio/sdata_map.h"
#include "clib/sio/sio_data.h"
#include "clib/sio/sio_list.h"
#include "clib/stream/mem_stream.h"
#include "sio_support.h"
#include "test_support.h"

using namespace clib;
using test_support::sio_canonical;
using test_support::sio_encode;
using test_support::to_hex;

namespace {

// The same bytes without a contiguous view (no get_cur): every read goes
// through the stream. `lend` keeps get_read_ptr, so lazy readers borrow in
// both ways and their results compare.
class piecewise_stream : public sistream {
public:
    piecewise_stream(const std::string& bytes, bool lend)
        : inner_(bytes.data(), static_cast<std::uint32_t>(bytes.size())), lend_(lend) {}
    std::uint32_t get_remain_size() override { return inner_.get_remain_size(); }
    int read(void* dst, std::uint32_t n) override { return inner_.read(dst, n); }
    const std::uint8_t* get_read_ptr(std::uint32_t n) override { return lend_ ? inner_.get_read_ptr(n) : nullptr; }
    std::uint32_t tell() override { return inner_.tell(); }
    int skip(std::uint32_t n) override { return inner_.skip(n); }

private:
    simem_stream inner_;
    bool lend_;
};

// Random values of every type, nested up to `depth` levels.
sio_data random_value(std::mt19937& rng, int depth) {
    const int kind = static_cast<int>(rng() % (depth > 0 ? 18 : 16));
    const std::uint32_t r = rng();
    const std::uint64_t wide = std::uint64_t(rng()) << 32 | rng();
    // Small numbers often, so masks leave bytes out.
    const std::uint32_t narrow = rng() % 2 ? r : r & 0x00FF00FFu;
    switch (kind) {
        case 0: return sio_data(r % 2 == 0);
        case 1: return sio_data(static_cast<char>(r));
        case 2: return sio_data(static_cast<unsigned char>(r % 3 ? r : 0));
        case 3: return sio_data(static_cast<short>(narrow));
        case 4: return sio_data(static_cast<unsigned short>(narrow));
        case 5: return sio_data(static_cast<int>(narrow));
        case 6: return sio_data(narrow);
        case 7: return sio_data(static_cast<float>(static_cast<int>(r)) / 7.0f);
        case 8: return sio_data(static_cast<double>(wide) / 3.0);
        case 9: return sio_data::make_int64(static_cast<std::int64_t>(rng() % 2 ? wide : wide & 0xFF00FF));
        case 10: return sio_data::make_uint64(wide);
        case 11: return sio_data::make_long(static_cast<std::int32_t>(narrow));
        case 12:
        case 13: return sio_data(std::string(r % 40, static_cast<char>('a' + r % 26)));
        case 14: return sio_data::make_bytes(&wide, r % 9);
        case 15: return sio_data(std::string());
        case 16: {
            sio_list* l = sio_list::create();
            for (std::uint32_t i = 0, n = r % 6; i < n; ++i) l->add(random_value(rng, depth - 1));
            sio_data v(l);
            l->del_ref();
            return v;
        }
        default: {
            sdata_map* m = sdata_map::create();
            for (std::uint32_t i = 0, n = r % 6; i < n; ++i) m->add(random_value(rng, 0), random_value(rng, depth - 1));
            sio_data v(m);
            m->del_ref();
            return v;
        }
    }
}

struct outcome {
    int ok;
    std::uint32_t tag;
    std::uint32_t consumed;
    std::string value;
};

// Reads values one after another until one fails, recording each.
template <class Stream>
std::vector<outcome> read_all(Stream& s) {
    std::vector<outcome> out;
    for (;;) {
        sio_data v;
        const int ok = sio_data_read(v, &s);
        out.push_back({ok, v.get_tag(), s.tell(), sio_canonical(v)});
        if (!ok || s.get_remain_size() == 0) return out;
    }
}

// A lazy value of a type of its own: the reader builds its maps and lists
// through the virtual hooks, one stream read at a time, where a plain
// sio_data_buf inside a reader's blob is read in place.
class hooked_buf : public sio_data_buf {
public:
    using sio_data_buf::sio_data_buf;
};

// The same lazily: readers and their drained contents, the items read into
// values of type Item.
template <class Item = sio_data_buf>
std::string drained(const sio_data_buf& v) {
    std::string out;
    if (sio_list_reader* l = v.get_list_reader()) {
        out = "list(" + std::to_string(l->get_count()) + ")";
        Item item;
        while (l->next(item)) out += " " + drained<Item>(item);
        out += " end@" + std::to_string(l->get_index());
    } else if (sdata_map_reader* m = v.get_map_reader()) {
        out = "map(" + std::to_string(m->get_count()) + ")";
        Item key, item;
        while (m->next(key, item)) out += " " + sio_canonical(key) + "=" + drained<Item>(item);
        out += " end@" + std::to_string(m->get_index());
    } else {
        out = sio_canonical(v);
    }
    return out;
}

template <class Item = sio_data_buf, class Stream>
std::vector<outcome> read_all_lazy(Stream& s) {
    std::vector<outcome> out;
    for (;;) {
        sio_data_buf v;
        const int ok = sio_data_read(v, &s);
        out.push_back({ok, v.get_tag(), s.tell(), ok ? drained<Item>(v) : std::string()});
        if (!ok || s.get_remain_size() == 0) return out;
    }
}

void expect_same(const std::vector<outcome>& a, const std::vector<outcome>& b) {
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        SCOPED_TRACE("value " + std::to_string(i));
        EXPECT_EQ(a[i].ok, b[i].ok);
        EXPECT_EQ(a[i].tag, b[i].tag);
        EXPECT_EQ(a[i].consumed, b[i].consumed);
        EXPECT_EQ(a[i].value, b[i].value);
    }
}

// Everything read from `bytes` agrees between the memory stream and the
// piecewise one, plainly and lazily, and the items of lazy readers agree
// between in-place reads and reads through the hooks.
void expect_same_reads(const std::string& bytes) {
    simem_stream fast(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    piecewise_stream slow(bytes, false);
    expect_same(read_all(fast), read_all(slow));

    simem_stream fast_lazy(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    piecewise_stream slow_lazy(bytes, true);
    expect_same(read_all_lazy(fast_lazy), read_all_lazy(slow_lazy));

    simem_stream fast_again(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    simem_stream hooked(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    expect_same(read_all_lazy(fast_again), read_all_lazy<hooked_buf>(hooked));
}

}  // namespace

TEST(SioStreamKinds, RandomValuesReadAlikeWholeTruncatedAndDamaged) {
    std::mt19937 rng(20261214);
    for (int round = 0; round < 150; ++round) {
        std::string bytes;
        for (int i = 0, n = 1 + round % 4; i < n; ++i) bytes += sio_encode(random_value(rng, 3));
        SCOPED_TRACE("round " + std::to_string(round) + ": " + to_hex(bytes.substr(0, 64)));
        expect_same_reads(bytes);
        for (std::size_t cut = 0; cut < bytes.size(); cut += 1 + bytes.size() / 24) expect_same_reads(bytes.substr(0, cut));
        for (int k = 0; k < 12; ++k) {
            std::string damaged = bytes;
            damaged[rng() % damaged.size()] = static_cast<char>(rng());
            expect_same_reads(damaged);
        }
        if (HasFatalFailure()) return;
    }
}

// Depth limit, headerless lists and blobs that end early, both ways.
TEST(SioStreamKinds, EdgeFormsReadAlike) {
    const char* const hex[] = {
        "d0", "d0 61", "c0", "c0 61", "c0 61 05 61", "d0 61 03 61 01 01 00 00", "d0 6f ff ff ff 3f 61 01 01",
        "a3 05 00 61 62", "af ff ff ff ff 61", "90 11 05", "35 34 12 60", "c0 61 04 61 02 61 01 61 01 61 02",
        "c0 61 06 61 02 a1 6b 61 a1 6b 61 02",  // equal keys: the later pair wins
    };
    for (const char* h : hex) {
        SCOPED_TRACE(h);
        expect_same_reads(test_support::from_hex(h));
    }
    std::string deep;
    for (std::uint32_t i = 0; i <= sio_max_depth + 1; ++i) deep += "\xd0\x60\x61";
    expect_same_reads(deep);
}

// Writers and readers inside plain maps and lists write themselves; the
// result is byte for byte what plain holders with the same content give.
TEST(SioStreamKinds, SelfWritingHoldersNestInsidePlainOnes) {
    sio_data inner_list = test_support::sio_list_of({sio_data(7), sio_data("seven")});
    sio_data plain = test_support::sio_list_of({test_support::sio_map_of({{sio_data(1), inner_list}}), sio_data(2.5)});

    sio_list_writer* lw = sio_list_writer::create();
    lw->add(sio_data(7));
    lw->add(sio_data("seven"));
    sdata_map_writer* mw = sdata_map_writer::create();
    mw->add(sio_data(1), sio_data(static_cast<sio_list*>(lw)));
    // A lazy reader over the encoded map {"k": true}.
    const std::string kmap = sio_encode(test_support::sio_map_of({{sio_data("k"), sio_data(true)}}));
    simem_stream ks(kmap.data(), static_cast<std::uint32_t>(kmap.size()));
    sio_data_buf lazy;
    ASSERT_EQ(sio_data_read(lazy, &ks), 1);
    ASSERT_NE(lazy.get_map_reader(), nullptr);
    sio_data mixed = test_support::sio_list_of({sio_data(static_cast<sdata_map*>(mw)), sio_data(2.5), sio_data(lazy)});
    lw->del_ref();
    mw->del_ref();

    // A lazy reader writes the pairs of its own table: none.
    sio_data rebuilt = test_support::sio_list_of({
        test_support::sio_map_of({{sio_data(1), inner_list}}),
        sio_data(2.5),
        test_support::sio_map_of({}),
    });
    EXPECT_EQ(to_hex(sio_encode(mixed)), to_hex(sio_encode(rebuilt)));

    // A value that cannot be encoded deep inside fails the write whole and
    // leaves the stream as it was.
    sio_data broken = test_support::sio_list_of(
        {sio_data(1), test_support::sio_map_of({{sio_data(2), sio_data(static_cast<sio_list*>(nullptr))}})});
    somem_stream out;
    ASSERT_EQ(sio_data_write(sio_data(5), &out), 1);
    EXPECT_EQ(sio_data_write(broken, &out), 0);
    EXPECT_EQ(out.get_size(), 2u);
    // And the next write is whole again.
    ASSERT_EQ(sio_data_write(plain, &out), 1);
    EXPECT_EQ(out.get_size(), 2u + sio_encode(plain).size());
}
