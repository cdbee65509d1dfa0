// The UI data layer: loading UI libraries of 100, 1,000 and 10,000 elements
// with 100 lazily loaded PNGs, from disk and from "res.dat", next to reading
// the file's bytes alone; the lazy texture loader's frames over 200 queued
// 256 x 256 PNGs; the texture factory decoding 512 x 512 PNGs and uploading
// them within its budget; and a release backlog of 3,000 UI textures.
// Fixtures are written once by tools/mksui.py into a temporary folder.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "clib/base/tick.h"
#include "clib/file/paths.h"
#include "clib/filedb/file_db.h"
#include "clib/stream/file_stream.h"
#include "clib/task/task.h"
#include "engine/platform/gl_surface.h"
#include "engine/textures/texture2d.h"
#include "sui/data/sdata_library.h"
#include "sui/texture/release_manager.h"
#include "sui/texture/stexture.h"
#include "sui/texture/texture_factory.h"
#include "headless_screen.h"
#include "test_support.h"

namespace {

using test_support::source_dir;

// "png": {...}, an image of four colours, the first varying with n.
std::string image(int side, int n) {
    // Each call gives one JSON member describing a side x side image. For example, n=300 gives a
    // first quadrant of [44, 0, 0, 255], so values of n that differ by 256 give the same image.
    return "\"png\": {\"width\": " + std::to_string(side) + ", \"height\": " + std::to_string(side) +
           ", \"quadrants\": [[" + std::to_string(n % 256) +
           ", 0, 0, 255], [0, 255, 0, 255], [0, 0, 255, 255], [255, 255, 255, 128]]}";
}

// Describes 100 64x64 textures and the given number of elements. Every tenth element is type 1
// with prop 18 set to i % 100; the rest are type 2 with a string prop 18. For 1,000 elements that
// is 100 of type 1 and 900 of type 2.
std::string library(int elements) {
    std::string d = "{\"sui\": {\"textures\": [";
    // Leaves out the separator before the first entry so the array stays valid JSON.
    for (int i = 0; i < 100; ++i) d += (i ? ", " : "") + std::string("{\"format\": 0, ") + image(64, i) + "}";
    d += "], \"elements\": [";
    for (int i = 0; i < elements; ++i) {
        d += i ? ", " : "";
        if (i % 10 == 0)
            d += "{\"type\": 1, \"props\": {\"1\": \"e" + std::to_string(i) + "\", \"2\": 64, \"3\": 64, \"18\": " +
                 std::to_string(i % 100) + "}}";
        else
            d += "{\"type\": 2, \"props\": {\"1\": \"e" + std::to_string(i) +
                 "\", \"2\": 100, \"3\": 20, \"18\": \"font\", \"19\": 18.0, \"21\": 4294967295}}";
    }
    return d + "]}}";
}

// Writes every fixture once; the read root points at the folder.
struct Fixtures {
    std::string dir;
    bool ok = false;
    // Each step after the script runs only while ok holds, so one failure leaves ok false and
    // every benchmark that needs the fixtures skips.
    Fixtures() {
        char tmpl[] = "/tmp/sui-bench-XXXXXX";
        // mkdtemp replaces the X's in place and creates the folder; if it fails, dir stays empty
        // and ok stays false.
        if (!mkdtemp(tmpl)) return;
        dir = std::string(tmpl) + "/";
        std::string d = "{\"files\": {";
        // The three libraries, 200 images of 256x256 and 16 images of 512x512 all go into one
        // description, so the script runs once.
        for (int n : {100, 1000, 10000}) d += "\"lib" + std::to_string(n) + ".sui\": " + library(n) + ", ";
        for (int i = 0; i < 200; ++i)
            d += "\"img/p" + std::to_string(i) + ".png\": {" + image(256, i) + ", \"header\": true}, ";
        for (int i = 0; i < 16; ++i)
            d += "\"big/p" + std::to_string(i) + ".png\": {" + image(512, i) + ", \"header\": true}, ";
        // res.dat packs the three libraries under their lib names.
        d += "\"end.sui\": {\"sui\": {}}}, \"resdat\": {\"name\": \"res.dat\", \"files\": "
             "[\"lib100.sui\", \"lib1000.sui\", \"lib10000.sui\"]}}";
        const std::string json = dir + "desc.json";
        if (FILE* f = std::fopen(json.c_str(), "w")) {
            std::fwrite(d.data(), 1, d.size(), f);
            std::fclose(f);
        }
        const std::string cmd = "python3 '" + source_dir() + "/tools/mksui.py' '" + json + "' '" + dir + "'";
        // ok follows the script's exit status. The read and write paths below are set whether or
        // not it succeeded.
        ok = std::system(cmd.c_str()) == 0;
        clib::set_read_path(dir.c_str());
        clib::set_write_path((dir + "write/").c_str());
        auto* db = new clib::file_read_db();
        // Short-circuiting skips open and add_db once ok is false; this function's reference to db
        // is dropped in either case.
        ok = ok && db->open("res.dat") && clib::file_db_manager::get_mutable_instance().add_db(db);
        db->del_ref();
        // Loose copies are read from a second name so the database ones stay packed-only.
        for (int n : {100, 1000, 10000}) {
            const std::string from = dir + "lib" + std::to_string(n) + ".sui";
            const std::string to = dir + "loose" + std::to_string(n) + ".sui";
            // A failed rename, for example when the script wrote no library, also clears ok.
            ok = ok && std::rename(from.c_str(), to.c_str()) == 0;
        }
    }
};

// Function-local static: the folder is written once, by the first benchmark that calls this.
Fixtures& fixtures() {
    static Fixtures f;
    return f;
}

struct Screen : bench::headless_screen {
    Screen() : headless_screen(64, 64, false) {}
};

Screen& screen() {
    static Screen s;
    return s;
}

// Clears the loaded libraries, the pending texture queue and the release backlog so each round
// starts empty; it is called outside the timing.
void drop_ui() {
    sui::sdata_manager::get_instance().clear();
    sui::stexture_manager::get_instance().clear_queue();
    sui::sui_release_manager::get_instance().release_all();
}

double ms_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void BM_LibraryLoad(benchmark::State& state) {
    // SkipWithError returns void, so returning its call leaves the benchmark at once.
    if (!fixtures().ok) return state.SkipWithError("fixtures not written");
    const int n = static_cast<int>(state.range(0));
    const bool packed = state.range(1) != 0;
    // For n=1000, packed reads lib1000.sui from res.dat and loose reads loose1000.sui from disk.
    const std::string path = (packed ? "lib" : "loose") + std::to_string(n) + ".sui";
    for (auto _ : state) {
        sui::sdata_library* lib = sui::sdata_manager::get_instance().load_library(path.c_str(), "bench");
        // A missing or short library flags an error, but the round still finishes.
        if (!lib || lib->get_element_count() != std::size_t(n)) state.SkipWithError("load failed");
        state.PauseTiming();
        drop_ui();
        state.ResumeTiming();
    }
    // Items are elements, so items_per_second counts loaded elements.
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_LibraryLoad)->ArgsProduct({{100, 1000, 10000}, {0, 1}})->Unit(benchmark::kMillisecond);

// The same files' bytes read into memory and nothing else: one copy into
// fresh memory a load (the stream copies the loose file as it opens it),
// dropped outside the timing as the loaded libraries are.
void BM_LibraryBytesAlone(benchmark::State& state) {
    if (!fixtures().ok) return state.SkipWithError("fixtures not written");
    const int n = static_cast<int>(state.range(0));
    const bool packed = state.range(1) != 0;
    const std::string name = (packed ? "lib" : "loose") + std::to_string(n) + ".sui";
    for (auto _ : state) {
        std::string bytes;
        std::unique_ptr<clib::sifmem_stream> loose;
        if (packed) {
            // Looks the packed name up in the resource database. The entry is used without a null
            // check, so this relies on fixtures().ok.
            clib::file_chunk_wrap* e = clib::file_db_manager::get_instance().find(clib::resource_db_name, name.c_str());
            bytes.resize(e->get_size());
            // Copies the whole chunk into the string, the one copy charged to each round.
            e->read(0, e->get_size(), &bytes[0]);
            e->del_ref();
            benchmark::DoNotOptimize(bytes.data());
        } else {
            loose.reset(new clib::sifmem_stream());
            if (!loose->open(name.c_str())) state.SkipWithError("read failed");
            benchmark::DoNotOptimize(loose->get_remain_size());
        }
        state.PauseTiming();
        // Swapping with an empty string frees the buffer itself, not just its contents, outside
        // the timing.
        std::string().swap(bytes);
        loose.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LibraryBytesAlone)->ArgsProduct({{100, 1000, 10000}, {0, 1}})->Unit(benchmark::kMillisecond);

// 200 queued 256 x 256 PNGs drained by the lazy loader, one update a frame.
void BM_LazyLoaderFrames(benchmark::State& state) {
    if (!fixtures().ok || !screen().surface) return state.SkipWithError("no fixtures or GL surface");
    sui::stexture_manager& manager = sui::stexture_manager::get_instance();
    // worst and the times list span all three iterations; frames is reset each iteration and
    // reports the last one.
    double worst = 0, frames = 0;
    std::vector<double> times;
    for (auto _ : state) {
        std::vector<sui::stexture*> textures;
        for (int i = 0; i < 200; ++i)
            textures.push_back(manager.create_stexture(("img/p" + std::to_string(i) + ".png").c_str()));
        frames = 0;
        // Each update() is one frame. The loop ends when the queue is empty, so frames_to_drain is
        // the number of updates that 200 images need.
        while (manager.get_queue_size()) {
            const auto start = std::chrono::steady_clock::now();
            manager.update();
            times.push_back(ms_since(start));
            worst = std::max(worst, times.back());
            ++frames;
        }
        state.PauseTiming();
        for (sui::stexture* t : textures) t->del_ref();
        // Flushes the dropped textures from the release backlog outside the timing, so the next
        // round starts with none.
        sui::sui_release_manager::get_instance().release_all();
        state.ResumeTiming();
    }
    std::sort(times.begin(), times.end());
    state.counters["worst_frame_ms"] = worst;
    // Reads index times.size()*95/100 of the sorted list; with 40 samples that is index 38.
    state.counters["p95_frame_ms"] = times.empty() ? 0 : times[times.size() * 95 / 100];
    state.counters["median_frame_ms"] = times.empty() ? 0 : times[times.size() / 2];
    state.counters["frames_to_drain"] = frames;
}
BENCHMARK(BM_LazyLoaderFrames)->Iterations(3)->Unit(benchmark::kMillisecond);

// 16 512 x 512 PNGs decoded on the worker, uploaded within the 8 ms budget.
void BM_FactoryDecodeAndUpload(benchmark::State& state) {
    if (!fixtures().ok || !screen().surface) return state.SkipWithError("no fixtures or GL surface");
    sui::texture_factory& factory = sui::texture_factory::get_instance();
    double worst = 0, decode_ms = 0;
    for (auto _ : state) {
        auto* task = new sui::tf_task();
        for (int i = 0; i < 16; ++i) {
            sui::texture_parm p;
            p.path = "big/p" + std::to_string(i) + ".png";
            std::uint32_t size = 0;
            // find_file reports the file's size, and the parameter covers bytes 44 through the end
            // of that file.
            clib::find_file(p.path.c_str(), &size, nullptr);
            p.offset = 44;
            p.size = size - 44;
            p.format = sui::decode_png;
            task->parms.push_back(p);
        }
        int done = 0;
        // Releases each texture the factory made and sets done, which ends the update loop below.
        task->callback = [&done](int, const clib::vector<engine::Texture2D*>& made) {
            for (engine::Texture2D* t : made)
                if (t) t->release();
            ++done;
        };
        const auto start = std::chrono::steady_clock::now();
        factory.add_task(task);
        while (factory.get_finished_count() == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
        decode_ms = ms_since(start);
        while (!done) {
            const auto frame = std::chrono::steady_clock::now();
            // Each update() is one frame of uploads; worst keeps the slowest across all
            // iterations.
            factory.update();
            worst = std::max(worst, ms_since(frame));
        }
        clib::taskmanager::get_instance().update(0);
    }
    // 16 decodes over decode_ms: for example, 80 ms gives 200 per second.
    state.counters["decodes_per_s"] = 16 * 1000.0 / decode_ms;
    state.counters["worst_upload_frame_ms"] = worst;
}
BENCHMARK(BM_FactoryDecodeAndUpload)->Iterations(3)->Unit(benchmark::kMillisecond);

// 3,000 UI textures (16 x 16 GL textures) released at once, then drained.
void BM_ReleaseBacklog(benchmark::State& state) {
    if (!screen().surface) return state.SkipWithError("no GL surface");
    // 1,024 bytes, the size of one 16x16 RGBA8888 texture.
    std::vector<unsigned char> pixels(16 * 16 * 4, 200);
    double worst = 0, frames = 0;
    for (auto _ : state) {
        // Creating the 3,000 textures is untimed; only the drain below is measured.
        state.PauseTiming();
        for (int i = 0; i < 3000; ++i) {
            auto* t = new sui::stexture();
            auto* gl = new engine::Texture2D();
            gl->initWithData(pixels.data(), engine::kTexture2DPixelFormat_RGBA8888, 16, 16, engine::Size(16, 16));
            t->set_texture(gl);
            gl->release();
            // Releases the local references to both objects; queue.size() below is then expected
            // to count the 3,000 UI textures.
            t->del_ref();
        }
        state.ResumeTiming();
        sui::sui_release_manager& queue = sui::sui_release_manager::get_instance();
        frames = 0;
        // Each update() is one frame. worst spans all iterations, while frames_to_drain reports
        // the last one.
        while (queue.size()) {
            const auto start = std::chrono::steady_clock::now();
            queue.update();
            worst = std::max(worst, ms_since(start));
            ++frames;
        }
    }
    state.counters["worst_frame_ms"] = worst;
    state.counters["frames_to_drain"] = frames;
}
BENCHMARK(BM_ReleaseBacklog)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
