// UI textures on real GL ES 2.0: lazy loading with listeners and budgets,
// the deferred-release queue, and library textures read from their source.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "clib/file/file_util.h"
#include "sui/data/sdata.h"
#include "sui/data/sdata_library.h"
#include "sui/texture/release_manager.h"
#include "sui/texture/stexture.h"
#include "ui_render_fixture.h"

namespace {

using engine_test::Rgba;
using sui::stexture;
using sui::stexture_manager;
using sui::sui_release_manager;

const char* const kFiles =
    "{\"files\": {"
    "\"img/red.png\": {\"png\": {\"width\": 8, \"height\": 8, \"color\": [255, 0, 0, 255]}, \"header\": true},"
    "\"img/green.png\": {\"png\": {\"width\": 8, \"height\": 8, \"color\": [0, 255, 0, 255]}, \"header\": true},"
    "\"img/blue.png\": {\"png\": {\"width\": 8, \"height\": 8, \"color\": [0, 0, 255, 255]}, \"header\": true},"
    "\"ui/lib.sui\": {\"sui\": {\"textures\": ["
    "  {\"format\": 0, \"png\": {\"width\": 8, \"height\": 8, \"color\": [255, 0, 0, 255]}},"
    "  {\"format\": 2, \"pvr\": {\"width\": 4, \"height\": 4, \"color\": [0, 0, 255, 255]}}],"
    "  \"elements\": [{\"type\": 1, \"props\": {\"1\": \"img\", \"18\": 0}}]}},"
    "\"ui/lib2.sui\": {\"sui\": {\"dependencies\": [\"a\", \"b\", \"c\", \"d\", \"e\", \"f\"], \"textures\": ["
    "  {\"format\": 0, \"png\": {\"width\": 8, \"height\": 8, \"color\": [0, 255, 0, 255]}}]}},"
    "\"img/blue.pvr.ccz\": {\"pvr\": {\"width\": 4, \"height\": 4, \"color\": [0, 0, 255, 255]}, \"ccz\": true},"
    "\"img/plain.png\": {\"png\": {\"width\": 8, \"height\": 8, \"color\": [255, 0, 0, 255]}}"
    "}, \"resdat\": {\"name\": \"res.dat\", \"files\": [\"ui/lib.sui\", \"img/plain.png\", \"img/blue.pvr.ccz\"]}}";

using sui_test::solid;

// Appends its id to a shared log on each load notice, so a test can check both the order and the
// number of notices.
class Recorder : public sui::stexture_load_listener {
public:
    explicit Recorder(std::vector<int>* log, int id) : log_(log), id_(id) {}
    void on_stexture_loaded(stexture*) override { log_->push_back(id_); }

private:
    std::vector<int>* log_;
    int id_;
};

class UiTexture : public sui_test::ui_render_test {
protected:
    void SetUp() override {
        ui_render_test::SetUp();
        make(kFiles);
    }
    // Unwraps the stexture to its engine texture for the fixture's pixel read.
    Rgba drawn(stexture* t) { return ui_render_test::drawn(t->get_texture()); }
};

TEST_F(UiTexture, LazyTextureIsDrawnAfterOneUpdateAndTellsItsListenersOnceInOrder) {
    stexture_manager& manager = stexture_manager::get_instance();
    stexture* t = manager.create_stexture("img/red.png");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->get_texture(), nullptr);
    // A new texture starts queued, with no engine texture, until an update loads it.
    EXPECT_TRUE(t->is_queued());
    std::vector<int> log;
    Recorder a(&log, 1), b(&log, 2), c(&log, 3);
    manager.add_load_listener(t, &a);
    manager.add_load_listener(t, &b);
    manager.add_load_listener(t, &c);
    // c is removed before the update, so only a and b are told, in the order they were added.
    manager.remove_load_listener(t, &c);
    manager.remove_load_listener(t, &c);  // a second removal does nothing
    manager.update();
    EXPECT_FALSE(t->is_queued());
    EXPECT_EQ(log, (std::vector<int>{1, 2}));
    EXPECT_TRUE(engine_test::pixelNear(drawn(t), solid(255, 0, 0)));
    float w = 0, h = 0;
    // The size comes from the decoded 8 by 8 PNG.
    t->get_size(w, h);
    EXPECT_EQ(w, 8);
    EXPECT_EQ(h, 8);
    // Not queued any more: a listener is ignored, a further update does nothing.
    manager.add_load_listener(t, &c);
    manager.update();
    EXPECT_EQ(log, (std::vector<int>{1, 2}));
    t->del_ref();
}

TEST_F(UiTexture, FailuresStillNotifyAndCreateRefusesBadInput) {
    stexture_manager& manager = stexture_manager::get_instance();
    // Bad input is refused at creation, so nothing reaches the lazy queue: an empty or null path,
    // a format id of 10, null data or a zero size.
    EXPECT_EQ(manager.create_stexture(""), nullptr);
    EXPECT_EQ(manager.create_stexture(nullptr), nullptr);
    const char bytes[4] = {1, 2, 3, 4};
    EXPECT_EQ(manager.create_stexture_from_data(bytes, 4, 10, nullptr, "x", 0), nullptr);  // format id 10
    EXPECT_EQ(manager.create_stexture_from_data(nullptr, 4, 0, nullptr, "x", 0), nullptr);
    EXPECT_EQ(manager.create_stexture_from_data(bytes, 0, 0, nullptr, "x", 0), nullptr);
    EXPECT_EQ(manager.get_queue_size(), 0u);

    // A missing file is still accepted and queued while lazy loading is on. The failure shows only
    // at update, which notifies the listener and leaves no texture.
    stexture* missing = manager.create_stexture("img/none.png");
    ASSERT_NE(missing, nullptr);
    std::vector<int> log;
    Recorder a(&log, 1);
    manager.add_load_listener(missing, &a);
    manager.update();
    EXPECT_EQ(log, (std::vector<int>{1}));
    EXPECT_EQ(missing->get_texture(), nullptr);
    missing->del_ref();
}

TEST_F(UiTexture, BudgetZeroLoadsOneTextureAnUpdate) {
    stexture_manager& manager = stexture_manager::get_instance();
    // A work time of 0 lets each update load one texture.
    manager.set_lazy_work_time(0);
    std::vector<stexture*> textures;
    for (const char* name : {"img/red.png", "img/green.png", "img/blue.png"})
        textures.push_back(manager.create_stexture(name));
    // left counts 2, 1 and 0, then wraps to size_t(-1), which ends the loop after three updates.
    for (std::size_t left = 2; left != std::size_t(-1); --left) {
        manager.update();
        EXPECT_EQ(manager.get_queue_size(), left);
    }
    for (stexture* t : textures) {
        EXPECT_NE(t->get_texture(), nullptr);
        t->del_ref();
    }
}

TEST_F(UiTexture, AReleasedQueuedTextureIsDroppedWithoutNotice) {
    stexture_manager& manager = stexture_manager::get_instance();
    stexture* t = manager.create_stexture("img/red.png");
    std::vector<int> log;
    Recorder a(&log, 1);
    manager.add_load_listener(t, &a);
    // Releasing the only reference of a queued texture takes it out of the lazy queue and puts it
    // in the release queue. The later updates therefore load nothing, and its listener is never
    // told.
    t->del_ref();
    EXPECT_EQ(manager.get_queue_size(), 0u);
    EXPECT_EQ(sui_release_manager::get_instance().size(), 1u);
    manager.update();
    sui_release_manager::get_instance().update();
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(sui_release_manager::get_instance().size(), 0u);
}

// A texture that counts its destruction.
class CountedTexture : public stexture {
public:
    explicit CountedTexture(int* gone) : gone_(gone) {}

protected:
    // The destructor is protected, so the object is destroyed only through its reference count.
    ~CountedTexture() override { ++*gone_; }

private:
    int* gone_;
};

TEST_F(UiTexture, ATextureReferencedAgainWhileWaitingSurvivesItsTurn) {
    sui_release_manager& queue = sui_release_manager::get_instance();
    int gone = 0;
    stexture* t = new CountedTexture(&gone);
    // init_from_file returns 1 on success, and the update that follows loads the pixels checked
    // later.
    ASSERT_EQ(t->init_from_file("img/red.png", 1), 1u);
    stexture_manager::get_instance().update();
    t->del_ref();  // waits in the release queue
    t->add_ref();  // wanted again
    t->del_ref();  // unreferenced again: still one entry
    EXPECT_EQ(queue.size(), 1u);
    t->add_ref();
    queue.update();  // its turn: kept, as it is referenced
    ASSERT_EQ(gone, 0);
    EXPECT_EQ(queue.size(), 0u);
    // After its turn, only the reference taken again remains.
    EXPECT_EQ(t->get_count(), 1);
    EXPECT_TRUE(engine_test::pixelNear(drawn(t), solid(255, 0, 0)));
    t->del_ref();
    EXPECT_EQ(gone, 0) << "destroyed only at its turn";
    EXPECT_EQ(queue.size(), 1u);
    queue.update();
    EXPECT_EQ(gone, 1);
    EXPECT_EQ(queue.size(), 0u);
    queue.update();
    EXPECT_EQ(gone, 1) << "destroyed once";
}

// Counts its destruction.
class Counted : public clib::refobject {
public:
    explicit Counted(int* gone) : gone_(gone) {}
    ~Counted() override { ++*gone_; }

private:
    int* gone_;
};

TEST_F(UiTexture, ReleaseQueueDrainsAShareOfItsLengthAFrame) {
    struct Case {
        int queued;
        std::vector<int> freed_per_frame;
    };
    // Each case lists the objects freed by successive updates. The counts match one object plus
    // one per full 300 queued, capped by what is left; for example, 600 frees 3, leaving 597,
    // which frees 2.
    const Case cases[] = {{299, {1, 1}}, {300, {2, 1}}, {600, {3, 2}}, {1, {1, 0}}, {0, {0}}};
    sui_release_manager& queue = sui_release_manager::get_instance();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.queued);
        int gone = 0;
        for (int i = 0; i < c.queued; ++i) {
            auto* o = new Counted(&gone);
            queue.add_object(o);
            o->del_ref();  // the queue holds the last reference
        }
        int before = 0;
        for (int expected : c.freed_per_frame) {
            queue.update();
            EXPECT_EQ(gone - before, expected);
            before = gone;
        }
        // release_all frees whatever the updates left, so every case ends with all objects gone
        // and the queue empty for the next case.
        queue.release_all();
        EXPECT_EQ(gone, c.queued);
        EXPECT_EQ(queue.size(), 0u);
    }
    // Both adds ignore a null object.
    queue.add_object(nullptr);
    queue.add_deferred(nullptr);
    EXPECT_EQ(queue.size(), 0u);
}

TEST_F(UiTexture, LibraryTexturesLoadFromDiskAndFromTheDatabase) {
    // Two libraries of two textures each give four queued textures before any update.
    const auto [loose, packed] = load_loose_and_packed("ui/lib.sui");
    ASSERT_NE(loose, nullptr);
    ASSERT_NE(packed, nullptr);
    EXPECT_EQ(stexture_manager::get_instance().get_queue_size(), 4u);
    // A large work time lets a single update load all four textures.
    stexture_manager::get_instance().set_lazy_work_time(1000);
    stexture_manager::get_instance().update();
    for (sui::sdata_library* lib : {loose, packed}) {
        SCOPED_TRACE(lib->get_name());
        EXPECT_TRUE(engine_test::pixelNear(drawn(lib->get_texture_at(0)), solid(255, 0, 0)));
        EXPECT_TRUE(engine_test::pixelNear(drawn(lib->get_texture_at(1)), solid(0, 0, 255)));
        // The element named img is set up in kFiles to use texture 0, so it shares that stexture.
        EXPECT_EQ(static_cast<sui::sdata_image*>(lib->get_element("img"))->texture, lib->get_texture_at(0));
    }
}

TEST_F(UiTexture, AQueuedLibraryTextureReadsTheFileItsLibraryCameFrom) {
    // The library sits in the write path; a newer copy (a download) replaces
    // it before its textures load, with different bytes at the old offsets.
    roots.put_write("ui/lib.sui", test_support::read_file(roots.read_path("ui/lib.sui")));
    clib::file_cache_manager::get_mutable_instance().clear();
    sui::sdata_library* lib = sui::sdata_manager::get_instance().load_library("ui/lib.sui", "lib");
    ASSERT_NE(lib, nullptr);
    const std::string newer = test_support::read_file(roots.read_path("ui/lib2.sui"));
    // The bytes of lib2.sui overwrite the library file before its textures load, and write_file
    // must report every byte as written.
    ASSERT_EQ(clib::file_util::write_file("ui/lib.sui", newer.data(), static_cast<std::uint32_t>(newer.size()), 0,
                                          1, 1),
              newer.size());
    stexture_manager::get_instance().set_lazy_work_time(1000);
    stexture_manager::get_instance().update();
    // Red rather than lib2's green shows that the queued texture read the bytes the library was
    // loaded from.
    EXPECT_TRUE(engine_test::pixelNear(drawn(lib->get_texture_at(0)), solid(255, 0, 0)));
}

TEST_F(UiTexture, AQueuedRangeBeyondItsSourceGivesNoTexture) {
    sui::_texure_position_info position;
    position.kind = sui::_texure_position_info::range;
    position.path = "img/red.png";
    // The offset lies 1 MiB into an 8 by 8 PNG file, well beyond its end.
    position.offset = 1u << 20;
    position.size = 64;
    position.format = sui::texture_format_png;
    position.file = clib::ref_ptr<clib::file_util::gfile_map>::adopt(
        new clib::file_util::gfile_map(roots.read_path("img/red.png").c_str()));
    // A source range gives a queued texture. The update finds the range out of bounds, makes no
    // texture and still notifies the listener.
    stexture* t = stexture_manager::get_instance().create_stexture_from_source(position);
    ASSERT_NE(t, nullptr);
    std::vector<int> log;
    Recorder a(&log, 7);
    stexture_manager::get_instance().add_load_listener(t, &a);
    stexture_manager::get_instance().update();
    EXPECT_EQ(t->get_texture(), nullptr);
    EXPECT_EQ(log, (std::vector<int>{7}));
    t->del_ref();
}

TEST_F(UiTexture, ImagesByNameFromTheDatabase) {
    open_resdat();
    keep_only_packed({"img/plain.png", "img/blue.pvr.ccz"});
    struct Case {
        const char* name;
        Rgba colour;
    };
    // A database entry is read without a file header; ".ccz" names hold the
    // compressed container.
    for (const Case& c : {Case{"img/plain.png", solid(255, 0, 0)}, Case{"img/blue.pvr.ccz", solid(0, 0, 255)}}) {
        SCOPED_TRACE(c.name);
        // Each name loads in one update and shows the colour kFiles gives it.
        stexture* t = stexture_manager::get_instance().create_stexture(c.name);
        ASSERT_NE(t, nullptr);
        stexture_manager::get_instance().update();
        EXPECT_TRUE(engine_test::pixelNear(drawn(t), c.colour));
        t->del_ref();
    }
}

TEST_F(UiTexture, ImmediateLoadsWhenLazyLoadingIsOff) {
    stexture_manager& manager = stexture_manager::get_instance();
    // With lazy loading off, create_stexture decodes at once, so the texture is never queued, and
    // a missing file gives null instead of a queued texture.
    manager.set_enable_lazy(false);
    stexture* t = manager.create_stexture("img/green.png");
    ASSERT_NE(t, nullptr);
    EXPECT_FALSE(t->is_queued());
    EXPECT_TRUE(engine_test::pixelNear(drawn(t), solid(0, 255, 0)));
    EXPECT_EQ(manager.create_stexture("img/none.png"), nullptr);
    t->del_ref();
    // Library textures are decoded while the library loads.
    sui::sdata_library* lib = sui::sdata_manager::get_instance().load_library("ui/lib.sui", "lib");
    ASSERT_NE(lib, nullptr);
    EXPECT_EQ(manager.get_queue_size(), 0u);
    // The queue stays empty, and the library's second texture, the PVR, can be drawn at once.
    EXPECT_TRUE(engine_test::pixelNear(drawn(lib->get_texture_at(1)), solid(0, 0, 255)));
}

}  // namespace
