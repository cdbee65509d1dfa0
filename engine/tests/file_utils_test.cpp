// File location under the read root and whole-file reads.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "clib/file/paths.h"
#include "clib/memory/memory_manager.h"
#include "engine/platform/file_utils.h"
#include "roots_fixture.h"
#include "test_support.h"

namespace {

TEST(FileUtilsPaths, RelativePathsLandUnderTheReadRoot) {
    struct Case {
        const char* root;
        const char* path;
        const char* expected;
    };
    const Case cases[] = {
        {"/game/res/", "ui/x.png", "/game/res/ui/x.png"},
        {"/game/res", "ui/x.png", "/game/res/ui/x.png"},
        {"/game/res/", "./logic/e.sdt", "/game/res/logic/e.sdt"},
        {"/game/res/", "/var/x.png", "/var/x.png"},
        {"", "ui/x.png", "ui/x.png"},
        {"/game/res/", "", "/game/res/"},
    };
    for (const Case& c : cases) EXPECT_EQ(engine::joinResourcePath(c.root, c.path), c.expected) << c.path;

    engine::FileUtils* files = engine::FileUtils::sharedFileUtils();
    files->setResourceRoot("/game/res/");
    const char* first = files->fullPathFromRelativePath("ui/a.png");
    const char* second = files->fullPathFromRelativePath("ui/b.png");
    // Each text stays valid while the utilities live.
    EXPECT_STREQ(first, "/game/res/ui/a.png");
    EXPECT_STREQ(second, "/game/res/ui/b.png");
    std::string out;
    EXPECT_TRUE(files->getFullPath("c.png", out));
    EXPECT_EQ(out, "/game/res/c.png");

    // Without a root of its own the utilities follow clib's read path.
    files->setResourceRoot("");
    const std::string saved = clib::get_read_path();
    clib::set_read_path("/bundle/");
    EXPECT_STREQ(files->fullPathFromRelativePath("config/init.config"), "/bundle/config/init.config");
    clib::set_read_path(saved.c_str());
    engine::FileUtils::purgeFileUtils();
}

TEST(FileUtilsRead, WholeFilesAndFailuresThatNeverBlock) {
    test_support::temp_dir dir;
    dir.write("data.bin", std::string("abc\0def", 7));
    dir.write("empty.bin", "");
    ASSERT_EQ(mkfifo(dir.file("pipe").c_str(), 0600), 0);
    engine::FileUtils* files = engine::FileUtils::sharedFileUtils();
    clib::memory_manager& pool = clib::memory_manager::get_mutable_instance();

    unsigned long size = 99;
    unsigned char* data = files->getFileData(dir.file("data.bin").c_str(), "rb", &size);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(size, 7u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), size), std::string("abc\0def", 7));
    pool.free(data);

    data = files->getFileData(dir.file("empty.bin").c_str(), "rb", &size);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(size, 0u);
    pool.free(data);

    // Missing files, folders and pipes fail at once with one log line each.
    for (const char* name : {"missing.png", "", "pipe"}) {
        test_support::log_capture log;
        const std::string path = dir.file(name);
        size = 99;
        EXPECT_EQ(files->getFileData(path.c_str(), "rb", &size), nullptr) << name;
        EXPECT_EQ(size, 0u);
        EXPECT_TRUE(log.contains("Notification: Get data from file(" + path + ") failed!")) << name;
    }
    engine::FileUtils::purgeFileUtils();
}

// Textures and other engine files found below the write root are read
// without following a link there (a prefix folder swapped for a link out,
// after the look-up); the read root's own links are followed as before.
TEST(FileUtilsRead, ALinkBelowTheWriteRootIsNotFollowed) {
    test_support::roots_scope roots;
    test_support::temp_dir outside;
    const std::string stored = roots.write_path("tex.png");
    const std::string prefix = stored.substr(0, stored.rfind('/'));
    outside.write(stored.substr(prefix.size() + 1), "outside");
    ASSERT_EQ(::symlink(outside.path().c_str(), prefix.c_str()), 0);
    ASSERT_EQ(::symlink(outside.path().c_str(), (roots.read_root() + "linked").c_str()), 0);
    engine::FileUtils* files = engine::FileUtils::sharedFileUtils();
    unsigned long size = 99;
    EXPECT_EQ(files->getFileData(stored.c_str(), "rb", &size), nullptr);
    const std::string shipped = roots.read_root() + "linked/" + stored.substr(prefix.size() + 1);
    unsigned char* data = files->getFileData(shipped.c_str(), "rb", &size);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), size), "outside");
    clib::memory_manager::get_mutable_instance().free(data);
    engine::FileUtils::purgeFileUtils();
}

}  // namespace
