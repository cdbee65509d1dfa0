// UI text: cold glyphs a second rendered into the glyph atlases at size 20
// (Latin and CJK) beside the engine's LabelTTF rendering the same characters
// one texture each (the ratio is reported as atlas_vs_label); warm measuring
// of 10,000 cached characters; and the atlases, GL textures and draw calls
// that 3,000 distinct glyphs take with the atlas sizing (one batch, and
// batches of 20 as labels make them); and long text runs cut into the lines
// of a narrow rich box. Fonts: the system's, with "Thonburi-Bold"
// mapped to DejaVu Sans unless GAMECLIENT_FONT_ALIASES says otherwise.
#include <benchmark/benchmark.h>

#include <GLES2/gl2.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/autorelease_pool.h"
#include "engine/label/label_ttf.h"
#include "engine/platform/gl_surface.h"
#include "headless_screen.h"
#include "sui/font/font_resources_manager.h"
#include "sui/font/text_measure.h"
#include "sui/font/utf8_walk.h"
#include "sui/widgets/srichbox.h"

namespace {

bench::headless_screen& screen() {
    setenv("GAMECLIENT_FONT_ALIASES", "Thonburi-Bold=DejaVu Sans", 0);  // before the first glyph
    static bench::headless_screen s(64, 64, false);
    return s;
}

std::string utf8(char32_t c) {
    std::string s;
    if (c < 0x80) {
        s += char(c);
    } else if (c < 0x800) {
        s += char(0xC0 | (c >> 6));
        s += char(0x80 | (c & 0x3F));
    } else {
        s += char(0xE0 | (c >> 12));
        s += char(0x80 | ((c >> 6) & 0x3F));
        s += char(0x80 | (c & 0x3F));
    }
    return s;
}

// Printable ASCII, or the first n ideographs.
std::vector<std::string> characters(bool cjk, int n = 500) {
    std::vector<std::string> out;
    if (cjk) {
        for (int i = 0; i < n; ++i) out.push_back(utf8(0x4E00 + i));
    } else {
        for (char32_t c = 0x21; c < 0x7F; ++c) out.push_back(utf8(c));
    }
    return out;
}

sui::font_resources_manager& fonts() { return sui::font_resources_manager::get_instance(); }

void request_all(const std::vector<std::string>& chars, std::size_t batch) {
    sui::font_render_data item;
    for (std::size_t i = 0; i < chars.size(); ++i) {
        if (i % batch == 0) fonts().start_create_texture();
        fonts().get_font_item(nullptr, 20, sui::utf8_glyph_key(chars[i].data(), chars[i].size()), item, nullptr,
                              nullptr, 0);
        if (i % batch == batch - 1 || i + 1 == chars.size()) fonts().end_create_texture();
    }
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Cold glyphs into the atlases, and the same characters as LabelTTF textures.
void BM_ColdGlyphs(benchmark::State& state, bool cjk) {
    if (!screen().surface) {
        state.SkipWithError("no headless GL surface");
        return;
    }
    const std::vector<std::string> chars = characters(cjk);
    // The font system's one-time work (fontconfig, resolving the font names,
    // opening the faces, the fallback face for ideographs) done for both
    // ways before the clock runs, so neither pays it in its time.
    request_all({chars.front()}, 1);
    engine::LabelTTF::create(chars.front().c_str(), "DejaVu Sans", 20);
    engine::PoolManager::sharedPoolManager()->pop();
    double atlas_s = 0, label_s = 0;
    for (auto _ : state) {
        fonts().release_all();
        auto start = std::chrono::steady_clock::now();
        request_all(chars, 20);
        glFinish();
        atlas_s += seconds_since(start);

        start = std::chrono::steady_clock::now();
        for (const std::string& c : chars) {
            engine::LabelTTF* label = engine::LabelTTF::create(c.c_str(), "DejaVu Sans", 20);
            benchmark::DoNotOptimize(label);
        }
        glFinish();
        label_s += seconds_since(start);
        engine::PoolManager::sharedPoolManager()->pop();
    }
    fonts().release_all();
    const double n = double(chars.size()) * double(state.iterations());
    state.counters["atlas_glyphs_per_s"] = n / atlas_s;
    state.counters["labelttf_glyphs_per_s"] = n / label_s;
    state.counters["atlas_vs_label"] = label_s / atlas_s;
}
BENCHMARK_CAPTURE(BM_ColdGlyphs, latin, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ColdGlyphs, cjk, true)->Unit(benchmark::kMillisecond);

// measure_width of 10,000 characters whose glyphs are cached.
void BM_WarmMeasure(benchmark::State& state) {
    if (!screen().surface) {
        state.SkipWithError("no headless GL surface");
        return;
    }
    const std::vector<std::string> chars = characters(true, 100);
    std::string text;
    for (int i = 0; i < 10000; ++i) text += chars[i % chars.size()];
    sui::measure_width(text.c_str(), nullptr, 20, 0);  // warm
    for (auto _ : state) benchmark::DoNotOptimize(sui::measure_width(text.c_str(), nullptr, 20, 0));
    state.SetItemsProcessed(state.iterations() * 10000);
    fonts().release_all();
}
BENCHMARK(BM_WarmMeasure)->Unit(benchmark::kMicrosecond);

// Atlases (one GL texture each) and the draw calls of one label showing all
// of them, after 3,000 distinct glyphs.
void BM_AtlasesFor3000Glyphs(benchmark::State& state) {
    if (!screen().surface) {
        state.SkipWithError("no headless GL surface");
        return;
    }
    const std::size_t batch = static_cast<std::size_t>(state.range(0));
    const std::vector<std::string> chars = characters(true, 3000);
    std::size_t atlases = 0, textures = 0;
    for (auto _ : state) {
        fonts().release_all();
        request_all(chars, batch);
        atlases = fonts().atlas_count();
        textures = 0;
        for (sui::font_texture* atlas : fonts().atlases())
            if (atlas->get_texture_name()) ++textures;
    }
    fonts().release_all();
    state.counters["glyphs"] = double(chars.size());
    state.counters["atlases"] = double(atlases);
    state.counters["gl_textures"] = double(textures);
    // A label draws one batch per atlas its glyphs use.
    state.counters["draw_calls_all_glyphs"] = double(atlases);
    state.counters["glyphs_per_atlas"] = double(chars.size()) / double(atlases);
}
BENCHMARK(BM_AtlasesFor3000Glyphs)->Arg(3000)->Arg(20)->Iterations(1)->Unit(benchmark::kMillisecond);

// A run of n ASCII characters inserted into a rich box 40 pixels wide at
// size 16, cut into lines of a few characters each (one label a line):
// the time per byte stays flat as the run grows.
void BM_RichboxLongRun(benchmark::State& state) {
    if (!screen().surface) {
        state.SkipWithError("no headless GL surface");
        return;
    }
    const std::string text(static_cast<std::size_t>(state.range(0)), 'x');
    for (auto _ : state) {
        auto* box = new sui::srichbox();
        box->set_width_height(40, 30);
        benchmark::DoNotOptimize(box->insert_utf8(text.c_str(), nullptr, 16, 0xFFFFFFFF, 0, false));
        box->del_ref();
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
    fonts().release_all();
}
BENCHMARK(BM_RichboxLongRun)->Arg(7 * 1024)->Arg(70 * 1024)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
