// A frame of UI text on the headless GL ES 2.0 surface at 1136x640: 200
// labels of 20 characters (Latin, and CJK) shown through the UI root. Reported:
// the labels' glyph batches (draw_calls: one per label and atlas), the draw
// calls that reach GL a frame (gl_draws) and the scissor boxes set a frame,
// the median time of the root's update and draw (update_draw_ms, by the clock;
// update_draw_cpu_ms, the thread's CPU time, which a busy machine disturbs
// less), and the median of the whole frame with clearing and glFinish
// (frame_ms), over 300 frames.
#include <benchmark/benchmark.h>

#include <GLES2/gl2.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/autorelease_pool.h"
#include "engine/director/director.h"
#include "engine/math/matrix.h"
#include "engine/math/matrix_stack.h"
#include "engine/platform/gl_surface.h"
#include "engine/sprites/sprite_batch.h"
#include "headless_screen.h"
#include "sui/font/font_resources_manager.h"
#include "sui/core/scissor.h"
#include "sui/widgets/slabel.h"
#include "sui/core/smanager.h"

namespace {

constexpr int kWidth = 1136;
constexpr int kHeight = 640;

struct Screen : bench::ui_screen {
    Screen() : ui_screen(kWidth, kHeight) {}
};

Screen& screen() {
    setenv("GAMECLIENT_FONT_ALIASES", "Thonburi-Bold=DejaVu Sans", 0);  // before the first glyph
    // The screen opens under the client's heap policy, which keeps up to
    // 64 MiB of freed heap. Without it this small process would hand the
    // top of its heap back to the system after every frame, and the GL
    // driver's per-frame memory (llvmpipe's scenes) would be faulted in
    // afresh each time: that measures glibc, and depends on where the
    // driver's blocks happen to lie, not on the drawing.
    static Screen s;
    return s;
}

std::string text_of(bool cjk, int start) {
    std::string s;
    for (int i = 0; i < 20; ++i) {
        if (cjk) {
            const char32_t c = 0x4E00 + char32_t((start + i) % 200);
            s += char(0xE0 | (c >> 12));
            s += char(0x80 | ((c >> 6) & 0x3F));
            s += char(0x80 | (c & 0x3F));
        } else {
            s += char('A' + (start + i) % 58);
        }
    }
    return s;
}

// CPU time of the calling thread, in ms.
double thread_cpu_ms() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

double ms_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void BM_LabelFrame(benchmark::State& state, bool cjk) {
    if (!screen().surface) {
        state.SkipWithError("no headless GL surface");
        return;
    }
    sui::smanager& root = sui::smanager::get_instance();
    std::vector<sui::slabel*> labels;
    for (int i = 0; i < 200; ++i) {
        auto* l = new sui::slabel();
        l->set_text_utf8(text_of(cjk, i).c_str());
        l->set_font_color(0xFFFFFFFFu);
        l->set_position((i % 4) * 280, (i / 4) * 12);
        l->show();
        labels.push_back(l);
    }
    std::vector<double> whole, cpu, thread;
    std::uint64_t gl_draws = 0, boxes = 0;
    for (auto _ : state) {
        whole.clear();
        cpu.clear();
        thread.clear();
        for (int f = 0; f < 310; ++f) {
            const std::uint64_t draws_before = engine::spriteBatchDrawCalls();
            const std::uint64_t boxes_before = sui::scissor_box_calls();
            const auto start = std::chrono::steady_clock::now();
            glClear(GL_COLOR_BUFFER_BIT);
            const auto cpu_start = std::chrono::steady_clock::now();
            const double thread_start = thread_cpu_ms();
            root.update(16);
            root.visit();
            engine::flushSpriteBatch();
            const double cpu_ms = ms_since(cpu_start);
            const double thread_ms = thread_cpu_ms() - thread_start;
            glFinish();
            if (f >= 10) {
                whole.push_back(ms_since(start));
                cpu.push_back(cpu_ms);
                thread.push_back(thread_ms);
            }
            gl_draws = engine::spriteBatchDrawCalls() - draws_before;
            boxes = sui::scissor_box_calls() - boxes_before;
        }
    }
    // The text is on screen: pixels lit in the last frame.
    std::vector<unsigned char> pixels(std::size_t(kWidth) * kHeight * 4);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    std::size_t lit = 0;
    for (std::size_t i = 0; i < pixels.size(); i += 4) lit += pixels[i] > 128;
    state.counters["lit_pixels"] = double(lit);
    std::size_t draws = 0;
    for (sui::slabel* l : labels) draws += l->get_draw_items().size();
    std::sort(whole.begin(), whole.end());
    std::sort(cpu.begin(), cpu.end());
    std::sort(thread.begin(), thread.end());
    state.counters["labels"] = double(labels.size());
    state.counters["draw_calls"] = double(draws);
    state.counters["gl_draws"] = double(gl_draws);
    state.counters["scissor_boxes"] = double(boxes);
    state.counters["atlases"] = double(sui::font_resources_manager::get_instance().atlas_count());
    state.counters["update_draw_ms"] = cpu[cpu.size() / 2];
    state.counters["update_draw_cpu_ms"] = thread[thread.size() / 2];
    state.counters["frame_ms"] = whole[whole.size() / 2];
    for (sui::slabel* l : labels) {
        l->hide();
        l->del_ref();
    }
    root.release_all();
    sui::font_resources_manager::get_instance().release_all();
    engine::PoolManager::sharedPoolManager()->pop();
}
BENCHMARK_CAPTURE(BM_LabelFrame, latin, false)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LabelFrame, cjk, true)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
