// Batched sprite drawing on real GL ES 2.0 (Mesa, headless): a scene that
// interleaves sprites, primitives, a label, texture, program and blend
// changes reads back the same pixels batched and unbatched, and the draws
// that reach GL are counted.
#include <gtest/gtest.h>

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

}  // namespace
