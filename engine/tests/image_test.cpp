// Image decoding (PNG, JPEG, TIFF through the platform decoder), engine::Image
// and the TGA loader, on files made by ImageMagick, cjpeg and tiffcp
// (tools/make_image_fixtures.sh).
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "clib/math/crc32.h"
#include "clib/memory/memory_manager.h"
#include "engine/platform/file_utils.h"
#include "engine/platform/image_decoder.h"
#include "engine/textures/image.h"
#include "test_support.h"

namespace {

using engine::platform::DecodedImage;
using Px = std::array<int, 4>;

// Fixture files live under the source tree, so the path does not depend on the folder the tests
// run from.
std::string fixture(const std::string& name) {
    return test_support::source_dir() + "/engine/tests/fixtures/images/" + name;
}

// An empty or unreadable fixture counts as a test failure but is still returned, so the caller
// goes on with empty bytes and fails its own checks as well.
std::string readFixture(const std::string& name) {
    const std::string bytes = test_support::read_file(fixture(name));
    EXPECT_FALSE(bytes.empty()) << name;
    return bytes;
}

// The 4 x 4 pattern the fixture maker writes, rows top first.
const Px kPattern[4][4] = {
    {{255, 0, 0, 255}, {0, 255, 0, 128}, {0, 0, 255, 64}, {255, 255, 255, 0}},
    {{200, 100, 50, 128}, {10, 20, 30, 255}, {255, 255, 0, 255}, {0, 255, 255, 255}},
    {{128, 128, 128, 255}, {64, 0, 64, 255}, {0, 0, 0, 255}, {255, 0, 255, 200}},
    {{1, 2, 3, 255}, {250, 240, 230, 255}, {100, 100, 100, 0}, {40, 80, 120, 160}},
};

// Rounds to the nearest value rather than truncating: for (200, 100, 50, 128) red becomes
// (200*128+127)/255 = 100 and green (100*128+127)/255 = 50. Alpha is left as it is.
Px premultiplied(Px p) {
    for (int c = 0; c < 3; ++c) p[c] = (p[c] * p[3] + 127) / 255;
    return p;
}

// Pixels are row-major at four bytes each; the size_t cast keeps y*width from wrapping in 32 bits
// before the byte offset is formed.
Px pixelAt(const unsigned char* pixels, std::uint32_t width, std::uint32_t x, std::uint32_t y) {
    const unsigned char* p = pixels + (std::size_t(y) * width + x) * 4;
    return Px{p[0], p[1], p[2], p[3]};
}

std::string show(const Px& p) {
    return "(" + std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]) + "," +
           std::to_string(p[3]) + ")";
}

bool near(const Px& a, const Px& b, int tolerance) {
    for (int i = 0; i < 4; ++i)
        if (std::abs(a[i] - b[i]) > tolerance) return false;
    return true;
}

TEST(ImageDecoder, FormatsFromTheBytes) {
    struct Case {
        const char* file;
        engine::platform::ImageFormat format;
        std::uint32_t width, height;
        bool alpha;
        // Expected pixel per position: the pattern (premultiplied when the
        // file keeps alpha), or a colour within a tolerance.
        enum { Pattern, PatternBinary, PatternOpaque, Grey, JpegColour, JpegGrey } check;
    };
    using F = engine::platform::ImageFormat;
    // Each case names what the bytes alone should reveal (format, size, alpha) and which
    // expectation the pixel loop below applies.
    const Case cases[] = {
        {"rgba.png", F::PNG, 4, 4, true, Case::Pattern},
        {"palette.png", F::PNG, 4, 4, true, Case::PatternBinary},
        {"rgba16.png", F::PNG, 4, 4, true, Case::Pattern},
        {"interlaced.png", F::PNG, 4, 4, true, Case::Pattern},
        {"opaque.png", F::PNG, 4, 4, false, Case::PatternOpaque},
        {"grey.png", F::PNG, 4, 4, false, Case::Grey},
        {"rgba.tif", F::TIFF, 4, 4, true, Case::Pattern},
        {"rgb.tif", F::TIFF, 4, 4, false, Case::PatternOpaque},
        {"baseline.jpg", F::JPEG, 16, 16, false, Case::JpegColour},
        {"progressive.jpg", F::JPEG, 16, 16, false, Case::JpegColour},
        {"grey.jpg", F::JPEG, 16, 16, false, Case::JpegGrey},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string bytes = readFixture(c.file);
        EXPECT_EQ(engine::platform::detectImageFormat(bytes.data(), bytes.size()), c.format);
        DecodedImage image;
        std::string error;
        ASSERT_TRUE(engine::platform::decodeImage(bytes.data(), bytes.size(), &image, &error)) << error;
        EXPECT_EQ(image.width, c.width);
        EXPECT_EQ(image.height, c.height);
        EXPECT_EQ(image.hasAlpha, c.alpha);
        // The decoder is expected to premultiply exactly when it keeps an alpha channel, so opaque
        // files come back with their colours unchanged.
        EXPECT_EQ(image.premultiplied, c.alpha);
        for (std::uint32_t y = 0; y < image.height; ++y) {
            for (std::uint32_t x = 0; x < image.width; ++x) {
                const Px got = pixelAt(image.pixels, image.width, x, y);
                Px want{};
                int tolerance = 0;
                switch (c.check) {
                case Case::Pattern:
                    // Files with alpha return premultiplied colours, so the raw pattern is
                    // premultiplied before comparing, with no tolerance.
                    want = premultiplied(kPattern[y][x]);
                    break;
                case Case::PatternBinary:
                    // A palette with transparent and opaque entries.
                    want = kPattern[y][x];
                    // A pattern alpha of 128 or more becomes opaque and the rest transparent: 128,
                    // 200 and 160 map to 255, while 64 and 0 map to 0.
                    want[3] = want[3] >= 128 ? 255 : 0;
                    want = premultiplied(want);
                    break;
                case Case::PatternOpaque:
                    want = kPattern[y][x];
                    want[3] = 255;
                    break;
                case Case::Grey:
                    // The grey fixture counts up by 16 in row-major order; at x=3, y=2 the index
                    // is 11, which gives 176 in every colour channel.
                    want = Px{int(y * 4 + x) * 16, int(y * 4 + x) * 16, int(y * 4 + x) * 16, 255};
                    break;
                case Case::JpegColour:
                    // Away from the edge between the halves.
                    if (x == 7 || x == 8) continue;
                    want = x < 8 ? Px{200, 40, 40, 255} : Px{55, 215, 215, 255};
                    // JPEG is lossy, so each channel may differ by up to 8.
                    tolerance = 8;
                    break;
                case Case::JpegGrey:
                    if (x == 7 || x == 8) continue;
                    want = x < 8 ? Px{88, 88, 88, 255} : Px{167, 167, 167, 255};
                    tolerance = 6;
                    break;
                }
                EXPECT_TRUE(near(got, want, tolerance))
                    << "at " << x << "," << y << " got " << show(got) << " want " << show(want);
            }
        }
        // Pixels are freed for each case, because every decode allocates a new buffer.
        image.freePixels();
    }
}

// Patches the IHDR size of a PNG and mends its CRC, so the size check itself
// is what refuses it.
std::string withPngSize(std::string png, std::uint32_t width, std::uint32_t height) {
    // Writes v big-endian, as PNG stores its integers.
    auto put = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) png[at + i] = static_cast<char>(v >> (24 - 8 * i));
    };
    // Following the 8-byte signature and the chunk length, the IHDR type sits at 12 and its data
    // at 16, with the width at 16 and the height at 20.
    put(16, width);
    put(20, height);
    // The chunk CRC at 29 covers the 4-byte type plus the 13 data bytes, 17 bytes from offset 12;
    // without it the file would fail on its checksum instead of on its size.
    put(29, clib::get_crc32(png.data() + 12, 17));
    return png;
}

TEST(ImageDecoder, RefusesDamagedAndOversizedFiles) {
    const std::string png = readFixture("rgba.png");
    const std::string jpg = readFixture("baseline.jpg");
    const std::string tif = readFixture("rgba.tif");
    struct Case {
        const char* name;
        std::string bytes;
    };
    // Each side of the 8193 x 8193 image stays within 65535, so only its total byte count can
    // refuse it, whereas 70000 fails on its width alone.
    const Case cases[] = {
        {"empty", ""},
        {"unknown format", "GIF89a............"},
        {"png signature only", png.substr(0, 8)},
        {"png cut inside the pixels", png.substr(0, png.size() - 60)},
        {"png wider than 65535", withPngSize(png, 70000, 4)},
        {"png of 8193 x 8193 (over the byte limit)", withPngSize(png, 8193, 8193)},
        {"jpeg header only", jpg.substr(0, 20)},
        {"tiff header only", tif.substr(0, 8)},
        {"tiff cut", tif.substr(0, 40)},
    };
    for (const Case& c : cases) {
        DecodedImage image;
        std::string error;
        // Every refusal must leave pixels null and give an error message, so callers can rely on
        // either one.
        EXPECT_FALSE(engine::platform::decodeImage(c.bytes.data(), c.bytes.size(), &image, &error)) << c.name;
        EXPECT_EQ(image.pixels, nullptr) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
    }
}

TEST(ImageDecoder, DecodesOnManyThreadsAtOnce) {
    const char* files[] = {"rgba.png", "palette.png", "rgba16.png", "progressive.jpg", "grey.jpg", "rgba.tif"};
    std::vector<std::string> inputs;
    std::vector<std::string> expected;
    for (const char* f : files) {
        inputs.push_back(readFixture(f));
        DecodedImage image;
        // Reference pixels come from one decode on this thread before the threads start, and each
        // later result is compared against them byte for byte.
        ASSERT_TRUE(engine::platform::decodeImage(inputs.back().data(), inputs.back().size(), &image));
        expected.emplace_back(reinterpret_cast<char*>(image.pixels), std::size_t(image.width) * image.height * 4);
        image.freePixels();
    }
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    // Four threads run ten rounds each, and index (t + round) % 6 puts different files on
    // different threads at the same moment.
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 10; ++round) {
                const std::size_t i = (t + round) % inputs.size();
                DecodedImage image;
                if (!engine::platform::decodeImage(inputs[i].data(), inputs[i].size(), &image) ||
                    std::string(reinterpret_cast<char*>(image.pixels), expected[i].size()) != expected[i])
                    ++mismatches;
                image.freePixels();
                // A failing decode on the side must not disturb the others.
                DecodedImage bad;
                // Half of the file is decoded and the result ignored, so failing decodes run
                // alongside the good ones.
                engine::platform::decodeImage(inputs[i].data(), inputs[i].size() / 2, &bad);
                bad.freePixels();
            }
        });
    }
    // Results are only read after every thread has been joined.
    for (auto& th : threads) th.join();
    EXPECT_EQ(mismatches.load(), 0);
}

TEST(Image, DecodesFilesAndDataWithTheEngineFlags) {
    // Any image carries an alpha byte; premultiplied only with transparency.
    struct Case {
        const char* file;
        int prefix;
        bool premultiplied;
        unsigned short width;
    };
    const Case cases[] = {
        {"rgba.png", 0, true, 4},
        {"header44.png", 44, true, 4},
        {"baseline.jpg", 0, false, 16},
        {"rgb.tif", 0, false, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        engine::Image* image = new engine::Image();
        // The third argument is the number of leading bytes to skip before the image data;
        // header44.png needs 44 of them skipped before its PNG starts.
        ASSERT_TRUE(image->initWithImageFile(fixture(c.file).c_str(), engine::Image::kFmtUnknown, c.prefix));
        EXPECT_EQ(image->getWidth(), c.width);
        EXPECT_EQ(image->getBitsPerComponent(), 8);
        EXPECT_TRUE(image->hasAlpha());
        EXPECT_EQ(image->isPremultipliedAlpha(), c.premultiplied);
        if (c.prefix) {
            // Pixel (1,0) of the 4-wide image is pattern (0,255,0,128), which premultiplies to
            // (0,128,0,128) because (255*128+127)/255 = 128.
            EXPECT_EQ(pixelAt(image->getData(), 4, 1, 0), premultiplied(kPattern[0][1]));
        }
        image->release();
    }
    // Relative paths are read under the resource root.
    engine::Image* image = new engine::Image();
    // fixture("") is the fixture folder with a trailing slash, so "opaque.png" resolves inside it.
    engine::FileUtils::sharedFileUtils()->setResourceRoot(fixture(""));
    EXPECT_TRUE(image->initWithImageFile("opaque.png", engine::Image::kFmtPng, 0));
    EXPECT_EQ(image->getHeight(), 4);
    // Purging the shared utilities drops the root, so later tests do not inherit it.
    engine::FileUtils::purgeFileUtils();
    // Without the prefix the header bytes hide the PNG.
    EXPECT_FALSE(image->initWithImageFile(fixture("header44.png").c_str(), engine::Image::kFmtPng, 0));
    EXPECT_FALSE(image->initWithImageFile(fixture("missing.png").c_str(), engine::Image::kFmtPng, 0));
    // A prefix of 4000 bytes is expected to fail on this small PNG.
    EXPECT_FALSE(image->initWithImageFile(fixture("rgba.png").c_str(), engine::Image::kFmtPng, 4000));
    EXPECT_FALSE(image->initWithImageData(nullptr, 10));
    image->release();
}

TEST(Image, RawPixelsNeedTheirFullLengthAndAllowedSizes) {
    // 6 x 5 pixels at 4 bytes each make 120 bytes, filled with their own indices so that memcmp
    // catches any reordering or offset.
    std::vector<unsigned char> pixels(6 * 5 * 4);
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<unsigned char>(i);
    struct Case {
        const char* name;
        int length, width, height;
        bool ok;
    };
    // Cases: 120 bytes exact; 119 is one byte short; widths of 0 or heights below 0 are refused;
    // 70000 exceeds 65535; and 65535 x 65535 x 4, about 17.2 billion, exceeds 32 bits.
    const int full = static_cast<int>(pixels.size());
    const Case cases[] = {
        {"exact", full, 6, 5, true},
        {"one byte short", full - 1, 6, 5, false},
        {"no width", full, 0, 5, false},
        {"negative height", full, 6, -5, false},
        {"wider than 65535", full, 70000, 1, false},
        {"size that overflows 32 bits", full, 65535, 65535, false},
    };
    for (const Case& c : cases) {
        engine::Image* image = new engine::Image();
        EXPECT_EQ(image->initWithImageData(pixels.data(), c.length, engine::Image::kFmtRawData, c.width, c.height, 8),
                  c.ok)
            << c.name;
        if (c.ok) {
            EXPECT_EQ(image->getWidth(), 6);
            EXPECT_EQ(image->getHeight(), 5);
            EXPECT_TRUE(image->hasAlpha());
            EXPECT_FALSE(image->isPremultipliedAlpha());
            // Raw data is copied as given: it is marked as having alpha but not premultiplied, so
            // the bytes must match exactly.
            EXPECT_EQ(std::memcmp(image->getData(), pixels.data(), pixels.size()), 0);
        }
        image->release();
    }
}

// TGA ------------------------------------------------------------------------

struct TgaRecord {
    // Owns the loaded record and frees it with tgaDestroy when it goes out of scope, including
    // after a failed assertion.
    engine::tImageTGA* tga;
    explicit TgaRecord(engine::tImageTGA* t) : tga(t) {}
    ~TgaRecord() { engine::tgaDestroy(tga); }
    Px px(int x, int y) const {
        // Bytes per pixel come from the depth: 1 is expanded to opaque grey, 3 is opaque RGB, and
        // 4 carries its own alpha. Coordinates are not range-checked.
        const int bpp = tga->pixelDepth / 8;
        const unsigned char* p = tga->imageData + (std::size_t(y) * tga->width + x) * bpp;
        if (bpp == 1) return Px{p[0], p[0], p[0], 255};
        return Px{p[0], p[1], p[2], bpp == 4 ? p[3] : 255};
    }
};

// Writes the 18-byte TGA header: id length, map type and image type at 0 to 2, map length at 5,
// entry bits at 7, width and height at 12 and 14, and depth and descriptor at 16 and 17.
std::string tgaHeader(int type, int width, int height, int depth, int descriptor, int idLength = 0,
                      int mapType = 0, int mapLength = 0, int mapBits = 0) {
    std::string h(18, '\0');
    h[0] = static_cast<char>(idLength);
    h[1] = static_cast<char>(mapType);
    h[2] = static_cast<char>(type);
    // 16-bit header fields are little-endian, low byte first.
    h[5] = static_cast<char>(mapLength & 0xFF);
    h[6] = static_cast<char>(mapLength >> 8);
    h[7] = static_cast<char>(mapBits);
    h[12] = static_cast<char>(width & 0xFF);
    h[13] = static_cast<char>(width >> 8);
    h[14] = static_cast<char>(height & 0xFF);
    h[15] = static_cast<char>(height >> 8);
    h[16] = static_cast<char>(depth);
    h[17] = static_cast<char>(descriptor);
    return h;
}

// Loads from memory with an explicit length, which lets cases end the data anywhere.
engine::tImageTGA* loadBytes(const std::string& bytes) {
    return engine::tgaLoadBuffer(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

TEST(Tga, LoadsFilesInFileRowOrderAndFlipsTopOrigin) {
    // The files keep the pattern's rows in file order (descriptor bit 5
    // clear: the first file row is the bottom row, and stays first).
    struct Case {
        const char* file;
        int depth;
        int type;
    };
    // Type 2 is uncompressed true colour and type 10 is run-length true colour.
    const Case cases[] = {{"rgb24.tga", 24, 2}, {"rgba32.tga", 32, 2}, {"rle32.tga", 32, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        TgaRecord r(engine::tgaLoad(fixture(c.file).c_str()));
        ASSERT_NE(r.tga, nullptr);
        ASSERT_EQ(r.tga->status, engine::TGA_OK);
        EXPECT_EQ(r.tga->type, c.type);
        EXPECT_EQ(r.tga->pixelDepth, c.depth);
        EXPECT_EQ(r.tga->width, 4);
        EXPECT_EQ(r.tga->height, 4);
        EXPECT_FALSE(r.tga->flipped);
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 4; ++x) {
                Px want = kPattern[y][x];
                if (c.depth == 24) want[3] = 255;
                EXPECT_EQ(r.px(x, y), want) << x << "," << y;
            }
        }
    }
    // The same 24-bit file with the top-origin bit set comes back reversed.
    std::string bytes = readFixture("rgb24.tga");
    // Descriptor bit 0x20 marks a top-left origin; the loader reverses the rows, so row y holds
    // pattern row 3-y, and flipped still reads false.
    bytes[17] = static_cast<char>(bytes[17] | 0x20);
    TgaRecord flipped(loadBytes(bytes));
    ASSERT_EQ(flipped.tga->status, engine::TGA_OK);
    EXPECT_FALSE(flipped.tga->flipped);
    for (int y = 0; y < 4; ++y) EXPECT_EQ(flipped.px(0, y), (Px{kPattern[3 - y][0][0], kPattern[3 - y][0][1],
                                                                kPattern[3 - y][0][2], 255}));
    // A run packet 0x8F repeats one pixel sixteen times, one packet per row.
    TgaRecord run(engine::tgaLoad(fixture("rle_run.tga").c_str()));
    ASSERT_EQ(run.tga->status, engine::TGA_OK);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(run.px(i % 16, i / 16), (Px{10, 20, 30, 255})) << i;
}

TEST(Tga, SkipsIdAndColourMapAndClampsPackets) {
    // Pixels are stored as BGR and the loader gives them back in RGB order, so the bytes 3, 2, 1
    // read as (1,2,3).
    const std::string bgr = std::string("\x03\x02\x01", 3);  // pixel (1, 2, 3)
    struct Case {
        const char* name;
        std::string bytes;
        int status;
        std::vector<Px> pixels;  // expected first pixels when loaded
    };
    // Run packets are clamped at the image end (0xFF, 0x7F each ask for 128 pixels on a 2-pixel
    // image). Pixels a packet lacks stay zero: 0x02 asks for three raw pixels but has one pixel
    // and a stray byte. 15-bit map entries take 2 bytes each.
    const Case cases[] = {
        {"image id skipped", tgaHeader(2, 1, 1, 24, 0, 5) + "IDIDI" + bgr, engine::TGA_OK, {{1, 2, 3, 255}}},
        {"colour map skipped", tgaHeader(2, 1, 1, 24, 0, 2, 1, 3, 24) + "ID" + std::string(9, 'M') + bgr,
         engine::TGA_OK, {{1, 2, 3, 255}}},
        {"colour map of 15-bit entries", tgaHeader(2, 1, 1, 24, 0, 0, 1, 2, 15) + "MMMM" + bgr, engine::TGA_OK,
         {{1, 2, 3, 255}}},
        {"8-bit grey", tgaHeader(3, 2, 1, 8, 0) + "\x10\x20", engine::TGA_OK, {{16, 16, 16, 255}, {32, 32, 32, 255}}},
        {"run longer than the image", tgaHeader(10, 2, 1, 24, 0) + "\xFF" + bgr, engine::TGA_OK,
         {{1, 2, 3, 255}, {1, 2, 3, 255}}},
        {"raw packet longer than the image", tgaHeader(10, 2, 1, 24, 0) + "\x7F" + bgr + bgr + bgr + bgr,
         engine::TGA_OK, {{1, 2, 3, 255}, {1, 2, 3, 255}}},
        {"raw packet past the end of the file", tgaHeader(10, 3, 1, 24, 0) + "\x02" + bgr + "\x01", engine::TGA_OK,
         {{1, 2, 3, 255}, {0, 0, 0, 255}, {0, 0, 0, 255}}},
        {"run without its pixel", tgaHeader(10, 2, 1, 24, 0) + "\x81\x01", engine::TGA_OK,
         {{0, 0, 0, 255}, {0, 0, 0, 255}}},
        {"pixels cut short", tgaHeader(2, 2, 2, 24, 0) + bgr + bgr, engine::TGA_ERROR_READING_FILE, {}},
        {"id longer than the file", tgaHeader(2, 1, 1, 24, 0, 200) + bgr, engine::TGA_ERROR_READING_FILE, {}},
        {"colour-mapped", tgaHeader(1, 1, 1, 8, 0, 0, 1, 1, 24) + "MMM\x00", engine::TGA_ERROR_INDEXED_COLOR, {}},
        {"run-length grey", tgaHeader(11, 1, 1, 8, 0) + "\x80\x10", engine::TGA_ERROR_COMPRESSED_FILE, {}},
        {"16-bit pixels", tgaHeader(2, 1, 1, 16, 0) + "\x00\x00", engine::TGA_ERROR_COMPRESSED_FILE, {}},
        {"zero width", tgaHeader(2, 0, 1, 24, 0), engine::TGA_ERROR_MEMORY, {}},
        {"17-byte header", tgaHeader(2, 1, 1, 24, 0).substr(0, 17), engine::TGA_ERROR_MEMORY, {}},
        {"2 bytes", std::string("\x00\x00", 2), engine::TGA_ERROR_MEMORY, {}},
    };
    for (const Case& c : cases) {
        TgaRecord r(loadBytes(c.bytes));
        ASSERT_NE(r.tga, nullptr) << c.name;
        EXPECT_EQ(r.tga->status, c.status) << c.name;
        // A failed load still returns a record that carries the status, but no pixel data.
        if (c.status != engine::TGA_OK) {
            EXPECT_EQ(r.tga->imageData, nullptr) << c.name;
            continue;
        }
        // Expected pixels are listed in row-major order, mapped to x and y through the record's
        // width.
        for (std::size_t i = 0; i < c.pixels.size(); ++i)
            EXPECT_EQ(r.px(int(i % r.tga->width), int(i / r.tga->width)), c.pixels[i]) << c.name << " pixel " << i;
    }
    // A file that cannot be read gives no record at all.
    EXPECT_EQ(engine::tgaLoad(fixture("missing.tga").c_str()), nullptr);
    // The largest 32-bit image is sized in 64 bits and refused, not wrapped;
    // a run-length file far too short for its size is refused as cut off.
    const std::string run(16 * 5, '\x80');
    // 65535 x 65535 x 4 is about 17.2 billion bytes, which would wrap in 32 bits; it must come
    // back as a memory error.
    TgaRecord huge(loadBytes(tgaHeader(10, 65535, 65535, 32, 0) + run));
    EXPECT_EQ(huge.tga->status, engine::TGA_ERROR_MEMORY);
    // 4096 x 4096 x 4 is 64 MiB, far more than 80 bytes of packets can fill, so it is refused as
    // cut off.
    TgaRecord tooShort(loadBytes(tgaHeader(10, 4096, 4096, 32, 0) + run));
    EXPECT_EQ(tooShort.tga->status, engine::TGA_ERROR_READING_FILE);
    EXPECT_EQ(tooShort.tga->imageData, nullptr);
    // The 80 bytes of 0x80 form 16 packets, each a run of one pixel followed by its 4 bytes, so 16
    // pixels come from the data and the rest of the 640 stay zero.
    TgaRecord enough(loadBytes(tgaHeader(10, 32, 20, 32, 0) + run));  // 16 runs of 1 pixel, the rest clear
    EXPECT_EQ(enough.tga->status, engine::TGA_OK);
}

}  // namespace
