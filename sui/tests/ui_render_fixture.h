#pragma once
// A headless GL scene (the engine tests' render fixture) with fresh roots and
// UI registries, and read-back of a texture drawn by an engine sprite.
#include <gtest/gtest.h>

#include "../../engine/tests/render_fixture.h"
#include "engine/sprites/sprite.h"
#include "engine/textures/texture2d.h"
#include "sui_fixture.h"

namespace sui_test {

class ui_render_test : public engine_test::RenderTest, public ui_files {
protected:
    void TearDown() override {
        reset_ui();  // UI textures go while the context is current
        engine_test::RenderTest::TearDown();
    }

    // The pixel at (2, 2) of a sprite drawing the texture at the top-left;
    // -1s without a texture.
    engine_test::Rgba drawn(engine::Texture2D* texture) {
        if (!texture) return engine_test::Rgba{-1, -1, -1, -1};
        engine::Sprite* sprite = new engine::Sprite();
        EXPECT_TRUE(sprite->initWithTexture(texture));
        sprite->setTopLeftPosition(engine::Point(0, 0));
        root_->addChild(sprite);
        sprite->release();
        render();
        const engine_test::Rgba pixel = at(2, 2);
        root_->removeAllChildrenWithCleanup(true);
        return pixel;
    }
};

inline engine_test::Rgba solid(int r, int g, int b) { return engine_test::Rgba{r, g, b, 255}; }

}  // namespace sui_test
