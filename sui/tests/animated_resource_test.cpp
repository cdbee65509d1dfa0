// The animation resource cache: loads from disk and "res.dat", failures and
// their clean-up, background loads with their waiting callers, click bitmaps
// from the worker, idle lifetime on the settable tick, and the cache lists
// of the scripts.
#include <gtest/gtest.h>

#include <boost/bind/bind.hpp>

#include <vector>

#include "ani_fixture.h"
#include "clib/file/paths.h"
#include "engine/textures/texture2d.h"
#include "test_support.h"

namespace {

using sui::animated_resource_data;

const std::string kRed = R"({"format":0,"png":{"w":4,"h":2,"fill":[255,0,0,255]}})";
const std::string kClick =
    R"("click":{"lists":[{"state":1,"frames":[[0],[0]]}],"regions":[[0,0,0]],"bitmaps":[["##","##"]]})";

std::string anim(const std::string& tail) {
    return R"({"textures":[)" + kRed + R"(],"images":[[0,0,0,2,2],[0,2,0,2,2]],"states":[)" +
           sad_fixtures::state(1, 100, {0, 1}) + "]" + tail + "}";
}

const std::string& files() {
    static const std::string dir = sad_fixtures::make(
        "ani_resource",
        {
            {"a.sad", anim("," + kClick)},
            {"b.sad", anim("")},
            {"names.sad", R"({"mode":1,"textures":[{"name":"x.png"}],"images":[[0,0,0,2,2]],"states":[)" +
                              sad_fixtures::state(1, 100, {0}) + "]}"},
            {"cut.sad", anim(R"(,"corrupt":{"truncate_to":70})")},
            {"mode3.sad", R"({"mode":3,"states":[)" + sad_fixtures::state(1, 100, {0}) + "]}"},
            {"badkind.sad", anim(R"(,"corrupt":{"kind":2})")},
        });
    return dir;
}

class AnimatedResourceTest : public sui_test::ani_fixture {
protected:
    void SetUp() override {
        ani_fixture::SetUp();
        ASSERT_FALSE(files().empty());
    }

    // A callback that notes its tag.
    sui::ani_load_callback note(int tag) {
        return [this, tag](animated_resource_data* d) { called.push_back({tag, d}); };
    }
    std::vector<std::pair<int, animated_resource_data*>> called;
};

TEST_F(AnimatedResourceTest, BadFilesFailAndOnlyDownloadsAreRemoved) {
    struct row {
        const char* file;
        bool write_path;
    };
    const row rows[] = {
        {"cut.sad", true}, {"cut.sad", false},     {"mode3.sad", true},
        {"mode3.sad", false}, {"badkind.sad", true}, {"badkind.sad", false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(std::string(r.file) + (r.write_path ? " in the write path" : " in the read path"));
        const std::string name = std::string("ani/") + r.file;
        if (r.write_path)
            put_write(files(), r.file, name);
        else
            put_read(files(), r.file, name);
        const std::string path = r.write_path ? roots().write_path(name) : roots().read_path(name);
        for (int async : {0, 1}) {
            EXPECT_EQ(mgr().load(name.c_str(), nullptr, note(1), async, -1), nullptr);
            if (r.write_path) break;  // removed by the first attempt
        }
        EXPECT_EQ(std::filesystem::exists(path), !r.write_path);
        std::filesystem::remove(path);
    }
    EXPECT_EQ(mgr().load("ani/missing.sad", nullptr, note(1), 0, -1), nullptr);
    EXPECT_EQ(mgr().load(nullptr, nullptr, note(1), 0, -1), nullptr);
    EXPECT_TRUE(called.empty());
    EXPECT_EQ(mgr().get_resource_count(), 0u);
    EXPECT_EQ(mgr().get_pending_count(), 0u);
}

// A file that will not load is named to the user once, with where it was
// looked for or which file is damaged, whichever road asked for it.
TEST_F(AnimatedResourceTest, AFileThatWillNotLoadIsNamedOnce) {
    put_read(files(), "cut.sad", "ani/cut.sad");
    const std::string write = clib::get_write_path(), read = clib::get_read_path();
    const struct {
        const char* file;
        int async;
        std::string warning;  // empty: none
    } rows[] = {
        {"ani/eff/click.sad", 0,
         "warning: animation file ani/eff/click.sad not found; searched the write root " + write +
             " and the read root " + read},
        {"ani/eff/click.sad", 1, ""},  // said already
        {"ani/other.sad", 1,
         "warning: animation file ani/other.sad not found; searched the write root " + write + " and the read root " +
             read},
        {"ani/cut.sad", 0,
         "warning: animation file ani/cut.sad cannot be read (" + read + "ani/cut.sad is damaged or not an animation file)"},
        {"ani/cut.sad", 0, ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.file) + (r.async ? " in the background" : ""));
        test_support::log_capture logs;
        EXPECT_EQ(mgr().load(r.file, nullptr, note(1), r.async, -1), nullptr);
        std::vector<std::string> warnings;
        for (const std::string& line : logs.lines())
            if (line.rfind("warning: ", 0) == 0) warnings.push_back(line);
        EXPECT_EQ(warnings, r.warning.empty() ? std::vector<std::string>{} : std::vector<std::string>{r.warning});
    }
    EXPECT_TRUE(called.empty());
}

TEST_F(AnimatedResourceTest, SyncLoadFromDiskAndFromResDat) {
    put_read(files(), "a.sad", "ani/a.sad");
    pack_resdat(files(), {{"ani/packed.sad", "a.sad"}});
    for (const char* name : {"ani/a.sad", "ani/packed.sad"}) {
        SCOPED_TRACE(name);
        animated_resource_data* d = mgr().load(name, nullptr, note(1), 0, 300);
        ASSERT_NE(d, nullptr);
        EXPECT_TRUE(called.empty());  // a fresh synchronous load has no callback
        EXPECT_EQ(d->use_count, 0);
        EXPECT_EQ(d->release_mark, animated_resource_data::mark_unused);
        EXPECT_EQ(d->lazy_destroy_time, 300u);
        ASSERT_EQ(d->textures.size(), 1u);
        ASSERT_NE(d->textures[0], nullptr);
        EXPECT_EQ(d->textures[0]->getPixelsWide(), 4u);
        EXPECT_NE(d->resource->find_state(1), nullptr);
        EXPECT_EQ(mgr().find(name), d);

        // Loaded: the same entry, the callback at once, the lazy time kept for -1.
        EXPECT_EQ(mgr().load(name, nullptr, note(2), 1, -1), d);
        ASSERT_EQ(called.size(), 1u);
        EXPECT_EQ(called[0], std::make_pair(2, d));
        EXPECT_EQ(d->lazy_destroy_time, 300u);
        called.clear();

        // The click bitmaps arrive from the worker some frames later.
        ASSERT_TRUE(pump_until([&] { return d->resource->click.has_click; }));
        EXPECT_EQ(d->resource->click.bitmaps.at(0).bits[0], 0x0F);
    }
}

TEST_F(AnimatedResourceTest, AsyncRequestsShareOneEntryAndRespectTokens) {
    put_read(files(), "a.sad", "ani/a.sad");
    std::uint32_t t1 = 5, t2 = 7, t3 = 9, t4 = 11;
    animated_resource_data* d = mgr().load("ani/a.sad", &t1, note(1), 1, -1);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(mgr().load("ani/a.sad", &t2, note(2), 1, -1), d);
    EXPECT_EQ(mgr().load("ani/a.sad", &t3, note(3), 1, -1), d);
    EXPECT_EQ(mgr().load("ani/a.sad", &t4, note(4), 1, -1), d);
    EXPECT_EQ(mgr().get_pending_count(), 1u);
    EXPECT_EQ(mgr().find("ani/a.sad"), nullptr);  // still loading
    EXPECT_EQ(d->use_count, 1);
    t2 = 8;                       // the token changed: skipped
    mgr().cancel_callbacks(&t3);  // cancelled: skipped
    ASSERT_TRUE(pump_until([&] { return !called.empty(); }));
    ASSERT_EQ(called.size(), 2u);
    EXPECT_EQ(called[0], std::make_pair(1, d));
    EXPECT_EQ(called[1], std::make_pair(4, d));
    EXPECT_EQ(mgr().find("ani/a.sad"), d);
    EXPECT_EQ(mgr().get_pending_count(), 0u);
    EXPECT_EQ(d->use_count, 0);
    ASSERT_EQ(d->textures.size(), 1u);
    EXPECT_NE(d->textures[0], nullptr);
}

TEST_F(AnimatedResourceTest, AsyncLoadWithoutTextureRangesCompletes) {
    put_read(files(), "names.sad", "ani/names.sad");
    std::uint32_t token = 1;
    animated_resource_data* d = mgr().load("ani/names.sad", &token, note(1), 1, -1);
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(called.empty());
    ASSERT_TRUE(pump_until([&] { return !called.empty(); }));
    EXPECT_EQ(called[0].second, d);
    EXPECT_TRUE(d->textures.empty());
    EXPECT_EQ(mgr().find("ani/names.sad"), d);
}

TEST_F(AnimatedResourceTest, SyncLoadOfAFileStillLoadingCompletesItsCallers) {
    put_read(files(), "a.sad", "ani/a.sad");
    std::uint32_t token = 1;
    animated_resource_data* d = mgr().load("ani/a.sad", &token, note(1), 1, -1);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(mgr().load("ani/a.sad", nullptr, {}, 0, -1), d);
    ASSERT_EQ(called.size(), 1u);
    ASSERT_EQ(d->textures.size(), 1u);
    engine::Texture2D* made = d->textures[0];
    EXPECT_NE(made, nullptr);
    // The background group arrives later and changes nothing.
    ASSERT_TRUE(pump_until([&] {
        return sui::texture_factory::get_instance().get_pending_count() == 0 &&
               sui::texture_factory::get_instance().get_finished_count() == 0 &&
               !sui::texture_factory::get_instance().is_busy();
    }));
    EXPECT_EQ(called.size(), 1u);
    EXPECT_EQ(d->textures[0], made);
}

TEST_F(AnimatedResourceTest, IdleEntriesLiveForTheLazyTime) {
    put_read(files(), "a.sad", "ani/a.sad");
    put_read(files(), "b.sad", "ani/b.sad");
    animated_resource_data* a = mgr().load("ani/a.sad", nullptr, {}, 0, -1);
    animated_resource_data* b = mgr().load("ani/b.sad", nullptr, {}, 0, -1);
    ASSERT_TRUE(a && b);
    mgr().retain(b);
    EXPECT_EQ(b->release_mark, animated_resource_data::mark_in_use);

    mgr().update(1000);  // first sweep: a's idle time starts
    EXPECT_EQ(a->release_mark, 1000);
    mgr().update(1400);  // within 500 ms of the last sweep: nothing
    mgr().update(10999);
    EXPECT_EQ(mgr().find("ani/a.sad"), a);
    mgr().update(11000);  // due, but only 1 ms after the last sweep
    EXPECT_EQ(mgr().find("ani/a.sad"), a);
    mgr().update(11499);
    EXPECT_EQ(mgr().find("ani/a.sad"), nullptr);
    EXPECT_EQ(mgr().find("ani/b.sad"), b);

    // Retaining again resets the idle time.
    mgr().release(b);
    mgr().update(12000);
    EXPECT_EQ(b->release_mark, 12000);
    mgr().retain(b);
    mgr().release(b);
    mgr().update(22000);
    EXPECT_EQ(b->release_mark, 22000);

    // del_unused_res drops every unused entry at once, in-use ones stay.
    mgr().retain(b);
    animated_resource_data* a2 = mgr().load("ani/a.sad", nullptr, {}, 0, -1);
    ASSERT_NE(a2, nullptr);
    mgr().del_unused_res();
    EXPECT_EQ(mgr().find("ani/a.sad"), nullptr);
    EXPECT_EQ(mgr().find("ani/b.sad"), b);

    // Lazy release off: every sweep drops unused entries.
    mgr().release(b);
    mgr().lazy_release = false;
    mgr().update(22400);
    EXPECT_EQ(mgr().find("ani/b.sad"), b);  // within 500 ms of the last sweep
    mgr().update(22500);
    EXPECT_EQ(mgr().get_resource_count(), 0u);
}

TEST_F(AnimatedResourceTest, ClearLeavesEntriesInUseToTheirLastRelease) {
    put_read(files(), "a.sad", "ani/a.sad");
    animated_resource_data* a = mgr().load("ani/a.sad", nullptr, {}, 0, -1);
    ASSERT_NE(a, nullptr);
    mgr().retain(a);
    mgr().clear();
    EXPECT_EQ(mgr().find("ani/a.sad"), nullptr);
    EXPECT_TRUE(a->detached);
    EXPECT_EQ(a->textures.size(), 1u);  // still usable by its holder
    mgr().release(a);                   // destroyed here (the leak checker sees it)
    EXPECT_NE(mgr().load("ani/a.sad", nullptr, {}, 0, -1), nullptr);  // loads afresh
}

TEST_F(AnimatedResourceTest, CacheListsCallTheScriptOnce) {
    put_read(files(), "a.sad", "ani/a.sad");
    put_read(files(), "b.sad", "ani/b.sad");
    auto& cache = sui::ani_cache_manager::get_instance();

    cache.cache_ani_lst(1, "on_cached", {});
    EXPECT_EQ(cache.get_task_count(), 0u);

    // One of two files cannot be opened: the id comes once the other loaded.
    cache.cache_ani_lst(2, "on_cached", {"ani/missing.sad", "ani/a.sad"});
    EXPECT_EQ(cache.get_task_count(), 1u);
    EXPECT_TRUE(bridge.of("cache_done").empty());
    ASSERT_TRUE(pump_until([&] { return !bridge.of("cache_done").empty(); }));
    pump_once();
    auto done = bridge.of("cache_done");
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].name, "on_cached");
    EXPECT_EQ(done[0].value, 2);
    EXPECT_EQ(cache.get_task_count(), 0u);
    animated_resource_data* a = mgr().find("ani/a.sad");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->use_count, 0);  // released after the call, kept for its lazy time

    // Files already loaded finish the list at once; all files missing too.
    bridge.clear();
    cache.cache_ani_lst(3, "", {"ani/a.sad"});
    cache.cache_ani_lst(4, "gone", {"ani/missing.sad"});
    done = bridge.of("cache_done");
    ASSERT_EQ(done.size(), 2u);
    EXPECT_EQ(done[0].value, 3);
    EXPECT_EQ(done[1].value, 4);
    EXPECT_EQ(cache.get_task_count(), 0u);
}

}  // namespace
