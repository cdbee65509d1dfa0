// Sprite drawing on the headless GL ES 2.0 surface: frame time with 100,
// 1,000 and 10,000 64x64 sprites of one texture at 1136x640 (the median of
// 300 frames is reported as median_ms), and the upload of a 1024x1024
// RGBA8888 texture.
//
// BM_SpriteScene is the scene bench/love/main.lua draws the same way for
// bench/love_compare.sh: sprites of one straight-alpha texture moving at
// fixed speeds and wrapping at the edges, cleared, drawn and presented each
// frame to a window when a display is named (GAMECLIENT_VIDEO picks as the
// client does), vsync off. Second argument: 1 batched, 0 one draw per sprite.
#include <benchmark/benchmark.h>

#include <GLES2/gl2.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/heap_policy.h"
#include "engine/base/autorelease_pool.h"
#include "engine/math/matrix.h"
#include "engine/math/matrix_stack.h"
#include "engine/platform/gl_surface.h"
#include "engine/platform/system.h"
#include "engine/scene/node.h"
#include "engine/shaders/gl_state_cache.h"
#include "engine/shaders/shader_cache.h"
#include "engine/sprites/sprite.h"
#include "engine/sprites/sprite_batch.h"
#include "engine/textures/texture2d.h"
#include "headless_screen.h"

namespace {

// Frame size shared by the headless screen, the scene surface, the root node's content size and
// the sprites' wrapping bounds.
constexpr int kWidth = 1136;
constexpr int kHeight = 640;

struct Screen : bench::headless_screen {
    Screen() : headless_screen(kWidth, kHeight, true) {}
};

// Built on first call and kept for the process, so both headless benchmarks share one surface; a
// null surface makes each of them skip.
Screen& screen() {
    static Screen s;
    return s;
}

// The caller owns the returned texture and must release it. The pixels are only needed during
// initWithData. Each byte is the low byte of i*7, so neighbouring bytes differ and the texture is
// not one flat colour.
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
    // range(0) is the sprite count: 100, 1,000 or 10,000 from the registration below.
    const int count = static_cast<int>(state.range(0));
    engine::Texture2D* texture = makeTexture(64);
    auto* root = new engine::Node();
    root->setContentSize(engine::Size(kWidth, kHeight));
    root->setAnchorPoint(engine::Point(0, 0));
    std::mt19937 rng(42);
    // Positions fall in [0, width-64) and [0, height-64), so every 64x64 sprite starts fully on
    // screen; for example, x stays below 1072.
    std::uniform_real_distribution<float> x(0, kWidth - 64), y(0, kHeight - 64);
    for (int i = 0; i < count; ++i) {
        auto* s = new engine::Sprite();
        s->initWithTexture(texture);
        s->setTopLeftPosition(engine::Point(x(rng), y(rng)));
        root->addChild(s);
        // Gives up this loop's reference after addChild; the sprites are torn down through
        // root->release() at the end.
        s->release();
    }
    std::vector<double> frames;
    for (auto _ : state) {
        frames.clear();
        // Runs 310 frames per iteration and leaves out the first 10 as warm-up, so 300 samples are
        // kept.
        for (int f = 0; f < 310; ++f) {
            const auto start = std::chrono::steady_clock::now();
            glClear(GL_COLOR_BUFFER_BIT);
            root->visit();
            // Waits for the GPU, so each sample covers the drawing itself and not just the queuing
            // of commands.
            glFinish();
            const auto end = std::chrono::steady_clock::now();
            if (f >= 10) frames.push_back(std::chrono::duration<double, std::milli>(end - start).count());
        }
    }
    std::sort(frames.begin(), frames.end());
    // With 300 sorted samples this reads index 150, the upper of the two middle values.
    state.counters["median_ms"] = frames[frames.size() / 2];
    state.counters["sprites"] = count;
    root->release();
    texture->release();
    engine::PoolManager::sharedPoolManager()->pop();
}
// With Iterations(1), one benchmark iteration runs all 310 frames, so median_ms is the figure; the
// reported time covers the whole loop.
BENCHMARK(BM_SpriteFrame)->Arg(100)->Arg(1000)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_TextureUpload1024(benchmark::State& state) {
    if (!screen().surface) {
        state.SkipWithError("no headless GL surface");
        return;
    }
    // 4 MiB (1024*1024*4 bytes) of one value, filled once and reused so that only texture creation
    // and upload are timed.
    std::vector<std::uint8_t> pixels(1024 * 1024 * 4, 0x5a);
    for (auto _ : state) {
        auto* t = new engine::Texture2D();
        t->initWithData(pixels.data(), engine::kTexture2DPixelFormat_RGBA8888, 1024, 1024, engine::Size(1024, 1024));
        // Makes the upload complete before the texture is released, so the timing includes it.
        glFinish();
        t->release();
    }
    // Each iteration counts 4,194,304 bytes.
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(pixels.size()));
}
BENCHMARK(BM_TextureUpload1024)->Unit(benchmark::kMillisecond);

// The scene's own seeded generator (the LOVE script uses the same one), so
// both place and move the sprites identically.
struct Lcg {
    // Every new Lcg starts at 42, so every run places and moves the sprites identically.
    std::uint64_t seed = 42;
    double next() {
        // The seed stays below 2^31, so next() returns a value in [0, 1). From 42 the first step
        // gives 1250496027, about 0.5823, which puts the first sprite near x 624.
        seed = (seed * 1103515245ull + 12345ull) % 2147483648ull;
        return double(seed) / 2147483648.0;
    }
};

void BM_SpriteScene(benchmark::State& state) {
    // range(0) is the sprite count; range(1) picks batched (1) or one draw per sprite (0).
    const int count = static_cast<int>(state.range(0));
    engine::platform::SurfaceConfig config;
    config.width = kWidth;
    config.height = kHeight;
    config.vsync = false;
    config.title = "sprite scene";
    std::string error;
    apply_heap_policy();  // as the client, before its surface opens
    auto surface = engine::platform::createSurface(
        config, engine::platform::videoModeFromSetting(engine::platform::getSetting("GAMECLIENT_VIDEO")), &error);
    // Skips when no surface opened or it has no GL, reporting the error text that createSurface
    // filled in.
    if (!surface || !surface->hasGL()) {
        state.SkipWithError(("no GL surface: " + error).c_str());
        return;
    }
    surface->makeCurrent();
    surface->bindFramebuffer();
    // Programs built in another context are not this one's.
    engine::ShaderCache::purgeSharedShaderCache();
    // The GL state cache is cleared for the same reason: the bindings it remembers belong to the
    // earlier context.
    engine::glStateInvalidateStateCache();
    bench::set_pixels_2d(kWidth, kHeight);
    // Set before any sprite draws, and set back to on after the run so later benchmarks draw
    // batched.
    engine::setSpriteBatching(state.range(1) != 0);

    engine::Texture2D* texture = makeTexture(64);
    auto* root = new engine::Node();
    root->setContentSize(engine::Size(kWidth, kHeight));
    root->setAnchorPoint(engine::Point(0, 0));
    struct Mover {
        engine::Sprite* sprite;
        float x, y, dx, dy;
    };
    std::vector<Mover> movers;
    Lcg rng;
    for (int i = 0; i < count; ++i) {
        auto* s = new engine::Sprite();
        s->initWithTexture(texture);
        // A braced initialiser evaluates its elements left to right, so the four next() calls run
        // in the order x, y, dx, dy. dx and dy fall in [-2, 2) pixels per frame.
        Mover m{s, float(rng.next() * (kWidth - 64)), float(rng.next() * (kHeight - 64)),
                float(rng.next() * 4 - 2), float(rng.next() * 4 - 2)};
        s->setTopLeftPosition(engine::Point(m.x, m.y));
        root->addChild(s);
        s->release();
        movers.push_back(m);
    }
    // SCENE_FRAMES timed frames (default 300) after 30 warm-up frames.
    const char* framesSetting = std::getenv("SCENE_FRAMES");
    // atoi gives 0 for text that is not a number, so an unset, zero, negative or non-numeric value
    // all mean 300.
    const int timed = framesSetting && std::atoi(framesSetting) > 0 ? std::atoi(framesSetting) : 300;
    std::vector<double> frames;
    for (auto _ : state) {
        frames.clear();
        for (int f = 0; f < 30 + timed; ++f) {
            const auto start = std::chrono::steady_clock::now();
            surface->pumpEvents();
            for (Mover& m : movers) {
                m.x += m.dx;
                m.y += m.dy;
                // A sprite wraps only once it is fully off an edge, and it jumps by the size plus
                // 64: x 1137 becomes -63, and -65 becomes 1135.
                if (m.x < -64) m.x += kWidth + 64;
                if (m.x > kWidth) m.x -= kWidth + 64;
                if (m.y < -64) m.y += kHeight + 64;
                if (m.y > kHeight) m.y -= kHeight + 64;
                m.sprite->setTopLeftPosition(engine::Point(m.x, m.y));
            }
            glClearColor(0, 0, 0, 1);
            glClear(GL_COLOR_BUFFER_BIT);
            root->visit();
            // Presenting is inside the timed span, as pumping events and moving the sprites are.
            surface->present();
            const auto end = std::chrono::steady_clock::now();
            // The first 30 frames are warm-up. With the default 300 timed frames, median_ms reads
            // index 150.
            if (f >= 30) frames.push_back(std::chrono::duration<double, std::milli>(end - start).count());
        }
    }
    std::sort(frames.begin(), frames.end());
    state.counters["median_ms"] = frames[frames.size() / 2];
    state.counters["sprites"] = count;
    state.counters["batched"] = double(state.range(1));
    // Labels the result with the backend that createSurface chose.
    state.SetLabel(surface->backendName());
    root->release();
    texture->release();
    engine::setSpriteBatching(true);
    engine::PoolManager::sharedPoolManager()->pop();
    // Drops the programs and cached state built in this surface's context before the surface is
    // destroyed at the end of the scope.
    engine::ShaderCache::purgeSharedShaderCache();
    engine::glStateInvalidateStateCache();
}
// Six runs, each with one iteration: the three counts, each batched and unbatched.
BENCHMARK(BM_SpriteScene)
    ->ArgsProduct({{100, 1000, 10000}, {1, 0}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
