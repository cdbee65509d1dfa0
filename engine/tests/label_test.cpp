// Text labels on real GL ES 2.0 (Mesa, headless) with the system's fonts:
// glyph coverage inside the label's box and none outside, colour, text
// changes and text that renders nothing.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/label/label_ttf.h"
#include "render_fixture.h"

using namespace engine;
using engine_test::Ref;
using engine_test::Rgba;

namespace {

class LabelTest : public engine_test::RenderTest {
protected:
    struct Coverage {
        int inside = 0, outside = 0, maxRed = 0, maxGreen = 0, maxBlue = 0;
    };
    // Lit pixels inside and outside the box (x, y down, w, h), with a margin
    // of one pixel for the box's edges.
    static Coverage coverage(float x, float y, float w, float h) {
        Coverage c;
        for (int py = 0; py < kHeight; ++py)
            for (int px = 0; px < kWidth; ++px) {
                const Rgba p = at(px, py);
                if (p[0] == 0 && p[1] == 0 && p[2] == 0) continue;
                const bool in = px >= x - 1 && px <= x + w && py >= y - 1 && py <= y + h;
                ++(in ? c.inside : c.outside);
                c.maxRed = std::max(c.maxRed, p[0]);
                c.maxGreen = std::max(c.maxGreen, p[1]);
                c.maxBlue = std::max(c.maxBlue, p[2]);
            }
        return c;
    }
};

TEST_F(LabelTest, CreateRendersTheText) {
    LabelTTF* label = LabelTTF::create("Hi", "Helvetica", 20);
    ASSERT_NE(label, nullptr);
    EXPECT_STREQ(label->getString(), "Hi");
    EXPECT_EQ(label->getHorizontalAlignment(), 1);
    EXPECT_EQ(label->getVerticalAlignment(), 0);
    EXPECT_STREQ(label->getFontName(), "Helvetica");
    ASSERT_NE(label->getTexture(), nullptr);
    const Size size = label->getTexture()->getContentSize();
    EXPECT_GT(size.width, 0);
    EXPECT_GT(size.height, 0);
    EXPECT_TRUE(label->getContentSize().equals(size));
    EXPECT_TRUE(label->getTexture()->hasPremultipliedAlpha());
    EXPECT_EQ(label->getShaderProgram(), ShaderCache::sharedShaderCache()->programForKey(kShader_PositionTextureColor));

    // The same text again renders nothing new.
    Texture2D* texture = label->getTexture();
    label->setString("Hi");
    EXPECT_EQ(label->getTexture(), texture);
    label->setString("Ho");
    EXPECT_NE(label->getTexture(), nullptr);
    EXPECT_STREQ(label->getString(), "Ho");

    // Fixed dimensions give a bitmap of that size.
    LabelTTF* boxed = LabelTTF::create("Hi", "Helvetica", 12, Size(60, 30), 0, 1);
    ASSERT_NE(boxed, nullptr);
    EXPECT_TRUE(boxed->getContentSize().equals(Size(60, 30)));
}

TEST_F(LabelTest, GlyphsStayInsideTheBoxInTheLabelColour) {
    LabelTTF* label = LabelTTF::create("HW", "Helvetica", 24);
    ASSERT_NE(label, nullptr);
    label->setTopLeftPosition(Point(6, 10));
    root_->addChild(label);
    const Size box = label->getContentSize();
    ASSERT_LT(box.width + 6, kWidth);
    render();
    Coverage white = coverage(6, 10, box.width, box.height);
    EXPECT_GT(white.inside, 20);
    EXPECT_EQ(white.outside, 0);
    EXPECT_GE(white.maxRed, 253);  // solid glyph strokes are fully covered

    label->setColor(Color3B{255, 0, 0});
    render();
    Coverage red = coverage(6, 10, box.width, box.height);
    EXPECT_EQ(red.inside, white.inside);
    EXPECT_EQ(red.outside, 0);
    EXPECT_GE(red.maxRed, 253);
    EXPECT_EQ(red.maxGreen, 0);
    EXPECT_EQ(red.maxBlue, 0);
}

// Text that renders nothing leaves the label without a texture: it draws
// nothing and holds no texture that was already released.
TEST_F(LabelTest, EmptyTextDrawsNothing) {
    LabelTTF* label = LabelTTF::create("", "Helvetica", 20);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getTexture(), nullptr);
    EXPECT_TRUE(label->getContentSize().equals(SizeZero));
    root_->addChild(label);
    label->setTopLeftPosition(Point(4, 4));
    render();
    EXPECT_EQ(coverage(0, 0, 0, 0).outside, 0);

    label->setString("X");
    ASSERT_NE(label->getTexture(), nullptr);
    Ref<Texture2D> old(label->getTexture());
    old->retain();
    label->setString("");
    EXPECT_EQ(label->getTexture(), nullptr);
    EXPECT_EQ(old->retainCount(), 1u);  // the label let go of it
    EXPECT_TRUE(label->getContentSize().equals(SizeZero));
    render();
    EXPECT_EQ(coverage(0, 0, 0, 0).outside, 0);
    EXPECT_STREQ(label->getString(), "");

    // The default label is the empty text, left and top aligned.
    Ref<LabelTTF> plain(new LabelTTF());
    ASSERT_TRUE(plain->init());
    EXPECT_EQ(plain->getTexture(), nullptr);
    EXPECT_EQ(plain->getHorizontalAlignment(), 0);
    EXPECT_FLOAT_EQ(plain->getFontSize(), 12);
}

}  // namespace
