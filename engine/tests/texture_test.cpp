// Textures on real GL ES 2.0 (Mesa, headless): upload of every pixel format
// read back through a draw, content shares, taking over compressed holders,
// PVR files, text, and the texture cache over real PNG files.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "engine/sprites/sprite.h"
#include "engine/textures/texture_compressed.h"
#include "render_fixture.h"

using namespace engine;
using engine_test::Pixels;
using engine_test::pixelNear;
using engine_test::Ref;
using engine_test::Rgba;

namespace {

class TextureTest : public engine_test::RenderTest {
protected:
    // Draws the texture over the whole surface without blending and with
    // nearest sampling, so each texel covers one quarter of a 2x2 texture.
    void drawWhole(Texture2D* texture) {
        // Clamping keeps edge texels from wrapping into the opposite side.
        texture->setTexParameters({GL_NEAREST, GL_NEAREST, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE});
        Ref<Sprite> sprite(new Sprite());
        sprite->initWithTexture(texture);
        // The scale stretches the texture's content width to the full surface width.
        sprite->setGLServerState(0);
        sprite->setScale(float(kWidth) / texture->getContentSize().width);
        sprite->setTopLeftPosition(Point(0, 0));
        root_->addChild(sprite.get());
        render();
        // The sprite is removed after the frame so the next draw starts from an empty root.
        root_->removeChild(sprite.get(), true);
    }
};

struct FormatCase {
    const char* name;
    Texture2DPixelFormat format;
    // The 2x2 texels are listed row by row, top row first.
    std::vector<std::uint8_t> texels;  // 2x2, rows top first
    Rgba expected[4];                  // top-left, top-right, bottom-left, bottom-right
};

// 16-bit texels are stored in the machine's byte order (little-endian here).
std::vector<std::uint8_t> shorts(std::initializer_list<std::uint16_t> values) {
    std::vector<std::uint8_t> out;
    for (std::uint16_t v : values) out.push_back(std::uint8_t(v & 0xff)), out.push_back(std::uint8_t(v >> 8));
    return out;
}

// Each quadrant is sampled at its centre. 4-bit channels scale by 17, so RGBA4444 0x8421 reads
// 136, 68, 34, 17. In RGB5A1, 0x07C1 has all five green bits and the alpha bit set. AI88 takes
// luminance then alpha per texel, so (128, 64) reads grey 128 at alpha 64. A8 shows black with the
// given alpha.
TEST_F(TextureTest, EveryUploadableFormatRoundTrips) {
    const FormatCase cases[] = {
        {"RGBA8888", kTexture2DPixelFormat_RGBA8888,
         {255, 0, 0, 255, 0, 255, 0, 128, 10, 20, 30, 40, 200, 150, 100, 0},
         {{255, 0, 0, 255}, {0, 255, 0, 128}, {10, 20, 30, 40}, {200, 150, 100, 0}}},
        // Odd row length (6 bytes): needs the unpack alignment of 1.
        {"RGB888", kTexture2DPixelFormat_RGB888,
         {255, 0, 0, 0, 255, 0, 0, 0, 255, 90, 60, 30},
         {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {90, 60, 30, 255}}},
        {"RGB565", kTexture2DPixelFormat_RGB565, shorts({0xF800, 0x07E0, 0x001F, 0xFFFF}),
         {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}}},
        {"A8", kTexture2DPixelFormat_A8, {255, 128, 64, 0},
         {{0, 0, 0, 255}, {0, 0, 0, 128}, {0, 0, 0, 64}, {0, 0, 0, 0}}},
        {"AI88", kTexture2DPixelFormat_AI88, {255, 255, 128, 64, 0, 255, 30, 200},
         {{255, 255, 255, 255}, {128, 128, 128, 64}, {0, 0, 0, 255}, {30, 30, 30, 200}}},
        {"RGBA4444", kTexture2DPixelFormat_RGBA4444, shorts({0xF00F, 0x0F08, 0x00F4, 0x8421}),
         {{255, 0, 0, 255}, {0, 255, 0, 136}, {0, 0, 255, 68}, {136, 68, 34, 17}}},
        {"RGB5A1", kTexture2DPixelFormat_RGB5A1, shorts({0xF801, 0x07C1, 0x003F, 0x0000}),
         {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {0, 0, 0, 0}}},
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.name);
        Ref<Texture2D> t(new Texture2D());
        ASSERT_TRUE(t->initWithData(c.texels.data(), c.format, 2, 2, Size(2, 2)));
        EXPECT_NE(t->getName(), 0u);
        EXPECT_EQ(t->getPixelFormat(), c.format);
        EXPECT_FALSE(t->hasPremultipliedAlpha());
        drawWhole(t.get());
        EXPECT_TRUE(pixelNear(at(16, 16), c.expected[0]));
        EXPECT_TRUE(pixelNear(at(48, 16), c.expected[1]));
        EXPECT_TRUE(pixelNear(at(16, 48), c.expected[2]));
        EXPECT_TRUE(pixelNear(at(48, 48), c.expected[3]));
    }
}

// The formats that only compressed files produce cannot come from raw
// pixels: the upload is refused without creating a GL texture.
TEST_F(TextureTest, FormatsWithoutRawUploadAreRefused) {
    const std::uint8_t texels[64] = {};
    // Each listed enum value must be refused and must leave no GL name.
    for (int f : {4, 8, 9, 10, 14, 15, 16}) {
        SCOPED_TRACE(f);
        Ref<Texture2D> t(new Texture2D());
        EXPECT_FALSE(t->initWithData(texels, static_cast<Texture2DPixelFormat>(f), 2, 2, Size(2, 2)));
        EXPECT_EQ(t->getName(), 0u);
    }
}

// maxS and maxT are the content size divided by the pixel size: 90/100 = 0.9 and 50/60. A 0x0
// texture must give 0 rather than a division by zero.
TEST_F(TextureTest, ContentShareOfTheTexture) {
    struct Case {
        std::uint32_t w, h;
        Size content;
        float maxS, maxT;
    } cases[] = {
        {100, 60, Size(90, 50), 0.9f, 50.0f / 60.0f},
        {64, 32, Size(64, 32), 1.0f, 1.0f},
        {0, 0, Size(0, 0), 0.0f, 0.0f},  // empty: no division by zero
    };
    // The buffer is sized for the largest case, 100x60 RGBA.
    std::vector<std::uint8_t> zeros(100 * 60 * 4, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.w);
        Ref<Texture2D> t(new Texture2D());
        ASSERT_TRUE(t->initWithData(zeros.data(), kTexture2DPixelFormat_RGBA8888, c.w, c.h, c.content));
        EXPECT_FLOAT_EQ(t->getMaxS(), c.maxS);
        EXPECT_FLOAT_EQ(t->getMaxT(), c.maxT);
        EXPECT_EQ(t->getPixelsWide(), c.w);
        EXPECT_EQ(t->getPixelsHigh(), c.h);
        EXPECT_TRUE(t->getContentSize().equals(c.content));
    }
}

TEST_F(TextureTest, NextPowerOfTwo) {
    const std::pair<std::uint32_t, std::uint32_t> cases[] = {{1, 1}, {2, 2}, {3, 4}, {60, 64}, {64, 64}, {65, 128},
                                                             {1025, 2048}};
    // Powers of two map to themselves, and anything above rounds up: 65 gives 128 and 1025 gives
    // 2048.
    for (auto c : cases) EXPECT_EQ(nextPOT(c.first), c.second) << c.first;
}

// A 4x4 texture filled with one repeated texel. Nearest filters without mipmaps keep it complete,
// since GL ES's default minifying filter needs mipmaps. An unpack alignment of 1 reads the packed
// rows as they are.
GLuint makeSolidTexture(GLenum format, const std::uint8_t* texel, int bytes) {
    GLuint name = 0;
    glGenTextures(1, &name);
    glStateBindTexture2DN(0, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    std::vector<std::uint8_t> data;
    for (int i = 0; i < 16; ++i) data.insert(data.end(), texel, texel + bytes);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, format, 4, 4, 0, format, GL_UNSIGNED_BYTE, data.data());
    return name;
}

TEST_F(TextureTest, TakingOverAnEtcHolderOwnsBothNames) {
    const std::uint8_t colour[3] = {200, 100, 50}, alpha[1] = {128};
    TextureETC* holder = new TextureETC();
    const GLuint colourName = makeSolidTexture(GL_RGB, colour, 3);
    const GLuint alphaName = makeSolidTexture(GL_LUMINANCE, alpha, 1);
    holder->setName(colourName);
    holder->setAlphaName(alphaName);
    holder->setSize(4, 4);
    // Two levels make the texture report mipmaps after it takes over the holder.
    holder->setNumberOfMipmaps(2);
    holder->setFormat(kTexture2DPixelFormat_ETCAlpha);

    Texture2D* t = new Texture2D();
    // The texture takes both names from the holder. Releasing the holder afterwards must not
    // delete them, and releasing the texture must delete both.
    EXPECT_TRUE(t->initWithTextureETC(holder));
    holder->release();  // the holder keeps its hands off the names now
    EXPECT_TRUE(glIsTexture(colourName));
    EXPECT_TRUE(glIsTexture(alphaName));
    EXPECT_EQ(t->getName(), colourName);
    EXPECT_EQ(t->getAlphaName(), alphaName);
    EXPECT_EQ(t->getPixelFormat(), kTexture2DPixelFormat_ETCAlpha);
    EXPECT_TRUE(t->hasMipmaps());
    // 4x4 is a power of two, so the content fills the whole texture and maxS is 1.
    EXPECT_FLOAT_EQ(t->getMaxS(), 1.0f);
    EXPECT_TRUE(t->getContentSize().equals(Size(4, 4)));
    t->release();
    EXPECT_FALSE(glIsTexture(colourName));
    EXPECT_FALSE(glIsTexture(alphaName));
}

TEST_F(TextureTest, PvrFileBecomesTexture) {
    const std::string path = test_support::source_dir() + "/engine/tests/fixtures/textures/rgba_mips.pvr";
    // The plain file and its CCZ form must both become mipmapped textures that span the texture
    // fully.
    for (const std::string& p : {path, path + ".ccz"}) {
        SCOPED_TRACE(p);
        Ref<Texture2D> t(new Texture2D());
        ASSERT_TRUE(t->initWithPVRFile(p.c_str()));
        EXPECT_NE(t->getName(), 0u);
        EXPECT_GT(t->getPixelsWide(), 0u);
        EXPECT_TRUE(t->hasMipmaps());
        EXPECT_FALSE(t->hasPremultipliedAlpha());
        EXPECT_FLOAT_EQ(t->getMaxS(), 1.0f);
        EXPECT_FLOAT_EQ(t->getMaxT(), 1.0f);
    }
    Ref<Texture2D> missing(new Texture2D());
    // A missing file fails without creating a GL name.
    EXPECT_FALSE(missing->initWithPVRFile((path + ".absent").c_str()));
    EXPECT_EQ(missing->getName(), 0u);
}

// The two alignments become the renderer's code: the text lands in the
// matching corner of a bitmap larger than the text.
TEST_F(TextureTest, TextAlignmentPlacesTheText) {
    struct Case {
        int h, v;
        int cornerX, cornerY;  // quadrant (0 left/top, 1 right/bottom) that holds the text
    } cases[] = {{0, 0, 0, 0}, {2, 0, 1, 0}, {0, 2, 0, 1}, {2, 2, 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.h << "," << c.v);
        Texture2D* t = new Texture2D();
        ASSERT_TRUE(t->initWithString("I", Size(64, 64), c.h, c.v, "Helvetica", 20));
        Ref<Texture2D> keep(t);
        EXPECT_TRUE(t->hasPremultipliedAlpha());
        EXPECT_TRUE(t->getContentSize().equals(Size(64, 64)));
        drawWhole(t);
        int covered[2][2] = {};
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                if (at(x, y)[3] > 0) ++covered[y / 32][x / 32];
        for (int qy = 0; qy < 2; ++qy)
            for (int qx = 0; qx < 2; ++qx) {
                if (qx == c.cornerX && qy == c.cornerY) {
                    EXPECT_GT(covered[qy][qx], 0);
                } else {
                    EXPECT_EQ(covered[qy][qx], 0) << qx << "," << qy;
                }
            }
    }
}

// Text that cannot be rendered releases the texture, like a failed image.
TEST_F(TextureTest, UnrenderableTextReleasesTheTexture) {
    Texture2D* t = new Texture2D();
    // The extra reference makes the count 2. The failed init must drop exactly one of them,
    // leaving 1.
    t->retain();  // keep it alive to see that one reference went
    EXPECT_FALSE(t->initWithString("", Size(0, 0), 1, 0, "Helvetica", 12));
    EXPECT_EQ(t->retainCount(), 1u);
    t->release();
}

// Texture cache -----------------------------------------------------------

class TextureCacheTest : public TextureTest {
protected:
    // Relative image names resolve inside the test's temporary folder. TearDown clears the root
    // again.
    void SetUp() override {
        TextureTest::SetUp();
        FileUtils::sharedFileUtils()->setResourceRoot(dir_.path());
    }
    void TearDown() override {
        FileUtils::sharedFileUtils()->setResourceRoot("");
        TextureTest::TearDown();
    }
    test_support::temp_dir dir_;
};

// quadrants(16) draws a 16x16 image whose top-left reads red and bottom-right white, as sampled
// below.
TEST_F(TextureCacheTest, SecondAddReadsNoFile) {
    engine_test::writePng(dir_.file("q.png"), engine_test::quadrants(16));
    TextureCache* cache = TextureCache::sharedTextureCache();
    Texture2D* first = cache->addImage("q.png");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->retainCount(), 1u);  // the cache holds the only reference
    EXPECT_TRUE(first->getContentSize().equals(Size(16, 16)));
    EXPECT_EQ(cache->filesRead(), 1u);

    // With the file deleted, the later adds can only succeed from the cache. Both the relative
    // name and the full path must find the one entry, and filesRead stays 1.
    std::remove(dir_.file("q.png").c_str());
    EXPECT_EQ(cache->addImage("q.png"), first);
    EXPECT_EQ(cache->addImage(dir_.file("q.png").c_str()), first);  // same full path
    EXPECT_EQ(cache->filesRead(), 1u);
    EXPECT_EQ(cache->count(), 1u);

    drawWhole(first);
    EXPECT_TRUE(pixelNear(at(16, 16), Rgba{255, 0, 0, 255}));
    EXPECT_TRUE(pixelNear(at(48, 48), Rgba{255, 255, 255, 255}));
}

// A missing file and undecodable bytes both return null and leave the cache empty. A later add of
// the same name therefore tries the file again.
TEST_F(TextureCacheTest, FailuresAreNotCached) {
    TextureCache* cache = TextureCache::sharedTextureCache();
    EXPECT_EQ(cache->addImage("absent.png"), nullptr);
    test_support::write_file(dir_.file("junk.png"), "not an image at all");
    EXPECT_EQ(cache->addImage("junk.png"), nullptr);
    EXPECT_EQ(cache->count(), 0u);

    // Once the file is there, the next call loads it.
    engine_test::writePng(dir_.file("absent.png"), engine_test::quadrants(4));
    EXPECT_NE(cache->addImage("absent.png"), nullptr);
    EXPECT_EQ(cache->count(), 1u);
}

TEST_F(TextureCacheTest, ImageLargerThanTheMaximumTextureSizeGivesNull) {
    const int maxSize = Configuration::sharedConfiguration()->getMaxTextureSize();
    ASSERT_GT(maxSize, 0);
    // The upper bound keeps maxSize + 1 a width the PNG writer can store.
    ASSERT_LT(maxSize, 65535);
    engine_test::Pixels wide(maxSize + 1, 1);
    engine_test::writePng(dir_.file("wide.png"), wide);
    // The refusal must be logged, return null and cache nothing.
    test_support::log_capture log;
    EXPECT_EQ(TextureCache::sharedTextureCache()->addImage("wide.png"), nullptr);
    EXPECT_TRUE(log.contains("larger than the maximum texture size"));
    EXPECT_EQ(TextureCache::sharedTextureCache()->count(), 0u);
}

TEST_F(TextureCacheTest, DecoderIsChosenByTheSuffix) {
    // Only the last path component decides. Suffixes are matched regardless of case. The PVR forms
    // give -1, and .bmp gives kFmtUnknown.
    const std::pair<const char*, int> cases[] = {
        {"a.png", Image::kFmtPng},         {"UI/ICON.PNG", Image::kFmtPng},
        {"a.jpg", Image::kFmtJpg},         {"a.JPEG", Image::kFmtJpg},
        {"a.tif", Image::kFmtTiff},        {"a.tiff", Image::kFmtTiff},
        {"a.bmp", Image::kFmtUnknown},     {"a.pvr", -1},
        {"a.pvr.ccz", -1},                 {"a.pvr.gz", -1},
        {"atlas.pvr/icon.png", Image::kFmtPng},  // a folder name does not decide
        {"shots.png.d/b.jpg", Image::kFmtJpg},   {"my.pngs/b.bmp", Image::kFmtUnknown},
    };
    for (auto& c : cases) EXPECT_EQ(TextureCache::imageTypeForPath(c.first), c.second) << c.first;

    // A PNG in a folder whose name contains ".pvr" is still decoded as PNG.
    ASSERT_EQ(mkdir(dir_.file("atlas.pvr").c_str(), 0755), 0);
    engine_test::writePng(dir_.file("atlas.pvr/icon.png"), engine_test::quadrants(8));
    EXPECT_NE(TextureCache::sharedTextureCache()->addImage("atlas.pvr/icon.png"), nullptr);
    // A ".bmp" name is left to the decoder, which recognises the bytes.
    engine_test::writePng(dir_.file("really_png.bmp"), engine_test::quadrants(8));
    // An unknown suffix still loads, because the decoder goes by the bytes.
    EXPECT_NE(TextureCache::sharedTextureCache()->addImage("really_png.bmp"), nullptr);
}

TEST_F(TextureCacheTest, PvrRouteAndPremultipliedPng) {
    const std::string src = test_support::source_dir() + "/engine/tests/fixtures/textures/rgba_mips.pvr.ccz";
    test_support::write_file(dir_.file("t.pvr.ccz"), test_support::read_file(src));
    TextureCache* cache = TextureCache::sharedTextureCache();
    Texture2D* pvr = cache->addImage("t.pvr.ccz");
    ASSERT_NE(pvr, nullptr);
    EXPECT_TRUE(pvr->hasMipmaps());
    // The PVR route is cached too: the second add returns the same texture.
    EXPECT_EQ(cache->addImage("t.pvr.ccz"), pvr);

    Pixels half(2, 2);
    half.fill(0, 0, 2, 2, {255, 0, 0, 128});
    engine_test::writePng(dir_.file("half.png"), half);
    Texture2D* png = cache->addImage("half.png");
    ASSERT_NE(png, nullptr);
    // A PNG with alpha 128 is reported as premultiplied.
    EXPECT_TRUE(png->hasPremultipliedAlpha());
}

}  // namespace

namespace {

// The director's purge releases the texture and sprite-frame caches.
TEST_F(TextureCacheTest, DirectorPurgeReleasesTheCaches) {
    engine_test::writePng(dir_.file("p.png"), engine_test::quadrants(4));
    Texture2D* texture = TextureCache::sharedTextureCache()->addImage("p.png");
    ASSERT_NE(texture, nullptr);
    // The extra reference keeps the texture alive past the purge. A count of 1 afterwards shows
    // the cache dropped its own reference.
    texture->retain();
    // Creating the sprite-frame cache gives the purge both caches to release.
    SpriteFrameCache::sharedSpriteFrameCache();
    root_.reset();  // nodes hold the director's scheduler
    Director::sharedDirector()->purgeDirector();
    // After the purge no shared texture cache remains.
    EXPECT_EQ(TextureCache::currentTextureCache(), nullptr);
    EXPECT_EQ(texture->retainCount(), 1u);
    texture->release();
}

}  // namespace
