// The 44-byte file header, the script container check and the word scramble.
#include "clib/file/file_header.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "clib/stream/mem_stream.h"
#include "test_support.h"

namespace {

using clib::file_util::file_header;
using test_support::from_hex;
using test_support::to_hex;

// Fills a file_header and serialises it into 44 bytes, checking that write advances the offset by
// exactly 44. The key must hold at least 16 bytes because 16 are copied.
std::string header_bytes(std::uint16_t header_size, std::uint16_t version, std::uint32_t body_size, std::uint8_t kind,
                         std::uint8_t mode, const std::string& key = std::string(16, '\0')) {
    file_header h;
    h.header_size = header_size;
    h.version = version;
    h.body_size = body_size;
    h.kind = kind;
    h.mode = mode;
    std::memcpy(h.key, key.data(), 16);
    std::string out(44, '\0');
    std::uint32_t offset = 0;
    h.write(reinterpret_cast<std::uint8_t*>(&out[0]), &offset);
    EXPECT_EQ(offset, 44u);
    return out;
}

// Runs the scramble in place on a copy and returns that copy, leaving the caller's data unchanged.
std::string scrambled(std::string data, const std::string& key) {
    clib::file_util::word_xor_scramble(&data[0], static_cast<std::int32_t>(data.size()), key.data(),
                                       static_cast<std::int32_t>(key.size()));
    return data;
}

TEST(FileHeader, DefaultHeaderBytesAndRoundTrip) {
    file_header h;
    EXPECT_EQ(h.get_size(), 44);
    std::string out(50, '\x55');
    std::uint32_t offset = 3;
    // Writing at offset 3 into 50 bytes of 0x55 must advance to 47, fill only bytes 3–46 and leave
    // byte 47 as it was.
    h.write(reinterpret_cast<std::uint8_t*>(&out[0]), &offset);
    EXPECT_EQ(offset, 47u);
    EXPECT_EQ(to_hex(out.substr(3, 12)), "2c000100000000000600" "0000");
    EXPECT_EQ(out.substr(15, 32), std::string(32, '\0'));
    EXPECT_EQ(out[47], '\x55');

    std::string bytes = header_bytes(44, 1, 0x01020304, 3, 2, from_hex("00112233445566778899aabbccddeeff"));
    // Bytes 10 and 40 are set to arbitrary values; parse followed by write must reproduce them
    // unchanged.
    bytes[10] = 'r';
    bytes[40] = 's';
    file_header back;
    back.parse(reinterpret_cast<const std::uint8_t*>(bytes.data()));
    EXPECT_EQ(back.body_size, 0x01020304u);
    EXPECT_EQ(back.kind, 3);
    EXPECT_EQ(back.mode, 2);
    EXPECT_EQ(back.key[15], 0xff);
    std::string again(44, '\0');
    offset = 0;
    back.write(reinterpret_cast<std::uint8_t*>(&again[0]), &offset);
    EXPECT_EQ(again, bytes);  // reserved bytes are carried along
}

TEST(FileHeader, ScrambleVectors) {
    const std::string key = from_hex("0102030405060708090a0b0c0d0e0f10");
    // 22 bytes: words 0-4 (word 0 only XORed, words 1-3 complemented too,
    // word 4 back on key word 0) and 2 trailing bytes left alone.
    EXPECT_EQ(to_hex(scrambled(from_hex("101112131415161718191a1b1c1d1e1f202122232425"), key)),
              "11131117eeeceee0eeeceee8eeeceef0212321272425");
    // A key of 4 bytes repeats its one word.
    EXPECT_EQ(to_hex(scrambled(from_hex("0000000000000000"), from_hex("01000000"))), "01000000feffffff");

    // In each of these cases the routine leaves the data as it was.
    struct {
        const char* what;
        std::string data;
        std::string key;
    } untouched[] = {
        {"length below 4", from_hex("010203"), key},
        {"key shorter than 4 bytes", from_hex("0102030405060708"), from_hex("010203")},
        {"empty key", from_hex("0102030405060708"), ""},
    };
    for (const auto& c : untouched) EXPECT_EQ(scrambled(c.data, c.key), c.data) << c.what;
    // A null data pointer returns 1.
    EXPECT_EQ(clib::file_util::word_xor_scramble(nullptr, 8, key.data(), 16), 1);
}

TEST(FileHeader, DoubleScrambleRestoresAtAnyAlignment) {
    const std::string key = from_hex("a1b2c3d4e5f60718293a4b5c6d7e8f90");
    std::string data;
    for (int i = 0; i < 1001; ++i) data += static_cast<char>(i * 7 + 3);
    // Shifting the start by 0–3 bytes gives every alignment. 1001 bytes is 250 whole words and one
    // trailing byte, and scrambling twice must restore the data, so the routine is its own
    // inverse.
    for (std::size_t shift = 0; shift < 4; ++shift) {
        std::string buf = std::string(shift, 'x') + data;
        char* p = &buf[shift];
        clib::file_util::word_xor_scramble(p, 1001, key.data(), 16);
        EXPECT_NE(buf.substr(shift), data);
        EXPECT_EQ(buf.substr(shift + 1000), data.substr(1000));  // trailing byte untouched
        clib::file_util::word_xor_scramble(p, 1001, key.data(), 16);
        EXPECT_EQ(buf.substr(shift), data) << "shift " << shift;
    }
}

TEST(FileHeader, ContainerAcceptance) {
    const std::string body = "print('hello')\n";
    const auto n = static_cast<std::uint32_t>(body.size());
    struct {
        const char* what;
        std::string file;
        std::uint32_t body_at;  // 0: not a container
    } cases[] = {
        {"valid, mode 0", header_bytes(44, 1, n, 3, 0) + body, 44},
        {"one-byte body", header_bytes(44, 1, 1, 3, 0) + "x", 44},
        {"header only (44 bytes)", header_bytes(44, 1, 0, 3, 0), 0},
        {"kind 2 (UI library)", header_bytes(44, 1, n, 2, 0) + body, 0},
        {"kind 6 (database)", header_bytes(44, 1, n, 6, 0) + body, 0},
        {"version 2", header_bytes(44, 2, n, 3, 0) + body, 0},
        {"body_size one less", header_bytes(44, 1, n - 1, 3, 0) + body, 0},
        {"body_size one more", header_bytes(44, 1, n + 1, 3, 0) + body, 0},
        {"longer header", header_bytes(48, 1, n, 3, 0) + "abcd" + body, 48},
        {"header_size 43", header_bytes(43, 1, n + 1, 3, 0) + body, 0},
        {"header_size 0", header_bytes(0, 1, n + 44, 3, 0) + body, 0},
        // body_size matches the data size minus header_size taken modulo 2^32.
        {"header_size beyond the data", header_bytes(0xFFFF, 1, std::uint32_t(44 + n - 0xFFFF), 3, 2) + body, 0},
        {"too short", std::string("x"), 0},
    };
    // check_script_container returns the body offset, or 0 when the data is not accepted. The one
    // case that needs a worked number is the 0xFFFF header: with n = 15 the file is 59 bytes, and
    // 59 − 65535 wraps to 4294901820, which matches body_size, yet the container is still
    // rejected.
    for (const auto& c : cases) {
        std::string copy = c.file;
        auto* data = reinterpret_cast<std::uint8_t*>(&copy[0]);
        EXPECT_EQ(clib::file_util::check_script_container(data, copy.size()), c.body_at) << c.what;
        // unpack returns data plus that offset, which is data itself when there is no container.
        // Every case here is mode 0 or rejected, so the bytes must stay as they were.
        std::uint8_t* text = clib::file_util::unpack_script_container(data, copy.size());
        EXPECT_EQ(text, data + c.body_at) << c.what;
        EXPECT_EQ(copy, c.file) << c.what << ": the data must not change";  // mode 0 or no container
    }
}

TEST(FileHeader, ScrambledContainerFromThePackerUnpacks) {
    test_support::temp_dir dir;
    std::string body;
    // 203 bytes is 50 words and 3 trailing bytes, so the packer's output also covers the tail left
    // alone.
    for (int i = 0; i < 203; ++i) body += static_cast<char>('a' + i % 26);
    dir.write("plain.lua", body);
    const std::string tool = test_support::shell_quote(test_support::tools_dir() + "/mkresdb.py");
    auto r = test_support::run_command("python3 " + tool + " container --mode 2 --key 000102030405060708090a0b0c0d0e0f " +
                                       test_support::shell_quote(dir.file("plain.lua")) + " " +
                                       test_support::shell_quote(dir.file("c.lua")));
    ASSERT_EQ(r.status, 0);
    std::string file = test_support::read_file(dir.file("c.lua"));
    ASSERT_EQ(file.size(), 44 + body.size());
    EXPECT_NE(file.substr(44), body);

    // Owned stream: unscrambled in its own block, positioned at the body.
    clib::simem_stream owned;
    ASSERT_EQ(owned.resize(static_cast<std::uint32_t>(file.size())), 1);
    std::memcpy(owned.get_buffer(), file.data(), file.size());
    const std::uint8_t* start = owned.get_cur();
    // On a stream that owns its buffer, the body is unscrambled in that buffer and the cursor is
    // moved to it.
    const std::uint8_t* text = clib::file_util::unpack_script_container(owned);
    EXPECT_EQ(text, start + 44);
    EXPECT_EQ(owned.get_cur(), text);
    ASSERT_EQ(owned.get_remain_size(), body.size());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(text), body.size()), body);
    // Running the routine again on the body restores the stored bytes.
    std::string again(reinterpret_cast<const char*>(text), body.size());
    // The key is taken from bytes 12–27 of the file. Scrambling the recovered body again must give
    // back the stored bytes.
    clib::file_util::word_xor_scramble(&again[0], static_cast<std::int32_t>(again.size()), file.data() + 12, 16);
    EXPECT_EQ(again, file.substr(44));
}

TEST(FileHeader, BorrowedReadOnlyMemoryIsNeverWritten) {
    test_support::temp_dir dir;
    const std::string key = from_hex("0f0e0d0c0b0a09080706050403020100");
    const std::string body = "return 42 -- a scrambled script body";
    dir.write("c.lua", header_bytes(44, 1, static_cast<std::uint32_t>(body.size()), 3, 2, key) + scrambled(body, key));
    const std::string file = test_support::read_file(dir.file("c.lua"));

    // A read-only mapping: any write into it would fault.
    int fd = ::open(dir.file("c.lua").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    // The mapping is PROT_READ, so unscrambling in place would fault the process.
    void* map = ::mmap(nullptr, file.size(), PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    ASSERT_NE(map, MAP_FAILED);
    {
        clib::simem_stream borrowed(map, static_cast<std::uint32_t>(file.size()));
        const std::uint8_t* start = borrowed.get_cur();
        const std::uint8_t* text = clib::file_util::unpack_script_container(borrowed);
        EXPECT_NE(text, start);
        // After unpacking, the borrowed stream must own a copy of the data, and the mapped bytes
        // must still equal the file.
        EXPECT_TRUE(borrowed.is_owned());
        ASSERT_EQ(borrowed.get_remain_size(), body.size());
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(text), body.size()), body);
        EXPECT_EQ(std::memcmp(map, file.data(), file.size()), 0);
    }
    ::munmap(map, file.size());

    // Without a container the stream is left where it was.
    const std::string plain = "print(1)";
    clib::simem_stream s(plain.data(), static_cast<std::uint32_t>(plain.size()));
    // Text without a header is returned from the stream's start, and tell stays 0.
    EXPECT_EQ(clib::file_util::unpack_script_container(s), s.get_begin());
    EXPECT_EQ(s.tell(), 0u);
}

}  // namespace
