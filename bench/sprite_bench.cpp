// Sprite drawing on the headless GL ES 2.0 surface: frame time with 100,
// 1,000 and 10,000 64x64 sprites of one texture at 1136x640 (the median of
// 300 frames is reported as median_ms), and the upload of a 1024x1024
// RGBA8888 texture.
#include <benchmark/benchmark.h>

#include <GLES2/gl2.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/base/autorelease_pool.h"
#include "engine/math/matrix.h"
#include "engine/math/matrix_stack.h"
#include "engine/platform/gl_surface.h"
#include "engine/scene/node.h"
#include "engine/shaders/gl_state_cache.h"
#include "engine/shaders/shader_cache.h"
#include "engine/sprites/sprite.h"
#include "engine/textures/texture2d.h"
#include "headless_screen.h"

namespace {

constexpr int kWidth = 1136;
constexpr int kHeight = 640;

struct Screen : bench::headless_screen {
    Screen() : headless_screen(kWidth, kHeight, true) {}
};

Screen& screen() {
    static Screen s;
    return s;
}

engine::Texture2D* makeTexture(int size) {
    std::vector<std::uint8_t> pixels(std::size_t(size) * size * 4);
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i * 7);
    auto* t = new engine::Texture2D();
    t->initWithData(pixels.data(), engine::kTexture2DPixelFormat_RGBA8888, size, size,
                    engine::Size(float(size), float(size)));
    return t;
}

void BM_SpriteFrame(benchmark::State& state) {
    if (!screen().surface) {
        state.SkipWithError("no headless GL surface");
        return;
    }
    const int count = static_cast<int>(state.range(0));
    engine::Texture2D* texture = makeTexture(64);
    auto* root = new engine::Node();
    root->setContentSize(engine::Size(kWidth, kHeight));
    root->setAnchorPoint(engine::Point(0, 0));
    std::mt19937 rng(42);
    std::uniform_real_distribution<float> x(0, kWidth - 64), y(0, kHeight - 64);
    for (int i = 0; i < count; ++i) {
        auto* s = new engine::Sprite();
        s->initWithTexture(texture);
        s->setTopLeftPosition(engine::Point(x(rng), y(rng)));
        root->addChild(s);
        s->release();
    }
    std::vector<double> frames;
    for (auto _ : state) {
        frames.clear();
        for (int f = 0; f < 310; ++f) {
            const auto start = std::chrono::steady_clock::now();
            glClear(GL_COLOR_BUFFER_BIT);
            root->visit();
            glFinish();
            const auto end = std::chrono::steady_clock::now();
            if (f >= 10) frames.push_back(std::chrono::duration<double, std::milli>(end - start).count());
        }
    }
    std::sort(frames.begin(), frames.end());
    state.counters["median_ms"] = frames[frames.size() / 2];
    state.counters["sprites"] = count;
    root->release();
    texture->release();
    engine::PoolManager::sharedPoolManager()->pop();
}
BENCHMARK(BM_SpriteFrame)->Arg(100)->Arg(1000)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_TextureUpload1024(benchmark::State& state) {
    if (!screen().surface) {
        state.SkipWithError("no headless GL surface");
        return;
    }
    std::vector<std::uint8_t> pixels(1024 * 1024 * 4, 0x5a);
    for (auto _ : state) {
        auto* t = new engine::Texture2D();
        t->initWithData(pixels.data(), engine::kTexture2DPixelFormat_RGBA8888, 1024, 1024, engine::Size(1024, 1024));
        glFinish();
        t->release();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(pixels.size()));
}
BENCHMARK(BM_TextureUpload1024)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
