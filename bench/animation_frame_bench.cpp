// Animations on the headless GL ES 2.0 surface at 1136x640.
//
// BM_AnimationFrame: 20 animation widgets of 5 parts each (5 files of 8
// frames x 4 layers, 50 ms frames), shown through the UI root. Reported: the
// median CPU time of the root's update and draw (update_draw_ms) and of the
// whole frame with clearing and glFinish (frame_ms) over 300 frames, then the
// same sprites (same texture, rectangles and places) as plain engine sprites
// under one node (sprite_update_draw_ms, sprite_frame_ms), and the ratios.
//
// BM_FirstShowSpriteCache: building and showing the sprites of one state of
// 20 frames x 8 layers the first time a part shows it.
#include <benchmark/benchmark.h>

#include <GLES2/gl2.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "clib/file/paths.h"
#include "engine/base/autorelease_pool.h"
#include "engine/containers/array.h"
#include "engine/director/director.h"
#include "engine/math/matrix_stack.h"
#include "engine/scene/layer.h"
#include "engine/sprites/sprite.h"
#include "engine/sprites/sprite_batch.h"
#include "animation_files.h"
#include "frame_timing.h"
#include "headless_screen.h"
#include "sui/animated/animated_resource_manager.h"
#include "sui/animated/sanimation.h"
#include "sui/core/smanager.h"
#include "test_support.h"

namespace {

constexpr int kWidth = 1136;
constexpr int kHeight = 640;

struct Screen : bench::ui_screen {
    test_support::temp_dir files;
    bool have_files = false;

    Screen() : ui_screen(kWidth, kHeight) {
        if (!surface) return;

        // Five part files of 8 frames x 4 layers and one of 100 x 20 x 8.
        const std::string tool = test_support::tools_dir() + "/mksad.py";
        have_files = bench::write_five_parts(files.path()) &&
                     test_support::run_command("python3 " + test_support::shell_quote(tool) + " bench " +
                                               test_support::shell_quote(files.file("ani/big.sad")) + " 100 20 8")
                             .status == 0;
        clib::set_read_path(files.path().c_str());
    }
};

Screen& screen() {
    static Screen s;
    return s;
}

using bench::run_frames;
using bench::timings;

double lit_pixels() { return bench::lit_pixels(kWidth, kHeight); }

void BM_AnimationFrame(benchmark::State& state) {
    if (!screen().surface || !screen().have_files) {
        state.SkipWithError("no headless GL surface or no files");
        return;
    }
    sui::smanager& root = sui::smanager::get_instance();
    std::vector<sui::sanimation*> widgets;
    for (int i = 0; i < 20; ++i) {
        auto* a = new sui::sanimation();
        a->set_position((i % 5) * 220 + 10, (i / 5) * 150 + 10);
        for (int p = 0; p < 5; ++p) a->load_file_ex(("ani/p" + std::to_string(p) + ".sad").c_str(), p, -1, true);
        a->set_curr_state(0, false);
        a->set_curr_frame(i % 8);
        a->update_view();
        a->play();
        a->show();
        widgets.push_back(a);
    }
    // The same sprites as plain engine sprites, placed where the widgets show them.
    auto* plain = new engine::Node();
    plain->setContentSize(engine::Size(kWidth, kHeight));
    plain->setAnchorPoint(engine::Point(0, 0));
    root.update(16);
    root.visit();
    for (sui::sanimation* a : widgets) {
        if (engine::Array* c = a->get_drawing_layer()->getChildren()) {
            for (engine::Object* o : *c) {
                auto* src = static_cast<engine::Sprite*>(o);
                auto* s = new engine::Sprite();
                s->initWithTexture(src->getTexture(), src->getTextureRect());
                const engine::Point p = src->getTopLeftPosition();
                s->setTopLeftPosition(engine::Point(p.x + static_cast<float>(a->get_x()), p.y + static_cast<float>(a->get_y())));
                plain->addChild(s, src->getZOrder());
                s->release();
            }
        }
    }
    timings ui, sprites;
    for (auto _ : state) {
        ui = run_frames([&] {
            root.update(16);
            root.visit();
        });
        state.counters["ui_lit_pixels"] = lit_pixels();
        engine::matrixStackPushMatrix();
        engine::matrixStackTranslatef(0, -kHeight, 0);
        sprites = run_frames([&] { plain->visit(); });
        state.counters["sprite_lit_pixels"] = lit_pixels();
        engine::matrixStackPopMatrix();
    }
    bench::report_against_sprites(state, ui, sprites);
    state.counters["sprites"] = plain->getChildren() ? plain->getChildren()->count() : 0;
    root.release_all();
    for (sui::sanimation* a : widgets) a->del_ref();
    plain->release();
    engine::PoolManager::sharedPoolManager()->pop();
}
BENCHMARK(BM_AnimationFrame)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_FirstShowSpriteCache(benchmark::State& state) {
    if (!screen().surface || !screen().have_files) {
        state.SkipWithError("no headless GL surface or no files");
        return;
    }
    sui::animated_resource_manager& mgr = sui::animated_resource_manager::get_instance();
    sui::animated_resource_data* data = mgr.load("ani/big.sad", nullptr, {}, 0, -1);
    if (!data) {
        state.SkipWithError("cannot load");
        return;
    }
    mgr.retain(data);
    for (auto _ : state) {
        auto* base = new sui::animated_base();
        base->add_part(data->resource, data->textures);
        base->set_part_state(data->resource, 7, {}, false, sui::ani_no_interval, true);
        base->refresh_part(data->resource);
        benchmark::DoNotOptimize(base->get_drawing_layer()->getChildren());
        state.PauseTiming();
        base->del_ref();
        state.ResumeTiming();
    }
    mgr.release(data);
}
BENCHMARK(BM_FirstShowSpriteCache)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
