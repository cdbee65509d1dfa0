// Controls on the headless GL ES 2.0 surface at 1136x640.
//
// BM_ImagesAndButtons: 500 image widgets showing 64x64 pieces of one lazily
// loaded 256x256 texture and 50 buttons playing two frames (each frame an
// image), shown through the UI root. Reported: the median CPU time of the
// root's update and draw (update_draw_ms) and of the whole frame with
// clearing and glFinish (frame_ms) over 300 frames, then 550 plain engine
// sprites of the same texture, pieces and places under one node
// (sprite_update_draw_ms, sprite_frame_ms), and the ratios.
//
// BM_ClippedProgress: 200 progress bars whose pictures (100x12 images of the
// texture) are clipped to their fill by the scissor box. Reported: the
// median CPU time of the root's update and draw and of the whole frame, and
// the scissor boxes set a frame; BM_UnclippedBars draws the same pictures
// through plain components, unclipped, for comparison.
#include <benchmark/benchmark.h>

#include <GLES2/gl2.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "clib/base/tick.h"
#include "clib/file/paths.h"
#include "engine/base/autorelease_pool.h"
#include "engine/director/director.h"
#include "engine/math/matrix_stack.h"
#include "engine/sprites/sprite.h"
#include "engine/sprites/sprite_batch.h"
#include "block_images.h"
#include "frame_timing.h"
#include "headless_screen.h"
#include "sui/widgets/sbutton.h"
#include "sui/core/scissor.h"
#include "sui/widgets/simage.h"
#include "sui/core/smanager.h"
#include "sui/widgets/sprogress.h"
#include "sui/texture/stexture.h"
#include "test_support.h"

namespace {

constexpr int kWidth = 1136;
constexpr int kHeight = 640;

std::int64_t g_now = 1000;
std::int64_t fake_tick() { return g_now; }

struct Screen : bench::ui_screen {
    test_support::temp_dir files;
    bool have_files = false;

    Screen() : ui_screen(kWidth, kHeight) {
        if (!surface) return;
        have_files = bench::write_blocks_png(files.path());
        clib::set_read_path((files.path() + "/").c_str());
        clib::set_write_path((files.path() + "/w/").c_str());
        clib::set_tick_source(&fake_tick);
    }
};

Screen& screen() {
    static Screen s;
    return s;
}

using bench::median;
using bench::run_frames;
using bench::timings;

double lit_pixels() { return bench::lit_pixels(kWidth, kHeight); }

// Frames on the fake clock, one 16 ms step ahead of each.
template <class Frame>
timings run_frames_stepped(Frame&& frame) {
    return run_frames(std::forward<Frame>(frame), [] { g_now += 16; });
}

using bench::image_of;
using bench::load_queued;
sui::stexture* lazy_texture() { return bench::lazy_blocks_texture(); }

void BM_ImagesAndButtons(benchmark::State& state) {
    if (!screen().surface || !screen().have_files) {
        state.SkipWithError("no headless GL surface or no files");
        return;
    }
    sui::smanager& root = sui::smanager::get_instance();
    sui::stexture* texture = lazy_texture();
    if (!texture) {
        state.SkipWithError("texture not made");
        return;
    }
    std::vector<sui::sbase*> widgets;
    for (int i = 0; i < 500; ++i) {
        sui::simage* image = image_of(texture, i, 64, 64);
        image->set_position((i % 25) * 44, (i / 25) * 28);
        image->show();
        widgets.push_back(image);
    }
    for (int i = 0; i < 50; ++i) {
        auto* button = new sui::sbutton();
        for (std::uint32_t f = 0; f < 2; ++f) {
            sui::simage* look = image_of(texture, i + static_cast<int>(f) * 5, 64, 32);
            button->add(f, look);
            look->del_ref();
        }
        button->set_width_height(64, 32);
        button->set_loop(true);
        button->set_delay(100);
        button->set_position((i % 10) * 110 + 20, 560 + (i / 10) * 14);
        button->show();
        widgets.push_back(button);
    }
    // The widgets were made while the texture waited; it arrives now.
    load_queued();
    root.update(16);
    root.visit();
    // The same pictures as plain engine sprites, where the widgets show them.
    auto* plain = new engine::Node();
    plain->setContentSize(engine::Size(kWidth, kHeight));
    plain->setAnchorPoint(engine::Point(0, 0));
    for (int i = 0; i < 550; ++i) {
        const bool button = i >= 500;
        const int k = button ? i - 500 : i;
        auto* s = new engine::Sprite();
        s->initWithTexture(texture->get_texture(), engine::Rect(float((k % 4) * 64), float((k / 4 % 4) * 64), 64.0f,
                                                               button ? 32.0f : 64.0f));
        const float x = button ? float((k % 10) * 110 + 20) : float((k % 25) * 44);
        const float y = button ? float(560 + (k / 10) * 14) : float((k / 25) * 28);
        s->setTopLeftPosition(engine::Point(x, y));
        plain->addChild(s);
        s->release();
    }
    timings ui, sprites;
    for (auto _ : state) {
        ui = run_frames_stepped([&] {
            root.update(16);
            root.visit();
        });
        state.counters["ui_lit_pixels"] = lit_pixels();
        engine::matrixStackPushMatrix();
        engine::matrixStackTranslatef(0, -kHeight, 0);
        sprites = run_frames_stepped([&] { plain->visit(); });
        state.counters["sprite_lit_pixels"] = lit_pixels();
        engine::matrixStackPopMatrix();
    }
    bench::report_against_sprites(state, ui, sprites);
    state.counters["buttons_running"] = 0;
    for (sui::sbase* w : widgets)
        if (w->get_type() == sui::sui_type_button && w->is_run()) state.counters["buttons_running"] += 1;
    root.release_all();
    for (sui::sbase* w : widgets) w->del_ref();
    plain->release();
    texture->del_ref();
    engine::PoolManager::sharedPoolManager()->pop();
}
BENCHMARK(BM_ImagesAndButtons)->Iterations(1)->Unit(benchmark::kMillisecond);

// 200 progress bars, or (clipped false) 200 plain components with the same
// pictures at the same places, drawn whole.
void run_bars(benchmark::State& state, bool clipped, bool outer_clip = false) {
    if (!screen().surface || !screen().have_files) {
        state.SkipWithError("no headless GL surface or no files");
        return;
    }
    sui::smanager& root = sui::smanager::get_instance();
    sui::stexture* texture = lazy_texture();
    load_queued();
    if (!texture) {
        state.SkipWithError("texture not made");
        return;
    }
    std::vector<sui::scomponent*> bars;
    for (int i = 0; i < 200; ++i) {
        sui::scomponent* bar = nullptr;
        if (clipped) {
            auto* progress = new sui::sprogress();
            progress->set_width_height(100, 12);
            progress->change_value((i * 37) % 101);
            progress->set_show_mirror(i % 3 == 0);
            bar = progress;
        } else {
            bar = new sui::scomponent();
            bar->set_width_height(100, 12);
        }
        sui::simage* picture = image_of(texture, i, 100, 12);
        bar->add(0, picture);
        picture->del_ref();
        bar->set_position((i % 10) * 112 + 4, (i / 10) * 30 + 4);
        bar->show();
        bars.push_back(bar);
    }
    root.update(16);
    root.visit();
    timings ui;
    std::uint64_t boxes = 0;
    for (auto _ : state) {
        const std::uint64_t before = sui::scissor_box_calls();
        ui = run_frames_stepped([&] {
            root.update(16);
            if (outer_clip) {
                sui::scissor_clip whole(sui::_srect{0.0f, 0.0f, float(kWidth), float(kHeight)});
                root.visit();
            } else {
                root.visit();
            }
        });
        boxes = sui::scissor_box_calls() - before;
        state.counters["lit_pixels"] = lit_pixels();
    }
    state.counters["update_draw_ms"] = median(ui.cpu);
    state.counters["frame_ms"] = median(ui.whole);
    state.counters["scissor_boxes_per_frame"] = double(boxes) / 310.0;
    state.counters["bars"] = double(bars.size());
    root.release_all();
    for (sui::scomponent* b : bars) b->del_ref();
    texture->del_ref();
    engine::PoolManager::sharedPoolManager()->pop();
}

void BM_ClippedProgress(benchmark::State& state) { run_bars(state, true); }
void BM_UnclippedBars(benchmark::State& state) { run_bars(state, false); }
// The bars inside a clip of the whole view: the scissor test stays on and
// only the box changes.
void BM_ClippedProgressInWholeViewClip(benchmark::State& state) { run_bars(state, true, true); }
BENCHMARK(BM_ClippedProgress)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClippedProgressInWholeViewClip)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnclippedBars)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
