// The texture factory on real GL ES 2.0 and the shared task worker, and the
// bitmap helpers it decodes with.
#include <gtest/gtest.h>

#include <functional>
#include <list>
#include <string>
#include <vector>

#include "clib/runtime/shutdown.h"
#include "clib/task/task.h"
#include "engine/textures/texture2d.h"
#include "frame_pump.h"
#include "sui/texture/bitmap_util.h"
#include "sui/texture/texture_factory.h"
#include "ui_render_fixture.h"

namespace {

using engine_test::Rgba;
using sui::texture_factory;
using sui::texture_parm;

// Drives the singleton texture_factory through whole tasks. Each tf_task carries a list of byte
// ranges that the shared worker decodes. update() on the main thread then turns the results into
// textures within a work time and calls the task's callback once, with one texture or null per
// range. The fixture writes the files listed in kFiles (short.png is five raw bytes, and the two
// packed files also go into res.dat), sets a work time of 8, and tears down the runtime and the
// factory before the GL fixture. The last tests call the bitmap_util helpers directly: format from
// a name, size from image headers, and decoding refusals.
const char* const kFiles =
    "{\"files\": {"
    "\"anim/red.png\": {\"png\": {\"width\": 8, \"height\": 8, \"color\": [255, 0, 0, 255]}, \"header\": true},"
    "\"anim/green.png\": {\"png\": {\"width\": 8, \"height\": 8, \"color\": [0, 255, 0, 255]}, \"header\": true},"
    "\"anim/blue.pvr\": {\"pvr\": {\"width\": 4, \"height\": 4, \"color\": [0, 0, 255, 255]}, \"header\": true},"
    "\"anim/short.png\": {\"hex\": \"0102030405\"},"
    "\"anim/huge.png\": {\"png\": {\"width\": 50000, \"height\": 50000, \"fake\": true}, \"header\": true},"
    "\"anim/packed.png\": {\"png\": {\"width\": 8, \"height\": 8, \"color\": [0, 255, 0, 255]}, \"header\": true},"
    "\"anim/packed.pvr\": {\"pvr\": {\"width\": 4, \"height\": 4, \"color\": [255, 0, 0, 255]}, \"header\": true}"
    "}, \"resdat\": {\"name\": \"res.dat\", \"files\": [\"anim/packed.png\", \"anim/packed.pvr\"]}}";

// Collects one task callback: it counts the calls, keeps the last group id and copies the
// textures. Its destructor releases every non-null texture it still holds, so tests never free
// callback results themselves.
struct Group {
    int calls = 0;
    int id = 0;
    std::vector<engine::Texture2D*> textures;
    void operator()(int group, const clib::vector<engine::Texture2D*>& made) {
        ++calls;
        id = group;
        textures.assign(made.begin(), made.end());
    }
    ~Group() {
        for (engine::Texture2D* t : textures)
            if (t) t->release();
    }
};

class Factory : public sui_test::ui_render_test {
protected:
    void SetUp() override {
        ui_render_test::SetUp();
        make(kFiles);
        // Every test starts with a work time of 8, and a test that needs another budget sets it
        // after SetUp.
        texture_factory::get_instance().set_work_time(8);
    }
    void TearDown() override {
        clib::shutdown_runtime();
        texture_factory::get_instance().shutdown();
        ui_render_test::TearDown();
    }

    // A parm for the whole body of a file with a 44-byte header.
    texture_parm whole(const std::string& name, std::uint32_t format = sui::decode_png) {
        texture_parm p;
        p.path = name;
        p.offset = 44;
        const std::string bytes = test_support::read_file(roots.read_path(name));
        // A file no longer than the header gets size 0 rather than a wrapped unsigned value;
        // short.png, at five bytes, gets size 0.
        p.size = bytes.size() > 44 ? static_cast<std::uint32_t>(bytes.size() - 44) : 0;
        p.format = format;
        p.type = 30;
        return p;
    }

    // Builds the task on the heap for add_task to take over. With a group, the callback forwards
    // to it, so the Group must outlive the completion. With a null group the callback stays unset.
    sui::tf_task* task(int id, std::vector<texture_parm> parms, Group* group) {
        auto* t = new sui::tf_task();
        t->id = id;
        t->parms.assign(parms.begin(), parms.end());
        if (group) t->callback = [group](int i, const clib::vector<engine::Texture2D*>& made) { (*group)(i, made); };
        return t;
    }

    // Frames until the condition holds.
    static bool frames_until(const std::function<bool()>& done) {
        // Each pumped frame runs the factory's update before checking the condition, so
        // completions reach callbacks on this thread.
        return test_support::pump_until([&] {
            texture_factory::get_instance().update();
            return done();
        });
    }
};

using sui_test::solid;

TEST_F(Factory, AGroupCompletesOnceWithATextureOrNullPerRangeInOrder) {
    test_support::log_capture log;
    Group group;
    // add_task returns 1 for an accepted task. The five ranges are a good PNG, a file too short
    // for its header, a PVR asked for as PNG, a missing path and an oversized header.
    ASSERT_EQ(texture_factory::get_instance().add_task(
                  task(7, {whole("anim/red.png"), whole("anim/short.png"), whole("anim/blue.pvr", sui::decode_png),
                           whole("anim/missing.png"), whole("anim/huge.png")},
                       &group)),
              1u);
    ASSERT_TRUE(frames_until([&] { return group.calls > 0; }));
    // The extra frames and the update after the first callback show that it is not called a second
    // time.
    test_support::pump_frames(3);
    texture_factory::get_instance().update();
    EXPECT_EQ(group.calls, 1);
    EXPECT_EQ(group.id, 7);
    // There is one slot per range, in the order the ranges were given.
    ASSERT_EQ(group.textures.size(), 5u);
    EXPECT_TRUE(engine_test::pixelNear(drawn(group.textures[0]), solid(255, 0, 0)));
    EXPECT_EQ(group.textures[1], nullptr);  // fails its header check
    // Kind 10 in the header of an any-kind range makes it a PVR.
    EXPECT_TRUE(engine_test::pixelNear(drawn(group.textures[2]), solid(0, 0, 255)));
    // The missing path gives null and logs that the file was not found.
    EXPECT_EQ(group.textures[3], nullptr);
    EXPECT_EQ(group.textures[4], nullptr);  // refused from its header's size
    EXPECT_TRUE(log.contains("warn_error file valid failed"));
    EXPECT_TRUE(log.contains("file not found"));
    EXPECT_TRUE(log.contains("50000x50000"));
}

TEST_F(Factory, RangesInTheDatabaseTakeTheirHeaderFromTheBytesBefore) {
    // Both packed files are looked up afterwards with find_file, whose second argument receives
    // each entry's size.
    open_resdat();
    keep_only_packed({"anim/packed.png", "anim/packed.pvr"});
    auto parm = [](const char* name, std::uint32_t size) {
        texture_parm p;
        p.path = name;
        p.offset = 44;
        p.size = size;
        p.format = sui::decode_png;
        p.type = 30;
        return p;
    };
    std::uint32_t png = 0, pvr = 0;
    ASSERT_TRUE(clib::find_file("anim/packed.png", &png, nullptr));
    ASSERT_TRUE(clib::find_file("anim/packed.pvr", &pvr, nullptr));
    // The first two ranges start 44 bytes into their entry and end at its end. The third keeps the
    // 44-byte offset but uses the full entry size, so it ends 44 bytes past the entry.
    std::list<texture_parm> parms{parm("anim/packed.png", png - 44), parm("anim/packed.pvr", pvr - 44),
                                  parm("anim/packed.png", png)};  // runs past the entry
    clib::vector<engine::Texture2D*> made;
    // parse_texture runs on this thread and fills made with one pointer per range. The caller
    // releases them afterwards.
    texture_factory::get_instance().parse_texture(parms, made);
    ASSERT_EQ(made.size(), 3u);
    // The packed PNG is green and the packed PVR red, as kFiles describes them.
    EXPECT_TRUE(engine_test::pixelNear(drawn(made[0]), solid(0, 255, 0)));
    EXPECT_TRUE(engine_test::pixelNear(drawn(made[1]), solid(255, 0, 0)));
    EXPECT_EQ(made[2], nullptr);
    for (engine::Texture2D* t : made)
        if (t) t->release();
}

TEST_F(Factory, BudgetZeroMakesOneTextureAFrame) {
    texture_factory& factory = texture_factory::get_instance();
    // A work time of 0 lets each update make only one texture.
    factory.set_work_time(0);
    Group group;
    factory.add_task(task(1, {whole("anim/red.png"), whole("anim/green.png"), whole("anim/red.png")}, &group));
    // This waits only for the worker to finish the group; no callback has run yet.
    ASSERT_TRUE(test_support::pump_until([&] { return factory.get_finished_count() == 1; }));
    // With three ranges, the first two updates each make one texture and give no callback. The
    // third makes the last texture and completes the group.
    for (int frame = 0; frame < 2; ++frame) {
        factory.update();
        EXPECT_EQ(group.calls, 0) << frame;
    }
    factory.update();
    EXPECT_EQ(group.calls, 1);
    EXPECT_EQ(group.textures.size(), 3u);
}

TEST_F(Factory, WorkAddedWhileTheWorkerFinishesIsPickedUp) {
    texture_factory& factory = texture_factory::get_instance();
    Group first, second;
    factory.add_task(task(1, {whole("anim/red.png")}, &first));
    // The worker has decoded the first group but its completion has not run
    // on the main thread yet: the factory still counts it busy.
    ASSERT_TRUE(test_support::pump_until([&] { return factory.get_finished_count() == 1; }, std::chrono::seconds(5),
                                         [] {
                                             test_support::frame_options o;
                                             o.task_manager = false;
                                             return o;
                                         }()));
    EXPECT_TRUE(factory.is_busy());
    // A task added while the first still waits for its completion must still run, so both
    // callbacks are awaited.
    factory.add_task(task(2, {whole("anim/green.png")}, &second));
    ASSERT_TRUE(frames_until([&] { return first.calls == 1 && second.calls == 1; }));
    EXPECT_TRUE(engine_test::pixelNear(drawn(second.textures[0]), solid(0, 255, 0)));
}

TEST_F(Factory, HeldCompressedFormatsGiveTexturesWithoutGLData) {
    // Sixteen zero bytes are enough for these three formats. Loading and creation both return 1,
    // and the resulting texture has GL name 0, with the held dds, ati and etc pointers cleared.
    const unsigned char bytes[16] = {};
    for (std::uint32_t format : {sui::decode_dds, sui::decode_ati, sui::decode_etc}) {
        sui::bitmap_info info;
        ASSERT_EQ(sui::bitmap_util::load_by_filestream(bytes, sizeof bytes, format, info), 1u) << format;
        ASSERT_EQ(sui::bitmap_util::create_texture(&info), 1u) << format;
        ASSERT_NE(info.texture, nullptr);
        EXPECT_EQ(info.texture->getName(), 0u);
        EXPECT_EQ(info.dds, nullptr);
        EXPECT_EQ(info.ati, nullptr);
        EXPECT_EQ(info.etc, nullptr);
        info.texture->release();
    }
}

TEST_F(Factory, EmptyOrNullTasksAreRefused) {
    texture_factory& factory = texture_factory::get_instance();
    // A null task and a task with no ranges both return 0 and leave nothing pending.
    EXPECT_EQ(factory.add_task(nullptr), 0u);
    EXPECT_EQ(factory.add_task(new sui::tf_task()), 0u);  // destroyed (ASan checks)
    EXPECT_EQ(factory.get_pending_count(), 0u);
}

TEST(BitmapUtil, FormatByName) {
    struct Case {
        const char* name;
        std::uint32_t format;
    };
    // Names match regardless of case. Each .ccz name maps one id above its base (pvr 3 to 4, ati 5
    // to 6, dds 7 to 8, pkm 9 to 10), .pvr.gz stays plain pvr, and an empty or unknown name gives
    // 17.
    const Case cases[] = {
        {"a.png", 0},          {"A.PNG", 0},           {"photo.jpg", 2},       {"photo.jpeg", 2},
        {"t.tga", 1},          {"t.pvr", 3},           {"t.dds", 7},           {"t.ati", 5},
        {"t.pkm", 9},          {"t.bmp", 17},          {"", 17},               {"t.pvr.gz", 3},
        {"t.pvr.ccz", 4},      {"t.dds.ccz", 8},       {"t.ati.ccz", 6},       {"t.pkm.ccz", 10},
        // Only the last ten characters are searched.
        {"a.png.backup.old", 17},
    };
    for (const Case& c : cases) EXPECT_EQ(sui::bitmap_util::get_format_by_name(c.name), c.format) << c.name;
    // A null name falls back to 17, as an unknown name does.
    EXPECT_EQ(sui::bitmap_util::get_format_by_name(nullptr), 17u);
}

TEST(BitmapUtil, ImageSizesFromHeaders) {
    const std::string app0 = std::string("\xFF\xE0\x00\x10JFIF\x00", 9) + std::string(9, '\x01');
    const std::string sof0 = std::string("\xFF\xC0\x00\x11\x08\x00\x20\x00\x40", 9);
    // The PNG bytes are the signature, the IHDR chunk header and the two size fields. Cutting them
    // at 20 bytes keeps the width but drops the height, so that case is refused.
    const std::string png = std::string("\x89PNG\r\n\x1a\n\x00\x00\x00\x0dIHDR", 16) +
                            std::string("\x00\x00\xc3\x50\x00\x00\x00\x07", 8);
    struct Case {
        const char* what;
        std::string bytes;
        bool ok;
        std::uint32_t width, height;
    };
    // The JPEG reader must skip segments such as APP0 by their length, and skip repeated 0xFF fill
    // bytes, before reaching the SOF0 frame. A segment of length 0 or the end of the data without
    // a frame is refused.
    const Case cases[] = {
        {"PNG", png, true, 50000, 7},
        {"PNG cut short", png.substr(0, 20), false, 0, 0},
        {"JPEG after an APP0 segment", std::string("\xFF\xD8", 2) + app0 + sof0, true, 64, 32},
        {"JPEG with fill bytes", std::string("\xFF\xD8\xFF", 3) + sof0, true, 64, 32},
        {"JPEG without a frame", std::string("\xFF\xD8", 2) + app0, false, 0, 0},
        {"JPEG with a zero-length segment", std::string("\xFF\xD8\xFF\xE1\x00\x00", 6) + sof0, false, 0, 0},
        {"not an image", "GIF89a", false, 0, 0},
    };
    for (const Case& c : cases) {
        std::uint32_t w = 0, h = 0;
        EXPECT_EQ(sui::bitmap_util::read_image_size(c.bytes.data(), static_cast<std::uint32_t>(c.bytes.size()), w, h),
                  c.ok)
            << c.what;
        // Width and height are compared only for the cases expected to succeed.
        if (c.ok) {
            EXPECT_EQ(w, c.width) << c.what;
            EXPECT_EQ(h, c.height) << c.what;
        }
    }
}

TEST(BitmapUtil, StreamDecodingRefusals) {
    test_support::log_capture log;
    sui::bitmap_info info;
    const char bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // Eight arbitrary bytes fail as TGA, zero length fails as PNG, id 12 is unsupported and the
    // PVR loader rejects the bytes. Each refusal returns 0 and leaves info's image and pvr null.
    EXPECT_EQ(sui::bitmap_util::load_by_filestream(bytes, 8, sui::decode_tga, info), 0u);
    EXPECT_EQ(sui::bitmap_util::load_by_filestream(bytes, 0, sui::decode_png, info), 0u);
    EXPECT_EQ(sui::bitmap_util::load_by_filestream(bytes, 8, 12, info), 0u);
    EXPECT_EQ(sui::bitmap_util::load_by_filestream(bytes, 8, sui::decode_pvr, info), 0u);
    EXPECT_EQ(info.image, nullptr);
    EXPECT_EQ(info.pvr, nullptr);
    EXPECT_TRUE(log.contains("error unsupported format 12"));
    EXPECT_TRUE(log.contains("pvr tex initWithContentsOfData failed"));
}

}  // namespace
