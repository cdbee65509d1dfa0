// A whole UI screen on the headless GL ES 2.0 surface at 1136x640: 500 image
// widgets (64x64 pieces of one texture), 200 labels of 20 characters, 50
// running components (two frames of an image each, changing every 100 ms),
// 20 animations of 5 parts (8 frames x 4 layers) and a list of 1,000 image
// items scrolled a pixel a frame, all shown through the UI root. Reported
// over 300 frames (after 10 of warm-up): the median CPU time of the root's
// update and draw (update_draw_ms) and of the whole frame with clearing and
// glFinish (frame_ms); then, in the same run, the 500 images as plain engine
// sprites of the same texture, pieces and places under one node
// (sprite_update_draw_ms, sprite_frame_ms), and the ratios.
// BM_WholeUiWithoutLabels: the same screen without its labels, to show
// their share.
#include <benchmark/benchmark.h>

#include <GLES2/gl2.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "animation_files.h"
#include "block_images.h"
#include "clib/base/tick.h"
#include "clib/file/paths.h"
#include "engine/base/autorelease_pool.h"
#include "engine/director/director.h"
#include "engine/math/matrix_stack.h"
#include "engine/sprites/sprite.h"
#include "frame_timing.h"
#include "headless_screen.h"
#include "sui/animated/sanimation.h"
#include "sui/font/font_resources_manager.h"
#include "sui/widgets/slabel.h"
#include "sui/widgets/slist.h"
#include "sui/core/smanager.h"
#include "test_support.h"

namespace {

constexpr int kWidth = 1136;
constexpr int kHeight = 640;
constexpr int kListItems = 1000;

std::int64_t g_now = 1000;
std::int64_t fake_tick() { return g_now; }

struct Screen : bench::ui_screen {
    test_support::temp_dir files;
    bool have_files = false;

    Screen() : ui_screen(kWidth, kHeight) {
        if (!surface) return;
        have_files = bench::write_blocks_png(files.path()) && bench::write_five_parts(files.path());
        clib::set_read_path((files.path() + "/").c_str());
        clib::set_write_path((files.path() + "/w/").c_str());
        clib::set_tick_source(&fake_tick);
    }
};

Screen& screen() {
    setenv("GAMECLIENT_FONT_ALIASES", "Thonburi-Bold=DejaVu Sans", 0);  // before the first glyph
    static Screen s;
    return s;
}

// The list scrolls vertically only when its record says so.
struct list_access : sui::slist {
    static void scroll_vertically(sui::slist* l) { static_cast<list_access*>(l)->scroll_direction_ = 1; }
};

std::string latin_text(int start) {
    std::string s;
    for (int i = 0; i < 20; ++i) s += char('A' + (start + i) % 58);
    return s;
}

// Every widget of the screen, each with the bench's reference.
struct whole_screen {
    sui::stexture* texture = bench::lazy_blocks_texture();
    std::vector<sui::sbase*> widgets;
    std::vector<sui::scomponent*> components;
    sui::slist* list = nullptr;

    explicit whole_screen(bool labels) {
        if (!texture) return;
        for (int i = 0; i < 500; ++i) {
            sui::simage* image = bench::image_of(texture, i, 64, 64);
            image->set_position((i % 25) * 44, (i / 25) * 28);
            add(image);
        }
        for (int i = 0; i < (labels ? 200 : 0); ++i) {
            auto* l = new sui::slabel();
            l->set_text_utf8(latin_text(i).c_str());
            l->set_font_color(0xFFFFFFFFu);
            l->set_position((i % 4) * 260, (i / 4) * 12);
            add(l);
        }
        for (int i = 0; i < 50; ++i) {
            auto* c = new sui::scomponent();
            for (std::uint32_t f = 0; f < 2; ++f) {
                sui::simage* look = bench::image_of(texture, i + static_cast<int>(f) * 5, 64, 32);
                c->add(f, look);
                look->del_ref();
            }
            c->set_width_height(64, 32);
            c->set_loop(true);
            c->set_delay(100);
            c->set_position((i % 10) * 100 + 20, 560 + (i / 10) * 14);
            components.push_back(c);
            add(c);
        }
        for (int i = 0; i < 20; ++i) {
            auto* a = new sui::sanimation();
            a->set_position((i % 5) * 200 + 10, (i / 5) * 140 + 10);
            for (int p = 0; p < 5; ++p) a->load_file_ex(("ani/p" + std::to_string(p) + ".sad").c_str(), p, -1, true);
            a->set_curr_state(0, false);
            a->set_curr_frame(i % 8);
            a->update_view();
            a->play();
            add(a);
        }
        list = new sui::slist();
        list_access::scroll_vertically(list);
        list->set_direction_style(sui::sui_direction_vert);
        list->set_width_height(64, kHeight);
        list->set_position(1060, 0);
        for (int i = 0; i < kListItems; ++i) {
            sui::simage* item = bench::image_of(texture, i, 64, 30);
            list->add_at_end(item);
            item->del_ref();
        }
        add(list);
        // The widgets were made while the texture waited; it arrives now.
        bench::load_queued();
    }
    ~whole_screen() {
        for (sui::sbase* w : widgets) {
            w->hide();
            w->del_ref();
        }
        sui::smanager::get_instance().release_all();
        if (texture) texture->del_ref();
    }
    void add(sui::sbase* w) {
        w->show();
        widgets.push_back(w);
    }
    int items_shown() const {
        int n = 0;
        for (int i = 0; i < list->get_count(); ++i) n += list->get_at(i)->is_show() ? 1 : 0;
        return n;
    }
};

// The 500 images as plain sprites, where the widgets show them.
engine::Node* plain_images(sui::stexture* texture) {
    auto* plain = new engine::Node();
    plain->setContentSize(engine::Size(kWidth, kHeight));
    plain->setAnchorPoint(engine::Point(0, 0));
    for (int i = 0; i < 500; ++i) {
        auto* s = new engine::Sprite();
        s->initWithTexture(texture->get_texture(), engine::Rect(bench::piece_x(i), bench::piece_y(i), 64.0f, 64.0f));
        s->setTopLeftPosition(engine::Point(float((i % 25) * 44), float((i / 25) * 28)));
        plain->addChild(s);
        s->release();
    }
    return plain;
}

void run_whole_ui(benchmark::State& state, bool labels) {
    if (!screen().surface || !screen().have_files) {
        state.SkipWithError("no headless GL surface or no files");
        return;
    }
    sui::smanager& root = sui::smanager::get_instance();
    bench::timings ui, sprites;
    {
        whole_screen ws(labels);
        if (!ws.texture) {
            state.SkipWithError("texture not made");
            return;
        }
        root.update(16);
        root.visit();
        engine::Node* plain = plain_images(ws.texture);
        // The list glides down its content and back, a pixel a frame.
        const int end = kHeight - kListItems * 32;
        int offset = 0, step = -1;
        for (auto _ : state) {
            ui = bench::run_frames(
                [&] {
                    if (offset + step < end || offset + step > 0) step = -step;
                    offset += step;
                    ws.list->set_real_distance(offset);
                    root.update(16);
                    root.visit();
                },
                [] { g_now += 16; });
            state.counters["ui_lit_pixels"] = bench::lit_pixels(kWidth, kHeight);
            engine::matrixStackPushMatrix();
            engine::matrixStackTranslatef(0, -kHeight, 0);
            sprites = bench::run_frames([&] { plain->visit(); }, [] { g_now += 16; });
            state.counters["sprite_lit_pixels"] = bench::lit_pixels(kWidth, kHeight);
            engine::matrixStackPopMatrix();
        }
        int running = 0;
        for (sui::scomponent* c : ws.components) running += c->is_run() ? 1 : 0;
        state.counters["components_running"] = running;
        state.counters["list_items_shown"] = ws.items_shown();
        state.counters["widgets"] = double(ws.widgets.size());
        plain->release();
    }
    bench::report_against_sprites(state, ui, sprites);
    sui::font_resources_manager::get_instance().release_all();
    engine::PoolManager::sharedPoolManager()->pop();
}
void BM_WholeUi(benchmark::State& state) { run_whole_ui(state, true); }
void BM_WholeUiWithoutLabels(benchmark::State& state) { run_whole_ui(state, false); }
BENCHMARK(BM_WholeUi)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WholeUiWithoutLabels)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
