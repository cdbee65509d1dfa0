// The plain list places its items again on every frame. Measured: one
// child_layout of a list of 1,000 items (a vertical list 640 high, items
// 200 x 30 with gap 2), scrolled into the middle, in the three cases that
// matter: at rest, scrolled by one pixel a frame (the display offset
// changes), and pulled past its end (the damped overshoot is computed).
// No GL is needed: the layout only positions nodes.
#include <benchmark/benchmark.h>

#include <vector>

#include "sui/widgets/slist.h"

namespace {

class item : public sui::sbase {
public:
    item() : sui::sbase(sui::sui_type_custom) { set_width_height(200, 30); }
};

struct list_access : sui::slist {
    static void scroll_vertically(sui::slist* l) { static_cast<list_access*>(l)->scroll_direction_ = 1; }
};

sui::slist* make_list(int count) {
    auto* l = new sui::slist();
    list_access::scroll_vertically(l);
    l->set_direction_style(sui::sui_direction_vert);
    l->set_width_height(200, 640);
    for (int i = 0; i < count; ++i) {
        item* w = new item();
        l->add_at_end(w);
        w->del_ref();
    }
    l->child_layout();
    return l;
}

enum class scroll { rest, drag, overshoot };

void BM_ListChildLayout(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const auto mode = static_cast<scroll>(state.range(1));
    sui::slist* l = make_list(count);
    const int end = 640 - count * 32;
    int d = mode == scroll::overshoot ? end - 60 : end / 2;
    for (auto _ : state) {
        if (mode == scroll::drag) d = d > end ? d - 1 : end / 2;
        l->set_real_distance(d);
        l->child_layout();
        benchmark::DoNotOptimize(l->get_all_element_h());
    }
    l->del_ref();
}

BENCHMARK(BM_ListChildLayout)
    ->ArgNames({"items", "mode"})
    ->Args({1000, static_cast<int>(scroll::rest)})
    ->Args({1000, static_cast<int>(scroll::drag)})
    ->Args({1000, static_cast<int>(scroll::overshoot)})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
