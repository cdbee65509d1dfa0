// The animation widget in the UI test scene: loads with their scripts,
// animation-wide and per-part values, loops, drawing read back from GL,
// culling, attached widgets, hit tests and the free timing functions.
#include <gtest/gtest.h>

#include "ani_fixture.h"
#include "sui/animated/sanimation.h"
#include "test_support.h"

namespace {

using sui::sanimation;
using sui_test::rgba;

const std::string kImages = R"("images":[[0,0,0,16,16],[0,16,0,16,16],[0,32,0,16,16],[0,48,0,16,16]])";
// State 1, 100 ms frames: frame 0 red at (0, 0) over blue at (8, 0) (z 2
// over z 1); frame 1 green. State 2: white at half opacity. State 5: three
// frames of 100 ms, with factors 3 and 2 for frames 1 and 2.
const std::string kStates =
    R"("states":[{"id":1,"interval":100,"frames":[[[2,8,0,1,255],[0,0,0,2,255]],[[1,0,0,0,255]]]},)"
    R"({"id":2,"interval":100,"frames":[[[3,0,0,0,128]]]},)"
    R"({"id":5,"interval":100,"frames":[[[0,0,0,0,255]],[[1,0,0,0,255]],[[2,0,0,0,255]]]}],)"
    R"("factors":[{"state":5,"pairs":[[3,1],[2,2]]}])";
// A click bitmap over state 1 frame 0: the 16 x 16 region at (0, 0) whose
// left half is set.
const std::string kClick =
    R"("click":{"lists":[{"state":1,"frames":[[0],[]]}],"regions":[[0,0,0]],"bitmaps":[[)" + [] {
        std::string rows;
        for (int i = 0; i < 16; ++i) rows += std::string(i ? "," : "") + "\"########........\"";
        return rows;
    }() + "]]}";

const std::string& files() {
    static const std::string dir = sad_fixtures::make(
        "ani_widget", {
                          {"a.sad", "{\"textures\":[" + sad_fixtures::blocks_texture() + "]," + kImages + "," + kStates + "}"},
                          {"b.sad", "{\"textures\":[" + sad_fixtures::blocks_texture() + "]," + kImages + "," + kStates + "}"},
                          {"hit.sad", "{\"textures\":[" + sad_fixtures::blocks_texture() + "]," + kImages + "," + kStates + "," + kClick + "}"},
                      });
    return dir;
}

class SanimationTest : public sui_test::ani_fixture {
protected:
    void SetUp() override {
        ani_fixture::SetUp();
        ASSERT_FALSE(files().empty());
        for (const char* f : {"a.sad", "b.sad", "hit.sad"}) put_read(files(), f, std::string("ani/") + f);
        ani = clib::ref_ptr<sanimation>::adopt(new sanimation());
    }
    void TearDown() override {
        ani = {};
        ani_fixture::TearDown();
    }

    // A shown, playing animation at (10, 10) with a.sad in part 1, state 1.
    void show_a(bool hit = true) {
        ani->set_position(10, 10);
        ani->set_curr_state(1, false);
        ani->set_curr_frame(0);
        ani->load_file_ex("ani/a.sad", 1, -1, hit);
        ani->play();
        ani->show();
        frame(1);
    }

    clib::ref_ptr<sanimation> ani;
};

TEST_F(SanimationTest, DrawsTheCurrentFrameWithZOrderAndOpacity) {
    show_a();
    frame(1);
    // Red over blue where they overlap, blue beside, background further.
    EXPECT_TRUE(sui_test::pixel_near(at(22, 15), {255, 0, 0, 255}));
    EXPECT_TRUE(sui_test::pixel_near(at(30, 15), {0, 0, 255, 255}));
    EXPECT_TRUE(sui_test::pixel_near(at(40, 15), at(60, 60)));
    // 100 ms frames: green once the next frame is due.
    frame(90);
    EXPECT_TRUE(sui_test::pixel_near(at(22, 15), {255, 0, 0, 255}));
    frame(20);
    EXPECT_TRUE(sui_test::pixel_near(at(22, 15), {0, 255, 0, 255}));
    EXPECT_TRUE(sui_test::pixel_near(at(30, 15), at(60, 60)));
    // State 2: white at half opacity over the dark background.
    ani->set_curr_state(2, false);
    ani->update_view();
    frame(1);
    const rgba p = at(15, 15);
    EXPECT_GT(p[0], 100);
    EXPECT_LT(p[0], 156);
    // The widget's alpha scales the layers' own opacity.
    ani->set_alpha(128);
    frame(1);
    EXPECT_GT(at(15, 15)[0], 40);
    EXPECT_LT(at(15, 15)[0], 90);
    ani->set_alpha(255);
    // After clear_all nothing is drawn and the frame is 0.
    ani->clear_all();
    frame(1);
    EXPECT_TRUE(sui_test::pixel_near(at(15, 15), at(60, 60)));
    EXPECT_EQ(ani->get_curr_frame(), 0);
    EXPECT_EQ(ani->get_res_count(), 0);
    EXPECT_EQ(ani->get_type_count(), 0);
}

TEST_F(SanimationTest, RepeatedFilesAreRefusedAndLogged) {
    test_support::log_capture log;
    ani->load_file_ex("ani/a.sad", 1, -1, true);
    ani->load_file_ex("ani/a.sad", 2, -1, true);
    ani->load_async_ex("ani/a.sad", 3, -1, true);
    ani->load_file_ex(nullptr, 4, -1, true);
    ani->load_async_ex(nullptr, 4, -1, true);
    EXPECT_TRUE(log.contains("error the same file repeated load load_file_ex: ani/a.sad."));
    EXPECT_TRUE(log.contains("error the same file repeated load (load_async_ex): ani/a.sad."));
    EXPECT_EQ(ani->get_type_count(), 1);
    EXPECT_EQ(ani->get_res_count(), 1);
    EXPECT_FALSE(ani->is_contain_type(2));
    // A missing file leaves no entry.
    ani->load_file_ex("ani/missing.sad", 5, -1, true);
    EXPECT_FALSE(ani->is_contain_type(5));
}

TEST_F(SanimationTest, AsyncPartsCallTheLoadedScriptOnceAfterTheLast) {
    int hooks = 0;
    ani->set_all_loaded_hook([&](sanimation*) { ++hooks; });
    ani->set_script_loaded("on_loaded");
    ani->load_async_ex("ani/a.sad", 1, -1, true);
    ani->load_async_ex("ani/b.sad", 2, -1, true);
    ani->load_async_ex("ani/missing.sad", 3, -1, true);
    EXPECT_EQ(ani->get_type_count(), 3);
    EXPECT_EQ(ani->get_res_count(), 0);
    ani->load_async_start();
    EXPECT_FALSE(ani->is_contain_type(3));  // its request failed at once
    ASSERT_TRUE(pump_until([&] { return ani->get_res_count() == 2; }));
    pump_once();
    const auto calls = bridge.of("object");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].name, "on_loaded");
    EXPECT_EQ(calls[0].id, ani->get_pid());
    EXPECT_EQ(calls[0].value, 0);
    EXPECT_EQ(hooks, 1);
    EXPECT_EQ(ani->get_state_count(1), 3);
    EXPECT_EQ(mgr().find("ani/a.sad")->use_count, 1);

    // A widget destroyed while its requests wait is never called.
    auto other = clib::ref_ptr<sanimation>::adopt(new sanimation());
    put_read(files(), "a.sad", "ani/c.sad");
    other->load_async_ex("ani/c.sad", 1, -1, true);
    other->set_script_loaded("on_other");
    other->load_async_start();
    other = {};
    ASSERT_TRUE(pump_until([&] { return mgr().find("ani/c.sad") != nullptr; }));
    EXPECT_EQ(bridge.of("object").size(), 1u);
}

TEST_F(SanimationTest, UpdateViewPrecedenceAndExclusions) {
    ani->load_file_ex("ani/a.sad", 1, -1, true);
    ani->load_file_ex("ani/b.sad", 2, -1, true);
    auto state_of = [&](std::uint16_t part) {
        return ani->find_part(mgr().find(part == 1 ? "ani/a.sad" : "ani/b.sad")->resource)->state_id;
    };
    ani->set_curr_state(5, false);
    ani->update_view();
    EXPECT_EQ(state_of(1), 5);
    EXPECT_EQ(state_of(2), 5);
    // A part with its own state keeps it; an excluded part ignores the wide state.
    ani->set_curr_state(2, 1, false);
    ani->update_view();
    EXPECT_EQ(ani->get_curr_state(2), 1);
    ani->set_excluded_state(1);
    ani->set_curr_state(2, false);
    ani->update_view();
    EXPECT_EQ(state_of(1), 5);
    EXPECT_EQ(state_of(2), 1);
    EXPECT_EQ(ani->get_curr_state(), 2);
    EXPECT_EQ(ani->get_curr_state(9), sui::ani_no_state);

    // Frames: a part's pending frame wins over the wide frame; exclusion holds.
    ani->set_excluded_frame(2);
    ani->set_curr_frame(1, 2);
    ani->set_curr_frame(1);
    ani->update_view();
    EXPECT_EQ(ani->get_curr_frame(1), 2);
    EXPECT_EQ(ani->get_curr_frame(2), 0);
    ani->set_curr_frame(2);
    ani->update_view();
    EXPECT_EQ(ani->get_curr_frame(1), 2);
    EXPECT_EQ(ani->get_curr_frame(2), 0);
    EXPECT_EQ(ani->get_curr_frame(7), 0);

    // Offsets.
    ani->set_excluded_offsety(2);
    ani->set_curr_offsety(12);
    ani->update_view();
    EXPECT_EQ(ani->get_ani_offset_y(1), 12);
    EXPECT_EQ(ani->get_ani_offset_y(2), 0);
    ani->reset_all_offsety();
    ani->update_view();
    EXPECT_EQ(ani->get_ani_offset_y(1), 0);
    ani->set_ani_offset_y(2, 4);
    EXPECT_EQ(ani->get_ani_offset_y(2), 4);

    // The first interval override of a state stays.
    ani->set_curr_interval(5, 100);
    ani->set_curr_interval(5, 200);
    EXPECT_EQ(ani->get_curr_interval(5), 100);
    ani->clear_curr_interval(5);
    EXPECT_EQ(ani->get_curr_interval(5), sui::ani_no_interval);

    // Timing getters and the spare state map.
    EXPECT_EQ(ani->get_play_total_time(1, 5), 300);
    EXPECT_EQ(ani->get_interval_time(1, 5, 1), 300);
    EXPECT_EQ(ani->get_interval_time(5, 2), 200);
    EXPECT_EQ(ani->get_interval_time(5, 0), 0);  // no factor for frame 0
    EXPECT_EQ(ani->get_play_total_time(9), 0);
    sui::spare_state_map spare;
    spare[9] = 1;
    ani->set_spare_state_map(spare);
    EXPECT_EQ(ani->get_spare_map_size(), 1);
    EXPECT_EQ(ani->get_play_total_time(9), 200);
    EXPECT_EQ(ani->get_frame_count(1, 5), 3);
    EXPECT_EQ(ani->get_frame_count(8, 5), -1);

    ani->remove_part(2);
    EXPECT_EQ(ani->get_res_count(), 1);
    EXPECT_FALSE(ani->is_contain_type(2));
    EXPECT_EQ(mgr().find("ani/b.sad")->use_count, 0);
}

TEST_F(SanimationTest, LoopCountsRemoveHoldAndRelease) {
    // Two parts of state 1 (two frames of 100 ms).
    show_a();
    ani->load_file_ex("ani/b.sad", 2, -1, true);
    ani->set_script_ani_loop_end("on_loop");
    ani->set_loopcount(1, 1, true);   // part 1: one loop, then removed
    ani->set_loopcount(2, 1, false);  // part 2: one loop, then held
    frame(150);
    EXPECT_TRUE(bridge.of("object").empty());
    frame(60);  // 210 ms since the loops began
    auto loops = bridge.of("object");
    ASSERT_EQ(loops.size(), 2u);
    EXPECT_EQ(loops[0].name, "on_loop");
    EXPECT_EQ(loops[0].value, 1);
    EXPECT_EQ(loops[1].value, 2);
    EXPECT_FALSE(ani->is_contain_type(1));
    EXPECT_EQ(ani->get_res_count(), 1);
    EXPECT_TRUE(ani->get_stop_by(2));
    EXPECT_EQ(ani->get_curr_frame(2), 1);  // the last frame
    frame(500);
    EXPECT_EQ(ani->get_curr_frame(2), 1);
    EXPECT_EQ(bridge.of("object").size(), 2u);

    // Loop count 0 holds every part that is not excluded; -1 releases them.
    ani->set_curr_loopcount(-1, false);
    ani->update_view();
    EXPECT_FALSE(ani->get_stop_by(2));
    ani->set_curr_loopcount(0, false);
    ani->update_view();
    EXPECT_TRUE(ani->get_stop_by(2));
    ani->reset_all_loop();
    ani->update_view();
    EXPECT_FALSE(ani->get_stop_by(2));
    const int before = ani->get_curr_frame(2);
    frame(120);
    EXPECT_NE(ani->get_curr_frame(2), before);
}

TEST_F(SanimationTest, HitsByRectangleAndByBitmap) {
    show_a();
    ani->set_touch_event(true);
    frame(1);
    // Rectangles of the shown sprites: red (10..26) and blue (18..34).
    EXPECT_TRUE(ani->hit_test(12, 12));
    EXPECT_TRUE(ani->hit_test(33, 25));
    EXPECT_FALSE(ani->hit_test(36, 12));
    EXPECT_FALSE(ani->hit_test(12, 28));

    // A part without its hit flag does not answer.
    auto quiet = clib::ref_ptr<sanimation>::adopt(new sanimation());
    quiet->set_position(10, 10);
    quiet->set_curr_state(1, false);
    quiet->load_file_ex("ani/b.sad", 1, -1, false);
    quiet->show();
    frame(1);
    EXPECT_FALSE(quiet->hit_test(12, 12));

    // Click bitmaps: the left half of the 16 x 16 region; column 0 never hits.
    auto clicky = clib::ref_ptr<sanimation>::adopt(new sanimation());
    clicky->set_position(10, 40);
    clicky->set_curr_state(1, false);
    clicky->load_file_ex("ani/hit.sad", 1, -1, true);
    clicky->show();
    sui::animated_resource* res = mgr().find("ani/hit.sad")->resource;
    ASSERT_TRUE(pump_until([&] { return res->click.has_click; }));
    frame(1);
    EXPECT_TRUE(clicky->hit_test(13, 45));
    EXPECT_FALSE(clicky->hit_test(22, 45));  // the clear half, inside the sprite
    EXPECT_FALSE(clicky->hit_test(10, 45));  // dx = 0
    // Flipped, the point is mirrored about the widget's left edge: only
    // points left of it reach the set half.
    clicky->set_curr_state(1, true);
    clicky->update_view();
    frame(1);
    EXPECT_FALSE(clicky->hit_test(13, 45));
    EXPECT_TRUE(clicky->hit_test(7, 45));

    // A touch that ends outside the animation that took it cancels.
    ani->set_script_end("on_end");
    ani->set_script_canel("on_cancel");
    sui::stouch t;
    t.cur_x = 60;
    t.cur_y = 60;
    EXPECT_FALSE(ani->on_touch_end({t}));
    EXPECT_TRUE(bridge.of("touch_end").empty());
    EXPECT_EQ(bridge.of("touch_cancel").size(), 1u);
    t.cur_x = t.cur_y = 12;
    ani->on_touch_end({t});
    EXPECT_EQ(bridge.of("touch_end").size(), 1u);
}

TEST_F(SanimationTest, AttachedWidgetsAndCulling) {
    show_a();
    auto child = clib::ref_ptr<sui_test::test_widget>::adopt(sui_test::test_widget::make(4, 4, {0, 255, 255}));
    ani->add(0, child.get());
    ani->add(0, nullptr);
    EXPECT_EQ(child->get_parent(), ani.get());
    EXPECT_EQ(child->starts, 1);
    ani->add(0, child.get());  // again: restarted
    EXPECT_EQ(child->starts, 2);
    EXPECT_EQ(child->stops, 1);
    EXPECT_EQ(ani->get_attached().size(), 1u);
    frame(1);
    const int draws = child->draws;
    EXPECT_GT(draws, 0);
    EXPECT_TRUE(sui_test::pixel_near(at(11, 11), {0, 255, 255, 255}));  // drawn over the animation

    // Culled by the scene: off to the right, neither it nor its children draw.
    ani->set_filter_by_scene(true);
    ani->set_position(200, 10);
    frame(1);
    EXPECT_EQ(child->draws, draws);
    ani->set_position(10, 10);
    frame(1);
    EXPECT_EQ(child->draws, draws + 1);
    ani->set_filter_by_scene(false);
    ani->set_filter_by_screen(true);
    ani->set_position(10, -100);
    frame(1);
    EXPECT_EQ(child->draws, draws + 1);

    ani->remove_child(child.get());
    EXPECT_EQ(child->get_parent(), nullptr);
    EXPECT_EQ(child->stops, 2);
    EXPECT_TRUE(ani->get_attached().empty());
}

TEST_F(SanimationTest, FreeTimingFunctionsLoadInTheBackground) {
    EXPECT_EQ(sui::get_play_total_time("ani/a.sad", 5), 300);
    EXPECT_EQ(sui::get_interval_time("ani/a.sad", 1, 5), 300);
    EXPECT_EQ(sui::get_interval_time("ani/a.sad", 0, 5), 0);
    EXPECT_EQ(sui::get_play_total_time("ani/a.sad", 9), 0);
    EXPECT_EQ(sui::get_play_total_time("ani/missing.sad", 5), 0);
    EXPECT_EQ(sui::get_play_total_time(nullptr, 5), 0);
    EXPECT_EQ(mgr().find("ani/a.sad"), nullptr);  // still loading
    ASSERT_TRUE(pump_until([&] { return mgr().find("ani/a.sad") != nullptr; }));
    EXPECT_EQ(mgr().find("ani/a.sad")->use_count, 0);
}

}  // namespace
