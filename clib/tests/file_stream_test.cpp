// File input streams on real files in a temporary read root and write root.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

#include "clib/file/file_util.h"
#include "clib/file/paths.h"
#include "clib/stream/file_stream.h"
#include "python_struct.h"
#include "split_roots.h"
#include "test_support.h"

using test_support::to_hex;

namespace {

// Each test gets the fixture's temporary read root and write root; put_shipped and put_written
// place files in them, and the first test shows that a name present in both is read from the
// put_written copy.
class FileStreams : public test_support::split_roots_test {};

// Reads everything left in one call sized by get_remain_size, so a stream that cannot deliver all
// of it fails the expectation (read must report 1). With nothing left, read is not called and the
// result is empty. For the 11-byte "downloaded!" file it returns all 11 bytes.
std::string all_of(clib::sistream& s) {
    std::string out(s.get_remain_size(), '\0');
    if (!out.empty()) {
        EXPECT_EQ(s.read(&out[0], static_cast<std::uint32_t>(out.size())), 1);
    }
    return out;
}

// Mappings of this process that name a path.
bool mapped(const std::string& path) {
    // Scans the process's mapping list line by line for the path as a substring; if
    // /proc/self/maps cannot be opened, getline fails at once and the answer is false.
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find(path) != std::string::npos) return true;
    return false;
}

TEST_F(FileStreams, WritePathWinsOverReadPath) {
    put_shipped("cfg/a.txt", "shipped");
    put_written("cfg/a.txt", "downloaded!");
    put_shipped("only_shipped.txt", "from the bundle");

    clib::sifstream f;
    ASSERT_EQ(f.open("cfg/a.txt"), 1);
    EXPECT_TRUE(f.is_open());
    // 11 is the length of "downloaded!", not of "shipped", so the size also comes from the
    // write-root copy.
    EXPECT_EQ(f.get_size(), 11u);
    EXPECT_EQ(all_of(f), "downloaded!");

    clib::sifmem_stream m;
    ASSERT_EQ(m.open("cfg/a.txt"), 1);
    EXPECT_TRUE(m.is_open());
    EXPECT_EQ(m.get_length(), 11u);
    EXPECT_EQ(all_of(m), "downloaded!");

    // Reopening replaces what was open.
    ASSERT_EQ(f.open("only_shipped.txt"), 1);
    // A name found only under the read root still opens when the write root has no copy.
    EXPECT_EQ(all_of(f), "from the bundle");
    ASSERT_EQ(m.open("only_shipped.txt"), 1);
    EXPECT_EQ(all_of(m), "from the bundle");
}

TEST_F(FileStreams, NamesThatDoNotOpen) {
    put_shipped("x.bin", "x");
    // A name only the resource database holds: these streams read disk files only.
    clib::set_resource_locator([](const char* name, std::uint32_t& size) {
        // The locator claims db_only.bin with a size of 10, yet both streams must still fail on
        // it.
        if (std::strcmp(name, "db_only.bin") != 0) return false;
        size = 10;
        return true;
    });
    // read_root.path() ends in a separator here, so this puts secret.txt one folder above the read
    // root, where the name "../secret.txt" would reach.
    std::string outside = read_root.path() + "../" + "secret.txt";
    test_support::write_file(outside, "do not read");

    // Database-only, absent, upward-traversal, empty and null names: each one must fail on both
    // stream kinds.
    const char* names[] = {"db_only.bin", "missing.bin", "../secret.txt", "", nullptr};
    for (const char* name : names) {
        SCOPED_TRACE(name ? name : "(null)");
        // Fresh streams each round, so every case starts from a successful open of the 1-byte
        // x.bin.
        clib::sifstream f;
        clib::sifmem_stream m;
        // A stream left open by an earlier success is closed by the failed open.
        ASSERT_EQ(f.open("x.bin"), 1);
        ASSERT_EQ(m.open("x.bin"), 1);
        // A null name is refused before anything changes.
        EXPECT_EQ(f.open(name), 0);
        EXPECT_EQ(m.open(name), 0);
        // is_open stays true only for the null name; every other failed open has closed x.bin.
        EXPECT_EQ(f.is_open(), name == nullptr);
        EXPECT_EQ(m.is_open(), name == nullptr);
        // Length and cursor are checked only when the failed open really closed the stream; with a
        // null name x.bin is still held and its length is 1.
        if (name) {
            EXPECT_EQ(m.get_length(), 0u);
            EXPECT_EQ(m.get_cur(), nullptr);
        }
    }
    // secret.txt lies outside the read root, so the test deletes it itself.
    std::remove(outside.c_str());
}

TEST_F(FileStreams, TypedReadsFromFileBytes) {
    // Little-endian, unpadded Python struct layout: 4+4+2+2+1+1+1+8+4+8+8+8 = 51 bytes of numbers,
    // then a 2-byte length of 5 and the 5 bytes of "hello", 58 bytes in all.
    std::string bytes = test_support::struct_pack("<iIhHbB?dfqQqH5s", "-7, 0xCAFEBABE, -300, 65000, -1, 255, True, "
                                                                     "2.5, -0.125, -2, 1<<63, 9, 5, b'hello'");
    // One extra byte after the 58, so the end-of-data checks below have exactly one byte to work
    // with.
    put_written("typed.bin", bytes + "\x01");

    clib::sifstream f;
    clib::sifmem_stream m;
    ASSERT_EQ(f.open("typed.bin"), 1);
    ASSERT_EQ(m.open("typed.bin"), 1);
    // Both kinds are driven only through the sistream interface, so the same reads and
    // expectations cover each.
    for (clib::sistream* s : {static_cast<clib::sistream*>(&f), static_cast<clib::sistream*>(&m)}) {
        SCOPED_TRACE(s == &f ? "stdio" : "memory");
        std::int32_t i = 0;
        std::uint32_t u = 0;
        std::int16_t sh = 0;
        std::uint16_t ush = 0;
        char c = 0;
        std::uint8_t uc = 0;
        bool b = false;
        double d = 0;
        float fl = 0;
        long l = 0;
        std::uint64_t u64 = 0;
        std::int64_t i64 = 0;
        std::string text;
        // The reads must follow the packing order exactly; each consumes the width of its struct
        // code.
        EXPECT_EQ(s->read_int(&i), 1);
        EXPECT_EQ(s->read_uint(&u), 1);
        EXPECT_EQ(s->read_short(&sh), 1);
        EXPECT_EQ(s->read_ushort(&ush), 1);
        EXPECT_EQ(s->read_char(&c), 1);
        EXPECT_EQ(s->read_uchar(&uc), 1);
        EXPECT_EQ(s->read_bool(&b), 1);
        EXPECT_EQ(s->read_double(&d), 1);
        EXPECT_EQ(s->read_float(&fl), 1);
        EXPECT_EQ(s->read_long(&l), 1);
        EXPECT_EQ(s->read_uint64(&u64), 1);
        EXPECT_EQ(s->read_int64(&i64), 1);
        EXPECT_EQ(s->read_string(text), 1);
        EXPECT_EQ(i, -7);
        EXPECT_EQ(u, 0xCAFEBABEu);
        EXPECT_EQ(sh, -300);
        EXPECT_EQ(ush, 65000);
        EXPECT_EQ(c, -1);
        EXPECT_EQ(uc, 255);
        EXPECT_TRUE(b);
        EXPECT_EQ(d, 2.5);
        EXPECT_EQ(fl, -0.125f);
        // read_long takes the 8-byte q field, so -2 here shows it reads 64 bits from the file.
        EXPECT_EQ(l, -2);
        EXPECT_EQ(u64, 1ull << 63);
        EXPECT_EQ(i64, 9);
        // read_string takes the 16-bit length 5 and then that many bytes.
        EXPECT_EQ(text, "hello");
        // 58 after all reads, leaving only the 0x01 byte.
        EXPECT_EQ(s->tell(), bytes.size());

        // One byte left: wider reads fail and consume nothing.
        EXPECT_EQ(s->get_remain_size(), 1u);
        // read_int needs 4 bytes and finds 1: it returns 0 and leaves i at the -7 from before.
        EXPECT_EQ(s->read_int(&i), 0);
        EXPECT_EQ(i, -7);
        // skip(2) fails too and does not move the position, since the next read still gets the
        // 0x01 byte.
        EXPECT_EQ(s->skip(2), 0);
        EXPECT_EQ(s->read_uchar(&uc), 1);
        EXPECT_EQ(uc, 1);
        // At the end even a 1-byte read fails.
        EXPECT_EQ(s->read_uchar(&uc), 0);
        EXPECT_EQ(s->get_remain_size(), 0u);
    }
    // Only the memory copy can lend bytes.
    f.close();
    // Reopened so that skipping starts again from offset 0.
    ASSERT_EQ(f.open("typed.bin"), 1);
    // The stdio-backed stream has no buffer to lend, so get_read_ptr gives null while skip still
    // advances.
    EXPECT_EQ(f.get_read_ptr(4), nullptr);
    EXPECT_EQ(f.skip(4), 1);
    EXPECT_EQ(f.tell(), 4u);
    m.close();
    ASSERT_EQ(m.open("typed.bin"), 1);
    // Bytes 4 to 7 hold 0xCAFEBABE in little-endian order, which reads as bebafeca in hex.
    EXPECT_EQ(m.skip(4), 1);
    const std::uint8_t* p = m.get_read_ptr(4);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(to_hex(std::string(reinterpret_cast<const char*>(p), 4)), "bebafeca");
    // The pointer lies inside the stream's own buffer at offset 4, so what is handed out is not a
    // copy.
    EXPECT_EQ(p, m.get_begin() + 4);

    // Closed: every operation reports nothing.
    f.close();
    m.close();
    // 5 is a marker: a failed read must leave it unchanged.
    std::int32_t i = 5;
    EXPECT_EQ(f.read_int(&i), 0);
    EXPECT_EQ(m.read_int(&i), 0);
    EXPECT_EQ(i, 5);
    // A closed stdio stream reports position 0; a closed memory stream has no buffer and nothing
    // remaining.
    EXPECT_EQ(f.tell(), 0u);
    EXPECT_EQ(m.get_begin(), nullptr);
    EXPECT_EQ(m.get_remain_size(), 0u);
}

TEST_F(FileStreams, WholeFileCopyLeavesNoMapping) {
    // 200000 bytes whose value is i*7 truncated to char, so a shifted or missing chunk shows up as
    // a mismatch.
    std::string big(200000, '\0');
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
    put_written("big.bin", big);
    put_shipped("empty.bin", "");
    std::string big_path;
    // The on-disk path under the write root, which the mapping scan looks for.
    clib::get_write_file_path("big.bin", big_path);

    // Live mapping objects before the stream opens; the memory stream must not add one.
    std::int32_t live = clib::file_util::gmap_object::get_count();
    {
        clib::sifmem_stream m;
        ASSERT_EQ(m.open("big.bin"), 1);
        EXPECT_EQ(clib::file_util::gmap_object::get_count(), live);
        // While the stream is open the file is not among the process's mappings, so its bytes are
        // held as a copy.
        EXPECT_FALSE(mapped(big_path));
        EXPECT_EQ(m.get_length(), big.size());
        EXPECT_EQ(all_of(m), big);

        // An empty file is an open, empty stream.
        ASSERT_EQ(m.open("empty.bin"), 1);
        // The empty file opens with length 0 and replaces the big.bin stream.
        EXPECT_TRUE(m.is_open());
        EXPECT_EQ(m.get_length(), 0u);
        std::uint8_t b;
        // A 1-byte read from the empty stream fails.
        EXPECT_EQ(m.read_uchar(&b), 0);
        EXPECT_EQ(clib::file_util::gmap_object::get_count(), live);
    }
    // After the stream is destroyed there is still no mapping of big.bin.
    EXPECT_FALSE(mapped(big_path));
}

// The stream reads the file as it is now, not the size a stale cache entry
// remembers.
TEST_F(FileStreams, SizeComesFromTheOpenedFile) {
    // With the cache on, fsize answers from what it recorded at its first call for a name.
    clib::enable_file_cache(true);
    put_written("grows.bin", "1234");
    // The first call records 4.
    ASSERT_EQ(clib::fsize("grows.bin", 0), 4);
    put_written("grows.bin", "123456789");  // behind the cache's back
    // The rewrite bypassed the cache, so fsize still says 4 while the file holds 9 bytes.
    ASSERT_EQ(clib::fsize("grows.bin", 0), 4);

    clib::sifstream f;
    ASSERT_EQ(f.open("grows.bin"), 1);
    // The stream sizes from the opened file: 9, not the cached 4.
    EXPECT_EQ(f.get_size(), 9u);
    EXPECT_EQ(all_of(f), "123456789");
    clib::sifmem_stream m;
    ASSERT_EQ(m.open("grows.bin"), 1);
    EXPECT_EQ(all_of(m), "123456789");

    // Two bytes now, so the streams must read 2, not 9 or the cached 4.
    put_written("grows.bin", "12");  // shrinks: no read past the end
    ASSERT_EQ(m.open("grows.bin"), 1);
    EXPECT_EQ(all_of(m), "12");
    ASSERT_EQ(f.open("grows.bin"), 1);
    EXPECT_EQ(all_of(f), "12");
}

}  // namespace
