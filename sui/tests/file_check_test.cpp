// The file check the UI's readers run before reading a file, on real files.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "clib/file/paths.h"
#include "roots_fixture.h"
#include "sui/util/file_header_util.h"
#include "test_support.h"

namespace {

// The 44-byte header: u16 header size, u16 version, u32 body size, u8 kind.
std::string header(std::uint16_t header_size, std::uint32_t body_size, std::uint8_t kind) {
    // The header is little-endian: bytes 0-1 hold the header size, byte 2 the version 1, bytes 4-7
    // the body size and byte 8 the kind. All other bytes stay zero, and the string is 44 bytes
    // even when header_size says more.
    std::string h(44, '\0');
    h[0] = char(header_size & 0xFF);
    h[1] = char(header_size >> 8);
    h[2] = 1;
    for (int i = 0; i < 4; ++i) h[4 + i] = char((body_size >> (8 * i)) & 0xFF);
    h[8] = char(kind);
    return h;
}

class FileCheck : public test_support::roots_test {};

TEST_F(FileCheck, HeaderKindsAndLengths) {
    struct Case {
        const char* what;
        std::string bytes;
        std::uint8_t kind;   // expected kind passed in
        bool ok;
        std::uint8_t found;  // kind reported back
    };
    // A file passes only when its length equals header size plus body size and the kind is
    // accepted. For example 44 + 5 = 49 passes, while 50 or 48 fail. In the longer case the
    // 48-byte header takes "1234" as its tail, and 48 + 1 = 49.
    const Case cases[] = {
        {"43 bytes", std::string(43, '\0'), 2, false, 2},
        {"header only, body 0", header(44, 0, 2), 2, true, 2},
        {"with a body", header(44, 5, 2) + "abcde", 2, true, 2},
        {"kind mismatch", header(44, 5, 2) + "abcde", 1, false, 1},
        {"any kind", header(44, 5, 13) + "abcde", 30, true, 13},
        {"one byte more in the file", header(44, 5, 2) + "abcdef", 2, false, 2},
        {"one byte less in the file", header(44, 5, 2) + "abcd", 2, false, 2},
        {"a longer header counted", header(48, 1, 2) + "1234" + "x", 2, true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        roots.put_write("img/a.png", c.bytes);
        const std::string path = roots.write_path("img/a.png");
        // kind is both input and output: the check reads it as the expected kind and writes back
        // the file's kind.
        std::uint8_t kind = c.kind;
        std::uint32_t size = 0;
        EXPECT_EQ(sui::file_header_util::check_and_remove(path.c_str(), &kind, &size), c.ok);
        EXPECT_EQ(kind, c.found);
        // The reported size is the file's real length, even for a failing file such as the 43-byte
        // one.
        EXPECT_EQ(size, c.bytes.size());
        // A failing downloaded file is removed so that a new download replaces it.
        EXPECT_EQ(std::filesystem::exists(path), c.ok);
    }
}

TEST_F(FileCheck, UnopenableAndShippedFilesAreKept) {
    const std::string missing = roots.write_path("none.png");
    // A missing path and a directory both fail here.
    EXPECT_FALSE(sui::file_header_util::check_and_remove(missing.c_str(), std::uint8_t(2)));
    EXPECT_FALSE(sui::file_header_util::check_and_remove(roots.write_root().c_str(), std::uint8_t(2)));

    test_support::log_capture log;
    // The header claims 44 + 9 = 53 bytes but the file holds 45, so the check fails. Because the
    // file is under the read root, it is logged and kept rather than removed.
    roots.put_read("img/bad.png", header(44, 9, 2) + "x");
    const std::string shipped = roots.read_path("img/bad.png");
    EXPECT_FALSE(sui::file_header_util::check_and_remove(shipped.c_str(), std::uint8_t(2)));
    EXPECT_TRUE(std::filesystem::exists(shipped));
    EXPECT_TRUE(log.contains("header_file_size:53"));
    EXPECT_TRUE(log.contains("keeping bad read-path file"));
}

}  // namespace
