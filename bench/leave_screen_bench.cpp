// Leaving the demo screen (demo/ui/demo.sui, filled as the game scripts fill
// it: rows in its list, pictures in its grid, flop and conveyor, chat text,
// the click animation) for another screen from another library, on the
// headless GL ES 2.0 surface at 1136x640. Each frame runs the application's
// per-frame UI work in its order (texture factory, lazy textures, the
// deferred-release queue, animation resources, the UI root's update, the
// draw, the glyph atlases) on a clock stepped 16 ms a frame, cleared and
// finished with glFinish.
//
// Per iteration: the demo screen is built and shown, runs 60 frames, then
// is hidden and dropped for the other screen; the frames after that run
// until the release queue is empty and 16 s of clock have passed (the
// animation and atlas sweeps of unused resources fall inside). Reported:
// the median frame on the demo screen (demo_frame_ms), the frame that
// leaves (leave_frame_ms), the worst frame after leaving (worst_frame_ms,
// the median of the iterations' worsts, and worst_frame_max_ms) and which
// frame it was (worst_frame_index, 1 is the leaving frame), the frame after
// which the queue was last empty (drain_frames) and its largest length
// (queued_max), and the median frame on the other screen (other_frame_ms).
#include <benchmark/benchmark.h>

#include <GLES2/gl2.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "clib/base/tick.h"
#include "clib/file/paths.h"
#include "engine/base/autorelease_pool.h"
#include "engine/director/director.h"
#include "engine/math/matrix_stack.h"
#include "engine/sprites/sprite_batch.h"
#include "frame_timing.h"
#include "headless_screen.h"
#include "sui/animated/animated_resource_manager.h"
#include "sui/animated/sanimation.h"
#include "sui/data/sdata_library.h"
#include "sui/font/font_resources_manager.h"
#include "sui/widgets/sconveyor.h"
#include "sui/widgets/sflop.h"
#include "sui/widgets/slist.h"
#include "sui/core/smanager.h"
#include "sui/widgets/sprogress.h"
#include "sui/widgets/srichbox.h"
#include "sui/texture/release_manager.h"
#include "sui/texture/stexture.h"
#include "sui/texture/texture_factory.h"
#include "test_support.h"

namespace {

constexpr int kWidth = 1136;
constexpr int kHeight = 640;

std::int64_t g_now = 1000;
std::int64_t fake_tick() { return g_now; }

// The other screen: a panel with a title.
const char* const kOther =
    R"({"files": {"ui/other.sui": {"sui": {"elements": [)"
    R"({"type": 6, "props": {"1": "other", "2": 960, "3": 640}, "frames": [{"painters": [)"
    R"({"type": 12, "props": {"0": 0, "1": 1, "6": 100, "7": 100, "25": 4281356416, "27": 400, "28": 300}},)"
    R"({"type": 2, "props": {"0": 0, "1": 3, "6": 120, "7": 120, "25": "Another screen", "26": 300, "27": 24}}]}]},)"
    R"({"type": 12, "props": {}}, {"type": 2, "props": {"19": 18.0, "21": 4294967295}}],)"
    R"("names": [["other", 0]]}}}})";

struct Screen : bench::ui_screen {
    test_support::temp_dir files;
    bool have_files = false;

    Screen() : ui_screen(kWidth, kHeight) {
        if (!surface) return;
        const std::string demo = test_support::source_dir() + "/demo/";
        files.write("ui/demo.sui", test_support::read_file(demo + "ui/demo.sui"));
        files.write("ani/eff/click.sad", test_support::read_file(demo + "ani/eff/click.sad"));
        const std::string tool = test_support::tools_dir() + "/mksui.py";
        have_files = test_support::run_command("python3 " + test_support::shell_quote(tool) + " - " +
                                                   test_support::shell_quote(files.path()),
                                               kOther)
                         .status == 0;
        clib::set_read_path(files.path().c_str());
        clib::set_write_path((files.path() + "w/").c_str());
        clib::set_tick_source(&fake_tick);
    }
};

Screen& screen() {
    setenv("GAMECLIENT_FONT_ALIASES", "Thonburi-Bold=DejaVu Sans", 0);  // before the first glyph
    static Screen s;
    return s;
}

// One frame of the application's UI work and the draw; its whole time in ms.
double app_frame() {
    g_now += 16;
    const auto tick = static_cast<std::uint32_t>(g_now);
    const auto start = std::chrono::steady_clock::now();
    glClear(GL_COLOR_BUFFER_BIT);
    sui::texture_factory::get_instance().update();
    sui::stexture_manager::get_instance().update();
    sui::sui_release_manager::get_instance().update();
    sui::animated_resource_manager::get_instance().update(tick);
    sui::smanager& root = sui::smanager::get_instance();
    root.update(16);
    root.visit();
    engine::flushSpriteBatch();
    sui::font_resources_manager::get_instance().update(tick);
    glFinish();
    return bench::ms_since(start);
}

// A widget made from a library element, with the caller's reference.
clib::ref_ptr<sui::sbase> make(const char* spec) {
    return clib::ref_ptr<sui::sbase>::adopt(sui::smanager::get_instance().load_lib(spec));
}

// The demo screen, shown and filled; null when it cannot be built.
clib::ref_ptr<sui::sbase> demo_screen() {
    clib::ref_ptr<sui::sbase> screen = make("ui/demo.sui:screen");
    if (!screen) return screen;
    if (auto* rows = dynamic_cast<sui::slist*>(screen->find("rows")))
        for (int i = 0; i < 9; ++i)
            if (clib::ref_ptr<sui::sbase> row = make("ui/demo.sui:row")) rows->add_at_end(row.get());
    auto picture = [](const char* kind, int i) {
        return make(("ui/demo.sui:" + std::string(kind) + std::to_string(i)).c_str());
    };
    if (auto* grid = dynamic_cast<sui::slist*>(screen->find("grid")))
        for (int i = 0; i < 8; ++i)
            if (clib::ref_ptr<sui::sbase> p = picture("icon", i % 6 + 1)) grid->add_at_end(p.get());
    if (auto* cards = dynamic_cast<sui::sflop*>(screen->find("cards")))
        for (int i = 0; i < 5; ++i)
            if (clib::ref_ptr<sui::sbase> p = picture("card", i + 1)) cards->insert(p.get());
    if (auto* ticker = dynamic_cast<sui::sconveyor*>(screen->find("ticker")))
        for (int i = 0; i < 3; ++i)
            if (clib::ref_ptr<sui::sbase> p = picture("icon", i + 1)) ticker->add(p.get(), 30, -1);
    if (auto* chat = dynamic_cast<sui::srichbox*>(screen->find("chat")))
        for (int i = 0; i < 12; ++i)
            chat->insert_utf8(("line " + std::to_string(i) + " of the chat").c_str(), "DejaVu Sans", 16,
                              4294967295.0, 0, true);
    if (auto* health = dynamic_cast<sui::sprogress*>(screen->find("health"))) health->change_value(60);
    if (auto* sparkle = dynamic_cast<sui::sanimation*>(screen->find("sparkle")))
        sparkle->load_file_ex("ani/eff/click.sad", 1, 0, false);
    screen->show();
    return screen;
}

void BM_LeaveDemoScreen(benchmark::State& state) {
    if (!screen().surface || !screen().have_files) {
        state.SkipWithError("no headless GL surface or no files");
        return;
    }
    sui::sui_release_manager& queue = sui::sui_release_manager::get_instance();
    std::vector<double> demo_frames, leave_frames, worst_frames, worst_frame_index, drain_frames, other_frames;
    std::size_t queued_max = 0;
    for (auto _ : state) {
        state.PauseTiming();
        clib::ref_ptr<sui::sbase> demo = demo_screen();
        if (!demo) {
            state.SkipWithError("the demo screen was not built");
            break;
        }
        for (int f = 0; f < 60; ++f) {
            const double ms = app_frame();
            if (f >= 10) demo_frames.push_back(ms);
        }
        state.ResumeTiming();
        // Leaving: the demo screen goes, the other comes, in one frame.
        demo->hide();
        demo.reset();
        clib::ref_ptr<sui::sbase> other = make("ui/other.sui:other");
        if (!other) {
            state.SkipWithError("the other screen was not built");
            break;
        }
        other->show();
        leave_frames.push_back(app_frame());
        double worst = leave_frames.back();
        int worst_at = 1, drained_at = 1;
        const std::int64_t left_at = g_now;
        for (int f = 2; g_now - left_at < 16000 || queue.size() > 0; ++f) {
            // The frame after which the queue is last found empty.
            queued_max = std::max(queued_max, queue.size());
            if (queue.size() > 0) drained_at = f;
            const double ms = app_frame();
            if (ms > worst) {
                worst = ms;
                worst_at = f;
            }
            if (g_now - left_at > 15000) other_frames.push_back(ms);
        }
        worst_frames.push_back(worst);
        worst_frame_index.push_back(worst_at);
        drain_frames.push_back(drained_at);
        state.PauseTiming();
        other->hide();
        other.reset();
        app_frame();
        queue.release_all();
        state.ResumeTiming();
    }
    sui::smanager::get_instance().release_all();
    queue.release_all();
    sui::animated_resource_manager::get_instance().del_unused_res();
    sui::font_resources_manager::get_instance().release_all();
    sui::sdata_manager::get_instance().clear();
    engine::PoolManager::sharedPoolManager()->pop();
    state.counters["demo_frame_ms"] = bench::median(demo_frames);
    state.counters["leave_frame_ms"] = bench::median(leave_frames);
    state.counters["worst_frame_ms"] = bench::median(worst_frames);
    state.counters["worst_frame_max_ms"] =
        worst_frames.empty() ? 0.0 : *std::max_element(worst_frames.begin(), worst_frames.end());
    state.counters["worst_frame_index"] = bench::median(worst_frame_index);
    state.counters["drain_frames"] = bench::median(drain_frames);
    state.counters["queued_max"] = double(queued_max);
    state.counters["other_frame_ms"] = bench::median(other_frames);
}
BENCHMARK(BM_LeaveDemoScreen)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
