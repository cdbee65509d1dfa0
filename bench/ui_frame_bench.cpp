// The UI's per-frame cost: root update and draw of N widgets in nested
// components beside N plain engine nodes drawing the same quads (one run,
// for the ratio); 1,000 widgets running move effects; touch routing over
// 1,000 root widgets. Headless GL ES 2.0.
#include <GLES2/gl2.h>
#include <benchmark/benchmark.h>

#include <vector>

#include "clib/base/tick.h"
#include "engine/director/director.h"
#include "engine/draw/primitives.h"
#include "engine/math/matrix.h"
#include "engine/math/matrix_stack.h"
#include "engine/scene/node.h"
#include "engine/shaders/gl_state_cache.h"
#include "sui/widgets/scomponent.h"
#include "headless_screen.h"
#include "sui/core/smanager.h"

namespace {

// Side in pixels of the square headless surface and of each scene's content size; the group grids
// below, 24 cells of ten pixels, fit inside it.
constexpr int kSize = 256;

// A headless surface with a 2D projection in pixels, made once per process.
bool gl_ready() {
    static bench::headless_screen screen(kSize, kSize, true);
    if (!screen.surface) return false;
    // Runs on every call, not only the first, so each benchmark that calls it starts with the GL
    // state cache cleared, a content scale of 1 and the projection marked to be rebuilt.
    engine::glStateInvalidateStateCache();
    engine::Director::sharedDirector()->setContentScaleFactor(1.0f);
    engine::setProjectionMatrixDirty();
    return true;
}

void quad(float w, float h) {
    // The corners run right and down from the origin (negative y), so the quad hangs below its
    // position.
    const engine::Point p[4] = {engine::Point(0, 0), engine::Point(w, 0), engine::Point(w, -h), engine::Point(0, -h)};
    engine::drawSolidPoly(p, 4, 0.5f, 0.2f, 0.1f, 1.0f, nullptr);
}

class quad_widget : public sui::sbase {
public:
    quad_widget() : sui::sbase(sui::sui_type_custom) { set_width_height(8, 8); }
    void draw(float x, float y, float alpha, float sx, float sy, bool gray) override {
        bool g = false;
        // When begin_draw refuses, nothing has been pushed, so returning here needs no
        // pop_transform.
        if (!begin_draw(x, y, alpha, sx, sy, gray, &g)) return;
        push_transform();
        // The widget's sides are 8 times draw_unit(), while quad_node below always draws 8 by 8.
        quad(8 * draw_unit(), 8 * draw_unit());
        pop_transform();
    }
};

class quad_node : public engine::Node {
public:
    void draw() override { quad(8, 8); }
};

// A scene node holding the UI root, N quad widgets in components of ten.
struct ui_tree {
    engine::Node* scene = new engine::Node();
    std::vector<sui::scomponent*> groups;
    explicit ui_tree(int n) {
        scene->setContentSize(engine::Size(kSize, kSize));
        // The UI root is a child of the scene, so scene->visit() reaches every widget through it.
        scene->addChild(&sui::smanager::get_instance());
        for (int i = 0; i < n; i += 10) {
            auto* c = new sui::scomponent();
            // Group g = i / 10 sits at column g % 24 and row (i / 240) % 24, ten pixels apart; for
            // example i = 250 gives x = 10, y = 10, and n = 10000 wraps 1,000 groups over 576
            // cells.
            c->set_position((i / 10) % 24 * 10, (i / 240) % 24 * 10);
            // The last group may be short: with n = 105 the group at i = 100 gets 5 widgets.
            for (int k = 0; k < 10 && i + k < n; ++k) {
                auto* w = new quad_widget();
                w->set_position(k, k);
                c->add(0, w);
                // The bench keeps no pointer to the widget, so its own reference is dropped once
                // the component holds it.
                w->del_ref();
            }
            c->show();
            groups.push_back(c);
        }
        // One update and visit before any timing, so that showing the components is not counted in
        // the first frame.
        sui::smanager::get_instance().update(16);
        scene->visit();
    }
    ~ui_tree() {
        // The root is released before the components' references are dropped, and is detached from
        // the scene before the scene is released.
        sui::smanager::get_instance().release_all();
        for (auto* c : groups) c->del_ref();
        scene->removeChild(&sui::smanager::get_instance(), false);
        scene->release();
    }
};

void BM_UiFrame(benchmark::State& state) {
    if (!gl_ready()) return state.SkipWithError("no GL");
    ui_tree tree(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        sui::smanager::get_instance().update(16);
        tree.scene->visit();
        // glFlush hands each frame's commands on without waiting; glFinish runs only after the
        // timed loop.
        glFlush();
    }
    glFinish();
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_UiFrame)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_EngineNodesFrame(benchmark::State& state) {
    if (!gl_ready()) return state.SkipWithError("no GL");
    const int n = static_cast<int>(state.range(0));
    engine::Node* scene = new engine::Node();
    scene->setContentSize(engine::Size(kSize, kSize));
    for (int i = 0; i < n; i += 10) {
        engine::Node* group = new engine::Node();
        // The same grid and offsets as ui_tree, so both benchmarks draw the same quads at the same
        // places.
        group->setTopLeftPosition(engine::Point((i / 10) % 24 * 10.0f, (i / 240) % 24 * 10.0f));
        scene->addChild(group);
        // The parent keeps its children alive, so releasing the scene at the end frees the whole
        // tree.
        group->release();
        for (int k = 0; k < 10 && i + k < n; ++k) {
            quad_node* q = new quad_node();
            q->setTopLeftPosition(engine::Point(float(k), float(k)));
            group->addChild(q);
            q->release();
        }
    }
    // A warm-up visit outside the timing, as in ui_tree.
    scene->visit();
    for (auto _ : state) {
        scene->visit();
        glFlush();
    }
    glFinish();
    scene->release();
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_EngineNodesFrame)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// The clock that move effects read; it moves only when the loop adds 16 ms per frame.
std::int64_t g_now = 1;
std::int64_t fake_tick() { return g_now; }

// 1,000 widgets each running a long move effect: the root's update steps them.
void BM_MoveEffects(benchmark::State& state) {
    clib::set_tick_source(&fake_tick);
    std::vector<quad_widget*> widgets;
    for (int i = 0; i < 1000; ++i) {
        auto* w = new quad_widget();
        w->move_to(0, 500, 300, 1000000000);
        widgets.push_back(w);
    }
    sui::smanager& root = sui::smanager::get_instance();
    // The first update is untimed.
    root.update(16);
    for (auto _ : state) {
        g_now += 16;
        root.update(16);
    }
    for (auto* w : widgets) {
        w->clear_effect();
        w->del_ref();
    }
    root.update(16);
    root.release_all();
    clib::set_tick_source(nullptr);
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_MoveEffects)->Unit(benchmark::kMicrosecond);

// A touch that begins and ends over 1,000 root widgets, none of which take
// it: every widget is hit-tested (the worst case).
void BM_TouchRouting(benchmark::State& state) {
    if (!gl_ready()) return state.SkipWithError("no GL");
    sui::smanager& root = sui::smanager::get_instance();
    engine::Node* scene = new engine::Node();
    scene->setContentSize(engine::Size(kSize, kSize));
    scene->addChild(&root);
    std::vector<quad_widget*> widgets;
    for (int i = 0; i < 1000; ++i) {
        auto* w = new quad_widget();
        // 32 widgets per row in 8-pixel cells: i = 999 lands at (56, 248), so 1,000 widgets nearly
        // fill the 256 by 256 surface.
        w->set_position(i % 32 * 8, i / 32 * 8);
        w->set_touch_event(true);
        w->show();
        widgets.push_back(w);
    }
    scene->visit();  // applies the shows, computes the screen rectangles
    sui::stouch t;
    t.cur_x = t.cur_y = 4;
    const sui::stouch_list touches{t};
    for (auto _ : state) {
        root.touches_began(touches);
        root.touches_ended(touches);
    }
    root.release_all();
    for (auto* w : widgets) w->del_ref();
    scene->removeChild(&root, false);
    scene->release();
    // Two routed events per iteration: began and ended.
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_TouchRouting)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
