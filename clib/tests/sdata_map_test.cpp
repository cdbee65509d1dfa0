// Serialised maps: blob layout, keys, typed reads, the lazy reader and the
// streaming writer.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "clib/sio/sdata_map.h"
#include "clib/sio/sio_data.h"
#include "clib/sio/sio_list.h"
#include "clib/stream/mem_stream.h"
#include "sio_support.h"
#include "test_support.h"

using namespace clib;
using test_support::from_hex;
using test_support::sio_canonical;
using test_support::sio_decode;
using test_support::sio_encode;
using test_support::sio_list_of;
using test_support::sio_map_of;
using test_support::to_hex;

namespace {

// Copies what was written to an output memory stream into a string, so it can be compared as hex
// or read back through an input stream.
std::string bytes_of(const somem_stream& s) {
    return std::string(reinterpret_cast<const char*>(s.get_data()), s.get_size());
}

// A map whose blob lives in a buffer, read back through a memory stream.
struct blob {
    // bytes is declared before stream, so it is built first and the stream is set over its buffer.
    // The stream borrows that buffer, so a later change to bytes changes what the stream reads,
    // which the reader test relies on.
    explicit blob(const std::string& hex) : bytes(from_hex(hex)), stream(bytes.data(), size()) {}
    // Narrows the length to the 32-bit size that the memory stream takes.
    std::uint32_t size() const { return static_cast<std::uint32_t>(bytes.size()); }
    std::string bytes;
    simem_stream stream;
};

// Holds the one reference from create and drops it on scope exit, so the map is released even when
// an ASSERT leaves the test early.
struct map_ref {
    map_ref() : m(sdata_map::create()) {}
    ~map_ref() { m->del_ref(); }
    sdata_map* operator->() const { return m; }
    sdata_map* m;
};

}  // namespace

// Each row checks layout and round trip together: it writes the map and compares the bytes to a
// fixed blob, then reads that blob back and compares canonical forms.
TEST(SdataMap, GoldenBlobs) {
    struct row {
        const char* name;
        sio_data map;
        const char* blob_hex;
    };
    const std::vector<row> rows = {
        {"empty", sio_map_of({}), "60 60"},
        {"uint 1 -> a", sio_map_of({{sio_data(1u), sio_data("a")}}), "61 05 61 01 61 01 a1 01 61"},
        {"int 7 -> list [true]", sio_map_of({{sio_data(7), sio_list_of({sio_data(true)})}}),
         "61 08 61 01 51 07 d0 61 01 61 01 01"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        somem_stream out;
        ASSERT_EQ(r.map.get_map()->write(&out), 1);
        // Both sides pass through to_hex, so the spacing in blob_hex has no effect and a mismatch
        // prints readably.
        EXPECT_EQ(to_hex(bytes_of(out)), to_hex(from_hex(r.blob_hex)));

        // The same bytes into a read-write stream (refuses nothing here).
        smem_stream rw;
        EXPECT_EQ(r.map.get_map()->write(&rw), 1);
        EXPECT_EQ(rw.get_size(), out.get_size());

        blob b(r.blob_hex);
        map_ref m;
        ASSERT_EQ(m->read(&b.stream), 1);
        // Zero remaining bytes means read consumed exactly the blob, neither stopping short nor
        // reading past it.
        EXPECT_EQ(b.stream.get_remain_size(), 0u);
        // Wraps the map so it can be canonicalised the same way as the expected value.
        sio_data back(m.m);
        EXPECT_EQ(sio_canonical(back), sio_canonical(r.map));
    }
}

// A key equal in type and value replaces the earlier pair. Int 7 and uint 7 differ by type, and a
// C string and a std::string with the same text are equal, so five adds leave three pairs.
TEST(SdataMap, EqualKeyReplacesEarlierPair) {
    map_ref m;
    m->add(sio_data(7), sio_data("first"));
    m->add(sio_data(7), sio_data("second"));
    m->add(sio_data(7u), sio_data("other type"));
    m->add(sio_data("k"), sio_data(1));
    m->add(sio_data(std::string("k")), sio_data(2));
    EXPECT_EQ(m->size(), 3u);
    std::string text;
    ASSERT_EQ(m->get(sio_data(7), text), 1);
    EXPECT_EQ(text, "second");
    ASSERT_EQ(m->get(sio_data(7u), text), 1);
    EXPECT_EQ(text, "other type");
    int n = 0;
    ASSERT_EQ(m->get(sio_data("k"), n), 1);
    EXPECT_EQ(n, 2);

    // Byte arrays are keys by identity: equal contents are different keys.
    m->add(sio_data::make_bytes("ab", 2), sio_data(1));
    m->add(sio_data::make_bytes("ab", 2), sio_data(2));
    // Two byte-array keys with the same contents still add two entries, so 3 + 2 = 5.
    EXPECT_EQ(m->size(), 5u);
}

// Typed get copies the low bytes of the stored value into the output type instead of converting it
// numerically. Strings, maps, lists and byte arrays give 0.
TEST(SdataMap, TypedGetCopiesLowBytes) {
    map_ref m;
    m->add(1, sio_data(short(-1)));
    m->add(2, sio_data(1.0f));
    m->add(3, sio_data(static_cast<unsigned char>(200)));
    m->add(4, sio_data(0x12345678));
    m->add(5, sio_data(true));
    m->add(6, sio_data("abc"));
    m->add(7, sio_map_of({{1, 2}}));
    m->add(8, sio_list_of({sio_data(1)}));
    m->add(9, sio_data::make_bytes("\xff\xff\xff\xff", 4));
    m->add(10, sio_data(0x100u));
    m->add(11, sio_data(static_cast<unsigned char>(2)));
    m->add(12, sio_data(-2.0));

    struct row {
        const char* name;
        std::function<std::int64_t(int&)> get;  // reads key, returns the output as a number
        int key;
        std::int64_t expected;
    };
    // Each factory builds a getter that first seeds the output with a sentinel (0xDEAD or 1), so a
    // row proves that get overwrote it. The result is widened to int64 so every row fits one
    // expected column.
    auto u32 = [&](int key) {
        return std::function<std::int64_t(int&)>([&m, key](int& found) {
            unsigned v = 0xDEAD;
            found = m->get(sio_data(key), v);
            return std::int64_t(v);
        });
    };
    auto i32 = [&](int key) {
        return std::function<std::int64_t(int&)>([&m, key](int& found) {
            int v = 0xDEAD;
            found = m->get(sio_data(key), v);
            return std::int64_t(v);
        });
    };
    auto i8 = [&](int key) {
        return std::function<std::int64_t(int&)>([&m, key](int& found) {
            char v = 1;
            found = m->get(sio_data(key), v);
            return std::int64_t(v);
        });
    };
    auto u16 = [&](int key) {
        return std::function<std::int64_t(int&)>([&m, key](int& found) {
            unsigned short v = 1;
            found = m->get(sio_data(key), v);
            return std::int64_t(v);
        });
    };
    auto boolean = [&](int key) {
        return std::function<std::int64_t(int&)>([&m, key](int& found) {
            bool v = false;
            found = m->get(sio_data(key), v);
            return std::int64_t(v ? 1 : 0);
        });
    };
    // Worked values: short -1 is stored as 0xFFFF and reads into unsigned as 65535. Uchar 200 read
    // into a signed char is 200 - 256 = -56. Int 0x12345678 read into ushort keeps 0x5678. Uint
    // 0x100 read as bool sees only its low byte, 0, so it is false.
    const std::vector<row> rows = {
        {"short -1 as uint is zero-extended", u32(1), 1, 65535},
        {"float 1.0 as int is its bit pattern", i32(2), 2, 0x3F800000},
        {"uchar 200 as char", i8(3), 3, -56},
        {"int as ushort keeps the low half", u16(4), 4, 0x5678},
        {"bool as int", i32(5), 5, 1},
        {"string as int gives 0", i32(6), 6, 0},
        {"map as uint gives 0", u32(7), 7, 0},
        {"list as int gives 0", i32(8), 8, 0},
        {"bytes as uint gives 0", u32(9), 9, 0},
        {"uint 0x100 as bool: low byte 0", boolean(10), 10, 0},
        {"uchar 2 as bool is true", boolean(11), 11, 1},
        {"double -2.0 as uint: low 4 bytes", u32(12), 12, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // found starts at -1, so the check that follows proves get set it to 1 for every present
        // key.
        int found = -1;
        EXPECT_EQ(r.get(found), r.expected);
        EXPECT_EQ(found, 1);
    }

    // Absent keys leave the output alone.
    unsigned u = 77;
    // A missing key returns 0 and leaves the sentinel 77 untouched.
    EXPECT_EQ(m->get(sio_data(99), u), 0);
    EXPECT_EQ(u, 77u);
    float f = 0.5f;
    ASSERT_EQ(m->get(sio_data(2), f), 1);
    EXPECT_EQ(f, 1.0f);
    std::string text = "kept";
    EXPECT_EQ(m->get(sio_data(99), text), 0);
    EXPECT_EQ(text, "kept");
    // An int value read into a string gives empty text instead of formatting the number. The
    // absent key above, by contrast, left "kept" alone.
    ASSERT_EQ(m->get(sio_data(4), text), 1);
    EXPECT_EQ(text, "");
    sio_data out(5);
    // The lookup by uint 4 misses the int 4 key, so out keeps its 5.
    EXPECT_EQ(m->get(sio_data(4u), out), 0);  // uint 4 is not int 4
    EXPECT_EQ(out.get_int(), 5);
}

// read returns 0 at the first pair it cannot read, but pairs read before that stay in the map.
TEST(SdataMap, TruncatedBlobKeepsEarlierPairs) {
    blob b("61 05 61 02 61 01 a1 01 61");  // announces 2 pairs, holds 1
    map_ref m;
    EXPECT_EQ(m->read(&b.stream), 0);
    EXPECT_EQ(m->size(), 1u);
    std::string text;
    EXPECT_EQ(m->get(sio_data(1u), text), 1);
    EXPECT_EQ(text, "a");

    // Empty input, a lone byte and other damaged or short headers all make read return 0 on a
    // fresh map.
    for (const char* hex : {"", "61", "70 00 00 00 00 60", "61 09 61 01 61 01"}) {
        SCOPED_TRACE(hex);
        blob bad(hex);
        map_ref n;
        EXPECT_EQ(n->read(&bad.stream), 0);
    }
}

// One pair holds a null list and cannot be encoded. write returns 0 and leaves nothing on the
// stream, even though the other pair could be written.
TEST(SdataMap, WriteFailsWholeWhenAPairFails) {
    map_ref m;
    m->add(1, 2);
    m->add(3, sio_data(static_cast<sio_list*>(nullptr)));
    somem_stream out;
    EXPECT_EQ(m->write(&out), 0);
    EXPECT_EQ(out.get_size(), 0u);
}

// read accepts the header and exposes the count but stores no entries. Pairs are decoded one at a
// time by next.
TEST(SdataMapReader, ReadsPairsLazilyFromBorrowedBlob) {
    blob b("61 05 61 01 61 01 a1 01 61");
    sdata_map_reader* r = sdata_map_reader::create();
    ASSERT_EQ(r->read(&b.stream), 1);
    EXPECT_EQ(r->get_count(), 1u);
    std::string text;
    EXPECT_EQ(r->get(sio_data(1u), text), 0);  // a reader keeps no entries

    // Changing a byte after read changes what next returns. The reader decodes from the borrowed
    // buffer, so that buffer must stay alive and unchanged while next is used.
    b.bytes[8] = 'z';  // the reader reads the source buffer itself
    sio_data k, v;
    ASSERT_EQ(r->next(k, v), 1);
    EXPECT_EQ(k.get_uint(), 1u);
    EXPECT_EQ(v.get_string(), "z");
    EXPECT_EQ(r->next(k, v), 0);
    r->del_ref();

    blob short_pairs("61 05 61 02 61 01 a1 01 61");
    sdata_map_reader* t = sdata_map_reader::create();
    // read succeeds although the count exceeds the pairs present. next yields the one pair and
    // then returns 0 when the data runs out.
    ASSERT_EQ(t->read(&short_pairs.stream), 1);
    EXPECT_EQ(t->next(k, v), 1);
    EXPECT_EQ(t->next(k, v), 0);
    t->del_ref();

    // Unlike a list, a map without header does not read.
    blob none("");
    sdata_map_reader* u = sdata_map_reader::create();
    EXPECT_EQ(u->read(&none.stream), 0);
    u->del_ref();
}

// Reading into a sio_data_buf yields a map reader instead of a built map. Reading a pair's value
// into another sio_data_buf gives the nested map's own reader, so deep maps are walked lazily.
TEST(SdataMapReader, NestedMapsReadThroughValueBuffers) {
    sio_data v = sio_map_of({{1, sio_map_of({{2, sio_data("deep")}})}});
    const std::string bytes = sio_encode(v);
    simem_stream s(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    sio_data_buf top;
    ASSERT_EQ(sio_data_read(top, &s), 1);
    sdata_map_reader* r = top.get_map_reader();
    ASSERT_NE(r, nullptr);
    sio_data_buf key, inner;
    ASSERT_EQ(r->next(key, inner), 1);
    ASSERT_NE(inner.get_map_reader(), nullptr);
    sio_data k2, v2;
    ASSERT_EQ(inner.get_map_reader()->next(k2, v2), 1);
    EXPECT_EQ(k2.get_int(), 2);
    EXPECT_EQ(v2.get_string(), "deep");
}

// A writer's blob reads back the same through a plain map and a reader.
TEST(SdataMapWriter, BlobReadByMapAndReader) {
    // The writer encodes each pair as it is added, so it counts pairs but keeps no entries, and
    // size() stays 0.
    sdata_map_writer* w = sdata_map_writer::create();
    const std::vector<std::pair<sio_data, sio_data>> pairs = {
        {sio_data(1), sio_data("one")},
        {sio_data(2u), sio_list_of({sio_data(1.5), sio_data(short(-4))})},
        {sio_data("nested"), sio_map_of({{sio_data(true), sio_data::make_bytes("\x00\x01", 2)}})},
        {sio_data::make_long(-1), sio_data::make_uint64(1ull << 40)},
    };
    // A set of key=value strings, so the checks below do not depend on the order in which pairs
    // come back.
    std::set<std::string> expected;
    for (const auto& p : pairs) {
        EXPECT_EQ(w->add(p.first, p.second), 1);
        expected.insert(sio_canonical(p.first) + "=" + sio_canonical(p.second));
    }
    EXPECT_EQ(w->get_count(), pairs.size());
    EXPECT_EQ(w->size(), 0u);  // entries stay empty

    somem_stream out;
    ASSERT_EQ(w->write(&out), 1);
    const std::string bytes = bytes_of(out);

    // The same bytes are read once into a plain map and once by a reader, and both must give the
    // expected set.
    map_ref m;
    simem_stream s1(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    ASSERT_EQ(m->read(&s1), 1);
    std::set<std::string> from_map;
    for (const auto& e : m->entries()) from_map.insert(sio_canonical(e.first) + "=" + sio_canonical(e.second));
    EXPECT_EQ(from_map, expected);

    sdata_map_reader* r = sdata_map_reader::create();
    simem_stream s2(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    ASSERT_EQ(r->read(&s2), 1);
    std::set<std::string> from_reader;
    sio_data k, v;
    while (r->next(k, v)) from_reader.insert(sio_canonical(k) + "=" + sio_canonical(v));
    EXPECT_EQ(from_reader, expected);
    r->del_ref();

    // Held in a value, the writer writes its blob after the map tag.
    sio_data as_value(static_cast<sdata_map*>(w));
    // Encoded as a value, the result is the tag byte 0xc0 followed by exactly the bytes the writer
    // wrote on its own.
    EXPECT_EQ(sio_encode(as_value), "\xc0" + bytes);
    w->del_ref();
}

// An add that fails returns 0 and restores the data size and count to their values before that
// add.
TEST(SdataMapWriter, FailedAddRollsBack) {
    sdata_map_writer* w = sdata_map_writer::create();
    ASSERT_EQ(w->add(1, sio_data("a")), 1);
    const std::uint32_t size = w->get_data_size();
    // The key and the map's tag are encoded before the nested value fails.
    EXPECT_EQ(w->add(2, sio_map_of({{3, sio_data(static_cast<sdata_map*>(nullptr))}})), 0);
    // A null list as the key fails in the same way.
    EXPECT_EQ(w->add(sio_data(static_cast<sio_list*>(nullptr)), 4), 0);
    EXPECT_EQ(w->get_data_size(), size);
    EXPECT_EQ(w->get_count(), 1u);
    // Adds still succeed after a rollback, and the final blob holds only the pairs for keys 1 and
    // 5.
    ASSERT_EQ(w->add(5, sio_data(true)), 1);

    somem_stream out;
    ASSERT_EQ(w->write(&out), 1);
    EXPECT_EQ(to_hex(bytes_of(out)), to_hex(from_hex("61 08 61 02 51 01 a1 01 61 51 05 01")));
    // With no stream to write to, write returns 0.
    EXPECT_EQ(w->write(nullptr), 0);
    w->del_ref();
}
