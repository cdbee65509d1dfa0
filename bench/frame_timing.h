#pragma once
// Timing of headless frames for bench programs: 310 frames (the first 10
// warm up), each cleared, drawn by the caller, the sprite batch flushed and
// GL finished; the CPU time of the drawing and the whole frame are kept.
#include <GLES2/gl2.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <vector>

#include "engine/sprites/sprite_batch.h"

namespace bench {

inline double ms_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

inline double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// Pixels with some red or green or blue in the last frame.
inline double lit_pixels(int width, int height) {
    std::vector<unsigned char> pixels(std::size_t(width) * height * 4);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    std::size_t lit = 0;
    for (std::size_t i = 0; i < pixels.size(); i += 4) lit += (pixels[i] | pixels[i + 1] | pixels[i + 2]) > 32;
    return double(lit);
}

struct timings {
    std::vector<double> cpu, whole;
};

// before() runs ahead of each frame's clock (a fake tick step, say).
template <class Frame, class Before>
timings run_frames(Frame&& frame, Before&& before) {
    timings t;
    for (int f = 0; f < 310; ++f) {
        before();
        const auto start = std::chrono::steady_clock::now();
        glClear(GL_COLOR_BUFFER_BIT);
        const auto cpu_start = std::chrono::steady_clock::now();
        frame();
        engine::flushSpriteBatch();
        const double cpu_ms = ms_since(cpu_start);
        glFinish();
        if (f >= 10) {
            t.whole.push_back(ms_since(start));
            t.cpu.push_back(cpu_ms);
        }
    }
    return t;
}

template <class Frame>
timings run_frames(Frame&& frame) {
    return run_frames(std::forward<Frame>(frame), [] {});
}

// The widgets' frames beside the same picture drawn as plain sprites: the
// medians of both and their ratios.
inline void report_against_sprites(benchmark::State& state, const timings& ui, const timings& sprites) {
    state.counters["update_draw_ms"] = median(ui.cpu);
    state.counters["frame_ms"] = median(ui.whole);
    state.counters["sprite_update_draw_ms"] = median(sprites.cpu);
    state.counters["sprite_frame_ms"] = median(sprites.whole);
    state.counters["cpu_ratio"] = median(ui.cpu) / std::max(1e-9, median(sprites.cpu));
    state.counters["frame_ratio"] = median(ui.whole) / std::max(1e-9, median(sprites.whole));
}

}  // namespace bench
