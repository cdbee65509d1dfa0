// The packed resource database "res.dat": files written by tools/mkresdb.py,
// read back through pages, entries, regions, the registry and the file
// location search.
#include "clib/filedb/file_db.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "clib/file/file_util.h"
#include "clib/file/paths.h"
#include "fixture_cache.h"
#include "test_support.h"

namespace {

using clib::file_chunk_wrap;
using clib::file_read_db;
using test_support::shell_quote;

constexpr std::uint32_t page = 65536;

// Page size the database must report; the fixture's offsets are chosen relative to it so that some
// entries straddle a page boundary or end exactly on one.
std::string content(const std::string& name, std::size_t size) {
    std::string s(size, '\0');
    std::uint32_t x = 2166136261u;
    // Each name byte is folded in before the multiply, so names that differ only in case give
    // different seeds.
    for (char c : name) x = (x ^ static_cast<std::uint8_t>(c)) * 16777619u;
    for (std::size_t i = 0; i < size; ++i) {
        x = x * 1664525u + 1013904223u;
        // The top 8 bits are taken because the low bits of a power-of-two-modulus generator repeat
        // with short periods.
        s[i] = static_cast<char>(x >> 24);
    }
    return s;
}

// One record to pack; the list keeps duplicate names and explicit offsets so the packer can lay
// out gaps and repeated names.
struct fixture_entry {
    std::string name;
    std::string bytes;
    // The setup script turns -1 into None for the packer; any other value is an absolute file
    // offset.
    long offset;  // -1: right after the previous entry
};

// Entries in file order. Nine records, one name twice; the file is exactly
// 150000 bytes (index of 9 x 32 bytes at the end), so its last page holds
// 150000 - 2 x 65536 = 18928 bytes.
std::vector<fixture_entry> fixture_entries() {
    // Layout worked through: edge100.bin at 65500 leaves 36 bytes before 65536; edge36.bin at
    // 131072 - 36 = 131036 ends at 131072; tail.bin starts at 131072 with 150000 - 288 - 131072 =
    // 18640 bytes, ending at 149712 where the 288-byte index begins. Changing any size or offset
    // here breaks the 150000-byte check and the page arithmetic in the tests.
    return {
        {"a.txt", "hello", -1},
        {"logic/e.sdt", "print('main script')\n", -1},
        {"a/b.png", content("a/b.png", 300), -1},
        {"A/b.png", content("A/b.png", 200), -1},
        {"dup.txt", "first", -1},
        {"edge100.bin", content("edge100.bin", 100), 65500},  // 36 bytes in page 0, 64 in page 1
        {"dup.txt", "second one", -1},
        {"edge36.bin", content("edge36.bin", 36), 2 * page - 36},  // ends exactly on the page edge
        {"tail.bin", content("tail.bin", 150000 - 9 * 32 - 2 * page), 2 * page},
    };
}

// Keeps the last match, mirroring the database's rule that a later record of the same name wins; a
// name not in the list yields no bytes.
std::string entry_bytes(const std::string& name) {
    std::string found;
    for (const auto& e : fixture_entries())
        if (e.name == name) found = e.bytes;  // the later one of a name
    return found;
}

// The buffer has 16 spare bytes past the entry's size, prefilled with 0x7f, and is cut to the
// count read() returns, so a comparison checks both the bytes and that the read was clamped to the
// entry's end. The default length asks for everything from offset on.
std::string read_all(file_chunk_wrap* e, std::uint64_t offset = 0, std::uint64_t length = ~0ull) {
    std::string out(e->get_size() + 16, '\x7f');
    std::uint64_t n = e->read(offset, length, &out[0]);
    out.resize(n);
    return out;
}

// Little-endian store of v into the 8 bytes at position at, used to patch header and index fields
// in a copy of the packed file.
void put_u64(std::string& s, std::size_t at, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) s[at + i] = static_cast<char>(v >> (8 * i));
}

// Suite-wide state is the packed bytes and a temp directory with read/ and write/ roots. Each test
// points the library at those roots with the file cache off, and TearDown drops any "res.dat"
// registered with the manager singleton so one test's database never serves the next.
class ResDbTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Python run in the fixture directory: argv[1] is the tools directory holding mkresdb,
        // argv[2] a tab-separated list of name, source file and offset, argv[3] and argv[4] the
        // outputs, the second packed with the index placed before the entries.
        const std::string script =
            "import sys\nsys.path.insert(0, sys.argv[1])\nimport mkresdb\nentries = []\n"
            "for line in open(sys.argv[2]).read().split('\\n'):\n"
            "    if not line: continue\n"
            "    name, path, offset = line.split('\\t')\n"
            "    entries.append((name, open(path, 'rb').read(), int(offset) if offset != '-1' else None))\n"
            "open(sys.argv[3], 'wb').write(mkresdb.pack_entries(entries))\n"
            "open(sys.argv[4], 'wb').write(mkresdb.pack_entries(entries, index_first=True))\n";
        std::string list;
        std::string contents;
        int i = 0;
        for (const auto& e : fixture_entries()) {
            // Source files are named src0, src1, ... in list order; the lambda below writes them
            // with its own counter, so both loops must walk fixture_entries() in the same order.
            list += e.name + "\tsrc" + std::to_string(i++) + "\t" + std::to_string(e.offset) + "\n";
            // contents only feeds the fixture key, so any change to an entry's bytes forces a
            // fresh pack.
            contents += e.bytes;
        }
        // The packer's source is part of the key too, so editing it invalidates the cached output.
        const std::string tool = test_support::read_file(test_support::tools_dir() + "/mkresdb.py");
        // The packer runs once per build tree; later test processes reuse its output.
        const std::string packed = test_support::cached_fixture(
            test_support::binary_dir(), test_support::fixture_key("resdb", {script, list, contents, tool}),
            [&](const std::string& d) {
                int n = 0;
                for (const auto& e : fixture_entries()) test_support::write_file(d + "src" + std::to_string(n++), e.bytes);
                test_support::write_file(d + "list.txt", list);
                test_support::write_file(d + "pack.py", script);
                // Success is the script's zero exit status; the shell changes into the directory
                // first because the list and the script refer to their files by bare relative
                // names.
                return test_support::run_command("cd " + shell_quote(d) + " && python3 pack.py " +
                                                 shell_quote(test_support::tools_dir()) +
                                                 " list.txt res.dat first.dat")
                           .status == 0;
            });
        // An empty path means packing failed and no cached output exists.
        ASSERT_FALSE(packed.empty());
        resdat_ = new std::string(test_support::read_file(packed + "res.dat"));
        // Guards the layout arithmetic in fixture_entries() and the malformed-file cases, which
        // all assume exactly 150000 bytes.
        ASSERT_EQ(resdat_->size(), 150000u);
        dir_ = new test_support::temp_dir();
        dir_->write("read/res.dat", *resdat_);
        dir_->write("read/first.dat", test_support::read_file(packed + "first.dat"));
        // Writing a placeholder creates the write/ directory that the location search test writes
        // into.
        dir_->write("write/.keep", "");
    }
    static void TearDownTestSuite() {
        delete resdat_;
        delete dir_;
    }
    // Caching stays off so lookups reflect the files on disk at each call; the location search
    // test turns it on explicitly.
    void SetUp() override {
        clib::set_read_path(dir_->file("read/").c_str());
        clib::set_write_path(dir_->file("write/").c_str());
        clib::enable_file_cache(false);
    }
    // remove_db returns false when nothing is registered, so tests that never add a database pass
    // through this unchanged.
    void TearDown() override { clib::file_db_manager::get_mutable_instance().remove_db("res.dat"); }

    // A database file under the read root made from the packed bytes.
    static void put(const std::string& name, const std::string& bytes) { dir_->write("read/" + name, bytes); }

    // Owned by the suite: created in SetUpTestSuite, deleted in TearDownTestSuite.
    static test_support::temp_dir* dir_;
    static std::string* resdat_;
};
test_support::temp_dir* ResDbTest::dir_;
std::string* ResDbTest::resdat_;

TEST_F(ResDbTest, FindsEntriesByNameInBothIndexPlacements) {
    // The same entries must resolve whether the index sits at the end of the file or before the
    // entries.
    for (const char* file : {"res.dat", "first.dat"}) {
        SCOPED_TRACE(file);
        auto db = clib::ref_ptr<file_read_db>::adopt(new file_read_db());
        ASSERT_TRUE(db->open(file));
        // Nine records collapse to eight because dup.txt appears twice.
        EXPECT_EQ(db->get_entry_count(), 8u);  // nine records, one name twice
        EXPECT_EQ(db->get_header().kind, 6);
        for (const char* name : {"a.txt", "logic/e.sdt", "a/b.png", "A/b.png", "dup.txt", "edge100.bin", "tail.bin"}) {
            // find hands back a reference that adopt takes over; where tests keep raw pointers
            // they call del_ref themselves.
            auto e = clib::ref_ptr<file_chunk_wrap>::adopt(db->find(name));
            ASSERT_TRUE(e) << name;
            EXPECT_EQ(read_all(e.get()), entry_bytes(name)) << name;
        }
        // Since entry_bytes keeps the last record, the read in the loop above already proved the
        // database returns "second one".
        EXPECT_EQ(entry_bytes("dup.txt"), "second one");  // the later record wins
        EXPECT_NE(entry_bytes("a/b.png"), entry_bytes("A/b.png"));
        // Lookup is exact: a different case or a trailing space misses, as does a null name.
        EXPECT_EQ(db->find("A.txt"), nullptr);
        EXPECT_EQ(db->find("a.txt "), nullptr);
        EXPECT_EQ(db->find("missing"), nullptr);
        EXPECT_EQ(db->find(static_cast<const char*>(nullptr)), nullptr);
        // Lookup by a key computed with md5long::of from the name reaches the same entry; 5 bytes
        // is "hello".
        auto by_key = clib::ref_ptr<file_chunk_wrap>::adopt(db->find(clib::math::md5long::of(std::string("a.txt"))));
        ASSERT_TRUE(by_key);
        EXPECT_EQ(by_key->get_size(), 5u);
        std::uint32_t size = 0;
        // The size comes back through the reference argument; the bool reports whether the name
        // was found.
        EXPECT_TRUE(db->get_entry_size("logic/e.sdt", size));
        EXPECT_EQ(size, entry_bytes("logic/e.sdt").size());
    }
}

TEST_F(ResDbTest, ReadsAcrossThePageEdge) {
    auto db = clib::ref_ptr<file_read_db>::adopt(new file_read_db());
    ASSERT_TRUE(db->open("res.dat"));
    ASSERT_EQ(db->get_page_size(), page);
    const std::string edge = entry_bytes("edge100.bin");
    // Confirms the packer honoured the requested offset before the checks below rely on it.
    ASSERT_EQ(resdat_->substr(65500, 100), edge);  // where the packer put it

    auto e = clib::ref_ptr<file_chunk_wrap>::adopt(db->find("edge100.bin"));
    ASSERT_TRUE(e);
    EXPECT_EQ(e->get_record().offset, 65500u);
    // The entry covers file bytes 65500..65599, across the boundary at 65536.
    EXPECT_FALSE(e->is_single_page());
    // A range ending exactly at the page boundary counts as crossing: 65500 + 36 = 65536, so from
    // the start at most 35 bytes are reported as one page.
    EXPECT_FALSE(e->is_range_single_page(0, 36));
    EXPECT_TRUE(e->is_range_single_page(0, 35));
    EXPECT_TRUE(e->is_range_single_page(36, 64));
    // 36 + 1000 is clamped to the entry's 100 bytes, so the range stays within page 1.
    EXPECT_TRUE(e->is_range_single_page(36, 1000));  // clamped to the entry's end

    // Each row gives the offset and length asked and the slice of the entry expected back. Reads
    // are clamped to the entry, so 90 + 50 yields 10 bytes and any offset at or past 100 yields
    // none.
    struct {
        std::uint64_t offset, length;
        std::size_t expect_from, expect_count;
    } reads[] = {
        {0, 100, 0, 100},  {0, 1000, 0, 100}, {30, 10, 30, 10}, {36, 64, 36, 64},
        {90, 50, 90, 10},  {99, 1, 99, 1},    {100, 1, 0, 0},   {5000, 1, 0, 0},
    };
    for (const auto& r : reads) {
        std::string got = read_all(e.get(), r.offset, r.length);
        EXPECT_EQ(got, edge.substr(r.expect_from, r.expect_count)) << r.offset << "+" << r.length;
    }

    std::uint64_t available = 0;
    // get_address maps the page holding the offset and reports in available how many contiguous
    // bytes follow; from offset 0 that stops at the page boundary, 36 bytes.
    const std::uint8_t* at = e->get_address(0, 100, available);
    ASSERT_NE(at, nullptr);
    EXPECT_EQ(available, 36u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(at), 36), edge.substr(0, 36));
    // Page 0 is mapped now, page 1 is not: a read takes from both ways.
    EXPECT_EQ(db->get_live_page_count(), 1u);
    // A read spanning the mapped page 0 and the unmapped page 1 still returns the right bytes.
    EXPECT_EQ(read_all(e.get(), 20, 50), edge.substr(20, 50));
    // Offset 40 is file offset 65540 in page 1; available is limited by the entry's end, 100 - 40
    // = 60, not by the page's end.
    at = e->get_address(40, 100, available);
    ASSERT_NE(at, nullptr);
    EXPECT_EQ(available, 60u);  // never past the entry
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(at), 60), edge.substr(40));
    // At the entry's end there is nothing to point to, and available is reset to 0.
    EXPECT_EQ(e->get_address(100, 1, available), nullptr);
    EXPECT_EQ(available, 0u);
    EXPECT_EQ(read_all(e.get()), edge);  // both pages mapped now

    // An entry that ends exactly on a page edge is not single-page.
    auto e36 = clib::ref_ptr<file_chunk_wrap>::adopt(db->find("edge36.bin"));
    ASSERT_TRUE(e36);
    EXPECT_FALSE(e36->is_single_page());
    EXPECT_EQ(read_all(e36.get()), entry_bytes("edge36.bin"));
    auto small = clib::ref_ptr<file_chunk_wrap>::adopt(db->find("a/b.png"));
    EXPECT_TRUE(small->is_single_page());

    // The last page is shorter; get_address never reports beyond it.
    EXPECT_EQ(db->get_page_count(), 3u);
    // 150000 bytes need three pages; the last holds 150000 - 131072 = 18928.
    auto last = clib::ref_ptr<clib::file_page>::adopt(db->get_page(2));
    ASSERT_TRUE(last);
    EXPECT_EQ(last->get_length(), 18928u);
    EXPECT_NE(last->get_address(18927), nullptr);
    // Offsets within a page run from 0 to length - 1; 18928 is one past the last byte.
    EXPECT_EQ(last->get_address(18928), nullptr);
    EXPECT_EQ(db->get_page(3), nullptr);
    auto tail = clib::ref_ptr<file_chunk_wrap>::adopt(db->find("tail.bin"));
    // Asking for 1 MiB ten bytes before the end yields only those ten bytes.
    at = tail->get_address(tail->get_size() - 10, 1 << 20, available);
    ASSERT_NE(at, nullptr);
    EXPECT_EQ(available, 10u);

    // A region of an entry that spans pages.
    auto* region = db->create_region(static_cast<std::uint32_t>(e->get_record().offset), e->get_size());
    ASSERT_NE(region, nullptr);
    // The region gives the entry's 100 bytes at one contiguous address though they come from two
    // pages; it was not adopted, so its reference is released by hand.
    EXPECT_EQ(std::memcmp(region->get_address(0), edge.data(), edge.size()), 0);
    region->del_ref();
}

TEST_F(ResDbTest, PagesAreUnmappedWhenTheLastHolderLetsGo) {
    auto db = clib::ref_ptr<file_read_db>::adopt(new file_read_db());
    ASSERT_TRUE(db->open("res.dat"));
    EXPECT_EQ(db->get_live_page_count(), 0u);  // the index pages went after the open

    // Reading copies without mapping anything.
    file_chunk_wrap* first = db->find("edge100.bin");
    // read() copies through the file without mapping, so no page stays live.
    EXPECT_EQ(read_all(first), entry_bytes("edge100.bin"));
    EXPECT_EQ(db->get_live_page_count(), 0u);

    // In-place use maps the pages the entry touches; they stay while held.
    file_chunk_wrap* second = db->find("edge100.bin");
    // While a reference is held, finding the same name again returns the same wrapper object.
    ASSERT_EQ(first, second);
    std::uint64_t available = 0;
    const std::uint8_t* head = first->get_address(0, 36, available);
    ASSERT_NE(head, nullptr);
    ASSERT_NE(second->get_address(36, 64, available), nullptr);
    // Each get_address mapped one page: page 0 for the head, page 1 for the rest.
    EXPECT_EQ(db->get_live_page_count(), 2u);
    first->del_ref();
    EXPECT_EQ(db->get_live_page_count(), 2u);  // the second holder still has them
    // head still points into mapped memory because the wrapper, and with it both pages, are still
    // referenced.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(head), 36), entry_bytes("edge100.bin").substr(0, 36));
    EXPECT_EQ(read_all(second), entry_bytes("edge100.bin"));  // copied from the mapping
    second->del_ref();
    // Releasing the last reference to the wrapper unmaps both pages.
    EXPECT_EQ(db->get_live_page_count(), 0u);

    // Taking it again maps the pages anew.
    auto again = clib::ref_ptr<file_chunk_wrap>::adopt(db->find("edge100.bin"));
    // Only page 0 is mapped, since available stops at the page boundary.
    const std::uint8_t* remapped = again->get_address(0, 100, available);
    ASSERT_NE(remapped, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(remapped), 36), entry_bytes("edge100.bin").substr(0, 36));
    EXPECT_EQ(db->get_live_page_count(), 1u);
    again.reset();
    EXPECT_EQ(db->get_live_page_count(), 0u);

    // Pages taken directly are shared while alive.
    clib::file_page* p = db->get_page(1);
    // Two requests for a live page return one object, each with its own reference.
    clib::file_page* q = db->get_page(1);
    EXPECT_EQ(p, q);
    // A page taken directly is not mapped until its address is asked for.
    EXPECT_FALSE(p->is_mapped());
    EXPECT_NE(p->get_address(0), nullptr);
    EXPECT_TRUE(q->is_mapped());
    p->del_ref();
    // Both references must be released before the page goes.
    q->del_ref();
    EXPECT_EQ(db->get_live_page_count(), 0u);
}

TEST_F(ResDbTest, OpenRefusesMalformedFiles) {
    const std::string& good = *resdat_;
    // Offset of the index: 150000 - 9 x 32 = 149712, where the first index record starts.
    const std::size_t index_at = good.size() - 9 * 32;
    auto patched = [&](std::size_t at, std::uint64_t v) {
        std::string s = good;
        put_u64(s, at, v);
        return s;
    };
    std::string bad_magic = good;
    // Changing one byte of the magic must make the open fail.
    bad_magic[47] = 'q';
    // 92 bytes is the smallest file accepted, 91 is refused; patching index_size 0, index_offset
    // 92 and entry_count 0 gives a valid database with no entries.
    std::string header_only = good.substr(0, 92);
    put_u64(header_only, 52, 0);   // index_size
    put_u64(header_only, 60, 92);  // index_offset
    put_u64(header_only, 68, 0);   // entry_count
    std::string long_header = good;
    // The first two bytes set header_size; 0xffff exceeds page 0.
    long_header[0] = '\xff';
    long_header[1] = '\xff';
    std::string short_header = good;
    // 43 is one below the smallest accepted header_size.
    short_header[0] = 43;

    // Header-level faults fail the open, while a single bad index record is dropped, leaving 7 of
    // 8 entries. Wrap examples: entry_count 2^59 + 1 times 32 is 2^64 + 32, which wraps to 32;
    // index offset 2^64 - 16 plus the 288-byte index wraps past zero. index_at + 16 and index_at +
    // 24 are the first index record's size and offset fields.
    struct {
        const char* what;
        std::string bytes;
        bool opens;
        std::size_t entries;
    } cases[] = {
        {"the packed file", good, true, 8},
        {"bad magic", bad_magic, false, 0},
        {"91 bytes", good.substr(0, 91), false, 0},
        {"header only, no entries", header_only, true, 0},
        {"entry_count 0", patched(68, 0), true, 0},
        {"truncated index", good.substr(0, good.size() - 16), false, 0},
        {"index beyond the file", patched(60, 1ull << 40), false, 0},
        {"index offset + size wraps", patched(60, ~0ull - 15), false, 0},
        {"index_size beyond the file", patched(52, 1ull << 33), false, 0},
        {"entry_count beyond the index", patched(68, 10), false, 0},
        {"entry_count x 32 wraps", patched(68, (1ull << 59) + 1), false, 0},
        {"huge entry_count", patched(68, ~0ull), false, 0},
        {"header_size beyond page 0", long_header, false, 0},
        {"header_size below 44", short_header, false, 0},
        {"an entry beyond the file", patched(index_at + 24, good.size()), true, 7},
        {"an entry of huge size", patched(index_at + 16, 1ull << 63), true, 7},
        {"an entry whose end wraps", patched(index_at + 24, ~0ull - 2), true, 7},
        {"an entry of 4 GiB", patched(index_at + 16, 1ull << 32), true, 7},
    };
    int n = 0;
    for (const auto& c : cases) {
        // Each case gets its own file name so no open sees bytes left by an earlier case.
        const std::string name = "case" + std::to_string(n++) + ".dat";
        put(name, c.bytes);
        auto db = clib::ref_ptr<file_read_db>::adopt(new file_read_db());
        EXPECT_EQ(db->open(name.c_str()), c.opens) << c.what;
        if (c.opens) {
            EXPECT_EQ(db->get_entry_count(), c.entries) << c.what;
            // Whatever is left is readable.
            if (auto e = clib::ref_ptr<file_chunk_wrap>::adopt(db->find("tail.bin"))) {
                // If tail.bin survived the damage, its bytes must still read back intact.
                EXPECT_EQ(read_all(e.get()), entry_bytes("tail.bin")) << c.what;
            }
        }
    }
    auto db = clib::ref_ptr<file_read_db>::adopt(new file_read_db());
    EXPECT_FALSE(db->open("no-such.dat"));
    // A missing file and a null name both fail.
    EXPECT_FALSE(db->open(nullptr));
}

TEST_F(ResDbTest, ConcurrentFindReadRelease) {
    auto db = clib::ref_ptr<file_read_db>::adopt(new file_read_db());
    ASSERT_TRUE(db->open("res.dat"));
    // The names cover both page-straddling entries, the short last page and small entries.
    const std::vector<std::string> names = {"edge100.bin", "edge36.bin", "a.txt", "tail.bin", "a/b.png"};
    std::vector<std::string> expected;
    for (const auto& n : names) expected.push_back(entry_bytes(n));
    std::atomic<int> bad{0};
    std::vector<std::thread> threads;
    // Six threads each run 300 find, read, map and release cycles on one shared database; failures
    // are counted in an atomic and checked once after the joins.
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&, t] {
            // 70000 bytes exceeds every entry, so read never needs more room.
            std::string buf(70000, '\0');
            for (int i = 0; i < 300; ++i) {
                // t + i walks each thread through the names from a different start, so threads hit
                // the same entries at the same time.
                const std::size_t k = static_cast<std::size_t>(t + i) % names.size();
                file_chunk_wrap* e = db->find(names[k].c_str());
                if (!e) {
                    ++bad;
                    continue;
                }
                std::uint64_t got = e->read(0, e->get_size(), &buf[0]);
                if (got != expected[k].size() || buf.compare(0, got, expected[k]) != 0) ++bad;
                std::uint64_t available = 0;
                const std::uint8_t* at = e->get_address(0, 8, available);
                // Only available bytes are compared, which can be fewer than 8 for short entries
                // such as a.txt.
                if (!at || std::memcmp(at, expected[k].data(), static_cast<std::size_t>(available)) != 0) ++bad;
                e->del_ref();
                // Every seventh iteration also takes one of the three pages directly, mixing page
                // references with entry references.
                if (i % 7 == 0) {
                    clib::file_page* p = db->get_page(static_cast<std::uint32_t>(i % 3));
                    if (!p || !p->get_address(0)) ++bad;
                    if (p) p->del_ref();
                }
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(bad.load(), 0);
    // Once every reference is gone, no page may stay mapped.
    EXPECT_EQ(db->get_live_page_count(), 0u);
}

TEST_F(ResDbTest, PageIsMappedOnceWhenThreadsAskTogether) {
    auto db = clib::ref_ptr<file_read_db>::adopt(new file_read_db());
    ASSERT_TRUE(db->open("res.dat"));
    for (std::uint32_t index = 0; index < 3; ++index) {
        // The test holds the page for the whole round so it cannot go between the threads' calls.
        auto p = clib::ref_ptr<clib::file_page>::adopt(db->get_page(index));
        ASSERT_TRUE(p);
        std::atomic<int> ready{0};
        std::vector<const std::uint8_t*> seen(6, nullptr);
        std::vector<std::thread> threads;
        for (int t = 0; t < 6; ++t) {
            threads.emplace_back([&, t] {
                // A spin barrier: each thread announces itself and yields until all six have
                // arrived, so the get_address calls overlap.
                ++ready;
                while (ready.load() < 6) std::this_thread::yield();
                seen[t] = p->get_address(0);
            });
        }
        for (auto& th : threads) th.join();
        ASSERT_NE(seen[0], nullptr);
        // A single mapping shows as the same address in every thread.
        for (int t = 1; t < 6; ++t) EXPECT_EQ(seen[t], seen[0]) << "page " << index;
    }
}

TEST_F(ResDbTest, FileCutShortAfterOpenReadsWhatIsLeft) {
    put("cut.dat", *resdat_);
    auto db = clib::ref_ptr<file_read_db>::adopt(new file_read_db());
    ASSERT_TRUE(db->open("cut.dat"));
    // The file is cut after the open succeeded, so the index still claims full sizes for the
    // entries.
    ASSERT_EQ(::truncate(dir_->file("read/cut.dat").c_str(), 140000), 0);
    auto tail = clib::ref_ptr<file_chunk_wrap>::adopt(db->find("tail.bin"));
    ASSERT_TRUE(tail);
    // The entry starts at 131072: only 8928 of its bytes are still there.
    const std::string left = read_all(tail.get());
    // tail.bin starts at 131072; 140000 - 131072 = 8928 bytes remain, and the read stops there.
    EXPECT_EQ(left.size(), 140000 - 2 * page);
    EXPECT_TRUE(left == entry_bytes("tail.bin").substr(0, 140000 - 2 * page));
    // Its page can no longer be mapped whole, so nothing is used in place.
    std::uint64_t available = 0;
    // Page 2 should hold 18928 bytes but only 8928 exist, so it cannot be mapped and get_address
    // returns null with available 0.
    EXPECT_EQ(tail->get_address(0, 16, available), nullptr);
    EXPECT_EQ(available, 0u);
}

TEST_F(ResDbTest, ReplacedDatabaseLivesWhileItsEntriesAreHeld) {
    auto& manager = clib::file_db_manager::get_mutable_instance();
    // A null database is refused, and so is one never opened.
    EXPECT_FALSE(manager.add_db(nullptr));
    auto unnamed = clib::ref_ptr<file_read_db>::adopt(new file_read_db());
    EXPECT_FALSE(manager.add_db(unnamed.get()));

    // The count rises by one for each opened database here, as the checks below trace.
    const std::int32_t files_before = clib::file_util::gmap_object::get_count();
    auto* first = new file_read_db();
    ASSERT_TRUE(first->open("res.dat"));
    ASSERT_TRUE(manager.add_db(first));
    // After add_db the manager holds the only reference, so it decides when first goes.
    first->del_ref();  // the manager's reference remains
    EXPECT_EQ(manager.get_db("res.dat"), first);
    // The returned entry keeps its database alive independently of the manager.
    file_chunk_wrap* held = manager.find("res.dat", "edge100.bin");
    ASSERT_NE(held, nullptr);

    auto* second = new file_read_db();
    ASSERT_TRUE(second->open("res.dat"));
    // Adding under a name already present replaces the registered database and releases the
    // manager's reference to it.
    ASSERT_TRUE(manager.add_db(second));  // replaces and releases the first
    second->del_ref();
    EXPECT_EQ(manager.get_db("res.dat"), second);
    // Two files are open: the second database's and the replaced first's, which held keeps alive.
    EXPECT_EQ(clib::file_util::gmap_object::get_count(), files_before + 2);
    // The entry still reads through the replaced database.
    EXPECT_EQ(read_all(held), entry_bytes("edge100.bin"));
    held->del_ref();  // the first database goes with its last entry
    // Releasing held frees the first database and its file.
    EXPECT_EQ(clib::file_util::gmap_object::get_count(), files_before + 1);

    EXPECT_TRUE(manager.remove_db("res.dat"));
    // A second removal reports that the name is gone.
    EXPECT_FALSE(manager.remove_db("res.dat"));
    EXPECT_EQ(manager.get_db("res.dat"), nullptr);
    EXPECT_EQ(manager.find("res.dat", "a.txt"), nullptr);
    // Removing the last registration closes the second database's file too.
    EXPECT_EQ(clib::file_util::gmap_object::get_count(), files_before);
}

TEST_F(ResDbTest, LocationSearchEndsInTheDatabase) {
    auto* db = new file_read_db();
    ASSERT_TRUE(db->open("res.dat"));
    ASSERT_TRUE(clib::file_db_manager::get_mutable_instance().add_db(db));
    // The manager's reference keeps db alive; TearDown removes it.
    db->del_ref();

    // Both with and without the file cache, a name found only in the database yields 1 with its
    // size and an empty path.
    for (bool cached : {false, true}) {
        SCOPED_TRACE(cached ? "cache on" : "cache off");
        clib::enable_file_cache(cached);
        std::uint32_t size = 0;
        // Preset so the test sees find_file overwrite it.
        std::string path = "x";
        EXPECT_EQ(clib::find_file("logic/e.sdt", &size, &path), 1);
        EXPECT_EQ(size, entry_bytes("logic/e.sdt").size());
        EXPECT_EQ(path, "");  // found only in the database
        EXPECT_EQ(clib::fsize("logic/e.sdt", 0), static_cast<std::int32_t>(size));
        EXPECT_EQ(clib::find_file("not/there.txt", &size, &path), 0);
        EXPECT_EQ(clib::fsize("not/there.txt", 0), -1);
        // The database lookup is case-sensitive here too.
        EXPECT_EQ(clib::find_file("Logic/e.sdt", &size, &path), 0);
    }
    // The rest runs uncached so each search sees the files just written or removed.
    clib::enable_file_cache(false);

    // The read path wins over the database, the write path over both.
    dir_->write("read/a.txt", "from the read path");
    std::uint32_t size = 0;
    std::string path;
    EXPECT_EQ(clib::find_file("a.txt", &size, &path), 1);
    EXPECT_EQ(path, dir_->file("read/a.txt"));
    // 18 is the length of "from the read path".
    EXPECT_EQ(size, 18u);
    std::string write_path;
    clib::get_write_file_path("a.txt", write_path);
    // Creates the directories the write path needs for this name.
    ASSERT_TRUE(clib::file_util::mkfiledir("a.txt", 0));
    test_support::write_file(write_path, "from the write path!");
    EXPECT_EQ(clib::find_file("a.txt", &size, &path), 1);
    EXPECT_EQ(path, write_path);
    // "from the write path!" is 20 bytes.
    EXPECT_EQ(size, 20u);
    std::remove(write_path.c_str());
    std::remove(dir_->file("read/a.txt").c_str());
    // With both files removed the search falls back to the database's 5-byte "hello", again with
    // an empty path.
    EXPECT_EQ(clib::find_file("a.txt", &size, &path), 1);
    EXPECT_EQ(size, 5u);
    EXPECT_EQ(path, "");
}

}  // namespace
