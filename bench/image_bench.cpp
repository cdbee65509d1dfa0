// Image decoding of a 1024 x 1024 PNG and JPEG next to ImageMagick's
// `convert` writing the same files as raw RGBA (with and without convert's
// start-up time; the comparison is skipped without /usr/bin/convert), and rendering a label of
// 20 CJK characters (drawn through the fallback font).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "engine/platform/image_decoder.h"
#include "engine/textures/image.h"
#include "test_support.h"

namespace {

using test_support::read_file;

std::string picture(const char* ext) {
    return test_support::source_dir() + "/engine/tests/fixtures/bench/picture." + ext;
}

// Mean ms of reading the file and decoding it, as convert does both.
double decodeMs(const std::string& file, int rounds) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i) {
        const std::string bytes = read_file(file);
        engine::platform::DecodedImage image;
        engine::platform::decodeImage(bytes.data(), bytes.size(), &image);
        image.freePixels();
    }
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / rounds;
}

void BM_Decode(benchmark::State& state, const char* ext) {
    const std::string bytes = read_file(picture(ext));
    if (bytes.empty()) {
        state.SkipWithError("fixture missing");
        return;
    }
    for (auto _ : state) {
        engine::platform::DecodedImage image;
        if (!engine::platform::decodeImage(bytes.data(), bytes.size(), &image)) state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(image.pixels);
        image.freePixels();
    }
    state.SetItemsProcessed(state.iterations() * 1024 * 1024);
    state.counters["MB_in"] = double(bytes.size()) / 1e6;
}

// convert <file> -depth 8 rgba:- , against the in-process decoder.
void BM_ConvertRatio(benchmark::State& state, const char* ext) {
    if (access("/usr/bin/convert", X_OK) != 0) {
        state.SkipWithError("ImageMagick convert not installed");
        return;
    }
    const std::string file = picture(ext);
    const double ours = decodeMs(file, 10);
    const std::string command = "/usr/bin/convert '" + file + "' -depth 8 rgba:- > /dev/null";
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0) state.SkipWithError("convert failed");
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(ms / 1000);
        total += ms;
    }
    const double convertMs = total / double(state.iterations());
    // What convert costs without the picture (process start, start-up).
    double startup = 0;
    for (int i = 0; i < 5; ++i) {
        const auto start = std::chrono::steady_clock::now();
        if (std::system("/usr/bin/convert -size 1x1 xc:red -depth 8 rgba:- > /dev/null") != 0) break;
        startup += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / 5;
    }
    state.counters["decode_ms"] = ours;
    state.counters["convert_ms"] = convertMs;
    state.counters["convert_over_decode"] = convertMs / ours;
    state.counters["convert_startup_ms"] = startup;
    state.counters["net_convert_over_decode"] = (convertMs - startup) / ours;
}

// One label texture's bitmap: 20 ideographs, asked in a Latin font.
void BM_LabelCJK(benchmark::State& state) {
    const char* text = "游戏客户端文字渲染测试一二三四五六七八九";  // 20 characters
    engine::Image warm;
    if (!warm.initWithString(text, 0, 0, engine::Image::kAlignCenter, "DejaVu Sans", 24)) {
        state.SkipWithError("no font");
        return;
    }
    for (auto _ : state) {
        engine::Image* image = new engine::Image();
        if (!image->initWithString(text, 0, 0, engine::Image::kAlignCenter, "DejaVu Sans", 24))
            state.SkipWithError("render failed");
        benchmark::DoNotOptimize(image->getData());
        image->release();
    }
    state.counters["width"] = warm.getWidth();
    state.counters["height"] = warm.getHeight();
}

BENCHMARK_CAPTURE(BM_Decode, png, "png")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Decode, jpeg, "jpg")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ConvertRatio, png, "png")->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);
BENCHMARK_CAPTURE(BM_ConvertRatio, jpeg, "jpg")->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);
BENCHMARK(BM_LabelCJK)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
