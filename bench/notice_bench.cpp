// The sign-in notice on the headless GL ES 2.0 surface at 960x640, through
// the director: the cost of showing it (laying out and rendering its CJK
// title and message; the frame in which a refused check arrives pays it),
// and a whole frame (update, draw, swap, glFinish) of an empty scene without
// and with the notice up.
#include <benchmark/benchmark.h>

#include <GLES2/gl2.h>

#include <memory>

#include "app/notice_layer.h"
#include "director_stage.h"
#include "engine/platform/frame_driver.h"

namespace {

constexpr int kWidth = 960;
constexpr int kHeight = 640;

// A director running an empty scene, stepped by hand.
struct stage {
    std::shared_ptr<engine::platform::ManualFrameDriver> driver;
    bool ok = false;

    stage() {
        ok = bench::start_director(kWidth, kHeight, driver);
        if (ok) driver->step(1);
    }

    void frame() {
        driver->step(1);
        glFinish();
    }
};

stage& the_stage() {
    static stage s;
    return s;
}

void BM_NoticeShow(benchmark::State& state) {
    stage& s = the_stage();
    if (!s.ok) {
        state.SkipWithError("no headless GL");
        return;
    }
    // Two texts in turn: each show renders its labels anew.
    const char* messages[2] = {"登陆失败，请重新登陆", "登陆失败，请重新登陆。"};
    int i = 0;
    for (auto _ : state) {
        notice_layer::show("提示", messages[i ^= 1], true);
        glFinish();
    }
    notice_layer::current()->close();
    s.frame();
}
BENCHMARK(BM_NoticeShow)->Unit(benchmark::kMillisecond);

// Argument 0: no notice; 1: the notice with its button is up.
void BM_Frame(benchmark::State& state) {
    stage& s = the_stage();
    if (!s.ok) {
        state.SkipWithError("no headless GL");
        return;
    }
    if (state.range(0)) notice_layer::show("提示", "登陆失败，请重新登陆", true);
    s.frame();
    for (auto _ : state) s.frame();
    if (notice_layer* notice = notice_layer::current()) notice->close();
    s.frame();
}
BENCHMARK(BM_Frame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
