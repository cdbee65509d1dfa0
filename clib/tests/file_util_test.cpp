// File operations, the whole-buffer writer and mapped files, on real folders.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "clib/file/config_file.h"
#include "clib/file/file_util.h"
#include "clib/file/paths.h"
#include "roots_fixture.h"
#include "test_support.h"

namespace fu = clib::file_util;
using test_support::read_file;
using test_support::roots_test;
using test_support::run_command;
using test_support::shell_quote;

namespace {

// Uses lstat, so a symbolic link counts as existing even when its target is gone, and it is never
// followed.
bool exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

// lstat again: a link to a folder is not a folder here, so no check can pass through a link.
bool is_folder(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Deterministic for a given seed, with each mt19937 output truncated to one byte, so a failing
// case reproduces.
std::string random_bytes(std::size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (auto& c : s) c = static_cast<char>(gen());
    return s;
}

// Runs the md5sum tool on the file and keeps the 32 hex digits; a failed run gives an empty
// string, which never equals a real digest.
std::string md5sum_file(const std::string& path) {
    auto r = run_command("md5sum " + shell_quote(path));
    return r.status == 0 ? r.out.substr(0, 32) : "";
}

// Feeds the bytes to md5sum as its input, giving the digest to compare with md5sum_file.
std::string md5sum_bytes(const std::string& bytes) { return run_command("md5sum", bytes).out.substr(0, 32); }

// Names of the leftover temporary files in a folder.
std::vector<std::string> leftovers(const std::string& folder) {
    // list_files gives full paths (see the listing test), so "/.tmp-" matches only entries whose
    // name begins with .tmp-. A failed listing leaves the list empty, and no leftovers are
    // reported.
    clib::list<std::string> files;
    fu::list_files(folder.c_str(), files);
    std::vector<std::string> out;
    for (const auto& f : files)
        if (f.find("/.tmp-") != std::string::npos) out.push_back(f);
    return out;
}

// Tests with the roots member from roots_test. The flag after the name in fremove, mkdir,
// mkfiledir and fsize, and the fourth argument of write_file, are 0 for a name under the write
// root and 1 for a full path, as their uses here show.
class FileOps : public roots_test {};

// ---------------------------------------------------------------------------
// Rename and copy

TEST(FileOpsTable, RenameAndCopy) {
    // One row per operation: how to seed empty roots, the call, its expected result and what must
    // then be in the write path under the source and destination names.
    struct op_case {
        const char* what;
        std::function<void(const test_support::roots_scope&)> setup;
        std::function<bool()> op;
        // Expected return value of op.
        bool result;
        const char* src;          // write-path name whose content is checked afterwards
        const char* src_content;  // null: must not exist
        // Write-path name checked afterwards; a null dst_content means it must not exist and fsize
        // must give -1.
        const char* dst;
        const char* dst_content;
    };
    using rs = const test_support::roots_scope&;
    // After a copy the write-path source keeps its content, and after a rename it is gone. The
    // read-path row shows fcopy reads shipped files, while the traversal row must fail and create
    // nothing.
    op_case cases[] = {
        {"rename to a new folder", [](rs r) { r.put_write("s", "data"); }, [] { return fu::frename("s", "d"); }, true,
         "s", nullptr, "d", "data"},
        {"rename replaces the destination", [](rs r) { r.put_write("s", "new"); r.put_write("d", "old"); },
         [] { return fu::fmove("s", "d"); }, true, "s", nullptr, "d", "new"},
        {"rename of a missing source keeps the destination", [](rs r) { r.put_write("d", "keep"); },
         [] { return fu::frename("s", "d"); }, false, "s", nullptr, "d", "keep"},
        {"rename onto itself", [](rs r) { r.put_write("s", "same"); }, [] { return fu::frename("s", "s"); }, true, "s",
         "same", "s", "same"},
        {"rename of a null name", [](rs r) { r.put_write("d", "keep"); }, [] { return fu::fmove(nullptr, "d"); }, false,
         "s", nullptr, "d", "keep"},
        {"copy from the write path", [](rs r) { r.put_write("s", "abc"); }, [] { return fu::fcopy("s", "d"); }, true, "s",
         "abc", "d", "abc"},
        {"copy from the read path", [](rs r) { r.put_read("dir/s", "shipped"); }, [] { return fu::fcopy("dir/s", "d"); },
         true, "dir/s", nullptr, "d", "shipped"},
        {"copy replaces the destination", [](rs r) { r.put_write("s", "1"); r.put_write("d", "longer old text"); },
         [] { return fu::fcopy("s", "d"); }, true, "s", "1", "d", "1"},
        {"copy of a missing source keeps the destination", [](rs r) { r.put_write("d", "keep"); },
         [] { return fu::fcopy("s", "d"); }, false, "s", nullptr, "d", "keep"},
        {"copy onto itself", [](rs r) { r.put_write("s", "self"); }, [] { return fu::fcopy("s", "s"); }, true, "s",
         "self", "s", "self"},
        {"copy of a traversal name", [](rs r) { test_support::write_file(r.base() + "outside", "secret"); },
         [] { return fu::fcopy("../outside", "d"); }, false, "s", nullptr, "d", nullptr},
        {"copy of an entry only in the database",
         [](rs) {
             // Claims only "packed" (the size 5 is set for every name); the row expects fcopy to
             // fail and create nothing, so the database entry is not copied.
             clib::set_resource_locator([](const char* name, std::uint32_t& size) {
                 size = 5;
                 return std::string(name) == "packed";
             });
         },
         [] { return fu::fcopy("packed", "d"); }, false, "s", nullptr, "d", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh scope per row, so one row's files cannot affect the next.
        test_support::roots_scope r;  // each case on empty roots
        c.setup(r);
        // Cache the destination's state first: the operation must drop it.
        clib::fsize(c.dst, 0);
        // The call's result must match whatever state had been cached for the destination.
        EXPECT_EQ(c.op(), c.result);
        // The source is always checked under the write path: for the read-path row dir/s must not
        // appear there, so copying does not duplicate the source into the write root.
        const std::string src_path = r.write_path(c.src);
        if (c.src_content)
            EXPECT_EQ(read_file(src_path), c.src_content);
        else
            EXPECT_FALSE(exists(src_path));
        const std::string dst_path = r.write_path(c.dst);
        if (c.dst_content) {
            EXPECT_EQ(read_file(dst_path), c.dst_content);
            // fsize after the operation must give the new size, so the entry cached before it was
            // dropped or updated.
            EXPECT_EQ(clib::fsize(c.dst, 0), static_cast<std::int32_t>(std::string(c.dst_content).size()));
        } else {
            EXPECT_FALSE(exists(dst_path));
            // -1 is fsize's answer for a missing file.
            EXPECT_EQ(clib::fsize(c.dst, 0), -1);
        }
        // No temporary file may stay beside the destination, whether the operation succeeded or
        // failed.
        EXPECT_EQ(leftovers(dst_path.substr(0, dst_path.rfind('/'))), std::vector<std::string>());
    }
}

// Both copy and rename must fail when a plain file occupies the destination's folder, and the
// source must survive.
TEST_F(FileOps, CopyFailsWhenTheDestinationFolderCannotBeMade) {
    roots.put_write("s", "abc");
    // The write path of d, whose parent folder is replaced by a file next.
    const std::string dst = roots.write_path("d");
    // A plain file where the destination's folder should be.
    test_support::write_file(dst.substr(0, dst.rfind('/')), "in the way");
    EXPECT_FALSE(fu::fcopy("s", "d"));
    EXPECT_FALSE(fu::frename("s", "d"));
    // The failed rename has neither moved nor removed the source.
    EXPECT_EQ(read_file(roots.write_path("s")), "abc");
}

// 300000 random bytes shipped in the read root are copied into the write root and checked against
// an outside md5sum.
TEST_F(FileOps, CopyOfALargeFileMatchesMd5sum) {
    const std::string bytes = random_bytes(300000, 3);
    roots.put_read("big.bin", bytes);
    ASSERT_TRUE(fu::fcopy("big.bin", "copy.bin"));
    EXPECT_EQ(md5sum_file(roots.write_path("copy.bin")), md5sum_bytes(bytes));
}

TEST_F(FileOps, RemoveDeletesTheNamedFileOnly) {
    roots.put_write("a", "1");
    const std::string plain = roots.base() + "plain";
    test_support::write_file(plain, "2");
    EXPECT_TRUE(fu::fremove("a", 0));
    EXPECT_FALSE(exists(roots.write_path("a")));
    // A second remove of the same name fails because nothing is left to delete.
    EXPECT_FALSE(fu::fremove("a", 0));
    // Flag 1 takes the path as given; plain sits in the base folder, outside the write root.
    EXPECT_TRUE(fu::fremove(plain.c_str(), 1));
    EXPECT_FALSE(exists(plain));
    // A null name fails.
    EXPECT_FALSE(fu::fremove(nullptr, 0));
    EXPECT_FALSE(fu::fremove("", 0));  // never the write root itself
    EXPECT_TRUE(is_folder(roots.write_root()));
}

// ---------------------------------------------------------------------------
// Folders

TEST_F(FileOps, MkdirCreatesMissingFoldersAndAcceptsExistingOnes) {
    // A relative name makes its MD5-form folder pair under the write root.
    const std::string pair = roots.write_path("a/b");
    // Round one creates the folders; round two must accept that they already exist.
    for (int round = 0; round < 2; ++round) {
        EXPECT_TRUE(fu::mkdir("a/b", 0));
        EXPECT_TRUE(is_folder(pair));
    }
    // Three missing levels with a trailing separator, given as a full path.
    const std::string deep = roots.base() + "x/y/z/";
    for (int round = 0; round < 2; ++round) {
        EXPECT_TRUE(fu::mkdir(deep.c_str(), 1));
        EXPECT_TRUE(is_folder(deep));
    }
    // An existing folder that the location cache had recorded as missing.
    const std::string cached = roots.base() + "cached";
    // fsize on a path that does not exist yet, which per the comment above leaves a missing entry
    // in the cache.
    clib::fsize(cached.c_str(), 1);
    // The folder is then made directly, without the cache knowing.
    ASSERT_EQ(::mkdir(cached.c_str(), 0755), 0);
    // mkdir must not trust the stale entry: a sub-folder and the folder itself both succeed.
    EXPECT_TRUE(fu::mkdir((cached + "/inner").c_str(), 1));
    EXPECT_TRUE(fu::mkdir(cached.c_str(), 1));

    // A file in the way is no folder.
    const std::string file = roots.base() + "file";
    test_support::write_file(file, "x");
    // A regular file with the folder's name fails, and so does any folder under it.
    EXPECT_FALSE(fu::mkdir(file.c_str(), 1));
    EXPECT_FALSE(fu::mkdir((file + "/sub").c_str(), 1));
    EXPECT_FALSE(fu::mkdir(nullptr, 1));
}

TEST_F(FileOps, MkfiledirMakesTheFoldersOfAFilePath) {
    const std::string target = roots.write_path("x.cfg");
    // The third argument is the separator; only the folder part of x.cfg's write path is made.
    EXPECT_TRUE(fu::mkfiledir("x.cfg", 0, '/'));
    EXPECT_TRUE(is_folder(target.substr(0, target.rfind('/'))));
    // The file itself is never created.
    EXPECT_FALSE(exists(target));

    const std::string abs = roots.base() + "p/q/file.txt";
    EXPECT_TRUE(fu::mkfiledir(abs.c_str(), 1, '/'));
    EXPECT_TRUE(is_folder(roots.base() + "p/q"));
    EXPECT_FALSE(exists(abs));

    // Without a separator there is no folder to make (and none is made).
    char cwd[4096];
    // The next step changes the working folder, so it is saved here and restored for later tests.
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(::chdir(roots.base().c_str()), 0);
    // A bare relative name with no '/' succeeds without creating anything in the working folder.
    EXPECT_TRUE(fu::mkfiledir("lonely.txt", 1, '/'));
    EXPECT_FALSE(exists(roots.base() + "lonely.txt"));
    // Restores the working folder.
    ASSERT_EQ(::chdir(cwd), 0);
    EXPECT_FALSE(fu::mkfiledir(nullptr, 1, '/'));
}

TEST_F(FileOps, RemoveFolderNeverFollowsLinks) {
    const std::string b = roots.base();
    // A file outside the tree, reached from inside it only through a link.
    test_support::write_file(b + "keep.txt", "precious");
    // A separate temporary folder, reached from inside the tree through a folder link.
    test_support::temp_dir outside;
    outside.write("inner/keep.txt", "precious too");

    // Recursive removal must succeed; non-recursive removal must fail on this non-empty tree.
    struct {
        const char* what;
        bool recursive;
        bool result;
    } cases[] = {{"recursive", true, true}, {"not recursive", false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The same tree is rebuilt each round; by then the earlier round's tree has been removed.
        const std::string top = b + "tree";
        ASSERT_TRUE(fu::mkdir((top + "/a/b/c").c_str(), 1));
        test_support::write_file(top + "/f1", "1");
        test_support::write_file(top + "/a/f2", "2");
        test_support::write_file(top + "/a/b/c/f3", "3");
        // A link to an outside folder: a removal that followed it would delete inner/keep.txt.
        ASSERT_EQ(::symlink(outside.path().c_str(), (top + "/a/link_to_folder").c_str()), 0);
        // A link to a file outside the tree; removing the link must leave the file.
        ASSERT_EQ(::symlink((b + "keep.txt").c_str(), (top + "/a/b/link_to_file").c_str()), 0);

        EXPECT_EQ(fu::remove_folder(top.c_str(), c.recursive), c.result);
        // The tree is gone exactly when removal reported success.
        EXPECT_EQ(exists(top), !c.result);
        EXPECT_EQ(read_file(b + "keep.txt"), "precious");
        // Both link targets keep their content in both rounds.
        EXPECT_EQ(read_file(outside.file("inner/keep.txt")), "precious too");
        if (!c.result) {
            // Clears the tree left by the failed non-recursive call.
            ASSERT_TRUE(fu::remove_folder(top.c_str(), true));
        }
    }

    // A link given as the folder is not entered.
    const std::string link = b + "link";
    // A link named as the folder itself.
    ASSERT_EQ(::symlink(outside.path().c_str(), link.c_str()), 0);
    EXPECT_FALSE(fu::remove_folder(link.c_str(), true));
    // A trailing separator, which makes the system resolve the link, is refused too.
    EXPECT_FALSE(fu::remove_folder((link + "/").c_str(), true));
    EXPECT_EQ(read_file(outside.file("inner/keep.txt")), "precious too");
    // A missing folder and a null name both fail.
    EXPECT_FALSE(fu::remove_folder((b + "missing").c_str(), true));
    EXPECT_FALSE(fu::remove_folder(nullptr, true));
}

// The writers that take a name refuse one whose place in the write path
// holds a symbolic link (at the file or at its prefix folder): nothing is
// written behind the link, and the link stays.
TEST_F(FileOps, WritersRefuseALinkedPlace) {
    // Holds the real file that the links point to.
    test_support::temp_dir outside;
    outside.write("keep.txt", "precious");
    // Write paths of two names: one place will itself be a link, the other will have its parent
    // folder replaced by a link.
    const std::string at_file = roots.write_path("linked_file.cfg");
    const std::string at_folder = roots.write_path("linked_folder.cfg");
    // Only the first name's folder is made; the symlink below succeeds only if the second name's
    // folder place is still free.
    ASSERT_TRUE(fu::mkfiledir("linked_file.cfg", 0));
    // The file's own place becomes a link to keep.txt.
    ASSERT_EQ(::symlink(outside.file("keep.txt").c_str(), at_file.c_str()), 0);
    // The second name's folder becomes a link to the outside folder.
    ASSERT_EQ(::symlink(outside.path().c_str(), at_folder.substr(0, at_folder.rfind('/')).c_str()), 0);
    for (const char* name : {"linked_file.cfg", "linked_folder.cfg"}) {
        SCOPED_TRACE(name);
        // Both names are reported as linked.
        EXPECT_TRUE(clib::is_linked_write_name(name));
        // write_file writes 0 bytes.
        EXPECT_EQ(fu::write_file(name, "new", 3, 0, 1, 1), 0u);
        clib::config_file config;
        // Loading and setting still succeed; only the save is refused.
        ASSERT_EQ(config.load(name), 1);
        ASSERT_EQ(config.set("g", "k", "v"), 1);
        EXPECT_EQ(config.save(name, 0), 0);
        // Opening the stored file fails with a negative result, even for reading.
        EXPECT_LT(fu::open_stored_file(name, O_RDONLY), 0);
    }
    // keep.txt is unchanged, and the outside folder still holds only that one file.
    EXPECT_EQ(read_file(outside.file("keep.txt")), "precious");
    clib::list<std::string> files;
    fu::list_files(outside.path().c_str(), files);
    EXPECT_EQ(files.size(), 1u) << "nothing made behind the prefix link";
    // A name with no link in its place, and the empty name, are not linked.
    EXPECT_FALSE(clib::is_linked_write_name("plain.cfg"));
    EXPECT_FALSE(clib::is_linked_write_name(""));
}

// fsize first caches the file at size 1; removing its whole folder must drop that entry, so fsize
// then reports -1.
TEST_F(FileOps, RemoveFolderForgetsTheFilesItRemoved) {
    roots.put_write("gone.png", "x");
    EXPECT_EQ(clib::fsize("gone.png", 0), 1);
    const std::string path = roots.write_path("gone.png");
    EXPECT_TRUE(fu::remove_folder(path.substr(0, path.rfind('/')).c_str(), true));
    EXPECT_EQ(clib::fsize("gone.png", 0), -1);
}

TEST_F(FileOps, ListingGivesFilesAndFoldersWithFullPaths) {
    // A base folder with two sub-folders (one nested), three files, a link to a file and a link
    // back to the top.
    const std::string d = roots.base() + "dir";
    ASSERT_TRUE(fu::mkdir((d + "/sub1/deep").c_str(), 1));
    ASSERT_TRUE(fu::mkdir((d + "/sub2").c_str(), 1));
    test_support::write_file(d + "/a.txt", "a");
    test_support::write_file(d + "/b.txt", "b");
    test_support::write_file(d + "/sub1/c.txt", "c");
    // link.txt points at a.txt and is listed among the files.
    ASSERT_EQ(::symlink((d + "/a.txt").c_str(), (d + "/link.txt").c_str()), 0);
    // loop points back at d, so following it would list folders without end.
    ASSERT_EQ(::symlink(d.c_str(), (d + "/sub2/loop").c_str()), 0);

    // Listing order is not fixed, so results are sorted before comparing.
    auto sorted = [](const clib::list<std::string>& l) {
        std::vector<std::string> v(l.begin(), l.end());
        std::sort(v.begin(), v.end());
        return v;
    };
    // With and without a trailing separator, the paths come back with a single '/' between parts.
    for (const std::string& folder : {d, d + "/"}) {
        SCOPED_TRACE(folder);
        clib::list<std::string> files;
        EXPECT_TRUE(fu::list_files(folder.c_str(), files));
        // Top level only: c.txt inside sub1 is not included.
        EXPECT_EQ(sorted(files), (std::vector<std::string>{d + "/a.txt", d + "/b.txt", d + "/link.txt"}));

        clib::list<std::string> flat;
        // Non-recursive: only the two direct sub-folders.
        EXPECT_TRUE(fu::list_folders(folder.c_str(), flat, false));
        EXPECT_EQ(sorted(flat), (std::vector<std::string>{d + "/sub1", d + "/sub2"}));

        // Depth first: each folder right before its own sub-folders; the loop
        // link is not followed.
        clib::list<std::string> deep;
        EXPECT_TRUE(fu::list_folders(folder.c_str(), deep, true));
        std::vector<std::string> v(deep.begin(), deep.end());
        // Three entries: sub1, sub1/deep and sub2; loop is neither listed nor entered.
        ASSERT_EQ(v.size(), 3u);
        auto at = std::find(v.begin(), v.end(), d + "/sub1");
        ASSERT_NE(at, v.end());
        ASSERT_NE(at + 1, v.end());
        // deep comes right after its parent.
        EXPECT_EQ(*(at + 1), d + "/sub1/deep");
    }
    // Shared by the failing calls; it must still be empty at the end.
    clib::list<std::string> out;
    EXPECT_FALSE(fu::list_files((d + "/missing").c_str(), out));
    EXPECT_FALSE(fu::list_folders((d + "/missing").c_str(), out, true));
    // A file is not a folder to list.
    EXPECT_FALSE(fu::list_folders((d + "/a.txt").c_str(), out, true));
    EXPECT_FALSE(fu::list_files("", out));  // never the file system's root
    EXPECT_TRUE(out.empty());
}

// ---------------------------------------------------------------------------
// Whole-buffer writes

TEST_F(FileOps, WriteFileStoresExactlyTheBytes) {
    // The system page size, around which the sizes below are picked.
    const std::uint32_t page = fu::system_page_size();
    // Sizes on both sides of one page and far beyond it; the last write_file argument varies,
    // including 0.
    struct {
        std::uint32_t size;
        std::uint32_t pages;
    } cases[] = {{1, 4}, {100, 4}, {page - 1, 4}, {page, 4}, {page + 1, 1}, {200000, 4}, {200000, 0}, {300007, 3}};
    // The seed, and with it the file name, changes for each case.
    int seed = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "size " << c.size << " pages " << c.pages);
        const std::string bytes = random_bytes(c.size, ++seed);
        const std::string name = "dl/" + std::to_string(seed) + ".bin";
        // A write-path name; the call returns the bytes written, here the full size.
        EXPECT_EQ(fu::write_file(name.c_str(), bytes.data(), c.size, 0, 1, c.pages), c.size);
        EXPECT_EQ(md5sum_file(roots.write_path(name)), md5sum_bytes(bytes));
        // An absolute path, with missing folders, and replacing a longer file.
        const std::string abs = roots.base() + "abs/" + std::to_string(seed) + "/f.bin";
        // Makes the missing folders, then puts a file 5000 bytes longer than the new content
        // there.
        ASSERT_TRUE(fu::mkfiledir(abs.c_str(), 1));
        test_support::write_file(abs, std::string(c.size + 5000, 'z'));
        // A full path this time; the longer old file must be cut to exactly the new bytes.
        EXPECT_EQ(fu::write_file(abs.c_str(), bytes.data(), c.size, 1, 1, c.pages), c.size);
        // EXPECT_TRUE avoids printing up to 300007 bytes when they differ.
        EXPECT_TRUE(read_file(abs) == bytes);
        // No temporary file remains next to the target.
        EXPECT_EQ(leftovers(abs.substr(0, abs.rfind('/'))), std::vector<std::string>());
    }
}

TEST_F(FileOps, FailedWriteLeavesTheOldFileAndNoTemporary) {
    const std::string folder = roots.base() + "w";
    // A folder sits where the target file should go.
    ASSERT_TRUE(fu::mkdir((folder + "/target_is_a_folder").c_str(), 1));
    const std::string big(300000, 'b');
    // A small and a large write both give 0 and leave the folder in place with no temporaries.
    for (std::uint32_t size : {10u, 300000u}) {
        SCOPED_TRACE(size);
        EXPECT_EQ(fu::write_file((folder + "/target_is_a_folder").c_str(), big.data(), size, 1, 1, 4), 0u);
        EXPECT_TRUE(is_folder(folder + "/target_is_a_folder"));
        EXPECT_EQ(leftovers(folder), std::vector<std::string>());
    }
    test_support::write_file(folder + "/old", "old");
    // Null data, zero size and a null name each write 0 bytes.
    EXPECT_EQ(fu::write_file((folder + "/old").c_str(), nullptr, 10, 1, 1, 4), 0u);
    EXPECT_EQ(fu::write_file((folder + "/old").c_str(), big.data(), 0, 1, 1, 4), 0u);
    EXPECT_EQ(fu::write_file(nullptr, big.data(), 10, 1, 1, 4), 0u);
    // The old file survives all three.
    EXPECT_EQ(read_file(folder + "/old"), "old");
}

// The positioned-write replacement: exact bytes of any size (0 included)
// over a longer old file, nothing left beside it; failures keep the old file.
TEST_F(FileOps, ReplaceFileContentsStoresExactlyTheBytes) {
    const std::string folder = roots.base() + "r";
    ASSERT_TRUE(fu::mkdir(folder.c_str(), 1));
    int seed = 0;
    // Sizes 0, 1, 4096 and 3 MiB + 7 (3145735 bytes), each written over an old file 5000 bytes
    // longer.
    for (std::size_t size : {std::size_t(0), std::size_t(1), std::size_t(4096), std::size_t(3u << 20) + 7}) {
        SCOPED_TRACE(size);
        const std::string bytes = random_bytes(size, ++seed);
        const std::string path = folder + "/f.bin";
        test_support::write_file(path, std::string(size + 5000, 'z'));
        // Takes a full path.
        EXPECT_TRUE(fu::replace_file_contents(path, bytes.data(), size));
        // The digests match only if the old tail is gone.
        EXPECT_EQ(md5sum_file(path), md5sum_bytes(bytes));
        EXPECT_EQ(leftovers(folder), std::vector<std::string>());
    }
    ASSERT_TRUE(fu::mkdir((folder + "/a_folder").c_str(), 1));
    test_support::write_file(folder + "/old", "old");
    // Each failure must return false and leave no temporary file.
    const struct {
        const char* what;
        std::string path;
        const char* data;
        std::uint64_t size;
    } failures[] = {
        {"target is a folder", folder + "/a_folder", "abc", 3},
        {"folder missing", folder + "/none/f", "abc", 3},
        {"no data", folder + "/old", nullptr, 3},
        {"empty path", "", "abc", 3},
    };
    for (const auto& f : failures) {
        SCOPED_TRACE(f.what);
        EXPECT_FALSE(fu::replace_file_contents(f.path, f.data, f.size));
        EXPECT_EQ(leftovers(folder), std::vector<std::string>());
    }
    // The folder target and the old file are untouched.
    EXPECT_TRUE(is_folder(folder + "/a_folder"));
    EXPECT_EQ(read_file(folder + "/old"), "old");
}

TEST_F(FileOps, ChunkedCopiesMoveWhatTheStreamHolds) {
    const std::string bytes = random_bytes(5000, 9);
    const std::string path = roots.base() + "chunked.bin";
    // Opened for binary writing; the chunked helpers take a FILE*.
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    // Returns the count written, all 5000.
    EXPECT_EQ(fu::fwrite_chunked(bytes.data(), 5000, f), 5000u);
    // Null data writes 0.
    EXPECT_EQ(fu::fwrite_chunked(nullptr, 5000, f), 0u);
    std::fclose(f);
    EXPECT_EQ(read_file(path), bytes);

    f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    // A buffer bigger than the file.
    std::string back(8000, '\0');
    EXPECT_EQ(fu::fread_chunked(&back[0], 8000, f), 5000u);  // stops at the end of the file
    EXPECT_EQ(back.substr(0, 5000), bytes);
    // A null FILE gives 0.
    EXPECT_EQ(fu::fread_chunked(&back[0], 10, nullptr), 0u);
    std::fclose(f);
}

// ---------------------------------------------------------------------------
// Mapped files

TEST_F(FileOps, RegionMapsFromTheAlignedOffset) {
    const std::string bytes = random_bytes(200000, 5);
    const std::string path = roots.base() + "mapped.bin";
    test_support::write_file(path, bytes);

    // Built with a path but not yet opened, so it has no object.
    fu::gfile_map* map = new fu::gfile_map(path.c_str());
    EXPECT_EQ(map->get_object(), nullptr);
    ASSERT_TRUE(map->open(nullptr));  // opens the remembered path
    // A second open on an open map also succeeds.
    ASSERT_TRUE(map->open(nullptr));
    // The granularity is at least 64 KiB: 65536 on systems with 4 KiB pages.
    EXPECT_EQ(map->get_page_size(), std::max<std::uint32_t>(fu::system_page_size(), 65536));

    // With 65536 granularity: 131072 + 68928 ends exactly at 200000, 199990 + 10 fits, 199990 + 11
    // runs one byte past the file, 300000 starts beyond it, and size 0 is refused.
    struct {
        std::uint32_t offset, size;
        bool mapped;
    } cases[] = {{70000, 10, true}, {0, 200000, true}, {131072, 68928, true}, {199990, 10, true},
                 {199990, 11, false}, {300000, 1, false}, {0, 0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.offset << "+" << c.size);
        fu::gmap_region* region = new fu::gmap_region(map, c.offset, c.size);
        const std::uint32_t gran = map->get_page_size();
        // The aligned offset and length are computed even for regions that fail: for 300000 + 1
        // the aligned offset is 262144 and the length 1 + 37856 = 37857.
        EXPECT_EQ(region->get_aligned_offset(), c.offset / gran * gran);
        // The length runs from the aligned offset to the requested end: for 70000 + 10 it is 4464
        // + 10 = 4474.
        EXPECT_EQ(region->get_length(), c.size + c.offset % gran);
        if (c.mapped) {
            ASSERT_NE(region->get_base(), nullptr);
            const char* p = static_cast<const char*>(region->get_address(0));
            // Address 0 is the requested offset, offset % gran bytes into the mapping.
            EXPECT_EQ(p, static_cast<const char*>(region->get_base()) + c.offset % gran);
            EXPECT_EQ(std::string(p, c.size), bytes.substr(c.offset, c.size));
            EXPECT_NE(region->get_address(c.size), nullptr);  // one past the end
            // One byte further is refused.
            EXPECT_EQ(region->get_address(c.size + 1), nullptr);
        } else {
            EXPECT_EQ(region->get_base(), nullptr);
            EXPECT_EQ(region->get_address(0), nullptr);
        }
        // Releases the region; the map still has the test's reference.
        region->del_ref();
    }
    // The spot from the layout's own example: 10 bytes at 70000 with 64 KiB pages.
    if (map->get_page_size() == 65536) {
        // The same numbers written out: 70000 - 65536 = 4464.
        fu::gmap_region* region = new fu::gmap_region(map, 70000, 10);
        EXPECT_EQ(region->get_aligned_offset(), 65536u);
        EXPECT_EQ(region->get_length(), 4474u);
        EXPECT_EQ(static_cast<const char*>(region->get_address(0)) - static_cast<const char*>(region->get_base()),
                  4464);
        region->del_ref();
    }

    // A region keeps its map alive after the caller lets go.
    fu::gmap_region* kept = new fu::gmap_region(map, 10, 20);
    // The test drops its map reference; the region's own keeps the file readable.
    map->del_ref();
    ASSERT_NE(kept->get_address(0), nullptr);
    EXPECT_EQ(std::string(static_cast<const char*>(kept->get_address(0)), 20), bytes.substr(10, 20));
    // Releases the last use of the region.
    kept->del_ref();
}

TEST_F(FileOps, MapsThatCannotOpen) {
    // No path is remembered, so open(nullptr) has nothing to open.
    fu::gfile_map* empty = new fu::gfile_map();
    EXPECT_FALSE(empty->open(nullptr));
    EXPECT_FALSE(empty->open((roots.base() + "missing").c_str()));
    // A region on a map that never opened has no address.
    fu::gmap_region* region = new fu::gmap_region(empty, 0, 10);
    EXPECT_EQ(region->get_address(0), nullptr);
    region->del_ref();
    empty->del_ref();
    // open_object returns null for a missing file and for a null path.
    EXPECT_EQ(fu::open_object((roots.base() + "missing").c_str()), nullptr);
    EXPECT_EQ(fu::open_object(nullptr), nullptr);
}

TEST_F(FileOps, LiveObjectCountIsExactAcrossThreads) {
    const std::string path = roots.base() + "counted.bin";
    test_support::write_file(path, "counted");
    // The count of live mapping objects before; open_object adds one.
    const std::int32_t before = fu::gmap_object::get_count();
    fu::gmap_object* one = fu::open_object(path.c_str());
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(fu::gmap_object::get_count(), before + 1);

    std::vector<std::thread> threads;
    // Four threads each create, open and release 500 maps (2000 in all); the count returning to
    // before + 1 shows no update was lost.
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&path] {
            for (int i = 0; i < 500; ++i) {
                fu::gfile_map* map = new fu::gfile_map(path.c_str());
                // The result is not checked; only the count matters.
                map->open(nullptr);
                map->del_ref();
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(fu::gmap_object::get_count(), before + 1);
    // Releasing the first object brings the count back to where it started.
    one->del_ref();
    EXPECT_EQ(fu::gmap_object::get_count(), before);
}

}  // namespace
