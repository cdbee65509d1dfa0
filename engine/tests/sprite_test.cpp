// Sprites, sprite frames and the drawing primitives on real GL ES 2.0
// (Mesa, headless): quads and colours checked directly, and drawn scenes
// read back pixel by pixel inside solid regions.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/draw/primitives.h"
#include "engine/shaders/gl_program.h"
#include "engine/sprites/sprite.h"
#include "engine/textures/texture_atlas.h"
#include "engine/textures/texture_compressed.h"
#include "render_fixture.h"

using namespace engine;
using engine_test::Pixels;
using engine_test::pixelNear;
using engine_test::readPixel;
using engine_test::Ref;
using engine_test::Rgba;

namespace {

// Opaque colour for expectations; the probed pixels either lie over the black clear colour or are
// covered by opaque texels.
Rgba solid(int r, int g, int b) { return Rgba{r, g, b, 255}; }

// Shares the render fixture's root node, render(), clear() and at() readback; each test builds its
// own scene under root_.
class SpriteTest : public engine_test::RenderTest {
protected:
    // A sprite of the texture, placed with its top-left corner at (x, y)
    // (y down) under the root.
    Sprite* place(Texture2D* texture, float x, float y) {
        Sprite* sprite = new Sprite();
        EXPECT_TRUE(sprite->initWithTexture(texture));
        sprite->setTopLeftPosition(Point(x, y));
        root_->addChild(sprite);
        sprite->release();  // the root holds it
        // The returned pointer borrows the root's reference, so it stays valid only while the
        // sprite remains a child.
        return sprite;
    }
};

// Geometry and colour of the quad --------------------------------------------

TEST_F(SpriteTest, QuadOfAWholeTexture) {
    // Only geometry and texture coordinates are checked, so the texel content can be all zero.
    std::vector<std::uint8_t> zeros(100 * 50 * 4, 0);
    Ref<Texture2D> t(new Texture2D());
    t->initWithData(zeros.data(), kTexture2DPixelFormat_RGBA8888, 100, 50, Size(100, 50));
    Ref<Sprite> s(new Sprite());
    ASSERT_TRUE(s->initWithTexture(t.get()));
    // The content size comes from the texture, and the default anchor is the top-left corner.
    EXPECT_TRUE(s->getContentSize().equals(Size(100, 50)));
    EXPECT_TRUE(s->getAnchorPoint().equals(Point(0, 1)));
    const V3F_C4B_T2F_Quad& q = s->getQuad();
    // Exact float comparison holds here because every expected value is a whole pixel count or 0
    // or 1.
    auto vertexIs = [](const V3F_C4B_T2F& v, float x, float y, float u, float tv) {
        return v.vertices.x == x && v.vertices.y == y && v.vertices.z == 0 && v.texCoords.u == u &&
               v.texCoords.v == tv;
    };
    // v runs from the top of the texture, so the bottom edge of the quad samples v = 1 and the top
    // edge v = 0.
    EXPECT_TRUE(vertexIs(q.bl, 0, 0, 0, 1));
    EXPECT_TRUE(vertexIs(q.br, 100, 0, 1, 1));
    EXPECT_TRUE(vertexIs(q.tl, 0, 50, 0, 0));
    EXPECT_TRUE(vertexIs(q.tr, 100, 50, 1, 0));
    EXPECT_EQ(s->getTexture(), t.get());
    // Two references: the Ref t and the sprite, which keeps the texture it was initialised with.
    EXPECT_EQ(t->retainCount(), 2u);

    // Flip X swaps the u of left and right; a second identical call changes nothing.
    for (int i = 0; i < 2; ++i) {
        // Flipping is a state, not a toggle, so setting it twice must leave left and right swapped
        // exactly once.
        s->setFlipX(true);
        EXPECT_EQ(s->getQuad().bl.texCoords.u, 1.0f);
        EXPECT_EQ(s->getQuad().br.texCoords.u, 0.0f);
        // A horizontal flip leaves v alone.
        EXPECT_EQ(s->getQuad().tl.texCoords.v, 0.0f);
    }
    // Flip Y swaps v between the top and bottom vertices, just as flip X swaps u.
    s->setFlipY(true);
    EXPECT_EQ(s->getQuad().tl.texCoords.v, 1.0f);
    EXPECT_EQ(s->getQuad().bl.texCoords.v, 0.0f);

    // A sub-rect of the texture.
    s->setFlipX(false);
    s->setFlipY(false);
    // In the 100x50 texture: u = 25/100 = 0.25 and v = 10/50 = 0.2 at the top-left; u = 75/100 =
    // 0.75 and v = 30/50 = 0.6 at the bottom-right; the quad becomes 50 wide.
    s->setTextureRect(Rect(25, 10, 50, 20));
    EXPECT_TRUE(s->getContentSize().equals(Size(50, 20)));
    EXPECT_FLOAT_EQ(s->getQuad().tl.texCoords.u, 0.25f);
    EXPECT_FLOAT_EQ(s->getQuad().tl.texCoords.v, 0.2f);
    EXPECT_FLOAT_EQ(s->getQuad().br.texCoords.u, 0.75f);
    EXPECT_FLOAT_EQ(s->getQuad().br.texCoords.v, 0.6f);
    EXPECT_EQ(s->getQuad().tr.vertices.x, 50.0f);
}

// A premultiplied texture folds opacity into the vertex RGB (255 * 128/255 = 128) and blends with
// GL_ONE; a straight one keeps 255 and leaves alpha to GL_SRC_ALPHA.
TEST_F(SpriteTest, ColourAndOpacityFoldByPremultiplication) {
    struct Case {
        bool premultiplied;
        Color4B stored;
        BlendFunc blend;
    } cases[] = {
        {true, {128, 0, 0, 128}, {GL_ONE, GL_ONE_MINUS_SRC_ALPHA}},
        {false, {255, 0, 0, 128}, {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA}},
    };
    const std::string dir = test_support::temp_dir().path();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.premultiplied);
        Ref<Texture2D> t;
        if (c.premultiplied) {
            // PNG images with alpha decode premultiplied.
            test_support::temp_dir tmp;
            // A 2x2 white image at half alpha, written as PNG so that decoding produces a
            // premultiplied texture.
            Pixels p(2, 2);
            p.fill(0, 0, 2, 2, {255, 255, 255, 128});
            engine_test::writePng(tmp.file("p.png"), p);
            Ref<Image> image(new Image());
            ASSERT_TRUE(image->initWithImageFile(tmp.file("p.png").c_str(), Image::kFmtPng));
            t.reset(new Texture2D());
            ASSERT_TRUE(t->initWithImage(image.get()));
            // Without this flag the case would not exercise the premultiplied path at all.
            ASSERT_TRUE(t->hasPremultipliedAlpha());
        } else {
            // Uploaded directly, the texture is expected to be straight alpha, which the blend
            // check below depends on.
            t = engine_test::textureFrom(Pixels(2, 2));
        }
        Ref<Sprite> s(new Sprite());
        s->initWithTexture(t.get());
        EXPECT_EQ(s->getBlendFunc().src, c.blend.src);
        EXPECT_EQ(s->getBlendFunc().dst, c.blend.dst);
        EXPECT_EQ(s->isOpacityModifyRGB(), c.premultiplied);
        s->setOpacity(128);
        s->setColor(Color3B{255, 0, 0});
        // All four corners must carry the same folded colour.
        for (const V3F_C4B_T2F* v : {&s->getQuad().tl, &s->getQuad().bl, &s->getQuad().tr, &s->getQuad().br}) {
            EXPECT_EQ(v->colors.r, c.stored.r);
            EXPECT_EQ(v->colors.g, c.stored.g);
            EXPECT_EQ(v->colors.a, c.stored.a);
        }
        // getColor reports the colour as set, not the folded vertex value (128 on the
        // premultiplied path).
        EXPECT_TRUE(s->getColor() == (Color3B{255, 0, 0}));
        // Opacity set after the colour folds in the same way.
        s->setOpacity(255);
        // The fold starts again from the stored colour: after 255 then 128, red is 128 again, not
        // 128 * 128/255 = 64.
        s->setOpacity(128);
        EXPECT_EQ(s->getQuad().br.colors.r, c.stored.r);

        // Initialised again with the same texture: the blend mode still fits it.
        s->initWithTexture(t.get());
        EXPECT_EQ(s->getBlendFunc().src, c.blend.src);
        EXPECT_EQ(s->isOpacityModifyRGB(), c.premultiplied);
    }
}

// A sprite drawn through an atlas writes its quad, in the parent's space,
// into its atlas entry; a sprite that draws itself keeps its own quad.
TEST_F(SpriteTest, UpdateTransformWritesTheAtlasEntry) {
    Ref<Texture2D> t = engine_test::textureFrom(engine_test::quadrants(16));
    Ref<TextureAtlas> atlas(new TextureAtlas());
    // The atlas has room for four quads; the sprite writes entry 2.
    ASSERT_TRUE(atlas->initWithTexture(t.get(), 4));
    Ref<Sprite> s(new Sprite());
    s->initWithTexture(t.get());
    s->setTextureAtlas(atlas.get());
    s->setAtlasIndex(2);
    // With a 16x16 texture, bl lands at (10, 30 - 16) = (10, 14) and tr at (10 + 16, 30) = (26,
    // 30).
    s->setPosition(Point(10, 30));  // anchor (0, 1): the top-left corner goes there
    // Moving the sprite marks it dirty, and updateTransform must clear that.
    ASSERT_TRUE(s->isDirty());
    s->updateTransform();
    EXPECT_FALSE(s->isDirty());
    // Writing entry 2 leaves the atlas counting three quads, entries 0 to 2.
    EXPECT_EQ(atlas->getTotalQuads(), 3u);
    const V3F_C4B_T2F_Quad& q = atlas->getQuads()[2];
    EXPECT_FLOAT_EQ(q.bl.vertices.x, 10);
    EXPECT_FLOAT_EQ(q.bl.vertices.y, 14);
    EXPECT_FLOAT_EQ(q.tr.vertices.x, 26);
    EXPECT_FLOAT_EQ(q.tr.vertices.y, 30);

    // Without an atlas the quad stays in the sprite's own space: the position does not move its
    // vertices.
    Ref<Sprite> own(new Sprite());
    own->initWithTexture(t.get());
    own->setPosition(Point(10, 30));
    own->updateTransform();
    EXPECT_FALSE(own->isDirty());
    EXPECT_FLOAT_EQ(own->getQuad().tr.vertices.x, 16);
    EXPECT_FLOAT_EQ(own->getQuad().bl.vertices.y, 0);
}

// Drawn and read back ---------------------------------------------------------

TEST_F(SpriteTest, QuadrantsAtATopLeftPositionAndFlipped) {
    Ref<Texture2D> t = engine_test::textureFrom(engine_test::quadrants(16));
    // Sampling points sit 4 pixels inside each quadrant and 4 pixels outside each edge, away from
    // filtered borders.
    Sprite* s = place(t.get(), 10, 8);
    render();
    // Quadrant centres: the sprite covers x 10..26, y 8..24 (y down).
    EXPECT_TRUE(pixelNear(at(14, 12), solid(255, 0, 0)));
    EXPECT_TRUE(pixelNear(at(22, 12), solid(0, 255, 0)));
    EXPECT_TRUE(pixelNear(at(14, 20), solid(0, 0, 255)));
    EXPECT_TRUE(pixelNear(at(22, 20), solid(255, 255, 255)));
    EXPECT_TRUE(pixelNear(at(6, 12), solid(0, 0, 0)));   // left of it
    EXPECT_TRUE(pixelNear(at(14, 4), solid(0, 0, 0)));   // above it
    EXPECT_TRUE(pixelNear(at(30, 20), solid(0, 0, 0)));  // right of it
    EXPECT_TRUE(pixelNear(at(14, 28), solid(0, 0, 0)));  // below it

    // Flip X swaps the columns, red with green and blue with white.
    s->setFlipX(true);
    render();
    EXPECT_TRUE(pixelNear(at(14, 12), solid(0, 255, 0)));
    EXPECT_TRUE(pixelNear(at(22, 12), solid(255, 0, 0)));
    EXPECT_TRUE(pixelNear(at(14, 20), solid(255, 255, 255)));
    EXPECT_TRUE(pixelNear(at(22, 20), solid(0, 0, 255)));

    s->setFlipX(false);
    // Flip Y swaps the rows: top-left now shows blue and bottom-right shows green.
    s->setFlipY(true);
    render();
    EXPECT_TRUE(pixelNear(at(14, 12), solid(0, 0, 255)));
    EXPECT_TRUE(pixelNear(at(22, 20), solid(0, 255, 0)));
}

// Opacity over black gives the same colour in both blend modes; a texel
// that is itself half transparent shows whether the mode fits the texture.
TEST_F(SpriteTest, OpacityOverBlackInBothBlendModes) {
    // Expected red over black is 255 scaled by texel alpha and by opacity, e.g. 255 * 128/255 *
    // 128/255 ≈ 64 for the last case.
    struct Case {
        const char* name;
        bool premultiplied;
        Rgba texel;  // as written to the file / uploaded
        std::uint8_t opacity;
        int red;  // expected red over black
    } cases[] = {
        {"premultiplied, opaque texel", true, {255, 0, 0, 255}, 128, 128},
        {"premultiplied, half texel", true, {255, 0, 0, 128}, 255, 128},
        {"straight, opaque texel", false, {255, 0, 0, 255}, 128, 128},
        {"straight, half texel", false, {255, 0, 0, 128}, 255, 128},
        {"straight, half texel, half opacity", false, {255, 0, 0, 128}, 128, 64},
    };
    test_support::temp_dir tmp;
    // initWithFile resolves the relative names written below against this directory; the root is
    // reset at the end of the test.
    FileUtils::sharedFileUtils()->setResourceRoot(tmp.path());
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pixels p(8, 8);
        p.fill(0, 0, 8, 8, c.texel);
        Ref<Sprite> s(new Sprite());
        if (c.premultiplied) {
            // Each premultiplied case writes its own file name (t0.png, t1.png) instead of reusing
            // one.
            const std::string name = "t" + std::to_string(n++) + ".png";
            engine_test::writePng(tmp.file(name), p);
            ASSERT_TRUE(s->initWithFile(name.c_str()));
            ASSERT_TRUE(s->getTexture()->hasPremultipliedAlpha());
        } else {
            Ref<Texture2D> t = engine_test::textureFrom(p);
            s->initWithTexture(t.get());
        }
        s->setTopLeftPosition(Point(20, 20));
        root_->addChild(s.get());
        s->setOpacity(c.opacity);  // after addChild, which hands down the root's opacity
        render();
        // Removing the sprite before the next case leaves a single sprite over the probed pixel;
        // the sprite spans 20..28, so (24, 24) is its centre.
        root_->removeChild(s.get(), true);
        const Rgba px = at(24, 24);
        EXPECT_NEAR(px[0], c.red, 2);
        EXPECT_EQ(px[1], 0);
        EXPECT_EQ(px[2], 0);
    }
    FileUtils::sharedFileUtils()->setResourceRoot("");
}

// Grey is the weighted sum of the channels: 255 * 0.299 ≈ 76, 255 * 0.587 ≈ 150, 255 * 0.114 ≈ 29;
// white stays 255 because the weights add up to 1.
TEST_F(SpriteTest, GrayModeDrawsLuminance) {
    Ref<Texture2D> t = engine_test::textureFrom(engine_test::quadrants(16));
    Sprite* s = place(t.get(), 0, 0);
    s->setGray(true);
    render();
    EXPECT_TRUE(pixelNear(at(4, 4), solid(76, 76, 76)));      // red: 0.299
    EXPECT_TRUE(pixelNear(at(12, 4), solid(150, 150, 150)));  // green: 0.587
    EXPECT_TRUE(pixelNear(at(4, 12), solid(29, 29, 29)));     // blue: 0.114
    EXPECT_TRUE(pixelNear(at(12, 12), solid(255, 255, 255)));
    // Turning grey off brings back the colour program.
    s->setGray(false);
    render();
    EXPECT_TRUE(pixelNear(at(4, 4), solid(255, 0, 0)));
}

// Red spans 10..26 and blue 18..34; red is added first yet carries the higher z.
TEST_F(SpriteTest, ZOrderDecidesWhatIsOnTop) {
    Pixels red(16, 16), blue(16, 16);
    red.fill(0, 0, 16, 16, {255, 0, 0, 255});
    blue.fill(0, 0, 16, 16, {0, 0, 255, 255});
    Ref<Texture2D> tr = engine_test::textureFrom(red), tb = engine_test::textureFrom(blue);
    Ref<Sprite> a(new Sprite()), b(new Sprite());
    a->initWithTexture(tr.get());
    b->initWithTexture(tb.get());
    a->setTopLeftPosition(Point(10, 10));
    b->setTopLeftPosition(Point(18, 18));  // overlaps a at x, y 18..26
    root_->addChild(a.get(), 1);
    root_->addChild(b.get(), 0);
    render();
    EXPECT_TRUE(pixelNear(at(22, 22), solid(255, 0, 0)));  // higher z on top
    EXPECT_TRUE(pixelNear(at(12, 12), solid(255, 0, 0)));
    // (30, 30) lies only inside the blue sprite.
    EXPECT_TRUE(pixelNear(at(30, 30), solid(0, 0, 255)));

    // Reordering through a sprite parent.
    Ref<Sprite> parent(new Sprite());
    // A sprite without a texture serves purely as a parent, so ordering among its children is what
    // gets tested.
    parent->init();
    // a and b survive removal because their Refs still hold them.
    root_->removeAllChildrenWithCleanup(true);
    root_->addChild(parent.get());
    parent->addChild(a.get(), 1);
    // b at z 2 is above a at z 1, so the overlap shows blue.
    parent->addChild(b.get(), 2);
    render();
    EXPECT_TRUE(pixelNear(at(22, 22), solid(0, 0, 255)));
    // Dropping b to z 0 puts it under a, and the overlap turns red again.
    parent->reorderChild(b.get(), 0);
    render();
    EXPECT_TRUE(pixelNear(at(22, 22), solid(255, 0, 0)));
}

// Builds a 16x16 texture of one repeated texel, nearest-filtered and clamped, bound through the
// state cache on unit 0; the caller takes the GL name.
GLuint makeTexture(GLenum format, int bytesPerTexel, const std::uint8_t* texel) {
    GLuint name = 0;
    glGenTextures(1, &name);
    glStateBindTexture2DN(0, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    std::vector<std::uint8_t> data;
    for (int i = 0; i < 16 * 16; ++i) data.insert(data.end(), texel, texel + bytesPerTexel);
    // Alignment 1 matches the tightly packed rows built above.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // GL ES 2.0 requires the internal format to equal the format, so the same enum is passed
    // twice.
    glTexImage2D(GL_TEXTURE_2D, 0, format, 16, 16, 0, format, GL_UNSIGNED_BYTE, data.data());
    return name;
}

// Pixel format 15: colour from the first texture, alpha from the red channel
// of the second, blended as straight alpha.
TEST_F(SpriteTest, TwoTextureAlphaFormat) {
    // The second texture's red (128) supplies alpha, so the colour over black is (200, 100, 40) *
    // 128/255 ≈ (100, 50, 20).
    const std::uint8_t colour[3] = {200, 100, 40}, alpha[3] = {128, 0, 0};
    TextureETC* holder = new TextureETC();
    holder->setName(makeTexture(GL_RGB, 3, colour));
    holder->setAlphaName(makeTexture(GL_RGB, 3, alpha));
    holder->setSize(16, 16);
    holder->setFormat(kTexture2DPixelFormat_ETCAlpha);
    Ref<Texture2D> t(new Texture2D());
    t->initWithTextureETC(holder);
    holder->release();

    Sprite* s = place(t.get(), 8, 8);
    ShaderCache* shaders = ShaderCache::sharedShaderCache();
    // This format selects its own programs for both colour and grey, and straight-alpha blending.
    EXPECT_EQ(s->getShaderProgram(), shaders->programForKey(kShader_ETCAlpha));
    EXPECT_EQ(s->getGrayShaderProgram(), shaders->programForKey(kShader_ETCAlphaGray));
    EXPECT_EQ(s->getBlendFunc().src, static_cast<GLenum>(GL_SRC_ALPHA));
    render();
    // Alpha is compared with itself, so only RGB is checked.
    EXPECT_TRUE(pixelNear(at(16, 16), Rgba{100, 50, 20, at(16, 16)[3]}));
    // (30, 16) lies right of the sprite, which spans 8..24.
    EXPECT_TRUE(pixelNear(at(30, 16), solid(0, 0, 0)));

    // Texture unit 0 is active again after the two-texture draw, in GL and
    // in the state cache, so a plain texture bound next lands on unit 0.
    GLint active = 0;
    // Both GL and the state cache must report unit 0, or the next plain texture could bind to the
    // alpha unit.
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    EXPECT_EQ(active, GL_TEXTURE0);
    EXPECT_EQ(glStateActiveTextureUnit(), 0u);
    Ref<Texture2D> plain = engine_test::textureFrom(engine_test::quadrants(16));
    place(plain.get(), 40, 40);
    render();
    EXPECT_TRUE(pixelNear(at(44, 44), solid(255, 0, 0)));
    // The two-texture sprite still draws correctly in a frame that also contains a plain sprite.
    EXPECT_TRUE(pixelNear(at(16, 16), Rgba{100, 50, 20, at(16, 16)[3]}));

    s->setGray(true);
    render();
    // Luminance 200 * 0.299 + 100 * 0.587 + 40 * 0.114 ≈ 123.06, scaled by alpha 128/255 to about
    // 61.8, which rounds to 62.
    const int grey = static_cast<int>((200 * 0.299 + 100 * 0.587 + 40 * 0.114) * 128 / 255.0 + 0.5);
    const Rgba px = at(16, 16);
    EXPECT_NEAR(px[0], grey, 2);
    EXPECT_NEAR(px[1], grey, 2);
}

// Frames and the frame cache ----------------------------------------------------

TEST_F(SpriteTest, FramesInPointsAndPixels) {
    Ref<Texture2D> t = engine_test::textureFrom(engine_test::quadrants(128));
    // The frame converts to points when it is created, so the scale is restored right afterwards
    // without changing f.
    Director::sharedDirector()->setContentScaleFactor(2.0f);
    SpriteFrame* f = SpriteFrame::createWithTexture(t.get(), Rect(0, 0, 64, 64), false, Point(4, -2), Size(80, 70));
    Director::sharedDirector()->setContentScaleFactor(1.0f);
    // At scale 2, points are half the pixels: 64 → 32, offset (4, -2) → (2, -1), size (80, 70) →
    // (40, 35).
    EXPECT_TRUE(f->getRect().equals(Rect(0, 0, 32, 32)));
    EXPECT_TRUE(f->getRectInPixels().equals(Rect(0, 0, 64, 64)));
    EXPECT_TRUE(f->getOffset().equals(Point(2, -1)));
    EXPECT_TRUE(f->getOriginalSize().equals(Size(40, 35)));
    EXPECT_EQ(f->getTexture(), t.get());

    Ref<SpriteFrame> copy(static_cast<SpriteFrame*>(f->copy()));
    EXPECT_EQ(copy->getTexture(), t.get());
    EXPECT_TRUE(copy->getRectInPixels().equals(f->getRectInPixels()));
    // Three holders: the Ref t, the frame f and its copy.
    EXPECT_EQ(t->retainCount(), 3u);

    // A frame shown by a sprite: untrimmed size, offset and texture rect.
    SpriteFrame* g = SpriteFrame::createWithTexture(t.get(), Rect(64, 0, 64, 64), false, Point(0, 0), Size(64, 64));
    Ref<Sprite> s(new Sprite());
    ASSERT_TRUE(s->initWithSpriteFrame(g));
    EXPECT_TRUE(s->isFrameDisplayed(g));
    EXPECT_FALSE(s->isFrameDisplayed(f));
    // The rect starts at pixel 64 of a 128-wide texture, so u = 0.5.
    EXPECT_FLOAT_EQ(s->getQuad().tl.texCoords.u, 0.5f);
    SpriteFrame* shown = s->displayFrame();
    // displayFrame describes the rect and texture the sprite shows now.
    EXPECT_TRUE(shown->getRectInPixels().equals(Rect(64, 0, 64, 64)));
    EXPECT_EQ(shown->getTexture(), t.get());
}

TEST_F(SpriteTest, FrameCacheByNameAndAlias) {
    SpriteFrameCache* cache = SpriteFrameCache::sharedSpriteFrameCache();
    // The cache starts without this name, so the failed lookup below is genuine.
    EXPECT_EQ(cache->spriteFrameByName("hero"), nullptr);
    // An unknown name is a plain failure, not an assertion.
    Ref<Sprite> s(new Sprite());
    EXPECT_FALSE(s->initWithSpriteFrameName("hero"));

    Ref<Texture2D> t = engine_test::textureFrom(engine_test::quadrants(16));
    cache->addSpriteFrame(SpriteFrame::createWithTexture(t.get(), Rect(0, 0, 8, 8), false, PointZero, Size(8, 8)),
                          "hero");
    // The alias resolves to the very same frame object, as the equality below checks.
    cache->addAlias("player", "hero");
    EXPECT_NE(cache->spriteFrameByName("hero"), nullptr);
    EXPECT_EQ(cache->spriteFrameByName("player"), cache->spriteFrameByName("hero"));
    EXPECT_TRUE(s->initWithSpriteFrameName("player"));
    // The size comes from the frame's 8x8 rect.
    EXPECT_TRUE(s->getContentSize().equals(Size(8, 8)));

    // A frame that names its file loads the texture through the cache.
    test_support::temp_dir tmp;
    FileUtils::sharedFileUtils()->setResourceRoot(tmp.path());
    engine_test::writePng(tmp.file("f.png"), engine_test::quadrants(8));
    Ref<SpriteFrame> byFile(new SpriteFrame());
    byFile->initWithTextureFilename("f.png", Rect(0, 0, 8, 8), false, PointZero, Size(8, 8));
    Texture2D* loaded = byFile->getTexture();
    ASSERT_NE(loaded, nullptr);
    // The frame's texture is the one TextureCache returns for the same file, not a second load.
    EXPECT_EQ(loaded, TextureCache::sharedTextureCache()->addImage("f.png"));
    FileUtils::sharedFileUtils()->setResourceRoot("");

    Ref<Sprite> missing(new Sprite());
    // A missing file makes init return false.
    EXPECT_FALSE(missing->initWithFile("no-such-file.png"));
}

// Drawing primitives ------------------------------------------------------------

TEST_F(SpriteTest, PrimitivesDrawInTheirColours) {
    clear();
    drawColor4F(1, 0, 0, 1);
    // At y 32.5 the line runs through pixel centres and lights a single row, so row 34 stays
    // black.
    drawLine(Point(4, 32.5f), Point(60, 32.5f));
    const Point square[4] = {{10, 40}, {30, 40}, {30, 60}, {10, 60}};
    drawSolidPoly(square, 4, 0.2f, 0.4f, 0.6f, 1.0f, nullptr);
    const float green[4] = {0, 1, 0, 1};
    const float strip[6] = {40.5f, 2, 40.5f, 20, 41, 20};
    drawLineStripWithColor(green, strip, 3, nullptr);
    const float fan[8] = {44, 40, 60, 40, 60, 60, 44, 60};
    const float blue[4] = {0, 0, 1, 1};
    drawTriangleFanWithColor(blue, fan, 4, nullptr);
    // The current colour is untouched by the explicit-colour draws.
    const float vstrip[4] = {2.5f, 2, 2.5f, 20};
    drawLineStrip(vstrip, 2, nullptr);
    glFinish();

    EXPECT_TRUE(pixelNear(readPixel(32, 32), solid(255, 0, 0)));
    EXPECT_TRUE(pixelNear(readPixel(32, 34), solid(0, 0, 0)));
    // 0.2, 0.4, 0.6 scale to 51, 102, 153.
    EXPECT_TRUE(pixelNear(readPixel(20, 50), solid(51, 102, 153)));
    EXPECT_TRUE(pixelNear(readPixel(40, 10), solid(0, 255, 0)));
    EXPECT_TRUE(pixelNear(readPixel(52, 50), solid(0, 0, 255)));
    // The vertical strip uses the current colour, still red after the two explicit-colour draws.
    EXPECT_TRUE(pixelNear(readPixel(2, 10), solid(255, 0, 0)));
    // x 37 lies between the square (10..30) and the fan (44..60).
    EXPECT_TRUE(pixelNear(readPixel(37, 50), solid(0, 0, 0)));
}

// After the shader cache is purged and rebuilt the primitives use the new
// program (the old one is gone).
TEST_F(SpriteTest, PrimitivesSurviveAShaderCachePurge) {
    // The current colour is set before the purge, and the second line must still come out green.
    drawColor4F(0, 1, 0, 1);
    drawLine(Point(0, 10.5f), Point(64, 10.5f));
    ShaderCache::purgeSharedShaderCache();
    clear();
    drawLine(Point(0, 20.5f), Point(64, 20.5f));
    glFinish();
    EXPECT_TRUE(pixelNear(readPixel(32, 20), solid(0, 255, 0)));
    // clear() ran after the first line, so row 10 is black.
    EXPECT_TRUE(pixelNear(readPixel(32, 10), solid(0, 0, 0)));
}

// A program of the caller's choice gets its colour at its own "u_color".
TEST_F(SpriteTest, PrimitivesSetTheColourOfTheProgramUsed) {
    // The pad array declared before u_color gives it a different location from the standard
    // program's.
    const char* vert =
        "attribute vec4 a_position;\n"
        "uniform mat4 u_MVPMatrix;\n"
        "uniform vec4 u_aPad[6];\n"
        "uniform vec4 u_color;\n"
        "varying vec4 v_color;\n"
        "void main() {\n"
        "  gl_Position = u_MVPMatrix * a_position;\n"
        "  v_color = u_color + u_aPad[0] * u_aPad[5];\n"  // the pads stay 0
        "}\n";
    const char* frag =
        "precision mediump float;\n"
        "varying vec4 v_color;\n"
        "void main() { gl_FragColor = v_color; }\n";
    Ref<GLProgram> program(new GLProgram());
    ASSERT_TRUE(program->initWithVertexShaderByteArray(vert, frag));
    program->addAttribute(kAttributeNamePosition, kVertexAttrib_Position);
    ASSERT_TRUE(program->link());
    program->updateUniforms();
    GLProgram* standard = ShaderCache::sharedShaderCache()->programForKey(kShader_Position_uColor);
    // If the locations matched, writing to the standard program's location would pass by accident.
    ASSERT_NE(program->getUniformLocationForName("u_color"), standard->getUniformLocationForName("u_color"))
        << "the test needs the two programs to place u_color differently";

    const Point tri[3] = {{8, 8}, {56, 8}, {32, 56}};
    // Drawing with the default program first leaves its state in place, so the next draw must set
    // the colour on the program it actually uses.
    drawSolidPoly(tri, 3, 0, 0, 1, 1, nullptr);  // the default program first
    clear();
    drawSolidPoly(tri, 3, 1, 0.5f, 0, 1, program.get());
    const float xy[6] = {8, 8, 56, 8, 32, 56};
    glFinish();
    // (1, 0.5, 0) becomes (255, 128, 0) at a point inside the triangle.
    EXPECT_TRUE(pixelNear(readPixel(32, 20), solid(255, 128, 0)));
    const float cyan[4] = {0, 1, 1, 1};
    // The explicit-colour fan also writes the custom program's u_color.
    drawTriangleFanWithColor(cyan, xy, 3, program.get());
    glFinish();
    EXPECT_TRUE(pixelNear(readPixel(32, 20), solid(0, 255, 255)));
}

}  // namespace
