// Typed values: byte layout of every type, the reader's leniency and its
// limits on malformed input, lists and their lazy reader and streaming
// writer, equality and hash, and agreement with the independent python codec.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "clib/file/paths.h"
#include "clib/sio/sdata_map.h"
#include "clib/sio/sio_data.h"
#include "clib/sio/sio_list.h"
#include "clib/stream/file_stream.h"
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

// Builds a float value from a raw 32-bit pattern; memcpy carries exact bit layouts into the value
// unchanged, NaN patterns included. The equality test and the random generator both use it.
sio_data float_bits(std::uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, 4);
    return sio_data(f);
}

// An output stream that refuses every write (a full or broken sink).
class refusing_stream : public sostream {
public:
    // Reports zero bytes written on every call, so any write that checks the stream's result must
    // fail; WritesReportStreamFailure runs every value type against it.
    int write(const void*, std::uint32_t) override { return 0; }
};

// A value of the list type without a holder: it cannot be encoded.
sio_data unencodable() { return sio_data(static_cast<sio_list*>(nullptr)); }

// Bytes of a list nested depth levels deep (the innermost one empty).
std::string nested_lists(int depth) {
    // Heads are collected innermost first and emitted in reverse, so the outermost list comes
    // first in the output.
    std::vector<std::string> heads;
    // The innermost level is the empty list, whose bytes match the "empty list" row of the
    // byte-vector table.
    std::string inner = from_hex("d0 60 60");
    // size is the byte count of everything inside the level being headed. Each head adds its own
    // length, so an outer head's size covers all inner heads plus the innermost list.
    std::uint32_t size = static_cast<std::uint32_t>(inner.size());
    // depth counts the innermost list too, so depth - 1 heads are added: nested_lists(1) is the
    // empty list alone, and nested_lists(3) is two heads around it.
    for (int i = 1; i < depth; ++i) {
        somem_stream h;
        sio_write_uint(&h, size);
        sio_write_uint(&h, 1);
        // A head is the list tag byte followed by the size and a count of 1, the single nested
        // list it holds.
        std::string head = "\xd0" + std::string(reinterpret_cast<const char*>(h.get_data()), h.get_size());
        size += static_cast<std::uint32_t>(head.size());
        heads.push_back(head);
    }
    std::string out;
    for (auto it = heads.rbegin(); it != heads.rend(); ++it) out += *it;
    return out + inner;
}

// Peak resident memory of this process since the last reset, in kB
// (-1 when the kernel does not offer the counter).
long peak_rss_kb() {
    // VmHWM in the Linux status file is the peak resident set size; std::stol skips the spaces
    // after the label and stops at the unit, giving kB.
    std::ifstream f("/proc/self/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}
bool reset_peak_rss() {
    // Writing 5 to clear_refs asks the Linux kernel to reset the peak counter. Where the file
    // cannot be written the stream fails and the function returns false.
    std::ofstream f("/proc/self/clear_refs");
    f << "5";
    f.flush();
    return bool(f);
}

// Walks every reader inside a lazily read value, without recursion.
void drain(const sio_data_buf& top) {
    // An explicit stack replaces recursion, so the 20000-level nesting case cannot exhaust the
    // call stack.
    std::vector<sio_data_buf> pending{top};
    while (!pending.empty()) {
        sio_data_buf v = pending.back();
        pending.pop_back();
        sio_data_buf key, item;
        // Keys are read to advance a map reader but are not pushed; only values are walked
        // further.
        if (sio_list_reader* l = v.get_list_reader()) {
            while (l->next(item)) pending.push_back(item);
        } else if (sdata_map_reader* m = v.get_map_reader()) {
            while (m->next(key, item)) pending.push_back(item);
        }
    }
}

// The script path is shell-quoted so that a tools directory with spaces or shell characters still
// forms one argument.
std::string tool_command(const std::string& args) {
    return "python3 " + test_support::shell_quote(test_support::tools_dir() + "/sio.py") + " " + args;
}

}  // namespace

// Every type's bytes, written and read back.
TEST(SioEncoding, ByteVectorsWriteAndRead) {
    // name labels the failure trace; hex is the exact encoding the writer must produce and the
    // reader must accept.
    struct row {
        const char* name;
        sio_data value;
        const char* hex;
    };
    std::vector<row> rows = {
        {"bool true", sio_data(true), "01"},
        {"bool false", sio_data(false), "00"},
        {"char 0", sio_data(char(0)), "10"},
        {"char -1", sio_data(char(-1)), "11 ff"},
        {"uchar 200", sio_data(static_cast<unsigned char>(200)), "21 c8"},
        {"short -1", sio_data(short(-1)), "33 ff ff"},
        {"ushort 0x0100", sio_data(static_cast<unsigned short>(0x0100)), "42 01"},
        {"int 0", sio_data(0), "50"},
        {"int 34 00 12 00", sio_data(0x00120034), "55 34 12"},
        {"uint max", sio_data(0xFFFFFFFFu), "6f ff ff ff ff"},
        {"int -2", sio_data(-2), "5f fe ff ff ff"},
        {"float 1.0", sio_data(1.0f), "70 00 00 80 3f"},
        {"double -2.5", sio_data(-2.5), "80 00 00 00 00 00 00 04 c0"},
        {"int64 halves", sio_data(5, 1), "90 11 05 01"},
        {"int64 -1", sio_data::make_int64(-1), "90 ff ff ff ff ff ff ff ff ff"},
        {"uint64 0", sio_data::make_uint64(0), "f0 00"},
        {"uint64 high byte", sio_data::make_uint64(0x8000000000000000ull), "f0 80 80"},
        {"long 7", sio_data::make_long(7), "e0 01 07"},
        {"long -1", sio_data::make_long(-1), "e0 0f ff ff ff ff"},
        {"string abc", sio_data("abc"), "a1 03 61 62 63"},
        {"empty string", sio_data(""), "a0"},
        {"string with a zero byte", sio_data::make_string("a\0b", 3), "a1 03 61 00 62"},
        {"bytes", sio_data::make_bytes("\x01\x02", 2), "b1 02 01 02"},
        {"empty bytes", sio_data::make_bytes(nullptr, 0), "b0"},
        {"list uint 1, true", sio_list_of({sio_data(1u), sio_data(true)}), "d0 61 03 61 02 61 01 01"},
        {"empty list", sio_list_of({}), "d0 60 60"},
        {"map uint 1 -> a", sio_map_of({{sio_data(1u), sio_data("a")}}), "c0 61 05 61 01 61 01 a1 01 61"},
        {"empty map", sio_map_of({}), "c0 60 60"},
    };
    // Each row is checked both ways: encoding must give the listed bytes, and decoding those bytes
    // must give back the same tag and canonical text.
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const std::string bytes = from_hex(r.hex);
        // Both sides go through to_hex, so a mismatch prints readable hex rather than raw bytes.
        EXPECT_EQ(to_hex(sio_encode(r.value)), to_hex(bytes));
        sio_data back;
        ASSERT_TRUE(sio_decode(bytes, back));
        // The tag is compared as well as the canonical text, so a value read back under a
        // different type fails here.
        EXPECT_EQ(back.get_tag(), r.value.get_tag());
        EXPECT_EQ(sio_canonical(back), sio_canonical(r.value));
    }
}

TEST(SioEncoding, EmptyByteArrayReadsBackAsEmptyArray) {
    sio_data v;
    ASSERT_TRUE(sio_decode(from_hex("b0"), v));
    ASSERT_EQ(v.get_tag(), sio_tag_bytes);
    ASSERT_NE(v.get_bytearray_holder(), nullptr);
    // n starts at 99 so the test proves the accessor sets it to zero rather than leaving it alone;
    // an empty array has a holder but lends no data pointer.
    std::uint32_t n = 99;
    EXPECT_EQ(v.get_bytearray(n), nullptr);
    EXPECT_EQ(n, 0u);
    // A bytes value without holder writes the same empty array.
    EXPECT_EQ(to_hex(sio_encode(sio_data(static_cast<sio_bytearray*>(nullptr)))), "b0");
}

// A byte array read in place points into the stream's memory; anything
// else leaves the stream where it was, for the ordinary reader.
TEST(SioEncoding, ByteArrayReadInPlace) {
    // result is the function's return; consumed is where the stream must stand afterwards, which
    // is 0 on failure because the stream stays in place.
    struct row {
        const char* name;
        const char* hex;
        int result;
        const char* bytes;  // hex of what is lent (when read)
        std::uint32_t consumed;
    };
    const std::vector<row> rows = {
        {"bytes, then more", "b1 03 61 00 63 50", 1, "61 00 63", 5},
        {"two length bytes", "b3 01 00 61", 1, "61", 4},
        {"empty array", "b0 50", 1, "", 1},
        {"cut short", "b1 05 61 62", 0, "", 0},
        {"length cut short", "b3 05", 0, "", 0},
        {"a string", "a1 03 61 62 63", 0, "", 0},
        {"an integer", "61 03", 0, "", 0},
        {"nothing", "", 0, "", 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const std::string in = from_hex(r.hex);
        simem_stream s(in.data(), static_cast<std::uint32_t>(in.size()));
        // Sentinels: on failure length must still hold 77, showing the outputs are untouched.
        const std::uint8_t* bytes = reinterpret_cast<const std::uint8_t*>("untouched");
        std::uint32_t length = 77;
        ASSERT_EQ(sio_read_bytes_in_place(&s, bytes, length), r.result);
        EXPECT_EQ(s.tell(), r.consumed);
        if (!r.result) {
            EXPECT_EQ(length, 77u);
            continue;
        }
        const std::string lent = from_hex(r.bytes);
        ASSERT_EQ(length, lent.size());
        if (lent.empty()) {
            // An empty array lends a null pointer with length 0, even though the read succeeds and
            // consumes the tag.
            EXPECT_EQ(bytes, nullptr);
        } else {
            // The lent bytes end exactly at the stream position. For "b1 03 61 00 63 50", consumed
            // is 5 and length 3, so bytes must equal in.data() + 2, the source's own memory rather
            // than a copy.
            EXPECT_EQ(reinterpret_cast<const char*>(bytes), in.data() + (r.consumed - lent.size()));
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), length), lent);
        }
    }
    const std::uint8_t* bytes = nullptr;
    std::uint32_t length = 0;
    // A null stream is rejected with 0.
    EXPECT_EQ(sio_read_bytes_in_place(nullptr, bytes, length), 0);
}

// Forms a writer never produces but the reader accepts.
TEST(SioEncoding, ReaderAcceptsLenientForms) {
    // canonical is the text sio_canonical must print, showing how each lenient form is read.
    struct row {
        const char* name;
        const char* hex;
        const char* canonical;
    };
    const row rows[] = {
        {"mask names a zero byte", "a3 05 00 61 62 63 64 65", "str:6162636465"},
        {"bool from bit 0 only", "0f", "bool:1"},
        {"char ignores mask bits above bit 0", "1e", "char:0"},
        {"float ignores the low nibble", "7f 00 00 80 3f", "float:3f800000"},
        {"short mask above its width is read and dropped", "35 34 12", "short:52"},
        {"int64 header integer counts its low 32 bits", "d0 90 11 03 01 61 02 61 01 01", "list[uint:1,bool:1]"},
        {"char header integers", "d0 11 03 11 02 61 01 01", "list[uint:1,bool:1]"},
        {"bytes left in a blob after its values", "d0 61 03 61 01 01 00 00", "list[bool:1]"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        sio_data v;
        ASSERT_TRUE(sio_decode(from_hex(r.hex), v));
        EXPECT_EQ(sio_canonical(v), r.canonical);
    }
}

TEST(SioEncoding, ListWithoutHeaderReadsAsEmpty) {
    // Three headers give no usable size: none at all, a float where an integer belongs, and an
    // integer tag cut off before its byte. Each still reads successfully as a list.
    for (const char* hex : {"d0", "d0 70 00 00 00 00", "d0 61"}) {
        SCOPED_TRACE(hex);
        const std::string bytes = from_hex(hex);
        simem_stream s(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
        sio_data v;
        // A map without a header fails (see MalformedInputFailsWithBoundedMemory), but a list
        // falls back to empty.
        ASSERT_EQ(sio_data_read(v, &s), 1);
        ASSERT_NE(v.get_list(), nullptr);
        EXPECT_EQ(v.get_list()->size(), 0u);
    }
}

// Truncated and malformed input fails, and never allocates what a length
// field claims before the bytes are there.
TEST(SioEncoding, MalformedInputFailsWithBoundedMemory) {
    // Rows hold raw bytes rather than hex, so generated inputs such as nested_lists sit beside
    // hand-written ones.
    struct row {
        const char* name;
        std::string bytes;
    };
    const std::vector<row> rows = {
        {"nothing", ""},
        {"float short", from_hex("70 00 00")},
        {"double short", from_hex("80 00 00 00 00")},
        {"int mask names missing bytes", from_hex("57 01 02")},
        {"uchar byte missing", from_hex("21")},
        {"int64 without mask byte", from_hex("90")},
        {"int64 bytes missing", from_hex("90 11 05")},
        {"long bytes missing", from_hex("e0 0f ff")},
        {"string shorter than its length", from_hex("a3 05 00 61 62")},
        {"string length missing", from_hex("a2")},
        {"string claims 4 GiB", from_hex("af ff ff ff ff 61")},
        {"string claims 1 GiB", from_hex("a8 40 61 62")},
        {"bytes claim 4 GiB", from_hex("bf ff ff ff ff 00")},
        {"list claims 4 GiB of values", from_hex("d0 6f ff ff ff ff 61 01 01")},
        {"list count beyond its values", from_hex("d0 61 03 61 03 61 01 01")},
        {"list value truncated", from_hex("d0 61 03 61 01 a3 05")},
        {"list count 4 G with 1 value", from_hex("d0 61 01 6f ff ff ff ff 01")},
        {"map without header", from_hex("c0")},
        {"map header not an integer", from_hex("c0 70 00 00 00 00 60")},
        {"map claims 2 pairs, holds 1", from_hex("c0 61 05 61 02 61 01 a1 01 61")},
        {"map key without value", from_hex("c0 61 02 61 01 61 01")},
        {"map claims 4 GiB", from_hex("c0 6f ff ff ff ff 60")},
        {"nested beyond the depth limit", nested_lists(sio_max_depth + 1)},
        {"nested far beyond the limit", nested_lists(20000)},
    };
    // Memory is measured only when the peak counter can be both reset and read. Elsewhere the
    // bound is skipped and only the failures are checked.
    const bool can_measure = reset_peak_rss() && peak_rss_kb() > 0;
    const long before = peak_rss_kb();
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        simem_stream s(r.bytes.data(), static_cast<std::uint32_t>(r.bytes.size()));
        sio_data v;
        // The eager reader must reject every row outright.
        EXPECT_EQ(sio_data_read(v, &s), 0);

        // Read lazily, a list or map keeps its blob and fails (or not, when
        // the fault lies deeper than it looks) as its items are drained;
        // anything else fails at once.
        simem_stream ls(r.bytes.data(), static_cast<std::uint32_t>(r.bytes.size()));
        sio_data_buf lazy;
        const int ok = sio_data_read(lazy, &ls);
        // Only non-container values must fail when read lazily. A list or map may accept its blob
        // and meet the fault only later, so ok is not checked for them.
        if (lazy.get_tag() != sio_tag_list && lazy.get_tag() != sio_tag_map) {
            EXPECT_EQ(ok, 0);
        }
        // Draining walks every nested reader, so a deeper fault is reached; the test requires only
        // that this returns and stays within the memory bound.
        if (ok) drain(lazy);
    }
    if (can_measure) {
        // 32 * 1024 kB is 32 MiB, far below the gigabyte lengths some rows claim, so any
        // allocation that trusted such a field would show here.
        EXPECT_LT(peak_rss_kb() - before, 32 * 1024) << "a length field forced a large allocation";
    }
}

TEST(SioEncoding, NestingUpToTheLimitReads) {
    sio_data v;
    // Exactly sio_max_depth levels must decode, while the malformed-input test expects one more
    // level to fail, which pins the limit from both sides.
    ASSERT_TRUE(sio_decode(nested_lists(sio_max_depth), v));
    int depth = 0;
    sio_data cur = v;
    // Each step goes one level in through item 0. The innermost list is empty, so get fails there
    // after that list has been counted.
    while (sio_list* l = cur.get_list()) {
        ++depth;
        sio_data next;
        if (!l->get(0, next)) break;
        cur = next;  // drops the parent list, which held next
    }
    EXPECT_EQ(depth, static_cast<int>(sio_max_depth));
}

// A stdio stream cannot lend memory: blobs and texts are copied, and their
// claimed lengths are checked against the file before anything is allocated.
TEST(SioEncoding, ReadsFromAStreamThatCannotLend) {
    test_support::temp_dir dir;
    // The read path is pointed at the temporary directory so sifstream::open finds the relative
    // names written below; the old root is put back at the end.
    const std::string old_root = get_read_path();
    set_read_path(dir.path().c_str());
    sio_data nested = sio_map_of({{sio_data(1), sio_list_of({sio_data("abc"), sio_data(2.5)})}});
    // The good file holds a map followed by a uint 7, so reading the tail shows where the map read
    // left the stream.
    dir.write("sio_good.bin", sio_encode(nested) + sio_encode(sio_data(7u)));
    // Both huge files claim lengths far beyond their few bytes; the reader must reject them by
    // comparing with the file, not by allocating.
    dir.write("sio_huge_list.bin", from_hex("d0 6f ff ff ff 3f 61 01 01"));
    dir.write("sio_huge_string.bin", from_hex("af ff ff ff 3f 61 62"));

    sifstream f;
    ASSERT_EQ(f.open("sio_good.bin"), 1);
    sio_data_buf lazy;
    // Read lazily from a file, the map's blob cannot be borrowed and is copied, so its reader
    // still works after the stream has moved on.
    ASSERT_EQ(sio_data_read(lazy, &f), 1);
    sdata_map_reader* r = lazy.get_map_reader();
    ASSERT_NE(r, nullptr);
    sio_data tail;
    ASSERT_EQ(sio_data_read(tail, &f), 1);  // the stream moved past the copied blob
    EXPECT_EQ(tail.get_uint(), 7u);
    sio_data key, value;
    ASSERT_EQ(r->next(key, value), 1);
    EXPECT_EQ(sio_canonical(value), "list[str:616263,double:4004000000000000]");

    // The comma operator resets the peak first and then reads it, so before is the baseline after
    // the reset.
    const long before = (reset_peak_rss(), peak_rss_kb());
    for (const char* name : {"sio_huge_list.bin", "sio_huge_string.bin"}) {
        SCOPED_TRACE(name);
        // Each read gets its own freshly opened stream, so the eager and the lazy read both start
        // at the file's beginning.
        sifstream g;
        ASSERT_EQ(g.open(name), 1);
        sio_data v;
        EXPECT_EQ(sio_data_read(v, &g), 0);
        sifstream h;
        ASSERT_EQ(h.open(name), 1);
        sio_data_buf b;
        EXPECT_EQ(sio_data_read(b, &h), 0);
    }
    // The bound is checked only when the peak counter could be read.
    if (before > 0) {
        EXPECT_LT(peak_rss_kb() - before, 32 * 1024);
    }
    set_read_path(old_root.c_str());
}

TEST(SioEncoding, NestedObjectsRoundTrip) {
    sio_data inner = sio_map_of({{sio_data("name"), sio_data("sword")}, {sio_data(2), sio_data(3.25f)}});
    sio_data v = sio_map_of({
        {sio_data(1u), sio_list_of({inner, sio_data(-7), sio_list_of({})})},
        {sio_data("blob"), sio_data::make_bytes("\x00\xff", 2)},
        {sio_data::make_long(-3), sio_map_of({})},
    });
    sio_data back;
    ASSERT_TRUE(sio_decode(sio_encode(v), back));
    EXPECT_EQ(sio_canonical(back), sio_canonical(v));

    sio_data items, first;
    // Lookups go through the decoded map by key: uint 1 gives the three-item list, whose first
    // item is the inner map.
    ASSERT_EQ(back.get_map()->get(sio_data(1u), items), 1);
    ASSERT_EQ(items.get_list()->size(), 3u);
    ASSERT_EQ(items.get_list()->get(0, first), 1);
    std::string name;
    ASSERT_EQ(first.get_map()->get(sio_data("name"), name), 1);
    EXPECT_EQ(name, "sword");
    // Index 3 is one past the last of the three items, so get returns 0.
    EXPECT_EQ(items.get_list()->get(3, first), 0);
}

// A value read through sio_data_buf keeps its list unparsed and reads it in
// place: the values come from the source buffer when they are asked for.
TEST(SioLazyReader, ReadsBorrowedMemoryOnDemand) {
    // The encoded list is followed by an int 9 in the same buffer, to show where the lazy read
    // leaves the stream.
    std::string bytes = sio_encode(sio_list_of({sio_data(1u), sio_data("xy"), sio_list_of({sio_data(true)})}));
    bytes += sio_encode(sio_data(9));
    simem_stream s(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    sio_data_buf v;
    ASSERT_EQ(sio_data_read(v, &s), 1);
    sio_list_reader* r = v.get_list_reader();
    ASSERT_NE(r, nullptr);
    // get_count is the count from the header, while size counts parsed values held in the list
    // itself, which stays 0 for a reader.
    EXPECT_EQ(r->get_count(), 3u);
    EXPECT_EQ(r->size(), 0u);  // nothing parsed into the list itself
    sio_data after;
    // The next value read is the trailing 9, so the lazy read consumed the whole list blob without
    // parsing its items.
    ASSERT_EQ(sio_data_read(after, &s), 1);
    EXPECT_EQ(after.get_int(), 9);

    // Change the second value's text in the source: the reader sees it.
    const std::size_t at = bytes.find("xy");
    ASSERT_NE(at, std::string::npos);
    // Changing the source after the read but before next proves the reader refers to the buffer
    // rather than a copy; the buffer must therefore outlive the reader.
    bytes[at] = 'q';

    sio_data_buf item;
    ASSERT_EQ(r->next(item), 1);
    EXPECT_EQ(item.get_uint(), 1u);
    ASSERT_EQ(r->next(item), 1);
    EXPECT_EQ(item.get_string(), "qy");
    ASSERT_EQ(r->next(item), 1);
    ASSERT_NE(item.get_list_reader(), nullptr);  // nested lists stay lazy too
    sio_data deep;
    ASSERT_EQ(item.get_list_reader()->next(deep), 1);
    EXPECT_TRUE(deep.get_bool());
    // Past the last item, next returns 0, and keeps doing so on further calls.
    EXPECT_EQ(r->next(item), 0);
    EXPECT_EQ(r->next(item), 0);

    // A plain value of a map or list type is no reader.
    sio_data_buf plain(sio_list_of({}));
    EXPECT_EQ(plain.get_list_reader(), nullptr);
    EXPECT_EQ(plain.get_map_reader(), nullptr);
}

TEST(SioLazyReader, HeaderlessAndShortBlobs) {
    // create() hands back one reference, released by del_ref at the end.
    sio_list_reader* r = sio_list_reader::create();
    simem_stream empty;
    // An empty stream counts as a successful read and yields no items.
    EXPECT_EQ(r->read(&empty), 1);
    sio_data v;
    EXPECT_EQ(r->next(v), 0);
    const std::string short_blob = from_hex("61 05 61 01 01");
    simem_stream s(short_blob.data(), static_cast<std::uint32_t>(short_blob.size()));
    // This blob is shorter than its header claims, so read fails; the next call must then report
    // no items rather than anything left from before.
    EXPECT_EQ(r->read(&s), 0);
    EXPECT_EQ(r->next(v), 0);
    r->del_ref();
}

// Every pair or item a lazy value holds, nested readers drained in turn.
static std::string lazy_text(const sio_data_buf& v) {
    // Maps print as {key=value;...} and lists as [item;...]. Keys use the plain canonical form
    // while values recurse, so nested readers are drained as they are printed.
    if (sdata_map_reader* m = v.get_map_reader()) {
        std::string out = "{";
        sio_data_buf key, value;
        while (m->next(key, value)) out += sio_canonical(key) + "=" + lazy_text(value) + ";";
        return out + "}";
    }
    if (sio_list_reader* l = v.get_list_reader()) {
        std::string out = "[";
        sio_data_buf item;
        while (l->next(item)) out += lazy_text(item) + ";";
        return out + "]";
    }
    return sio_canonical(v);
}

// One value read again and again through a list reader (the usual loop over
// a list of records) must show exactly the new item each time, whatever it
// held before; a reader someone else still holds keeps its own item.
TEST(SioLazyReader, ItemsReadIntoOneValueInTurn) {
    // The items mix maps of several sizes, lists, an empty map and list and a plain integer, so a
    // reused value must switch kind and size from one item to the next.
    const std::vector<sio_data> items = {
        sio_map_of({{sio_data(1), sio_data(10u)}, {sio_data(2), sio_data("ten")}, {sio_data(3), sio_data(true)}}),
        sio_map_of({{sio_data("k"), sio_data(-4)}}),
        sio_map_of({}),
        sio_list_of({sio_data(7), sio_data("x")}),
        sio_list_of({}),
        sio_data(5),
        sio_map_of({{sio_data(9), sio_list_of({sio_data(1.5)})}, {sio_data(8), sio_data(2u)}}),
        sio_list_of({sio_data(3u)}),  // followed by the headerless list
    };
    // Each item as a reader made for it alone shows it.
    std::vector<std::string> expected;
    std::string body;
    // expected comes from a separate reader per item, so it shows each item free of anything left
    // over from its neighbours.
    for (const auto& item : items) {
        const std::string bytes = sio_encode(item);
        body += bytes;
        simem_stream one(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
        sio_data_buf fresh;
        ASSERT_EQ(sio_data_read(fresh, &one), 1);
        expected.push_back(lazy_text(fresh));
    }
    // The list by hand, so that a headerless list (a bare tag) can end it.
    somem_stream head;
    // The size counts the body plus one byte for the trailing bare list tag, and the count
    // includes that headerless list as one more item.
    sio_write_uint(&head, static_cast<std::uint32_t>(body.size() + 1));
    sio_write_uint(&head, static_cast<std::uint32_t>(items.size() + 1));
    const std::string source = from_hex("d0") +
                               std::string(reinterpret_cast<const char*>(head.get_data()), head.get_size()) + body +
                               from_hex("d0");

    // Two passes: one reads each item into the same value in turn; the other keeps a copy of every
    // item and reads them only after the loop has moved on.
    for (const bool hold : {false, true}) {
        SCOPED_TRACE(hold ? "every item held" : "nothing held");
        simem_stream s(source.data(), static_cast<std::uint32_t>(source.size()));
        sio_data_buf v;
        ASSERT_EQ(sio_data_read(v, &s), 1);
        sio_list_reader* r = v.get_list_reader();
        ASSERT_NE(r, nullptr);
        std::vector<sio_data_buf> held;
        // item is reused for every next call, which is the case under test.
        sio_data_buf item;
        for (std::size_t i = 0; i < items.size(); ++i) {
            SCOPED_TRACE(i);
            ASSERT_EQ(r->next(item), 1);
            if (hold) {
                held.push_back(item);  // read after the loop
                continue;
            }
            // Item 0 is a map left with only one of its pairs read, so the following item must not
            // start where that map stopped.
            if (i == 0) {  // left half read: the next item starts at its first pair
                sio_data_buf key, value;
                ASSERT_EQ(item.get_map_reader()->next(key, value), 1);
                continue;
            }
            EXPECT_EQ(lazy_text(item), expected[i]);
        }
        // Copies held across later next calls must still show their own items.
        for (std::size_t i = 0; i < held.size(); ++i) EXPECT_EQ(lazy_text(held[i]), expected[i]) << i;
        ASSERT_EQ(r->next(item), 1);  // the headerless list: no values
        ASSERT_NE(item.get_list_reader(), nullptr);
        EXPECT_EQ(item.get_list_reader()->get_count(), 0u);
        EXPECT_EQ(lazy_text(item), "[]");
        // After the headerless list the reader is done.
        EXPECT_EQ(r->next(item), 0);
    }
}

TEST(SioList, WriteFailsWholeWhenAValueFails) {
    sio_list* l = sio_list::create();
    l->add(sio_data(1));
    // unencodable() is a list-typed value with no holder, which cannot be written, so the whole
    // list must fail.
    l->add(unencodable());
    l->add(sio_data(2));
    somem_stream out;
    EXPECT_EQ(l->write(&out), 0);
    // Nothing reaches the stream: the value written before the failing one is not left behind.
    EXPECT_EQ(out.get_size(), 0u);
    // v takes its own reference, so releasing create()'s reference leaves the list alive inside v.
    sio_data v(l);
    l->del_ref();
    // Wrapped in a value, the list still fails as a whole.
    EXPECT_EQ(sio_data_write(v, &out), 0);
}

TEST(SioListWriter, MatchesListAndRollsBackAFailedAdd) {
    sio_list_writer* w = sio_list_writer::create();
    EXPECT_EQ(w->add(sio_data(1u)), 1);
    // size is the byte count after one good add, used to check that failed adds leave no bytes.
    const std::uint32_t size = w->get_data_size();
    // The nested list writes its tag before failing: nothing of it may stay.
    EXPECT_EQ(w->add(sio_list_of({sio_data(5), unencodable()})), 0);
    EXPECT_EQ(w->get_data_size(), size);
    EXPECT_EQ(w->add(unencodable()), 0);
    EXPECT_EQ(w->add(sio_data(true)), 1);
    // Only the two successful adds are counted.
    EXPECT_EQ(w->get_count(), 2u);

    // Passed as a plain list, the writer encodes as a list holding the values it wrote.
    sio_data as_value(static_cast<sio_list*>(w));
    EXPECT_EQ(to_hex(sio_encode(as_value)), "d0610361026101" "01");
    // Writing to a null stream fails with 0.
    EXPECT_EQ(w->write(nullptr), 0);
    w->del_ref();
}

// Writers held by writers: the bytes are those of the same values held in
// plain maps and lists, written into a writer, into a plain holder or
// straight to a stream.
TEST(SioListWriter, NestedWritersWriteTheSameBytes) {
    // items is filled with writers and plain_items with plain maps holding the same pairs, so the
    // two encodings can be compared.
    sio_list_writer* items = sio_list_writer::create();
    sio_list* plain_items = sio_list::create();
    for (int i = 0; i < 300; ++i) {  // past every pooled block size
        sdata_map_writer* m = sdata_map_writer::create();
        sdata_map* plain = sdata_map::create();
        const sio_data text("item " + std::to_string(i));
        ASSERT_EQ(m->add(sio_data(1), sio_data(100000u + i)), 1);
        ASSERT_EQ(m->add(sio_data(2), text), 1);
        plain->add(sio_data(1), sio_data(100000u + i));
        plain->add(sio_data(2), text);
        // The same size (the plain map's pairs come in hash order).
        ASSERT_EQ(sio_encode(sio_data(static_cast<sdata_map*>(m))).size(),
                  sio_encode(sio_data(plain)).size());
        // adopt takes the reference from create(), so the list holds the only one.
        ASSERT_EQ(items->add(sio_data::adopt(static_cast<sdata_map*>(m))), 1);
        plain_items->add(sio_data::adopt(plain));
    }
    const sio_data written = sio_data::adopt(static_cast<sio_list*>(items));
    const sio_data plain_list = sio_data::adopt(plain_items);
    const std::string bytes = sio_encode(written);
    // canonical prints only parsed values, and a writer holds none.
    EXPECT_EQ(sio_canonical(written), "list[]");  // a writer shows no values
    sio_data back, plain_back;
    ASSERT_TRUE(sio_decode(bytes, back));
    ASSERT_TRUE(sio_decode(sio_encode(plain_list), plain_back));
    // The lists are compared after decoding, because a plain map's pair order may differ from the
    // order of adding.
    EXPECT_EQ(sio_canonical(back), sio_canonical(plain_back));

    // The same list inside a plain list and inside another writer.
    const sio_data outer = sio_list_of({sio_data(7), written});
    sio_list_writer* w = sio_list_writer::create();
    ASSERT_EQ(w->add(sio_data(7)), 1);
    ASSERT_EQ(w->add(written), 1);
    const std::string via_writer = sio_encode(sio_data::adopt(static_cast<sio_list*>(w)));
    // The writer holding the nested writer must give exactly the bytes of a plain list holding it,
    // and those bytes must contain the inner list's bytes unchanged.
    EXPECT_EQ(via_writer, sio_encode(outer));
    ASSERT_GT(bytes.size(), 4u);
    EXPECT_NE(via_writer.find(bytes), std::string::npos);

    // A writer added to itself encodes what it held at that moment.
    sdata_map_writer* self = sdata_map_writer::create();
    // At the moment of the add the writer held no pairs, so the nested copy is an empty map and
    // the write finishes rather than recursing.
    ASSERT_EQ(self->add(sio_data(1), sio_data(static_cast<sdata_map*>(self))), 1);
    somem_stream out;
    ASSERT_EQ(self->write(&out), 1);
    EXPECT_EQ(to_hex(std::string(reinterpret_cast<const char*>(out.get_data()), out.get_size())),
              to_hex(from_hex("61 08 61 01 51 01 c0 61 02 60 51 01")));
    self->del_ref();
}

TEST(SioDirectWriters, WriteOneValue) {
    struct row {
        const char* name;
        // write wraps one direct writer call and returns its result, which must be 1.
        std::function<int(sostream*)> write;
        const char* hex;
    };
    const std::vector<row> rows = {
        {"uint 0x100", [](sostream* s) { return sio_write_uint(s, 0x100); }, "62 01"},
        {"uint 0", [](sostream* s) { return sio_write_uint(s, 0); }, "60"},
        {"int -2", [](sostream* s) { return sio_write_int(s, -2); }, "5f fe ff ff ff"},
        {"int under the uint tag", [](sostream* s) { return sio_write_int(s, 3, sio_tag_uint); }, "61 03"},
        {"text", [](sostream* s) { return sio_write_string(s, "abc"); }, "a1 03 61 62 63"},
        {"std string", [](sostream* s) { return sio_write_string(s, std::string("ab\0c", 4)); }, "a1 04 61 62 00 63"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        somem_stream s;
        EXPECT_EQ(r.write(&s), 1);
        EXPECT_EQ(to_hex(std::string(reinterpret_cast<const char*>(s.get_data()), s.get_size())),
                  to_hex(from_hex(r.hex)));
    }
    somem_stream s;
    // A null text and a null stream each fail with 0.
    EXPECT_EQ(sio_write_string(&s, static_cast<const char*>(nullptr)), 0);
    EXPECT_EQ(sio_write_string(nullptr, "x"), 0);
}

// Every write reports what the stream did, integers included.
TEST(SioEncoding, WritesReportStreamFailure) {
    refusing_stream sink;
    const std::vector<sio_data> values = {
        sio_data(true), sio_data(char(5)), sio_data(static_cast<unsigned char>(0)), sio_data(short(1)),
        sio_data(static_cast<unsigned short>(2)), sio_data(0x01020304), sio_data(3u), sio_data(1.0f), sio_data(1.0),
        sio_data(1, 2), sio_data::make_uint64(9), sio_data::make_long(7), sio_data("abc"),
        sio_data::make_bytes("x", 1), sio_list_of({}), sio_map_of({}),
    };
    // Each value, containers included, must return 0 when its bytes cannot be written.
    for (const auto& v : values) {
        SCOPED_TRACE(sio_canonical(v));
        EXPECT_EQ(sio_data_write(v, &sink), 0);
    }
    // The direct integer writer reports failure too.
    EXPECT_EQ(sio_write_uint(&sink, 5), 0);
}

TEST(SioData, CopiesShareHoldersAndSelfAssignmentIsSafe) {
    sio_data a("text");
    sio_string* holder = a.get_string_holder();
    ASSERT_NE(holder, nullptr);
    // A freshly made string value holds the only reference to its holder.
    EXPECT_EQ(holder->get_ref_count(), 1);
    {
        // Copying shares the holder and adds a reference; leaving the scope drops it again.
        sio_data b = a;
        EXPECT_EQ(b.get_string_holder(), holder);
        EXPECT_EQ(holder->get_ref_count(), 2);
    }
    EXPECT_EQ(holder->get_ref_count(), 1);

    sio_data& same = a;
    // Self-assignment while holding the only reference must not release the holder before taking
    // it again.
    a = same;  // the only reference: must survive
    EXPECT_EQ(a.get_string(), "text");

    sdata_map* m = sdata_map::create();
    m->add(sio_data(1), sio_data(2));
    sio_data mv(m);
    m->del_ref();  // mv holds the only reference
    // The value's own map pointer is assigned while the value holds the only reference, so the map
    // survives only if the new reference is taken before the old one is dropped.
    mv = mv.get_map();
    ASSERT_NE(mv.get_map(), nullptr);
    EXPECT_EQ(mv.get_map()->size(), 1u);
    sio_data& same_map = mv;
    mv = std::move(same_map);  // moved onto itself: keeps the map
    ASSERT_NE(mv.get_map(), nullptr);

    // Clearing keeps the tag; a cleared map value no longer encodes.
    mv.clear();
    EXPECT_EQ(mv.get_tag(), sio_tag_map);
    EXPECT_EQ(mv.get_map(), nullptr);
    // With no holder the map cannot be encoded, and the encoded text is empty.
    EXPECT_EQ(sio_encode(mv), "");
}

// Adopting and moving hand a holder over without a reference taken or
// dropped; a subclass's add still sees moved values.
TEST(SioData, AdoptAndMoveKeepTheReferenceCount) {
    sdata_map* m = sdata_map::create();
    // The extra reference keeps the map alive whatever the values do, so its count can be read
    // throughout.
    m->add_ref();  // ours, to watch the count
    {
        sio_data v = sio_data::adopt(m);  // takes create()'s reference
        EXPECT_EQ(v.get_map(), m);
        // Two references: create()'s, now owned by v, and the test's own.
        EXPECT_EQ(m->get_ref_count(), 2);
        sio_list* l = sio_list::create();
        // Moving into add hands v's reference to the list: v is left without a map and the count
        // stays at 2.
        l->add(std::move(v));
        EXPECT_EQ(v.get_map(), nullptr);
        EXPECT_EQ(m->get_ref_count(), 2);
        sio_data list = sio_data::adopt(l);
        EXPECT_EQ(l->get_ref_count(), 1);
        ASSERT_EQ(l->size(), 1u);
        EXPECT_EQ(l->values()[0].get_map(), m);
    }
    EXPECT_EQ(m->get_ref_count(), 1);  // the list went, and its reference with it
    m->del_ref();

    sio_data text = sio_data::adopt(sio_string::create("abc"));
    sio_string* holder = text.get_string_holder();
    sdata_map* plain = sdata_map::create();
    // Moved into a plain map, the string keeps a single reference, held by the map, and a lookup
    // returns that same holder.
    plain->add(sio_data(1), std::move(text));
    EXPECT_EQ(holder->get_ref_count(), 1);
    sio_data out;
    ASSERT_EQ(plain->get(sio_data(1), out), 1);
    EXPECT_EQ(out.get_string_holder(), holder);
    plain->del_ref();
    // Adopting a null holder still sets the list tag.
    EXPECT_EQ(sio_data::adopt(static_cast<sio_list*>(nullptr)).get_tag(), sio_tag_list);

    // Through the base class, moved values still reach the writers' own add.
    sdata_map* mw = sdata_map_writer::create();
    EXPECT_EQ(mw->add(sio_data(1), sio_data(2)), 1);
    EXPECT_EQ(mw->size(), 0u);
    EXPECT_EQ(static_cast<sdata_map_writer*>(mw)->get_count(), 1u);
    sio_list* lw = sio_list_writer::create();
    EXPECT_EQ(lw->add(sio_data(3)), 1);
    EXPECT_EQ(lw->size(), 0u);
    EXPECT_EQ(static_cast<sio_list_writer*>(lw)->get_count(), 1u);
    // Both writers are adopted into a plain map; encoded and decoded, they read as a plain map and
    // list of what was added.
    sio_data both = sio_map_of({{sio_data(0), sio_data::adopt(mw)}, {sio_data(9), sio_data::adopt(lw)}});
    sio_data back;
    ASSERT_TRUE(sio_decode(sio_encode(both), back));
    EXPECT_EQ(sio_canonical(back), sio_canonical(sio_map_of(
                                       {{sio_data(0), sio_map_of({{sio_data(1), sio_data(2)}})},
                                        {sio_data(9), sio_list_of({sio_data(3)})}})));
}

TEST(SioData, AccessorsByType) {
    sio_data s("abc");
    std::uint32_t n = 7;
    // A string has no byte array: the pointer is null and n is set to 0.
    EXPECT_EQ(s.get_bytearray(n), nullptr);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(s.get_raw(), 0u);  // an object value carries no number
    EXPECT_EQ(s.get_map(), nullptr);
    EXPECT_EQ(sio_data(5).get_string(), "");
    // A default value is bool false.
    EXPECT_EQ(sio_data().get_tag(), sio_tag_bool);
    EXPECT_FALSE(sio_data().get_bool());

    struct row {
        sio_data v;
        std::int64_t as_int;
        double as_double;
    };
    // Conversions cross numeric types: a double truncates toward zero (-2.75 gives -2), a float
    // too large for int64 gives the int64 maximum, and a string converts to 0.
    const row rows[] = {
        {sio_data(char(-3)), -3, -3.0},
        {sio_data(static_cast<unsigned char>(250)), 250, 250.0},
        {sio_data(short(-300)), -300, -300.0},
        {sio_data(0xFFFFFFFFu), 4294967295ll, 4294967295.0},
        {sio_data::make_long(-9), -9, -9.0},
        {sio_data::make_int64(-5000000000ll), -5000000000ll, -5000000000.0},
        {sio_data(-2.75), -2, -2.75},
        {sio_data(1e30f), std::numeric_limits<std::int64_t>::max(), double(1e30f)},
        {sio_data("12"), 0, 0.0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(sio_canonical(r.v));
        EXPECT_EQ(r.v.to_int64(), r.as_int);
        EXPECT_EQ(r.v.to_double(), r.as_double);
    }
}

TEST(SioData, EqualityAndHash) {
    // One value on both sides shows that byte arrays compare equal only when they share a holder.
    sio_data shared_bytes = sio_data::make_bytes("ab", 2);
    struct row {
        const char* name;
        sio_data a, b;
        bool equal;
    };
    // Equality needs the same tag, so int 5 and uint 5 differ. Floats compare by value (+0 equals
    // -0, and NaN equals nothing, itself included). Texts compare by content, zero bytes included,
    // and a missing text equals the empty one. Byte arrays and lists compare by holder.
    const std::vector<row> rows = {
        {"int 5 vs uint 5", sio_data(5), sio_data(5u), false},
        {"int 5 vs int 5", sio_data(5), sio_data(5), true},
        {"long 7 vs int 7", sio_data::make_long(7), sio_data(7), false},
        {"int64 vs uint64 of the same bits", sio_data::make_int64(1), sio_data::make_uint64(1), false},
        {"char -1 vs uchar 255", sio_data(char(-1)), sio_data(static_cast<unsigned char>(255)), false},
        {"float +0 vs -0", sio_data(0.0f), sio_data(-0.0f), true},
        {"double +0 vs -0", sio_data(0.0), sio_data(-0.0), true},
        {"float NaN vs itself", float_bits(0x7fc00000), float_bits(0x7fc00000), false},
        {"double NaN", sio_data(std::nan("")), sio_data(std::nan("")), false},
        {"float 1 vs double 1", sio_data(1.0f), sio_data(1.0), false},
        {"strings by text", sio_data("x"), sio_data(std::string("x")), true},
        {"strings differ", sio_data("x"), sio_data("y"), false},
        {"text with a zero byte vs its prefix", sio_data::make_string("a\0b", 3), sio_data("a"), false},
        {"missing text vs empty text", sio_data(static_cast<sio_string*>(nullptr)), sio_data(""), true},
        {"bytes with equal contents", sio_data::make_bytes("ab", 2), sio_data::make_bytes("ab", 2), false},
        {"bytes sharing a holder", shared_bytes, shared_bytes, true},
        {"empty lists", sio_list_of({}), sio_list_of({}), false},
        {"bool true vs bool true", sio_data(true), sio_data(true), true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // Checked in both orders; equal values must also hash alike, while unequal ones may
        // collide, so their hashes are not compared.
        EXPECT_EQ(r.a == r.b, r.equal);
        EXPECT_EQ(r.b == r.a, r.equal);
        if (r.equal) {
            EXPECT_EQ(hash_value(r.a), hash_value(r.b));
        }
    }
}

// The python codec decodes what this library writes, value for value, and
// draws the nesting limit and reads lenient and malformed forms the same way
// (one run of the tool: starting python is the slow part).
TEST(SioCrossCheck, PythonReadsValuesWrittenHere) {
    // A fixed seed makes the 300 values the same on every run, so a failure can be repeated.
    std::mt19937 rng(20261214);
    // bits(n) gives n random low bits; for n of 32 or more it returns the whole draw, because
    // shifting 1u by 32 would be undefined.
    auto bits = [&](int n) { return n >= 32 ? rng() : rng() & ((1u << n) - 1); };
    // sparse clears each of the low width bytes with a chance of 2 in 5, so values with zero bytes
    // in many positions come up often.
    auto sparse = [&](std::uint64_t v, int width) {
        for (int k = 0; k < width; ++k)
            if (rng() % 5 < 2) v &= ~(std::uint64_t(0xFF) << (8 * k));
        return v;
    };
    // make builds one random value; depth counts nesting from 0 at the top.
    std::function<sio_data(int)> make = [&](int depth) -> sio_data {
        // From depth 3 on, only the 14 scalar kinds are drawn, so lists and maps nest at most
        // three levels deep.
        const int kinds = depth < 3 ? 16 : 14;
        switch (rng() % kinds) {
            case 0: return sio_data(bool(rng() & 1));
            case 1: return sio_data(static_cast<char>(sparse(bits(8), 1)));
            case 2: return sio_data(static_cast<unsigned char>(sparse(bits(8), 1)));
            case 3: return sio_data(static_cast<short>(sparse(bits(16), 2)));
            case 4: return sio_data(static_cast<unsigned short>(sparse(bits(16), 2)));
            case 5: return sio_data(static_cast<int>(sparse(bits(32), 4)));
            case 6: return sio_data(static_cast<unsigned>(sparse(bits(32), 4)));
            case 7: return float_bits(bits(32));
            case 8: {
                std::uint64_t b = std::uint64_t(rng()) << 32 | rng();
                double d;
                std::memcpy(&d, &b, 8);
                return sio_data(d);
            }
            case 9: return sio_data::make_int64(static_cast<std::int64_t>(sparse(std::uint64_t(rng()) << 32 | rng(), 8)));
            case 10: return sio_data::make_uint64(sparse(std::uint64_t(rng()) << 32 | rng(), 8));
            case 11: return sio_data::make_long(static_cast<std::int32_t>(sparse(bits(32), 4)));
            // Strings and byte arrays share two cases, which doubles their share. A third of them
            // are 300 bytes long and the rest are 0 to 5 bytes.
            case 12:
            case 13: {
                std::string s(rng() % 3 == 0 ? 300 : rng() % 6, '\0');
                for (auto& c : s) c = static_cast<char>(rng());
                return (rng() & 1) ? sio_data::make_string(s.data(), static_cast<std::uint32_t>(s.size()))
                                   : sio_data::make_bytes(s.data(), static_cast<std::uint32_t>(s.size()));
            }
            case 14: {
                sio_list* l = sio_list::create();
                for (unsigned i = rng() % 5; i > 0; --i) l->add(make(depth + 1));
                sio_data d(l);
                l->del_ref();
                return d;
            }
            default: {
                sdata_map* m = sdata_map::create();
                // Keys are made at depth 3, so a key is never a list or a map.
                for (unsigned i = rng() % 5; i > 0; --i) m->add(make(3), make(depth + 1));
                sio_data d(m);
                m->del_ref();
                return d;
            }
        }
    };
    std::string input;
    std::vector<std::string> expected;
    // Each value becomes one line of hex, and its canonical text is what the python tool must
    // print for that line.
    for (int i = 0; i < 300; ++i) {
        sio_data v = make(0);
        input += to_hex(sio_encode(v)) + "\n";
        expected.push_back(sio_canonical(v));
    }
    // These inputs cover the nesting limit from both sides and the lenient and malformed forms
    // above; they follow the random values in the same input.
    const std::vector<std::string> odd_inputs = {
        to_hex(nested_lists(sio_max_depth)), to_hex(nested_lists(sio_max_depth + 1)),
        "d0", "d0 61 03 61 03 61 01 01", "c0 61 05 61 02 61 01 a1 01 61", "b0", "a3 05 00 61 62 63 64 65",
        "35 34 12", "af ff ff ff ff 61", "d0 90 11 03 01 61 02 61 01 01", "c0", "90 11 05",
    };
    for (const auto& h : odd_inputs) input += h + "\n";

    // One run of the tool reads every line and prints one line per input.
    auto r = test_support::run_command(tool_command("dump"), input);
    ASSERT_EQ(r.status, 0);
    std::istringstream lines(r.out);
    std::string line;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        ASSERT_TRUE(std::getline(lines, line)) << "python printed " << i << " lines";
        EXPECT_EQ(line, expected[i]) << "value " << i;
    }
    for (const auto& h : odd_inputs) {
        SCOPED_TRACE(h);
        ASSERT_TRUE(std::getline(lines, line));
        sio_data v;
        // Python is judged against this library: the same canonical text when this library decodes
        // the input, and a line starting with "error:" when it does not.
        if (sio_decode(from_hex(h), v)) {
            EXPECT_EQ(line, sio_canonical(v));
        } else {
            EXPECT_EQ(line.rfind("error:", 0), 0u) << line;
        }
    }
}

// This library decodes what the python codec writes, value for value.
TEST(SioCrossCheck, RandomValuesWrittenByPythonReadHere) {
    // The tool prints 300 lines, each holding hex bytes, a tab, and the canonical text of the
    // value it wrote.
    auto r = test_support::run_command(tool_command("random --seed 11 --count 300 --depth 4"));
    ASSERT_EQ(r.status, 0);
    std::istringstream lines(r.out);
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        const auto tab = line.find('\t');
        ASSERT_NE(tab, std::string::npos);
        const std::string bytes = from_hex(line.substr(0, tab));
        sio_data v;
        ASSERT_TRUE(sio_decode(bytes, v)) << line;
        EXPECT_EQ(sio_canonical(v), line.substr(tab + 1));
        // Written again here, the value reads back the same.
        sio_data again;
        // Encoding here and decoding again must keep the canonical text, which closes the round
        // trip.
        ASSERT_TRUE(sio_decode(sio_encode(v), again));
        EXPECT_EQ(sio_canonical(again), line.substr(tab + 1));
        ++count;
    }
    // Exactly 300 lines must have been read.
    EXPECT_EQ(count, 300);
}

// The tool's readable form: what "encode" accepts is what "decode" prints,
// and both agree with this library's bytes.
TEST(SioCrossCheck, ToolTextFormsMatchTheseBytes) {
    // The text form that the tool's encode command accepts; the list covers several types.
    const std::string text =
        "map{uint(1): list[str(\"a\"), bytes(\"00ff\"), short(-1), float(1.0), long(-1), bool(true)]}";
    sio_data expected = sio_map_of({{sio_data(1u), sio_list_of({sio_data("a"), sio_data::make_bytes("\x00\xff", 2),
                                                                 sio_data(short(-1)), sio_data(1.0f),
                                                                 sio_data::make_long(-1), sio_data(true)})}});
    // hex is this library's encoding of the same value, which the tool's encode must reproduce.
    const std::string hex = to_hex(sio_encode(expected));
    // One python process, importing the tool as the other tools do.
    const std::string script = "import sys\nsys.path.insert(0, " + test_support::shell_quote(test_support::tools_dir()) +
                               ")\nimport sio\n"
                               "sio.main(['encode', sys.argv[1]])\n"
                               "sio.main(['decode', '--all', sys.argv[2]])\n"
                               "sio.main(['encode', '{\"k\": [1, -1, 4294967295, 2.5]}'])\n";
    // The second argument joins two encodings, the expected map and then an int -2, so decode
    // --all must print two lines.
    auto r = test_support::run_command("python3 - " + test_support::shell_quote(text) + " " + hex +
                                           to_hex(sio_encode(sio_data(-2))),
                                       script);
    ASSERT_EQ(r.status, 0) << r.out;
    std::istringstream lines(r.out);
    std::string line;
    ASSERT_TRUE(std::getline(lines, line));
    EXPECT_EQ(line, hex);
    ASSERT_TRUE(std::getline(lines, line));
    EXPECT_EQ(line, text);
    ASSERT_TRUE(std::getline(lines, line));
    EXPECT_EQ(line, "int(-2)");
    // Plain JSON values take the narrowest fitting type: int, then uint.
    ASSERT_TRUE(std::getline(lines, line));
    sio_data v;
    ASSERT_TRUE(sio_decode(from_hex(line), v));
    // In the JSON, 1 and -1 read as int, 4294967295 reads as uint because it is above the int
    // range, and 2.5 becomes a double.
    EXPECT_EQ(sio_canonical(v),
              "map{str:6b=list[int:1,int:-1,uint:4294967295,double:4004000000000000]}");
}
