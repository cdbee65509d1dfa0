// The scripts' file object on real files in temporary read and write roots.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "clib/file/paths.h"
#include "clib/file/script_file.h"
#include "clib/filedb/file_db.h"
#include "clib/stream/file_stream.h"
#include "clib/object/refobject.h"
#include "clib/stream/sbuff.h"
#include "python_struct.h"
#include "split_roots.h"
#include "test_support.h"

using clib::ref_ptr;
using test_support::from_hex;
using test_support::read_file;
using test_support::shell_quote;
using test_support::to_hex;

namespace {

class ScriptFile : public test_support::split_roots_test {
protected:
    // True when stat succeeds on the path, whatever kind of entry it is; the tests use it to see
    // whether an open created a write-path file.
    bool exists(const std::string& path) {
        struct stat st;
        return ::stat(path.c_str(), &st) == 0;
    }
    // create() hands back a reference the caller owns; adopt takes it over without adding one, so
    // the ref_ptr holds the only reference.
    static ref_ptr<clib::file> make() { return ref_ptr<clib::file>::adopt(clib::file::create()); }
};

// Writes one value of each type, checks the bytes against a little-endian struct pack, then reads
// them back in the same order through the same object.
TEST_F(ScriptFile, TypedValuesRoundTripAsStructPacks) {
    auto f = make();
    ASSERT_TRUE(f->open("cfg/a.dat", "wb"));
    EXPECT_TRUE(f->is_open());
    EXPECT_TRUE(f->write_bool(true));
    EXPECT_TRUE(f->write_char(-2));
    EXPECT_TRUE(f->write_uchar(254));
    EXPECT_TRUE(f->write_short(1));
    EXPECT_TRUE(f->write_ushort(65535));
    EXPECT_TRUE(f->write_int(-100000));
    EXPECT_TRUE(f->write_uint(0x89ABCDEFu));
    EXPECT_TRUE(f->write_float(3.5f));
    EXPECT_TRUE(f->write_long(-(1ll << 50)));
    EXPECT_TRUE(f->write_ulong(0xFEDCBA9876543210ull));
    EXPECT_TRUE(f->write_double(-0.1));
    EXPECT_TRUE(f->write_string("abc"));
    EXPECT_TRUE(f->write_string(""));
    // A null string is refused, not written as an empty one.
    EXPECT_FALSE(f->write_string(nullptr));
    f->close();
    EXPECT_FALSE(f->is_open());

    // The file sits under the MD5 form of the name, in a folder named by the
    // first 16 digits.
    std::string path = write_path("cfg/a.dat");
    // Everything before the last slash is the folder that holds the file.
    std::string folder = path.substr(0, path.rfind('/'));
    // The folder is exactly the root path plus 16 characters. The root path is counted with its
    // trailing slash, so the folder name itself is those 16 digits.
    EXPECT_EQ(folder.size(), write_root.path().size() + 16);
    // Each string is stored with its terminating zero. "4s" packs "abc" zero-padded to four bytes,
    // and the final "x" is the single zero of the empty string. That gives
    // 1+1+1+2+2+4+4+4+8+8+8+4+1 = 48 bytes in all.
    std::string want = test_support::struct_pack(
        "<?bBhHiIfqQd4sx", "True, -2, 254, 1, 65535, -100000, 0x89ABCDEF, 3.5, -(1<<50), 0xFEDCBA9876543210, -0.1, b'abc'");
    // Comparing in hex makes a mismatch readable in the failure message.
    EXPECT_EQ(to_hex(read_file(path)), to_hex(want));

    // The same object is reopened, now for reading the file it just wrote.
    ASSERT_TRUE(f->open("cfg/a.dat", "rb"));
    EXPECT_EQ(f->read_bool(), true);
    EXPECT_EQ(f->read_char(), -2);
    EXPECT_EQ(f->read_uchar(), 254);
    EXPECT_EQ(f->read_short(), 1);
    EXPECT_EQ(f->read_ushort(), 65535);
    EXPECT_EQ(f->read_int(), -100000);
    EXPECT_EQ(f->read_uint(), 0x89ABCDEFu);
    EXPECT_EQ(f->read_float(), 3.5f);
    EXPECT_EQ(f->read_long(), -(1ll << 50));
    EXPECT_EQ(f->read_ulong(), 0xFEDCBA9876543210ull);
    EXPECT_EQ(f->read_double(), -0.1);
    EXPECT_STREQ(f->read_string(), "abc");
    EXPECT_STREQ(f->read_string(), "");
    // Past the end every read gives 0.
    EXPECT_EQ(f->read_int(), 0);
    EXPECT_EQ(f->read_double(), 0.0);
    EXPECT_EQ(f->read_bool(), false);
    // A file opened for reading takes no writes.
    EXPECT_FALSE(f->write_int(1));
    f->close();
    // The refused write left the file byte for byte as it was packed.
    EXPECT_EQ(read_file(path), want);

    // Nothing open: reads 0, writes false.
    EXPECT_EQ(f->read_uint(), 0u);
    EXPECT_FALSE(f->write_int(1));
    EXPECT_FALSE(f->flush());
    // With nothing open, read_buff answers null even for a count of 0.
    EXPECT_EQ(f->read_buff(0), nullptr);
}

// The read root serves the shipped file until the write root has its own copy. Writing never
// changes the read root.
TEST_F(ScriptFile, WritePathWinsAndShippedFilesStayUntouched) {
    read_root.write("cfg/a.dat", "shipped");
    auto f = make();
    ASSERT_TRUE(f->open("cfg/a.dat", "rb"));
    EXPECT_STREQ(f->read_string(), "shipped");

    // Reopening without a close is allowed. The following read sees "mine", so opening again
    // finishes the earlier file first.
    ASSERT_TRUE(f->open("cfg/a.dat", "wb"));
    EXPECT_TRUE(f->write_string("mine"));
    ASSERT_TRUE(f->open("cfg/a.dat", "rb"));
    EXPECT_STREQ(f->read_string(), "mine");
    EXPECT_EQ(read_file(read_root.file("cfg/a.dat")), "shipped");

    // A name in neither root fails and leaves the object closed.
    EXPECT_FALSE(f->open("nowhere.dat", "rb"));
    EXPECT_FALSE(f->is_open());
}

// Which file a mode opens: anything that may change the file ("w", "a" or
// "+") opens the write-path file; the stored mode counts when none is given.
TEST_F(ScriptFile, ModeTable) {
    // One row per mode: whether open succeeds, and what the write-path file must hold afterwards.
    struct mode_case {
        const char* mode;
        bool opens;
        const char* written;  // the write-path file afterwards, or null when absent
    };
    // "r+b" and "rb+" fail here because each round deletes the write-path copy first, and the
    // shipped file is never opened for update. The rest of the refused strings are malformed
    // modes.
    const std::vector<mode_case> cases = {
        {"rb", true, nullptr},  {"r", true, nullptr},     {"wb", true, "X"},   {"w", true, "X"},
        {"w+b", true, "X"},     {"ab", true, "X"},        {"a+", true, "X"},   {"r+b", false, nullptr},
        {"rb+", false, nullptr}, {"x", false, nullptr},   {"rw", false, nullptr}, {"rbe", false, nullptr},
        {"wbx", false, nullptr}, {"r+bb+", false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        // Each round restores the shipped "S" and deletes any write-path copy, so no round sees
        // the previous one's file.
        test_support::write_file(read_root.file("m.dat"), "S");
        std::remove(write_path("m.dat").c_str());
        auto f = make();
        EXPECT_EQ(f->open("m.dat", c.mode), c.opens);
        // Modes that may change the file get a write; read-only modes must see the shipped byte.
        if (c.opens && c.written) {
            EXPECT_TRUE(f->write_char('X'));
        } else if (c.opens) {
            EXPECT_EQ(f->read_char(), 'S');
        }
        f->close();
        EXPECT_EQ(read_file(read_root.file("m.dat")), "S");
        // "ab" and "a+" also end with just "X", not "SX". Appending to a missing write-path file
        // therefore starts empty rather than from the shipped copy.
        EXPECT_EQ(exists(write_path("m.dat")), c.written != nullptr);
        if (c.written) {
            EXPECT_EQ(read_file(write_path("m.dat")), c.written);
        }
        // A refused mode is not kept.
        if (!c.opens && !std::strchr(c.mode, '+')) {
            EXPECT_EQ(f->get_mode(), "rb");
        }
    }

    // "r+" updates the write-path copy when there is one, never the shipped file.
    put_written("m.dat", "AB");
    auto f = make();
    ASSERT_TRUE(f->open("m.dat", "r+b"));
    EXPECT_EQ(f->read_char(), 'A');
    f->close();
    EXPECT_EQ(read_file(read_root.file("m.dat")), "S");

    // An empty mode keeps the stored one: after "wb" it writes again.
    ASSERT_TRUE(f->open("n.dat", "wb"));
    f->close();
    ASSERT_TRUE(f->open("m.dat", ""));
    EXPECT_EQ(f->get_mode(), "wb");
    EXPECT_TRUE(f->write_char('Z'));
    f->close();
    // "wb" truncated the "AB" copy, so only the new "Z" remains.
    EXPECT_EQ(read_file(write_path("m.dat")), "Z");
    EXPECT_EQ(read_file(read_root.file("m.dat")), "S");
    // A null mode behaves like an empty one and keeps "wb".
    ASSERT_TRUE(f->open("m.dat", nullptr));
    EXPECT_EQ(f->get_mode(), "wb");
}

// Absolute names, names that climb out with "..", a bare "..", a leading slash and the empty name
// are all refused in every mode.
TEST_F(ScriptFile, NamesStayUnderTheRoots) {
    test_support::temp_dir outside;
    test_support::write_file(outside.file("secret"), "s");
    // Builds "../<dir>/secret". The rfind starts two characters before the end to skip the
    // trailing slash. For "/tmp/abc/" it finds the slash at index 4, and the substring is "abc/".
    std::string up = "../" + outside.path().substr(outside.path().rfind('/', outside.path().size() - 2) + 1) + "secret";
    const std::vector<std::string> names = {outside.file("secret"), up, "a/../../x", "..", "/x", ""};
    for (const auto& name : names) {
        SCOPED_TRACE(name);
        for (const char* mode : {"rb", "wb", "ab"}) {
            auto f = make();
            EXPECT_FALSE(f->open(name.c_str(), mode));
        }
    }
    auto f = make();
    EXPECT_FALSE(f->open(nullptr, "rb"));
    // The secret is unchanged, so none of the write modes reached it.
    EXPECT_EQ(read_file(outside.file("secret")), "s");
}

// read_string stops at a zero byte or at the end of the data. Once nothing is left, it gives "".
TEST_F(ScriptFile, StringsEndAtZeroOrEndOfData) {
    put_written("s.dat", std::string("ab\0cd", 5));
    auto f = make();
    ASSERT_TRUE(f->open("s.dat", "rb"));
    EXPECT_STREQ(f->read_string(), "ab");
    EXPECT_STREQ(f->read_string(), "cd");
    EXPECT_STREQ(f->read_string(), "");
}

TEST_F(ScriptFile, ReadBuffTakesWhatRemains) {
    std::string bytes;
    // The 25 bytes are 'a' through 'y'.
    for (int i = 0; i < 25; ++i) bytes += static_cast<char>('a' + i);
    put_written("b.dat", bytes);
    auto f = make();

    struct buff_case {
        std::int64_t count;
        std::string want;
    };
    // A count of zero or less takes the rest. A positive count is clamped to the bytes left, which
    // is 15 after the skip.
    const std::vector<buff_case> cases = {
        {0, bytes.substr(10)},        // the rest
        {-3, bytes.substr(10)},       // the rest
        {4, bytes.substr(10, 4)},     // exactly count
        {100, bytes.substr(10)},      // clamped to what is left
        {1ll << 40, bytes.substr(10)},  // no huge allocation either
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        ASSERT_TRUE(f->open("b.dat", "rb"));
        // Skips 10 bytes, leaving 'k' through 'y'.
        for (int i = 0; i < 10; ++i) f->read_char();
        ref_ptr<clib::sbuff> b = ref_ptr<clib::sbuff>::adopt(f->read_buff(c.count));
        ASSERT_TRUE(b);
        // After adopt the caller holds the only reference to the returned buffer.
        EXPECT_EQ(b->get_ref_count(), 1);
        EXPECT_EQ(b->get_remain_size(), c.want.size());
        // Capacity stays within the 15 bytes left, even when the count asked is 2^40.
        EXPECT_LE(b->get_capacity(), 15u);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(b->get_cur()), b->get_remain_size()), c.want);
        // The file moved past what was taken.
        EXPECT_EQ(f->read_char(), c.want.size() == 15 ? 0 : bytes[14]);
    }
    // At the end nothing can be read.
    ASSERT_TRUE(f->open("b.dat", "rb"));
    ref_ptr<clib::sbuff> all = ref_ptr<clib::sbuff>::adopt(f->read_buff(0));
    ASSERT_TRUE(all);
    EXPECT_EQ(all->get_remain_size(), 25u);
    // Once the whole file is taken, read_buff answers null for any count.
    EXPECT_EQ(f->read_buff(0), nullptr);
    EXPECT_EQ(f->read_buff(5), nullptr);
}

TEST_F(ScriptFile, WriteBuffWritesTheUnreadBytes) {
    ref_ptr<clib::sbuff> b = ref_ptr<clib::sbuff>::adopt(clib::sbuff::create());
    b->write("01234567", 8);
    // A char and a short consume "012", leaving the five bytes "34567" unread.
    b->sread_char();
    b->sread_short();
    auto f = make();
    ASSERT_TRUE(f->open("w.dat", "wb"));
    // Only the unread bytes are written, and the buffer's read position does not move.
    EXPECT_TRUE(f->write_buff(b.get()));
    EXPECT_EQ(b->get_remain_size(), 5u);  // the buffer is left as it was
    EXPECT_FALSE(f->write_buff(nullptr));
    f->close();
    EXPECT_EQ(read_file(write_path("w.dat")), "34567");

    ASSERT_TRUE(f->open("w.dat", "rb"));
    // A file open for reading refuses buffer writes as well.
    EXPECT_FALSE(f->write_buff(b.get()));
}

TEST_F(ScriptFile, LocationCacheSeesWrittenFiles) {
    clib::enable_file_cache(true);
    EXPECT_EQ(clib::fsize("late.dat", 0), -1);  // remembered as missing
    auto f = make();
    ASSERT_TRUE(f->open("late.dat", "wb"));
    EXPECT_TRUE(f->write_int(7));
    EXPECT_EQ(clib::fsize("late.dat", 0), 0);  // seen while still buffered
    f->close();
    // Closing flushed the one int, giving 4 bytes.
    EXPECT_EQ(clib::fsize("late.dat", 0), 4);

    // "ab" appends to the existing write-path copy, and flush makes the size 8.
    ASSERT_TRUE(f->open("late.dat", "ab"));
    EXPECT_TRUE(f->write_int(8));
    EXPECT_TRUE(f->flush());
    EXPECT_EQ(clib::fsize("late.dat", 0), 8);
    EXPECT_TRUE(f->write_int(9));
    f.release()->del_ref();  // the last reference closes the file
    // The third int reached disk when the last reference closed the file, giving 12 bytes.
    EXPECT_EQ(clib::fsize("late.dat", 0), 12);
}

// A "res.dat" made once by the fixture tool; each test puts it in its read
// path and registers it.
class ScriptFileDatabase : public ScriptFile {
protected:
    // Runs once per suite. The fixture tool packs three entries into res.dat: typed.bin is
    // '<iI?b3sx', which is 4+4+1+1+3+1 = 14 bytes.
    static void SetUpTestSuite() {
        test_support::temp_dir tmp;
        std::string script =
            "import struct, sys\nsys.path.insert(0, sys.argv[1])\nimport mkresdb\n"
            "entries = [('db10.bin', b'0123456789'), ('shadow.txt', b'database copy'),\n"
            "           ('typed.bin', struct.pack('<iI?b3sx', -9, 77, True, -4, b'xyz'))]\n"
            "open(sys.argv[2], 'wb').write(mkresdb.pack_entries(entries))\n";
        tmp.write("pack.py", script);
        auto r = test_support::run_command("python3 " + shell_quote(tmp.file("pack.py")) + " " +
                                           shell_quote(test_support::tools_dir()) + " " + shell_quote(tmp.file("res.dat")));
        ASSERT_EQ(r.status, 0);
        // Kept on the heap for the whole suite and freed in TearDownTestSuite.
        db_bytes_ = new std::string(read_file(tmp.file("res.dat")));
    }
    static void TearDownTestSuite() {
        delete db_bytes_;
        db_bytes_ = nullptr;
    }
    // The base SetUp runs first so the roots exist. Then res.dat is put in the read root, opened
    // as a read database and registered with the manager.
    void SetUp() override {
        ScriptFile::SetUp();
        ASSERT_NE(db_bytes_, nullptr);
        read_root.write("res.dat", *db_bytes_);
        db = new clib::file_read_db();
        ASSERT_TRUE(db->open("res.dat"));
        ASSERT_TRUE(clib::file_db_manager::get_mutable_instance().add_db(db));
    }
    // Undoes SetUp in reverse: it unregisters the database while it is still alive, drops the
    // fixture's reference, and then lets the base remove the roots.
    void TearDown() override {
        clib::file_db_manager::get_mutable_instance().remove_db("res.dat");
        if (db) db->del_ref();
        ScriptFile::TearDown();
    }

    clib::file_read_db* db = nullptr;
    static std::string* db_bytes_;
};

// The suite-wide bytes start null until SetUpTestSuite fills them.
std::string* ScriptFileDatabase::db_bytes_ = nullptr;

TEST_F(ScriptFileDatabase, ReadsEntriesFromMemory) {
    auto f = make();
    ASSERT_TRUE(f->open("typed.bin", "rb"));
    EXPECT_FALSE(f->is_open());  // a database copy is not a disk file
    EXPECT_EQ(db->get_live_page_count(), 0u);  // copied, nothing kept mapped
    EXPECT_EQ(f->read_int(), -9);
    EXPECT_EQ(f->read_uint(), 77u);
    EXPECT_EQ(f->read_bool(), true);
    EXPECT_EQ(f->read_char(), -4);
    EXPECT_STREQ(f->read_string(), "xyz");
    // Past the entry's end, reads give 0, and writes and flush are refused.
    EXPECT_EQ(f->read_int(), 0);
    EXPECT_FALSE(f->write_int(1));
    EXPECT_FALSE(f->flush());

    ASSERT_TRUE(f->open("db10.bin", "rb"));
    f->read_char();
    f->read_char();
    f->read_char();
    f->read_char();
    // Four bytes were skipped, so read_buff(4) gives "4567". Asking for 100 is clamped to the last
    // two, "89", and after that the answer is null.
    ref_ptr<clib::sbuff> b = ref_ptr<clib::sbuff>::adopt(f->read_buff(4));
    ASSERT_TRUE(b);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b->get_cur()), b->get_remain_size()), "4567");
    b = ref_ptr<clib::sbuff>::adopt(f->read_buff(100));
    ASSERT_TRUE(b);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b->get_cur()), b->get_remain_size()), "89");
    EXPECT_EQ(f->read_buff(0), nullptr);
    f->close();
    // A name neither on disk nor in the database fails to open.
    EXPECT_FALSE(f->open("not_in_db.bin", "rb"));

    // The whole-file stream reads disk files only.
    clib::sifmem_stream m;
    EXPECT_EQ(m.open("db10.bin"), 0);
    clib::sifstream s;
    EXPECT_EQ(s.open("db10.bin"), 0);
}

TEST_F(ScriptFileDatabase, DiskFilesWinOverTheDatabase) {
    auto f = make();
    ASSERT_TRUE(f->open("shadow.txt", "rb"));
    // 13 is the length of "database copy".
    std::string got(13, '\0');
    for (auto& c : got) c = f->read_char();
    EXPECT_EQ(got, "database copy");

    read_root.write("shadow.txt", "shipped");
    // Clears the remembered location for the name, so the newly written disk file is found.
    clib::clear_file_cache("shadow.txt", 0);
    ASSERT_TRUE(f->open("shadow.txt", "rb"));
    // The disk file now wins and is open as a real file.
    EXPECT_TRUE(f->is_open());
    EXPECT_STREQ(f->read_string(), "shipped");

    // Writing a name the database holds makes a write-path file that wins.
    ASSERT_TRUE(f->open("db10.bin", "wb"));
    EXPECT_TRUE(f->write_string("new"));
    f->close();
    ASSERT_TRUE(f->open("db10.bin", "rb"));
    EXPECT_TRUE(f->is_open());
    EXPECT_STREQ(f->read_string(), "new");
}

}  // namespace
