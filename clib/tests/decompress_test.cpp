// Decompression against streams made by real tools: xz, python's lzma and zlib.
#include "clib/codec/decompress.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "clib/memory/memory_manager.h"
#include "fixture_cache.h"
#include "test_support.h"

namespace {

using test_support::run_command;

// Releases a block through the memory manager's free. run wraps every pointer that
// decompress_buffer hands back in one of these, so the block is freed even when a later
// expectation fails.
struct block_deleter {
    void operator()(std::uint8_t* p) const { clib::memory_manager::get_mutable_instance().free(p); }
};
using block = std::unique_ptr<std::uint8_t, block_deleter>;

// ok is decompress_buffer's return value. bytes is filled only when ok is true. has_buffer records
// whether out was left non-null after the call, which lets the failure cases check that no block
// was left behind.
struct result {
    bool ok = false;
    std::string bytes;
    bool has_buffer = false;
};

// Decodes src with the given method. expected goes in through the size argument, and on success
// the same variable carries the decoded length back out, which sets how many output bytes are
// copied into the result.
result run(std::uint32_t method, const std::string& src, std::uint32_t expected) {
    // An exactly sized heap copy, so a read past the input is caught by ASan.
    std::unique_ptr<std::uint8_t[]> in(new std::uint8_t[src.size() ? src.size() : 1]);
    // For an empty src nothing is copied, and the one-byte allocation only keeps the array
    // non-empty.
    std::memcpy(in.get(), src.data(), src.size());
    // out starts null so that has_buffer can tell whether a failing call still set a buffer.
    std::uint8_t* out = nullptr;
    std::uint32_t size = expected;
    result r;
    r.ok = clib::decompress_buffer(method, in.get(), static_cast<std::uint32_t>(src.size()), &out, &size);
    // Ownership is taken before anything is inspected, so the block is freed when run returns,
    // after its bytes have been copied.
    block owned(out);
    r.has_buffer = out != nullptr;
    if (r.ok) r.bytes.assign(reinterpret_cast<const char*>(out), size);
    return r;
}

// Plain text that compresses well but not trivially.
std::string make_plain(std::size_t n) {
    std::string s;
    s.reserve(n);
    std::uint32_t x = 12345;
    while (s.size() < n) {
        x = x * 1103515245u + 12345u;
        s += "entry " + std::to_string((x >> 16) % 1000) + (x & 0x100 ? " ok\n" : " texture/ui.png\n");
    }
    s.resize(n);
    return s;
}

// Writes size little-endian into bytes 5–12, the 8-byte uncompressed-size field of an LZMA-alone
// header. For example, 200000 = 0x30D40 is written as 40 0D 03 00 00 00 00 00. The stream needs at
// least 13 bytes, which SetUpTestSuite asserts for the tool outputs.
std::string with_size(std::string stream, std::uint64_t size) {
    for (int i = 0; i < 8; ++i) stream[5 + i] = static_cast<char>(size >> (8 * i));
    return stream;
}

// The inputs and the tool outputs are built once per suite, held in static raw pointers that every
// test shares, and deleted in TearDownTestSuite.
class DecompressTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        plain_ = new std::string(make_plain(200000));
        // 1 MiB that packs into a few hundred bytes: decoding it must grow its block.
        repetitive_ = new std::string();
        for (int i = 0; repetitive_->size() < (1u << 20); ++i) *repetitive_ += "tile " + std::to_string(i % 7) + ";";
        repetitive_->resize(1u << 20);
        // The tools run once per build tree; later test processes reuse their output.
        const std::string tools =
            "xz --format=lzma -6 -c repetitive > xz_rep && xz --format=lzma -6 -c plain > xz && "
            "python3 -c \"import sys,lzma,zlib\n"
            "d=open('plain','rb').read()\n"
            "open('py_lzma','wb').write(lzma.compress(d,format=lzma.FORMAT_ALONE))\n"
            "open('zlib','wb').write(zlib.compress(d,9))\"";
        // The key covers both inputs and the shell command, so changing any of them selects a
        // fresh directory. The lambda only runs to fill that directory, and it reports success
        // only if every tool exits with status 0. An empty result means the tools failed.
        const std::string dir = test_support::cached_fixture(
            test_support::binary_dir(), test_support::fixture_key("decompress", {*plain_, *repetitive_, tools}),
            [&](const std::string& d) {
                test_support::write_file(d + "plain", *plain_);
                test_support::write_file(d + "repetitive", *repetitive_);
                return run_command("cd " + test_support::shell_quote(d) + " && " + tools).status == 0;
            });
        ASSERT_FALSE(dir.empty());
        xz_ = new std::string(test_support::read_file(dir + "xz"));
        py_lzma_ = new std::string(test_support::read_file(dir + "py_lzma"));
        zlib_ = new std::string(test_support::read_file(dir + "zlib"));
        xz_rep_ = new std::string(test_support::read_file(dir + "xz_rep"));
        // 13 bytes is the LZMA-alone header size and 2 bytes the zlib header, so the substr calls
        // and with_size below stay in range.
        ASSERT_GT(xz_->size(), 13u);
        ASSERT_GT(py_lzma_->size(), 13u);
        ASSERT_GT(zlib_->size(), 2u);
        // The compressed form must be under 1/64 of 1 MiB, which is 16384 bytes, so that the
        // decoded size really is far larger than the input.
        ASSERT_LT(xz_rep_->size() * 64, repetitive_->size());
    }
    static void TearDownTestSuite() {
        delete plain_;
        delete xz_;
        delete py_lzma_;
        delete zlib_;
        delete repetitive_;
        delete xz_rep_;
    }
    static std::string* plain_;
    static std::string* xz_;
    static std::string* py_lzma_;
    static std::string* zlib_;
    static std::string* repetitive_;
    static std::string* xz_rep_;
};
std::string* DecompressTest::plain_;
std::string* DecompressTest::xz_;
std::string* DecompressTest::py_lzma_;
std::string* DecompressTest::zlib_;
std::string* DecompressTest::repetitive_;
std::string* DecompressTest::xz_rep_;

// An expected value of 0 means the caller supplies no size. The cases cover an unknown size with
// and without a caller size, and a size patched into the header with either a zero or a matching
// caller size.
TEST_F(DecompressTest, LzmaStreamsFromRealToolsDecode) {
    // Both tools write the "size unknown" header (all 0xFF) and an end marker.
    ASSERT_EQ(xz_->substr(5, 8), std::string(8, '\xff'));
    ASSERT_EQ(py_lzma_->substr(5, 8), std::string(8, '\xff'));
    const std::uint32_t n = static_cast<std::uint32_t>(plain_->size());
    struct {
        const char* what;
        std::string stream;
        std::uint32_t expected;
    } cases[] = {
        {"xz, size unknown", *xz_, 0},
        {"xz, size unknown, expected size given", *xz_, n},
        {"xz, size written in", with_size(*xz_, n), 0},
        {"python, size unknown", *py_lzma_, 0},
        {"python, size written in", with_size(*py_lzma_, n), n},
    };
    for (const auto& c : cases) {
        result r = run(clib::compress_method_lzma, c.stream, c.expected);
        EXPECT_TRUE(r.ok) << c.what;
        EXPECT_TRUE(r.bytes == *plain_) << c.what;
    }
}

// A nonzero expected size bounds the output. The values n and n+1 accept the 1,048,576 decoded
// bytes, while n−1 and 1000 must fail and leave no buffer. A value of 0 sets no caller bound.
TEST_F(DecompressTest, SizeUnknownGrowsUpToTheCap) {
    const auto n = static_cast<std::uint32_t>(repetitive_->size());
    for (std::uint32_t expected : {0u, n, n + 1}) {
        result r = run(clib::compress_method_lzma, *xz_rep_, expected);
        EXPECT_TRUE(r.ok) << expected;
        EXPECT_TRUE(r.bytes == *repetitive_) << expected;
    }
    for (std::uint32_t expected : {n - 1, 1000u}) {
        result r = run(clib::compress_method_lzma, *xz_rep_, expected);
        EXPECT_FALSE(r.ok) << expected;
        EXPECT_FALSE(r.has_buffer) << expected;
    }
}

TEST_F(DecompressTest, EmptyLzmaStreamDecodesToNothing) {
    // Compressing empty input gives a header and end marker with no data. Both the unknown-size
    // form and the form with size 0 patched in must decode successfully to zero bytes.
    auto xz = run_command("xz --format=lzma -c", "");
    ASSERT_EQ(xz.status, 0);
    for (const std::string& s : {xz.out, with_size(xz.out, 0)}) {
        result r = run(clib::compress_method_lzma, s, 0);
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(r.bytes.size(), 0u);
    }
}

TEST_F(DecompressTest, BrokenOrOversizedLzmaFails) {
    const std::uint32_t n = static_cast<std::uint32_t>(plain_->size());
    // Keeps the real 13-byte header and follows it with 5000 bytes of text mapped through b*31+7,
    // so the decoder sees a valid header over data that is not an LZMA stream.
    std::string garbage = xz_->substr(0, 13) + make_plain(5000);
    for (std::size_t i = 13; i < garbage.size(); ++i) garbage[i] = static_cast<char>(garbage[i] * 31 + 7);
    std::string scrambled = *xz_;
    // Complements every 97th byte starting at offset 40, past the header, so the corruption hits
    // the compressed data only.
    for (std::size_t i = 40; i < scrambled.size(); i += 97) scrambled[i] = static_cast<char>(~scrambled[i]);
    struct {
        const char* what;
        std::string stream;
        std::uint32_t expected;
    } cases[] = {
        {"shorter than the 13-byte header", xz_->substr(0, 12), 0},
        {"header only", xz_->substr(0, 13), 0},
        {"truncated, size unknown", xz_->substr(0, xz_->size() / 2), 0},
        {"truncated, size written in", with_size(*xz_, n).substr(0, xz_->size() - 20), 0},
        {"end marker missing", xz_->substr(0, xz_->size() - 6), 0},
        {"garbage after the header", garbage, 0},
        {"corrupted stream", scrambled, 0},
        {"declares more than the stream holds", with_size(*xz_, n + 100), 0},
        {"declares less than the stream holds", with_size(*xz_, n - 100), 0},
        {"declares 4 GiB", with_size(*xz_, 0xFFFFFFFFull), 0},
        {"declares a 64-bit size", with_size(*xz_, 1ull << 40), 0},
        {"declares more than the caller expects", with_size(*xz_, n), n - 1},
        {"size unknown, more than the caller expects", *xz_, n - 1},
        {"bad properties", std::string(1, '\xff') + xz_->substr(1), 0},
    };
    // Every case must fail and must also leave out null, not a partly filled block.
    for (const auto& c : cases) {
        result r = run(clib::compress_method_lzma, c.stream, c.expected);
        EXPECT_FALSE(r.ok) << c.what;
        EXPECT_FALSE(r.has_buffer) << c.what;
    }
}

// For zlib the expected size is required. An exact or larger size succeeds, and the larger one
// still reports the true n bytes. Too small, zero, above decompress_size_limit, truncated input or
// input that is not zlib must all fail with no buffer.
TEST_F(DecompressTest, ZlibNeedsTheExpectedSize) {
    const std::uint32_t n = static_cast<std::uint32_t>(plain_->size());
    result exact = run(clib::compress_method_zlib, *zlib_, n);
    EXPECT_TRUE(exact.ok);
    EXPECT_TRUE(exact.bytes == *plain_);
    result roomy = run(clib::compress_method_zlib, *zlib_, n + 1000);
    EXPECT_TRUE(roomy.ok);
    EXPECT_EQ(roomy.bytes.size(), n);

    struct {
        const char* what;
        std::string stream;
        std::uint32_t expected;
    } failing[] = {
        {"expected size too small", *zlib_, n - 1},
        {"expected size 0", *zlib_, 0},
        {"expected size beyond the limit", *zlib_, clib::decompress_size_limit + 1},
        {"truncated", zlib_->substr(0, zlib_->size() / 2), n},
        {"not zlib", *plain_, n},
    };
    for (const auto& c : failing) {
        result r = run(clib::compress_method_zlib, c.stream, c.expected);
        EXPECT_FALSE(r.ok) << c.what;
        EXPECT_FALSE(r.has_buffer) << c.what;
    }
}

TEST_F(DecompressTest, BadArgumentsFail) {
    std::uint8_t byte = 0;
    std::uint8_t* marker = &byte;
    // out points at a local byte, so any write to it by a rejected call would show up as a changed
    // pointer.
    std::uint8_t* out = marker;
    std::uint32_t size = 10;
    const auto* src = reinterpret_cast<const std::uint8_t*>(xz_->data());
    const auto len = static_cast<std::uint32_t>(xz_->size());
    EXPECT_FALSE(clib::decompress_buffer(3, src, len, &out, &size));
    EXPECT_EQ(out, marker);  // an unknown method touches nothing
    // Method 0, like method 3, is rejected. A null source and a zero length are rejected for LZMA
    // too.
    EXPECT_FALSE(clib::decompress_buffer(0, src, len, &out, &size));
    EXPECT_FALSE(clib::decompress_buffer(clib::compress_method_lzma, nullptr, len, &out, &size));
    EXPECT_FALSE(clib::decompress_buffer(clib::compress_method_lzma, src, 0, &out, &size));
    EXPECT_EQ(out, marker);
    // The codec singleton called directly reports a null source with -1.
    EXPECT_EQ(clib::lzma_codec::get_instance().decode(nullptr, 13, &out, &size), -1);
}

TEST_F(DecompressTest, DecodesOnSeveralThreadsAtOnce) {
    const std::uint32_t n = static_cast<std::uint32_t>(plain_->size());
    // Each thread counts into its own element of good, so the threads never write to shared state.
    std::vector<int> good(8, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 3; ++i) {
                // The parity of t+i alternates zlib and LZMA. LZMA uses the python stream when t
                // is a multiple of 3, and the xz stream otherwise.
                const bool use_zlib = (t + i) % 2 == 0;
                result r = use_zlib ? run(clib::compress_method_zlib, *zlib_, n)
                                    : run(clib::compress_method_lzma, t % 3 ? *xz_ : *py_lzma_, 0);
                if (r.ok && r.bytes == *plain_) ++good[t];
            }
        });
    }
    for (auto& th : threads) th.join();
    for (int t = 0; t < 8; ++t) EXPECT_EQ(good[t], 3) << "thread " << t;
}

}  // namespace
