// Batched sprite drawing on real GL ES 2.0 (Mesa, headless): a scene that
// interleaves sprites, primitives, a label, texture, program and blend
// changes reads back the same pixels batched and unbatched, the draws that
// reach GL are counted, and reorderable quads join earlier draws only where
// that leaves every pixel as it was.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/draw/primitives.h"
#include "engine/label/label_ttf.h"
#include "engine/shaders/gl_calls.h"
#include "engine/sprites/sprite.h"
#include "engine/sprites/sprite_batch.h"
#include "render_fixture.h"

using namespace engine;
using engine_test::Pixels;
using engine_test::Ref;

namespace {

int g_drawArrays = 0;
int g_drawElements = 0;
GLCalls g_real;

void countDrawArrays(GLenum mode, GLint first, GLsizei count) {
    ++g_drawArrays;
    g_real.drawArrays(mode, first, count);
}
void countDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices) {
    ++g_drawElements;
    g_real.drawElements(mode, count, type, indices);
}

// A node that draws a translucent 18x18 square through the primitives.
class SquareNode : public Node {
public:
    SquareNode() {
        setContentSize(Size(18, 18));
        setAnchorPoint(Point(0, 1));
    }
    void draw() override {
        const Point corners[4] = {{0, 0}, {18, 0}, {18, 18}, {0, 18}};
        drawSolidPoly(corners, 4, 0.1f, 0.6f, 0.9f, 0.7f, nullptr);
    }
};

// Straight-alpha texels that vary in every channel.
Ref<Texture2D> gradient(int size) {
    Pixels p(size, size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) p.set(x, y, {x * 255 / size, y * 255 / size, 90, 40 + (x + y) * 200 / (2 * size)});
    return engine_test::textureFrom(p);
}

class SpriteBatchTest : public engine_test::RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        g_real = glCalls();
        glCalls().drawArrays = countDrawArrays;
        glCalls().drawElements = countDrawElements;
    }
    void TearDown() override {
        resetGLCalls();
        setSpriteBatching(true);
        RenderTest::TearDown();
    }

    Sprite* add(Node* parent, Texture2D* texture, float x, float y, int z = 0) {
        auto* sprite = new Sprite();
        EXPECT_TRUE(sprite->initWithTexture(texture));
        sprite->setTopLeftPosition(Point(x, y));
        parent->addChild(sprite, z);
        sprite->release();
        return sprite;
    }

    // Every pixel of the surface, rows bottom first.
    std::vector<std::uint8_t> frame(bool batched) {
        setSpriteBatching(batched);
        g_drawArrays = g_drawElements = 0;
        render();
        std::vector<std::uint8_t> pixels(std::size_t(kWidth) * kHeight * 4);
        glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    }
};

TEST_F(SpriteBatchTest, MixedSceneDrawsTheSamePixelsBatchedAndUnbatched) {
    Ref<Texture2D> a = gradient(16);
    Ref<Texture2D> b = engine_test::textureFrom(engine_test::quadrants(16));

    add(root_.get(), a.get(), 30, 30, -1);  // before the root's own draw
    Sprite* turned = add(root_.get(), a.get(), 2, 2);
    turned->setRotation(17);
    turned->setScale(1.4f);
    Sprite* faded = add(root_.get(), a.get(), 10, 6);
    faded->setOpacity(128);
    faded->setColor(Color3B{255, 120, 60});
    auto* square = new SquareNode();
    square->setTopLeftPosition(Point(14, 16));
    root_->addChild(square);
    square->release();
    add(root_.get(), b.get(), 20, 18);  // over the square
    Sprite* parent = add(root_.get(), a.get(), 34, 4);
    parent->setFlipX(true);
    Sprite* child = add(parent, b.get(), 6, 6);
    child->setScale(0.5f);
    child->setSkewX(20);
    add(parent, a.get(), -4, -4, -2);  // under its parent
    Sprite* grey = add(root_.get(), a.get(), 40, 40);
    grey->setGray(true);
    add(root_.get(), a.get(), 44, 36);  // back to the colour program
    Ref<LabelTTF> label(LabelTTF::create("Hi", "Helvetica", 16));
    ASSERT_NE(label, nullptr);
    label->retain();  // the Ref and the root each hold one
    label->setTopLeftPosition(Point(4, 40));
    root_->addChild(label.get());
    add(root_.get(), b.get(), 16, 46);  // over a corner of the label
    add(root_.get(), a.get(), 50, 50);

    const std::vector<std::uint8_t> unbatched = frame(false);
    const int unbatchedDraws = g_drawArrays;
    EXPECT_EQ(g_drawElements, 0);
    const std::vector<std::uint8_t> batched = frame(true);
    EXPECT_LT(g_drawArrays + g_drawElements, unbatchedDraws);
    EXPECT_EQ(g_drawArrays, 1);  // the square

    int lit = 0, differing = 0;
    for (std::size_t i = 0; i < batched.size(); ++i) {
        if (i % 4 == 0 && (unbatched[i] | unbatched[i + 1] | unbatched[i + 2]) != 0) ++lit;
        const int d = std::abs(int(batched[i]) - int(unbatched[i]));
        if (d > 0) ++differing;
        ASSERT_LE(d, 1) << "pixel " << (i / 4) % kWidth << "," << (i / 4) / kWidth << " channel " << i % 4;
    }
    EXPECT_GT(lit, kWidth * kHeight / 3) << "the scene draws most of the surface";
    EXPECT_LT(differing, lit / 10) << "rounding differences stay rare";
}

// Draws reaching GL: one per run of quads that share program, texture and
// blending, primitives in between splitting the run.
TEST_F(SpriteBatchTest, RunsOfSharedStateGoOutAsOneDraw) {
    struct Case {
        const char* name;
        const char* layout;  // a, b: sprites of two textures; g: a grey sprite of a; p: a primitive square
        bool batched;
        int drawElements, drawArrays;
    };
    const Case cases[] = {
        {"one texture", "aaaaaaaaaa", true, 1, 0},
        {"one texture, unbatched", "aaaaaaaaaa", false, 0, 10},
        {"texture changes", "aabbba", true, 3, 0},
        {"program change", "aagaa", true, 3, 0},
        {"primitive between", "aapaa", true, 2, 1},
        {"primitives only", "pp", true, 0, 2},
    };
    Ref<Texture2D> a = gradient(8);
    Ref<Texture2D> b = engine_test::textureFrom(engine_test::quadrants(8));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        root_->removeAllChildrenWithCleanup(true);
        float x = 0;
        for (const char* k = c.layout; *k; ++k, x += 5) {
            if (*k == 'p') {
                auto* square = new SquareNode();
                square->setTopLeftPosition(Point(x, 10));
                root_->addChild(square);
                square->release();
            } else {
                add(root_.get(), *k == 'b' ? b.get() : a.get(), x, 20)->setGray(*k == 'g');
            }
        }
        frame(c.batched);
        EXPECT_EQ(g_drawElements, c.drawElements);
        EXPECT_EQ(g_drawArrays, c.drawArrays);
    }
}

// Quads queued outside a visit stay pending until something else needs GL:
// a texture deleted under them is drawn with first, and an explicit flush
// draws the rest.
TEST_F(SpriteBatchTest, PendingQuadsAreDrawnBeforeTheirTextureGoes) {
    Ref<Texture2D> b = engine_test::textureFrom(engine_test::quadrants(16));
    Texture2D* doomed = engine_test::textureFrom(engine_test::quadrants(16)).release();
    Sprite* kept = add(root_.get(), b.get(), 0, 0);
    Sprite* lost = add(root_.get(), doomed, 0, 0);
    clear();
    lost->draw();  // at the origin: the bottom-left corner
    EXPECT_EQ(g_drawElements, 0);
    root_->removeChild(lost, true);
    doomed->release();  // deletes the GL texture
    EXPECT_EQ(g_drawElements, 1);
    matrixStackPushMatrix();
    matrixStackTranslatef(40, 40, 0);
    kept->draw();
    matrixStackPopMatrix();
    EXPECT_EQ(g_drawElements, 1);
    flushSpriteBatch();
    EXPECT_EQ(g_drawElements, 2);
    // The red top-left quadrant of each.
    EXPECT_TRUE(engine_test::pixelNear(at(2, kHeight - 14), {255, 0, 0, 255}));
    EXPECT_TRUE(engine_test::pixelNear(at(42, kHeight - 54), {255, 0, 0, 255}));
}

// Reorderable quads (UI text) join an earlier draw of their texture only
// when no quad queued since then shares a pixel with them: the pixels are
// those of drawing every quad alone in the order given.
class ReorderTest : public SpriteBatchTest {
protected:
    struct Placed {
        char texture;  // 'a' or 'b'
        float x0, x1;  // the quad spans x0..x1, y 10..20 (pixels, y up)
        bool reorder;
    };

    static V3F_C4B_T2F_Quad quad(float x0, float x1) {
        const float y0 = 10, y1 = 20;
        const Color4B white{255, 255, 255, 255};
        V3F_C4B_T2F_Quad q;
        q.tl = V3F_C4B_T2F{Vertex3F{x0, y1, 0}, white, Tex2F{0, 0}};
        q.bl = V3F_C4B_T2F{Vertex3F{x0, y0, 0}, white, Tex2F{0, 1}};
        q.tr = V3F_C4B_T2F{Vertex3F{x1, y1, 0}, white, Tex2F{1, 0}};
        q.br = V3F_C4B_T2F{Vertex3F{x1, y0, 0}, white, Tex2F{1, 1}};
        return q;
    }

    QuadState stateOf(const Placed& p) const {
        QuadState s;
        s.program = ShaderCache::sharedShaderCache()->programForKey(kShader_PositionTextureColor);
        s.texture = (p.texture == 'a' ? a_ : b_)->getName();
        s.blendSrc = GL_SRC_ALPHA;
        s.blendDst = GL_ONE_MINUS_SRC_ALPHA;
        s.serverState = kGLServerState_AlphaBlend;
        s.split = QuadSplit::List;
        s.reorder = p.reorder;
        s.exact = true;
        return s;
    }

    std::vector<std::uint8_t> pixels() const {
        std::vector<std::uint8_t> p(std::size_t(kWidth) * kHeight * 4);
        glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
        return p;
    }

    // Every quad drawn alone, in order.
    std::vector<std::uint8_t> alone(const std::vector<Placed>& quads) {
        clear();
        for (const Placed& p : quads) {
            const V3F_C4B_T2F_Quad q = quad(p.x0, p.x1);
            const QuadGroup group{stateOf(p).texture, 0, 1};
            drawQuadGroups(stateOf(p), &q, &group, 1);
        }
        glFinish();
        return pixels();
    }

    // Through the batch; the draws that reach GL.
    std::vector<std::uint8_t> batched(const std::vector<Placed>& quads, int* draws) {
        clear();
        g_drawElements = 0;
        for (const Placed& p : quads) {
            const V3F_C4B_T2F_Quad q = quad(p.x0, p.x1);
            EXPECT_TRUE(spriteBatchAddQuads(stateOf(p), &q, 1));
        }
        flushSpriteBatch();
        glFinish();
        *draws = g_drawElements;
        return pixels();
    }

    void SetUp() override {
        SpriteBatchTest::SetUp();
        a_ = gradient(8);
        b_ = engine_test::textureFrom(engine_test::quadrants(8));
    }
    void TearDown() override {
        a_.reset();
        b_.reset();
        SpriteBatchTest::TearDown();
    }

    Ref<Texture2D> a_, b_;
};

TEST_F(ReorderTest, QuadsJoinAnEarlierDrawOnlyWhereTheyShareNoPixel) {
    struct Case {
        const char* name;
        std::vector<Placed> quads;
        int draws;
    };
    const Case cases[] = {
        {"apart", {{'a', 0, 10, true}, {'b', 12, 22, true}, {'a', 24, 34, true}, {'b', 36, 46, true}}, 2},
        {"meeting along pixel edges", {{'a', 0, 10, true}, {'b', 10, 20, true}, {'a', 20, 30, true}}, 2},
        {"overlapping", {{'a', 0, 10, true}, {'b', 8, 18, true}, {'a', 16, 26, true}}, 3},
        {"meeting inside a pixel", {{'a', 0, 10, true}, {'b', 10.5f, 20.5f, true}, {'a', 20.5f, 30, true}}, 3},
        {"not reorderable", {{'a', 0, 10, false}, {'b', 12, 22, false}, {'a', 24, 34, false}}, 3},
        {"over a fixed quad", {{'a', 0, 10, true}, {'b', 12, 22, false}, {'a', 14, 24, true}}, 3},
        {"past a fixed quad", {{'a', 0, 10, true}, {'b', 12, 22, false}, {'a', 24, 34, true}}, 2},
        // The third quad may not go before the second, which it overlaps, so
        // the fourth may not join the first draw either.
        {"behind a later draw", {{'a', 0, 10, true}, {'b', 20, 30, true}, {'b', 28, 38, false}, {'a', 30, 40, true}}, 3},
        {"same texture throughout", {{'a', 0, 10, true}, {'a', 5, 15, true}, {'a', 10, 20, true}}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::uint8_t> want = alone(c.quads);
        int draws = 0;
        const std::vector<std::uint8_t> got = batched(c.quads, &draws);
        EXPECT_EQ(draws, c.draws);
        EXPECT_TRUE(got == want) << "the pixels of drawing each quad alone, in order";
    }
}

// A built-in program is compiled when first drawn with, which can be in the
// middle of a flush: the batched quads still come out as drawn alone.
TEST_F(ReorderTest, AProgramFirstUsedByAFlushIsBuiltThere) {
    const std::vector<Placed> quads = {{'a', 0, 10, true}, {'b', 12, 22, true}, {'a', 24, 34, true}};
    ShaderCache::purgeSharedShaderCache();
    glStateInvalidateStateCache();
    int draws = 0;
    const std::vector<std::uint8_t> got = batched(quads, &draws);
    EXPECT_EQ(draws, 2);
    EXPECT_TRUE(got == alone(quads)) << "the pixels of drawing each quad alone, in order";
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(ReorderTest, ExactQuadsUnderATurnAreRefused) {
    const Placed p{'a', 0, 10, true};
    const V3F_C4B_T2F_Quad q = quad(p.x0, p.x1);
    matrixStackPushMatrix();
    const float c = std::cos(0.3f), s = std::sin(0.3f);
    const Mat4 turn = {{c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
    matrixStackMultMatrix(&turn);
    EXPECT_FALSE(spriteBatchAddQuads(stateOf(p), &q, 1)) << "the GPU must transform them";
    QuadState world = stateOf(p);
    world.exact = false;
    EXPECT_TRUE(spriteBatchAddQuads(world, &q, 1)) << "a sprite's quad is taken to world space";
    matrixStackPopMatrix();
    g_drawElements = 0;
    flushSpriteBatch();
    EXPECT_EQ(g_drawElements, 1);
}

}  // namespace
