// PVR files (level table, header checks, CCZ and gzip wrapping, GL upload),
// the CCZ and gzip inflation helpers and the ETC, DDS and ATI holders. The
// compressed files were made by gzip and python3's zlib
// (tools/make_image_fixtures.sh).
#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "clib/memory/memory_manager.h"
#include "engine/support/configuration.h"
#include "engine/support/zip_utils.h"
#include "engine/textures/texture_compressed.h"
#include "engine/textures/texture2d.h"
#include "engine/textures/texture_pvr.h"
#include "gl_fixture.h"
#include "test_support.h"

namespace {

// Every fixture is read from the source tree's textures folder, so a test passes the bare file
// name.
std::string fixture(const std::string& name) {
    return test_support::source_dir() + "/engine/tests/fixtures/textures/" + name;
}

// Hands a block from the inflation helpers back to the engine's memory manager. A null pointer is
// skipped, so the helper can follow a failed inflation that left the output null.
void freeBlock(void* p) {
    if (p) clib::memory_manager::get_mutable_instance().free(p);
}

// A legacy PVR header followed by `data` bytes (the level bytes count i).
std::string pvrFile(std::uint32_t width, std::uint32_t height, std::uint32_t pixelType, std::uint32_t dataLength,
                    std::size_t dataBytes, const char* tag = "PVR!") {
    // The legacy header is 52 zero bytes with five fields and the tag filled in. put writes each
    // field little-endian: put(20, 84) stores bytes 84, 0, 0, 0 at offsets 20 to 23. Offset 0
    // holds the header length, 4 the height, 8 the width, 16 the pixel type, 20 the data length,
    // and 44 the four-byte tag.
    std::string out(52, '\0');
    auto put = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) out[at + i] = static_cast<char>(v >> (8 * i));
    };
    put(0, 52);
    put(4, height);
    put(8, width);
    put(16, pixelType);
    put(20, dataLength);
    std::memcpy(&out[44], tag, 4);
    // Data bytes run 0, 1, 2 and so on, wrapping after 255. dataLength and dataBytes are separate
    // so a header can claim more or fewer bytes than really follow it.
    for (std::size_t i = 0; i < dataBytes; ++i) out += static_cast<char>(i);
    return out;
}

// One parse result: whether unpacking succeeded, the parsed format, and for each level its byte
// count and where it starts.
struct Unpacked {
    bool ok;
    std::vector<unsigned> lengths;
    std::vector<std::size_t> offsets;  // from the start of the data
    engine::Texture2DPixelFormat format;
};

// Parses bytes already in memory, so no file is read. Because a braced list is evaluated left to
// right, unpackPVRData runs before getFormat reads the format it set.
Unpacked unpack(const std::string& file) {
    engine::TexturePVR* pvr = new engine::TexturePVR();
    const auto* bytes = reinterpret_cast<const unsigned char*>(file.data());
    Unpacked u{pvr->unpackPVRData(bytes, file.size()), {}, {}, pvr->getFormat()};
    for (unsigned i = 0; i < pvr->getNumberOfMipmaps(); ++i) {
        u.lengths.push_back(pvr->getMipmap(i).len);
        // The offset is the level's address minus the buffer start, less the 52-byte header. This
        // holds only while each level points into file's own bytes, which stay alive for the whole
        // call.
        u.offsets.push_back(static_cast<std::size_t>(pvr->getMipmap(i).address - bytes) - 52);
    }
    // The levels are read before release because their addresses are only looked at while the
    // holder exists.
    pvr->release();
    return u;
}

// Each row gives a side pair and a pixel type, and the level lengths the parser must cut. PVRTC4
// 64x64 traces as 64*64*4/8 = 2048, then 512, 128 and 32 at 8x8. Below that the level stays 32
// bytes. RGBA4444 8x2 gives 8*2*2 = 32, then 4x1 = 8, 2x1 = 4 and 1x1 = 2. RGB888 3x3 gives 27,
// then 1x1 = 3.
TEST(PvrLevels, LevelsAreCutByFormatAndSize) {
    struct Case {
        const char* name;
        std::uint32_t width, height, type;
        std::vector<unsigned> lengths;
        engine::Texture2DPixelFormat format;
    };
    using V = std::vector<unsigned>;
    const Case cases[] = {
        // PVRTC keeps 2 x 2 blocks as the smallest level (32 bytes).
        {"PVRTC4 64x64", 64, 64, 0x19, V{2048, 512, 128, 32, 32, 32, 32}, engine::kTexture2DPixelFormat_PVRTC4},
        {"PVRTC2 64x32", 64, 32, 0x18, V{512, 128, 32, 32, 32, 32, 32}, engine::kTexture2DPixelFormat_PVRTC2},
        {"RGBA8888 4x4", 4, 4, 0x12, V{64, 16, 4}, engine::kTexture2DPixelFormat_RGBA8888},
        // Non-square uncompressed levels keep their true sizes down to 1x1.
        {"RGBA4444 8x2", 8, 2, 0x10, V{32, 8, 4, 2}, engine::kTexture2DPixelFormat_RGBA4444},
        {"RGB565 4x1", 4, 1, 0x13, V{8, 4, 2}, engine::kTexture2DPixelFormat_RGB565},
        {"RGB5A1 1x8", 1, 8, 0x11, V{16, 8, 4, 2}, engine::kTexture2DPixelFormat_RGB5A1},
        {"RGB888 3x3", 3, 3, 0x15, V{27, 3}, engine::kTexture2DPixelFormat_RGB888},
        {"A8 2x2", 2, 2, 0x1B, V{4, 1}, engine::kTexture2DPixelFormat_A8},
        {"I8 2x1", 2, 1, 0x16, V{2, 1}, engine::kTexture2DPixelFormat_I8},
        {"AI88 2x2 one level", 2, 2, 0x17, V{8}, engine::kTexture2DPixelFormat_AI88},
        {"no data", 4, 4, 0x12, V{}, engine::kTexture2DPixelFormat_RGBA8888},
        // Fifteen levels is the most a file may have.
        {"A8 1x1 fifteen levels", 1, 1, 0x1B, V(15, 1), engine::kTexture2DPixelFormat_A8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // total is used both as the header's data length and as the number of bytes appended. The
        // file therefore holds exactly the listed levels, and "no data" (total 0) must still
        // succeed with no levels.
        unsigned total = 0;
        for (unsigned l : c.lengths) total += l;
        const Unpacked u = unpack(pvrFile(c.width, c.height, c.type, total, total));
        EXPECT_TRUE(u.ok);
        EXPECT_EQ(u.lengths, c.lengths);
        EXPECT_EQ(u.format, c.format);
        // Levels must lie back to back. For RGBA8888 4x4 the offsets are 0, 64 and 80.
        std::size_t offset = 0;
        for (std::size_t i = 0; i < u.offsets.size(); ++i) {
            EXPECT_EQ(u.offsets[i], offset);
            offset += u.lengths[i];
        }
    }
}

// Every case must fail and leave no levels behind. "last level cut short" gives a 4x4 RGBA8888 its
// 64 and 16 bytes but only 3 of the 4 the 1x1 level needs. "first level cut short" gives PVRTC4
// 64x64 100 of 2048 bytes. "sixteen levels" is sixteen 1-byte A8 levels. The 2x2 case's 4000 bytes
// would need hundreds of 4-byte 1x1 levels. A side of 2^31 makes width*height*4 equal 2^64.
TEST(PvrLevels, RefusesHeadersAndDataThatDoNotHoldTogether) {
    struct Case {
        const char* name;
        std::string file;
    };
    const Case cases[] = {
        {"bad tag", pvrFile(4, 4, 0x12, 64, 64, "PVR?")},
        {"pixel type 0x14", pvrFile(4, 4, 0x14, 64, 64)},
        {"pixel type 0x1C", pvrFile(4, 4, 0x1C, 64, 64)},
        {"header cut short", pvrFile(4, 4, 0x12, 64, 64).substr(0, 40)},
        {"data length beyond the file", pvrFile(4, 4, 0x12, 84, 64)},
        {"last level cut short", pvrFile(4, 4, 0x12, 64 + 16 + 3, 64 + 16 + 3)},
        {"first level cut short", pvrFile(64, 64, 0x19, 100, 100)},
        {"sixteen levels", pvrFile(1, 1, 0x1B, 16, 16)},
        {"data for more levels than the table holds", pvrFile(2, 2, 0x12, 4000, 4000)},
        {"zero width with data", pvrFile(0, 4, 0x12, 16, 16)},
        {"side of 2^31 (sizes that overflow)", pvrFile(0x80000000u, 0x80000000u, 0x12, 64, 64)},
    };
    for (const Case& c : cases) {
        const Unpacked u = unpack(c.file);
        EXPECT_FALSE(u.ok) << c.name;
        EXPECT_TRUE(u.lengths.empty()) << c.name;
    }
}

TEST(PvrFiles, PlainCompressedAndPrefixedFilesGiveTheSameLevels) {
    const std::string plain = test_support::read_file(fixture("rgba_mips.pvr"));
    // 84 data bytes are the 64, 16 and 4 bytes of three RGBA8888 levels at 4x4, 2x2 and 1x1.
    ASSERT_EQ(plain.size(), 52u + 84u);
    struct Case {
        const char* file;
        // headerOffset is where the PVR header starts in the file. prefixed.pvr has 44 bytes
        // before it.
        int headerOffset;
    };
    const Case cases[] = {
        {"rgba_mips.pvr", 0},
        {"rgba_mips.pvr.ccz", 0},
        {"rgba_mips.pvr.gz", 0},
        {"prefixed.pvr", 44},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        engine::TexturePVR* pvr = new engine::TexturePVR();
        // With false the level bytes stay held, as hasData shows. The upload suite below passes
        // true and sees them released.
        ASSERT_TRUE(pvr->initWithContentsOfFile(fixture(c.file).c_str(), false, c.headerOffset));
        EXPECT_EQ(pvr->getWidth(), 4u);
        EXPECT_EQ(pvr->getHeight(), 4u);
        ASSERT_EQ(pvr->getNumberOfMipmaps(), 3u);
        EXPECT_TRUE(pvr->hasData());
        // Each level's bytes are the file's: red, then green, then blue.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(pvr->getMipmap(0).address), 64), plain.substr(52, 64));
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(pvr->getMipmap(1).address), 16), plain.substr(116, 16));
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(pvr->getMipmap(2).address), 4), plain.substr(132, 4));
        // releaseData frees only the level bytes. The holder itself lives until release.
        pvr->releaseData();
        EXPECT_FALSE(pvr->hasData());
        pvr->release();
    }
    // Only the suffix picks the decompressor: a folder or base name that
    // merely contains ".gz" or ".ccz" holds a plain file.
    test_support::temp_dir dir;
    // Each name is written under a temporary folder. A compressed reading of any of them would
    // fail on plain PVR bytes.
    for (const char* name : {"assets.gz/plain.pvr", "ui.ccz.d/plain.pvr", "plain.gz.pvr"}) {
        SCOPED_TRACE(name);
        dir.write(name, plain);
        engine::TexturePVR* pvr = new engine::TexturePVR();
        ASSERT_TRUE(pvr->initWithContentsOfFile(dir.file(name).c_str(), false, 0));
        EXPECT_EQ(pvr->getNumberOfMipmaps(), 3u);
        pvr->release();
    }

    // Failures release the holder itself (ASan sees a leak or a double free
    // if not): a missing file, a bad CCZ, the header looked for at the
    // wrong place, an offset past the end.
    const std::pair<const char*, int> failures[] = {
        {"missing.pvr", 0}, {"v3.ccz", 0}, {"prefixed.pvr", 0}, {"rgba_mips.pvr", 500}, {"truncated.gz", 0}};
    // No release follows the failed init. Releasing here as well would free the holder twice. The
    // offset 500 lies past the 136-byte file. truncated.gz is a damaged gzip stream.
    for (const auto& f : failures) {
        engine::TexturePVR* pvr = new engine::TexturePVR();
        EXPECT_FALSE(pvr->initWithContentsOfFile(fixture(f.first).c_str(), false, f.second)) << f.first;
    }

    // From memory: the caller's PVR bytes, or a CCZ block inflated by the holder.
    const std::string ccz = test_support::read_file(fixture("rgba_mips.pvr.ccz"));
    // kDataPVR uses the caller's bytes as they are, and kDataCCZ has the holder inflate them
    // first.
    const std::pair<const std::string*, int> sources[] = {{&plain, engine::TexturePVR::kDataPVR},
                                                          {&ccz, engine::TexturePVR::kDataCCZ}};
    for (const auto& s : sources) {
        engine::TexturePVR* pvr = new engine::TexturePVR();
        EXPECT_TRUE(pvr->initWithData(s.first->data(), int(s.first->size()), s.second, 0, 0, false));
        EXPECT_EQ(pvr->getNumberOfMipmaps(), 3u);
        // A second init on the same holder with type 1, which is neither constant, must be
        // refused.
        EXPECT_FALSE(pvr->initWithData(s.first->data(), int(s.first->size()), 1, 0, 0, false));
        pvr->release();
    }
    // A PVR cut before its data ends is refused from memory too.
    engine::TexturePVR* pvr = new engine::TexturePVR();
    // Dropping one byte cuts the 1x1 level to 3 of its 4 bytes.
    EXPECT_FALSE(pvr->initWithData(plain.data(), int(plain.size()) - 1, engine::TexturePVR::kDataPVR, 0, 0, false));
    pvr->release();
}

TEST(Ccz, HeaderChecksAndInflatedLength) {
    const std::string pvr = test_support::read_file(fixture("rgba_mips.pvr"));
    struct Case {
        const char* file;
        // The inflated length for a good file is the plain PVR's 136 bytes.
        int expected;  // -1 or the inflated length
    };
    const Case cases[] = {
        {"rgba_mips.pvr.ccz", int(pvr.size())},
        {"v3.ccz", -1},
        {"type1.ccz", -1},
        {"short.ccz", -1},        // shorter than its header
        {"overstated.ccz", -1},   // header promises more than zlib gives
        {"understated.ccz", -1},  // zlib gives more than the header says
        {"huge.ccz", -1},         // above the inflation limit: nothing allocated
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string bytes = test_support::read_file(fixture(c.file));
        // out starts as a non-null sentinel, so a failure must visibly store nullptr rather than
        // leave it alone.
        unsigned char* out = reinterpret_cast<unsigned char*>(1);
        const int n = engine::inflateCCZData(reinterpret_cast<const unsigned char*>(bytes.data()), int(bytes.size()),
                                             &out);
        EXPECT_EQ(n, c.expected);
        if (n >= 0) {
            EXPECT_EQ(std::string(reinterpret_cast<char*>(out), n), pvr);
        } else {
            EXPECT_EQ(out, nullptr);
        }
        freeBlock(out);
        out = nullptr;
        // The file route must agree with the memory route for every fixture, with no prefix.
        EXPECT_EQ(engine::inflateCCZFile(fixture(c.file).c_str(), &out, 0), c.expected);
        freeBlock(out);
    }
    unsigned char* out = nullptr;
    // A null source with a non-zero length returns -1.
    EXPECT_EQ(engine::inflateCCZData(nullptr, 10, &out), -1);
    EXPECT_EQ(engine::inflateCCZFile(fixture("missing.ccz").c_str(), &out, 0), -1);

    // The prefix is copied in front of the inflated block.
    const int n = engine::inflateCCZFile(fixture("prefix44.ccz").c_str(), &out, 44);
    // The returned length counts the prefix too: 44 + 136 = 180.
    ASSERT_EQ(n, 44 + int(pvr.size()));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 44), std::string(44, 'H'));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out) + 44, pvr.size()), pvr);
    freeBlock(out);
    // A prefix that leaves no room for the header.
    EXPECT_EQ(engine::inflateCCZFile(fixture("prefix44.ccz").c_str(), &out, 90), -1);
    EXPECT_EQ(engine::inflateCCZFile(fixture("prefix44.ccz").c_str(), &out, 4000), -1);
    // Minz data is not unpacked: 0 and out untouched.
    unsigned char* untouched = reinterpret_cast<unsigned char*>(&out);
    EXPECT_EQ(engine::inflateMinzData(reinterpret_cast<const unsigned char*>("abc"), 3, &untouched), 0);
    EXPECT_EQ(untouched, reinterpret_cast<unsigned char*>(&out));
}

// Each fixture inflates to bytes i % 251. Because 251 does not divide 524288, a chunk joined at
// the wrong offset breaks the pattern. out starts non-null so a failure must store nullptr.
TEST(GZip, WholeFilesAroundTheGrowthSteps) {
    struct Case {
        const char* file;
        int expected;
    };
    const Case cases[] = {
        {"exact512k.gz", 524288},  // fills the first read exactly; the next read returns 0
        {"plus1.gz", 524289},      // one byte into the second read
        {"big.gz", 1600000},       // three reads
        {"truncated.gz", -1},
        {"missing.gz", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        unsigned char* out = reinterpret_cast<unsigned char*>(1);
        const int n = engine::inflateGZipFile(fixture(c.file).c_str(), &out);
        EXPECT_EQ(n, c.expected);
        if (n < 0) {
            EXPECT_EQ(out, nullptr);
            continue;
        }
        bool same = true;
        for (int i = 0; i < n && same; ++i) same = out[i] == i % 251;
        EXPECT_TRUE(same);
        // The block may be larger than the data, but never smaller.
        EXPECT_GE(clib::memory_manager::get_mutable_instance().usable_size(out), std::size_t(n));
        freeBlock(out);
    }
}

// Expected lengths are the byte counts written: "PKM 10 etc bytes" is 16, "DDS |" is 5 and "minz
// bytes" is 10. The gzip fixture inflates to the 136-byte PVR. An ETC file ending in .minz is held
// with no bytes, while DDS keeps it whole.
TEST(CompressedHolders, ReadAndHoldFiles) {
    test_support::temp_dir dir;
    dir.write("tex.pkm", "PKM 10 etc bytes");
    dir.write("tex.dds", "DDS |");
    dir.write("tex.pkm.minz", "minz bytes");
    const std::string gz = fixture("rgba_mips.pvr.gz");

    struct Case {
        const char* name;
        engine::CompressedTextureHolder* holder;
        std::string path;
        bool releaseAtOnce;
        bool ok;
        std::size_t length;  // bytes held afterwards
    };
    Case cases[] = {
        {"etc", new engine::TextureETC(), dir.file("tex.pkm"), false, true, 16},
        {"etc released at once", new engine::TextureETC(), dir.file("tex.pkm"), true, true, 0},
        {"etc minz", new engine::TextureETC(), dir.file("tex.pkm.minz"), false, true, 0},
        {"dds", new engine::TextureDDS(), dir.file("tex.dds"), false, true, 5},
        {"dds minz is not special", new engine::TextureDDS(), dir.file("tex.pkm.minz"), false, true, 10},
        {"ati gzip", new engine::TextureATI(), gz, false, true, 136},
        {"etc missing", new engine::TextureETC(), dir.file("none.pkm"), false, false, 0},
        {"dds missing", new engine::TextureDDS(), dir.file("none.dds"), false, false, 0},
        {"ati missing", new engine::TextureATI(), dir.file("none.ati"), false, false, 0},
        {"ati damaged gzip", new engine::TextureATI(), fixture("truncated.gz"), false, false, 0},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.holder->initWithContentsOfFile(c.path.c_str(), c.releaseAtOnce), c.ok);
        // Success with no bytes (ETC minz, or releaseAtOnce) and every failure leave the length at
        // 0 and the data null.
        EXPECT_EQ(c.holder->getDataLength(), c.length);
        EXPECT_EQ(c.holder->getData() != nullptr, c.length > 0);
        EXPECT_EQ(c.holder->getNumberOfMipmaps(), 0u);
        EXPECT_EQ(c.holder->getName(), 0u);
        // createGLTexture returns true even for empty or failed holders, whose name and level
        // count stay 0.
        EXPECT_TRUE(c.holder->createGLTexture());
        c.holder->release();
    }
    engine::TextureETC* etc = new engine::TextureETC();
    // A null path is refused.
    EXPECT_FALSE(etc->initWithContentsOfFile(nullptr, false));
    const char bytes[] = "caller's bytes";
    // sizeof bytes counts the terminating NUL, so 15. kDataRaw keeps the caller's pointer itself,
    // as the next check shows, so releaseData must not free it.
    EXPECT_TRUE(etc->initWithData(bytes, sizeof bytes, engine::CompressedTextureHolder::kDataRaw, 8, 4, false));
    EXPECT_EQ(etc->getData(), reinterpret_cast<const unsigned char*>(bytes));
    EXPECT_EQ(etc->getWidth(), 8u);
    etc->releaseData();  // not the holder's: nothing freed
    // kDataMinz is accepted but holds nothing. Type 1 is refused.
    EXPECT_TRUE(etc->initWithData(bytes, sizeof bytes, engine::CompressedTextureHolder::kDataMinz, 8, 4, false));
    EXPECT_EQ(etc->getData(), nullptr);
    EXPECT_FALSE(etc->initWithData(bytes, sizeof bytes, 1, 8, 4, false));
    etc->release();
}

// GL upload, on Mesa's headless GL ES 2.0.
class PvrUpload : public ::testing::Test {
protected:
    // Without a headless surface every test in the suite is skipped. Otherwise its context is made
    // current so the GL calls below go to it.
    void SetUp() override {
        std::string error;
        surface_ = engine_test::makeHeadlessSurface(8, 8, &error);
        if (!surface_) CLIENT_SKIP_WITHOUT_GL("no headless GL: " + error);
        surface_->makeCurrent();
    }
    void TearDown() override {
        // The shared configuration is purged before the surface goes, so the next test builds it
        // anew.
        engine::Configuration::purgeConfiguration();
        surface_.reset();
    }
    // Reads a texel of level 0 through a framebuffer.
    static engine_test::Rgba texel(GLuint texture, int x, int y) {
        GLuint fbo = 0;
        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
        engine_test::Rgba px{-1, -1, -1, -1};
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) px = engine_test::readPixel(x, y);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &fbo);
        return px;
    }
    std::unique_ptr<engine::platform::GLSurface> surface_;
};

TEST_F(PvrUpload, UploadsEveryLevelAndOwnsItsName) {
    engine::TexturePVR* pvr = new engine::TexturePVR();
    // With true the file is uploaded during init and its level bytes are then dropped.
    ASSERT_TRUE(pvr->initWithContentsOfFile(fixture("rgba_mips.pvr.ccz").c_str(), true, 0));
    EXPECT_FALSE(pvr->hasData());  // released after the upload
    const GLuint name = pvr->getName();
    ASSERT_NE(name, 0u);
    EXPECT_TRUE(glIsTexture(name));
    // Tolerance 0: the first level's texel must be exactly opaque red.
    EXPECT_TRUE(engine_test::pixelNear(texel(name, 1, 1), {255, 0, 0, 255}, 0));
    pvr->release();
    // Releasing the holder deletes the name it made.
    EXPECT_FALSE(glIsTexture(name));

    // Uploaded later from the kept data; a texture taking the name keeps it alive.
    const std::string file = pvrFile(4, 2, 0x10, 16 + 4 + 2, 0) + std::string(16, '\xF0') + std::string(6, '\x0F');
    pvr = new engine::TexturePVR();
    ASSERT_TRUE(pvr->initWithData(file.data(), int(file.size()), engine::TexturePVR::kDataPVR, 0, 0, false));
    ASSERT_EQ(pvr->getNumberOfMipmaps(), 3u);
    ASSERT_TRUE(pvr->createGLTexture());
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    const GLuint kept = pvr->getName();
    // setRetainName keeps the GL name alive past release, so the test deletes it itself.
    pvr->setRetainName(true);
    pvr->release();
    EXPECT_TRUE(glIsTexture(kept));
    glDeleteTextures(1, &kept);
}

// The same texture takes two holders in turn. The second take must delete the name from the first
// round, and the final release must delete the second.
TEST_F(PvrUpload, ATextureGivenAnotherHolderDeletesItsEarlierName) {
    engine::Texture2D* texture = new engine::Texture2D();
    GLuint earlier = 0;
    for (int round = 0; round < 2; ++round) {
        engine::TexturePVR* pvr = new engine::TexturePVR();
        ASSERT_TRUE(pvr->initWithContentsOfFile(fixture("rgba_mips.pvr").c_str(), true, 0));
        ASSERT_TRUE(texture->initWithTexturePVR(pvr));
        pvr->release();  // the texture kept the name
        EXPECT_TRUE(glIsTexture(texture->getName()));
        if (round == 1) {
            EXPECT_FALSE(glIsTexture(earlier)) << "the first name was left behind";
        }
        earlier = texture->getName();
    }
    texture->release();
    EXPECT_FALSE(glIsTexture(earlier));
}

TEST_F(PvrUpload, FormatsTheContextLacksAreRefused) {
    engine::Configuration* configuration = engine::Configuration::sharedConfiguration();
    // PVRTC parses but cannot be uploaded without the extension.
    const std::string pvrtc = pvrFile(8, 8, 0x19, 32 * 4, 32 * 4);
    engine::TexturePVR* pvr = new engine::TexturePVR();
    // Only where the context lacks PVRTC is an uploading init expected to fail. Otherwise nothing
    // is checked.
    if (!configuration->isSupportsPVRTC()) {
        EXPECT_FALSE(pvr->initWithData(pvrtc.data(), int(pvrtc.size()), engine::TexturePVR::kDataPVR, 0, 0, true));
    }
    // BGRA needs its extension already to unpack.
    const std::string bgra = pvrFile(2, 2, 0x1A, 16, 16);
    EXPECT_EQ(pvr->initWithData(bgra.data(), int(bgra.size()), engine::TexturePVR::kDataPVR, 0, 0, false),
              configuration->isSupportsBGRA8888());
    pvr->release();
}

}  // namespace
