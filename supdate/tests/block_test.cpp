// The check of a received block and the write of its file. Blocks come
// from the update server's own block maker (python3 zlib, lzma, hashlib);
// damaged variants are cut from them here.
#include <gtest/gtest.h>

#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <string>
#include <vector>

#include "clib/math/crc32.h"
#include "clib/math/md5.h"
#include "supdate/update.h"
#include "test_support.h"

namespace {

using test_support::read_file;

// ASSERT_EQ in a void helper returns from the helper only, so a nonzero status is recorded as a
// failure with the command printed, but the calling test goes on.
void run_command_ok(const std::string& command) { ASSERT_EQ(test_support::run_command(command).status, 0) << command; }
using test_support::shell_quote;

// A file's key is the MD5 string of its name; check passes it as the key that the block's digest
// must equal.
std::string key_of(const std::string& name) {
    std::string k;
    clib::get_md5_string(name.data(), name.size(), k);
    return k;
}

// One block to make: make_block gets the name, the data and the method, then extra is pasted in
// raw, so it must start with a comma, as in ", bad_crc=True".
struct block_spec {
    std::string name;
    std::string method;
    std::string extra;  // more keyword arguments of make_block
};

// Blocks of data made by tools/peer/update_server.py's make_block, all in
// one python run (its start-up is the slow part).
std::vector<std::string> python_blocks(const test_support::temp_dir& dir, const std::string& data,
                                       const std::vector<block_spec>& specs) {
    // The data goes through a file that the script reads back in binary mode, rather than on the
    // command line.
    std::string in = dir.file("in.bin");
    test_support::write_file(in, data);
    // Every string placed in the script is shell-quoted, and the whole script is quoted again for
    // python3 -c.
    std::string script = "import sys; sys.path.insert(0, " + shell_quote(test_support::tools_dir() + "/peer") +
                         "); import update_server as u; d = open(" + shell_quote(in) + ", 'rb').read()";
    for (std::size_t i = 0; i < specs.size(); ++i) {
        // Block i is written to a file named block followed by i in the temp dir, in the order of
        // specs.
        script += "; open(" + shell_quote(dir.file("block" + std::to_string(i))) + ", 'wb').write(u.make_block(" +
                  shell_quote(specs[i].name) + ", d, " + shell_quote(specs[i].method) + specs[i].extra + "))";
    }
    auto r = test_support::run_command("python3 -c " + shell_quote(script));
    // A failed run is recorded as a failure, but the blocks are still read back, one per spec.
    EXPECT_EQ(r.status, 0) << script;
    std::vector<std::string> out;
    for (std::size_t i = 0; i < specs.size(); ++i) out.push_back(read_file(dir.file("block" + std::to_string(i))));
    return out;
}

void put_u32(std::string& b, std::size_t at, std::uint32_t v) {
    // Little-endian: the byte at at gets the lowest 8 bits. b must already hold at + 4 bytes,
    // since nothing is appended.
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// A stored block built by hand (name length n = 0 unless a name is given).
std::string stored_block(const std::string& name, const std::string& body, bool keep_name = false) {
    // Layout: a 20-byte fixed head, then the name when kept, then the 16-byte MD5 of the name,
    // then the body; with no name the head is 36 bytes.
    std::string b(20, '\0');
    // Offsets 2 and 6 both take the body size, since a stored body's unpacked size is its own
    // size. Offset 10 takes the body's CRC-32, and bytes 0, 1, 14 and 15 stay 0, which gives
    // method 0 with no compressed flag.
    put_u32(b, 2, static_cast<std::uint32_t>(body.size()));
    put_u32(b, 6, static_cast<std::uint32_t>(body.size()));
    put_u32(b, 10, clib::get_crc32(body.data(), body.size()));
    if (keep_name) {
        // Offset 16 holds the name length n, which moves the digest and the body n bytes further
        // on.
        put_u32(b, 16, static_cast<std::uint32_t>(name.size()));
        b += name;
    }
    unsigned char d[16];
    clib::md5_ctx ctx;
    clib::md5_init(&ctx);
    // The digest covers the name even when the name itself is left out, so a block made for "x"
    // still matches key_of("x").
    clib::md5_update(&ctx, name.data(), static_cast<std::int64_t>(name.size()));
    clib::md5_final(&ctx, d);
    b.append(reinterpret_cast<const char*>(d), 16);
    return b + body;
}

std::string pattern(std::size_t n) {
    std::string s(n, '\0');
    // Cycles the 13 characters of "update block ", shifted up by (i / 997) % 7: byte 9 is 'o',
    // while byte 997, at the same place in the cycle, is 'o' + 1, that is 'p'.
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>("update block "[i % 13] + (i / 997) % 7);
    return s;
}

bool check(const std::string& block, const std::string& path, const std::string& name,
           std::uint64_t limit = supdate::default_size_limit, std::string* why = nullptr) {
    // The block is checked against the key of name and, when it passes, written to path; why
    // receives the reason for a refusal.
    return supdate::check_update_block(reinterpret_cast<const std::uint8_t*>(block.data()), block.size(), path,
                                       key_of(name), limit, why);
}

TEST(block_check, valid_blocks_of_every_method_write_the_plain_file) {
    test_support::temp_dir dir;
    const std::string name = "ui/panel.png";
    const std::string data = pattern(70000);
    // lzma-unknown is passed to make_block as a method name as it stands; all four blocks must
    // unpack to the same 70000 bytes.
    const std::vector<std::string> methods = {"stored", "zlib", "lzma", "lzma-unknown"};
    std::vector<block_spec> specs;
    for (const auto& m : methods) specs.push_back({name, m, ""});
    std::vector<std::string> blocks = python_blocks(dir, data, specs);
    for (std::size_t i = 0; i < methods.size(); ++i) {
        SCOPED_TRACE(methods[i]);
        // out/ does not exist yet in the fresh temp dir, so a pass also shows that the parent
        // folder is created.
        std::string target = dir.file("out/" + methods[i]);
        ASSERT_TRUE(check(blocks[i], target, name));
        EXPECT_EQ(read_file(target), data);
    }
}

TEST(block_check, a_forty_byte_stored_block_writes_four_bytes) {
    test_support::temp_dir dir;
    std::string block = stored_block("x", "abcd");
    // A 36-byte head with n = 0, plus the 4-byte body.
    ASSERT_EQ(block.size(), 40u);
    ASSERT_TRUE(check(block, dir.file("x"), "x"));
    EXPECT_EQ(read_file(dir.file("x")), "abcd");
}

TEST(block_check, an_empty_stored_body_writes_an_empty_file) {
    test_support::temp_dir dir;
    test_support::write_file(dir.file("e"), "old contents");
    std::string block = stored_block("empty", "", true);  // 36 + 5 bytes
    // A body of 0 bytes is accepted and replaces "old contents" rather than leaving them in place.
    ASSERT_TRUE(check(block, dir.file("e"), "empty"));
    EXPECT_EQ(read_file(dir.file("e")), "");
}

// Every damaged block is refused, says why, and leaves the old file as it was.
TEST(block_check, damaged_blocks_are_refused_and_the_old_file_stays) {
    test_support::temp_dir dir;
    const std::string name = "data/table.bin";
    const std::string data = pattern(5000);
    const std::vector<std::string> made = python_blocks(dir, data,
                                                        {{name, "stored", ""},
                                                         {name, "zlib", ""},
                                                         {name, "lzma", ""},
                                                         {name, "stored", ", digest_name='other'"},
                                                         {name, "zlib", ", bad_crc=True"}});
    const std::string& stored = made[0];
    const std::string& zlib = made[1];
    const std::string& lzma = made[2];

    struct row {
        const char* what;
        std::string block;
        std::uint64_t limit;
        std::string why;  // the whole reason given
    };
    // Each helper copies the block and changes one byte or one little-endian u32 field, so every
    // row carries a single fault.
    auto with = [](std::string b, std::size_t at, char v) {
        b[at] = v;
        return b;
    };
    auto with_u32 = [](std::string b, std::size_t at, std::uint32_t v) {
        put_u32(b, at, v);
        return b;
    };
    const std::uint64_t big = supdate::default_size_limit;
    const std::string size = std::to_string(data.size());
    // The CRC the check reports, taken over the intact zlib block's body, which starts after the
    // 20-byte head, the 14-byte name and the 16-byte digest, at byte 50.
    const std::uint32_t crc = clib::get_crc32(zlib.data() + 36 + name.size(), zlib.size() - 36 - name.size());
    char crc_text[11];
    // crc_text holds "0x", eight hex digits and the terminating zero: 11 bytes.
    std::snprintf(crc_text, sizeof crc_text, "0x%08x", crc);
    // Offsets changed below: 1 in the leading mark, 2 body size, 6 unpacked size, 14 method, 15
    // compressed flag, 16 name length. Example: the 40-byte cut ends before the 50-byte head that
    // the 14-byte name needs.
    std::vector<row> rows = {
        {"method 0 with the compressed flag", with(stored, 15, 1), big, "a stored body marked compressed"},
        {"first u16 not 0", with(stored, 1, 1), big, "the block does not start with its 0 mark"},
        {"five bytes", stored.substr(0, 5), big, "the block is 5 bytes, shorter than its head"},
        {"36 bytes whose fields agree", stored_block("x", "", false).substr(0, 36), big,
         "the block is 36 bytes, shorter than its head"},
        {"head cut inside the name", stored.substr(0, 40), big,
         "the block's name length " + std::to_string(name.size()) + " runs past its end"},
        {"name length past the end", with_u32(stored, 16, 0xFFFFFFF0u), big,
         "the block's name length 4294967280 runs past its end"},
        {"digest of another name", made[3], big,
         "the block's digest " + key_of("other") + " is not the file's key " + key_of(name)},
        {"bad CRC", made[4], big, std::string("the body's CRC-32 is ") + crc_text + ", the block says "},
        {"body size field one short", with_u32(stored, 2, static_cast<std::uint32_t>(data.size() - 1)), big,
         "the block's body size says 4999 bytes, " + size + " follow"},
        {"block one byte short", stored.substr(0, stored.size() - 1), big,
         "the block's body size says " + size + " bytes, 4999 follow"},
        {"unknown method", with(stored, 14, 9), big, "unknown compression method 9"},
        {"stored body over the cap", stored, 4999, "the file is " + size + " bytes, above the limit of 4999"},
        {"zlib unpacked size over the cap", zlib, 4999, "the unpacked size " + size + " is 0 or above the limit of 4999"},
        {"lzma unpacked size over the cap", lzma, 4999, "the unpacked size " + size + " is 0 or above the limit of 4999"},
        {"zlib unpacked field smaller than the data", with_u32(zlib, 6, 4000), big, "the body does not unpack (zlib)"},
        {"zlib unpacked field larger than the data", with_u32(zlib, 6, 6000), big,
         "the body unpacks to " + size + " bytes, the block says 6000"},
        {"lzma unpacked field larger than the data", with_u32(lzma, 6, 6000), big,
         "the body unpacks to " + size + " bytes, the block says 6000"},
        {"unpacked field 0", with_u32(zlib, 6, 0), big, "the unpacked size 0 is 0 or above the limit of "},
        {"unpacked field over 4 GiB cap", with_u32(zlib, 6, 0xFFFFFFFFu), big,
         "the unpacked size 4294967295 is 0 or above the limit of "},
    };
    const std::string target = dir.file("t/target");
    // The target holds "old" before the loop, so each refused row can show that it was left
    // untouched.
    dir.write("t/target", "old");
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        std::string why;
        EXPECT_FALSE(check(r.block, target, name, r.limit, &why));
        // why is matched as a prefix: the bad-CRC row and the rows ending in "the limit of " leave
        // out the tail of the message.
        EXPECT_EQ(why.compare(0, r.why.size(), r.why), 0) << why;
        EXPECT_EQ(read_file(target), "old");
    }
    // The untouched blocks pass, so the rows failed for their one fault.
    for (const std::string* b : {&stored, &zlib, &lzma}) EXPECT_TRUE(check(*b, dir.file("ok"), name));
}

TEST(block_check, a_write_that_cannot_happen_fails_says_why_and_leaves_nothing) {
    test_support::temp_dir dir;
    // plain is a file, so plain/x has a parent folder that cannot be made; taken/x is an existing
    // folder, so writing it fails with the system's message.
    test_support::write_file(dir.file("plain"), "a file where a folder should be");
    run_command_ok("mkdir -p " + shell_quote(dir.file("taken/x")));
    std::string block = stored_block("x", "abcd");
    const struct {
        std::string target, why;
    } cases[] = {
        {dir.file("plain/x"), "cannot make the folder of " + dir.file("plain/x") +
                                  ": a file that is not a folder is in the way"},
        {dir.file("taken/x"), "cannot write " + dir.file("taken/x") + ": Is a directory"},
    };
    for (const auto& c : cases) {
        std::string why;
        EXPECT_FALSE(check(block, c.target, "x", supdate::default_size_limit, &why));
        EXPECT_EQ(why, c.why);
    }
    // The file standing where a folder was wanted keeps its contents.
    EXPECT_EQ(read_file(dir.file("plain")), "a file where a folder should be");
}

// A full disk: the write fails with the system's reason and no partial file.
// The small file system is mounted in a mount namespace of a child process,
// so nothing of it outlives the test.
TEST(block_check, a_full_disk_is_named_as_the_reason) {
    test_support::temp_dir dir;
    const std::string disk = dir.file("disk");
    run_command_ok("mkdir -p " + shell_quote(disk));
    const std::string report = dir.file("why.txt");
    // 256u << 10 gives a body of 262144 bytes, four times the 64k tmpfs mounted below.
    const std::string block = stored_block("big", std::string(256u << 10, 'z'));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // In the child: a new mount namespace, then root propagation made private so the mount
        // does not reach the parent, then a 64 KiB tmpfs over disk; any failure exits with 3.
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k") != 0)
            _exit(3);
        std::string why;
        const bool ok = check(block, disk + "/big", "big", supdate::default_size_limit, &why);
        // ls -A lists whatever the failed write left in the small file system; an empty listing
        // means no partial or side file remains.
        const std::string left = test_support::run_command("ls -A " + shell_quote(disk)).out;
        test_support::write_file(report, why + "\n" + left);
        // Exit 0 means the check refused the block, and 1 means it passed.
        _exit(ok ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // Exit 3 means the namespace or the mount could not be set up, so the test is skipped rather
    // than failed.
    if (WEXITSTATUS(status) == 3) GTEST_SKIP() << "no mount namespace for a small file system here";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The report is why, a newline, and an empty listing.
    EXPECT_EQ(read_file(report), "cannot write " + disk + "/big: No space left on device\n");
}

// A process killed while writing leaves the target either old or new, never
// partial: the file is written beside it and renamed over it.
TEST(block_check, a_write_killed_midway_leaves_the_old_or_the_new_file) {
    test_support::temp_dir dir;
    const std::string target = dir.file("w/target");
    // 2u << 20 gives bodies of 2097152 bytes, all 'a' here and all 'b' in the next block.
    const std::string a = stored_block("big", std::string(2u << 20, 'a'));
    const std::string b = stored_block("big", std::string(2u << 20, 'b'));
    // The target starts out as the 'a' body.
    ASSERT_TRUE(check(a, target, "big"));
    const int delays_ms[] = {1, 7, 15, 30, 60, 120};
    int partial = 0;
    for (int delay : delays_ms) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The child keeps overwriting the target, b first and then a, until it is killed.
            for (int i = 0; i < 1000; ++i) check(i % 2 ? a : b, target, "big");
            _exit(0);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        std::string now = read_file(target);
        // substr(36) is the body of a block with no kept name; any other content in the target
        // counts as partial.
        if (now != a.substr(36) && now != b.substr(36)) ++partial;
    }
    EXPECT_EQ(partial, 0);
}

TEST(block_check, the_server_lzma_body_decodes_with_xz) {
    test_support::temp_dir dir;
    test_support::write_file(dir.file("in"), pattern(30000));
    // Runs the server script's own --check-lzma mode on 30000 bytes of pattern and needs exit 0
    // with exactly "LZMA OK" as output.
    auto r = test_support::run_command("python3 " + shell_quote(test_support::tools_dir() + "/peer/update_server.py") +
                                       " --check-lzma " + shell_quote(dir.file("in")));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "LZMA OK\n");
}

}  // namespace
