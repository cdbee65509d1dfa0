// The animated drawing base over resources written by tools/mksad.py: frame
// advance on the tick, sprite placement, bounds, loop counting and the
// pixel test of click bitmaps.
#include <gtest/gtest.h>

#include "ani_fixture.h"
#include "engine/containers/array.h"
#include "engine/scene/layer.h"
#include "engine/sprites/sprite.h"
#include "sui/animated/animated_base.h"

namespace {

using sui::animated_base;
using sui::animated_resource;

const std::string kImages = R"([[0,0,0,16,16],[0,16,0,16,16],[0,32,0,16,16],[0,48,0,20,10]])";

std::string frames_of(int count) {
    std::string f;
    for (int i = 0; i < count; ++i) f += (i ? ",[[" : "[[") + std::to_string(i % 3) + ",0,0,0,255]]";
    return "[" + f + "]";
}

const std::string& files() {
    static const std::string dir = sad_fixtures::make(
        "ani_base",
        {
            {"steps.sad", R"({"textures":[)" + sad_fixtures::blocks_texture() + R"(],"images":)" + kImages + R"(,"states":[)" +
                              R"({"id":1,"interval":100,"frames":)" + frames_of(4) + "}," +
                              R"({"id":2,"interval":0,"frames":)" + frames_of(3) + "}," +
                              R"({"id":3,"interval":50,"frames":)" + frames_of(200) + "}]}"},
            // Origin (50, 0); the 20 x 10 image 3 at layer (0, 0), and a
            // second frame with the 16 x 16 image 0 at (4, 6).
            {"place.sad", R"({"origin":[50,0],"textures":[)" + sad_fixtures::blocks_texture() + R"(],"images":)" + kImages +
                              R"(,"states":[{"id":1,"interval":100,"frames":[[[3,0,0,0,255]],[[0,4,6,0,255],[65535,0,0,0,255],[9,0,0,0,255]]]}]})"},
            // A layer whose image names a missing texture.
            {"badtex.sad", R"({"textures":[)" + sad_fixtures::blocks_texture() + R"(],"images":[[0,0,0,16,16],[5,0,0,16,16]],)"
                               R"("states":[{"id":1,"frames":[[[0,0,0,0,255],[1,20,0,0,255]]]}]})"},
        });
    return dir;
}

class AnimatedBaseTest : public sui_test::ani_fixture {
protected:
    void SetUp() override {
        ani_fixture::SetUp();
        ASSERT_FALSE(files().empty());
        widget = clib::ref_ptr<animated_base>::adopt(new animated_base());
    }
    void TearDown() override {
        widget = {};
        ani_fixture::TearDown();
    }

    // Loads a file into a part of the widget showing state at frame 0.
    animated_resource* part(const std::string& file, std::uint16_t state, bool flip = false) {
        put_read(files(), file, "ani/" + file);
        sui::animated_resource_data* d = mgr().load(("ani/" + file).c_str(), nullptr, {}, 0, -1);
        EXPECT_NE(d, nullptr);
        if (!d) return nullptr;
        widget->add_part(d->resource, d->textures);
        widget->set_part_state(d->resource, state, {}, flip, sui::ani_no_interval, true);
        widget->set_part_frame(d->resource, 0);
        widget->refresh_part(d->resource);
        return d->resource;
    }

    // Top-left positions of the sprites now in the drawing layer.
    std::vector<engine::Point> shown() const {
        std::vector<engine::Point> out;
        if (engine::Array* c = widget->get_drawing_layer()->getChildren())
            for (engine::Object* o : *c) out.push_back(static_cast<engine::Node*>(o)->getTopLeftPosition());
        return out;
    }

    clib::ref_ptr<animated_base> widget;
};

TEST_F(AnimatedBaseTest, FramesAdvanceOneStepPerDueUpdate) {
    clock.set(0);
    animated_resource* res = part("steps.sad", 1);
    ASSERT_NE(res, nullptr);
    widget->play();
    sui::animated_draw_info* info = widget->find_part(res);

    struct step {
        std::uint32_t now;
        int frame;
        std::uint32_t last;
    };
    // 100 ms frames from 0: a jump to 350 moves one frame; the next is due after 400.
    for (const step& s : {step{100, 0, 0}, step{350, 1, 300}, step{400, 1, 300}, step{401, 2, 400}, step{2000, 3, 1900}}) {
        widget->advance(s.now);
        EXPECT_EQ(info->frame, s.frame) << s.now;
        EXPECT_EQ(info->last_frame_time, s.last) << s.now;
    }
    widget->advance(2101);
    EXPECT_EQ(info->frame, 0);  // wraps

    // An override of 30 ms steps every 30 ms.
    widget->set_part_state(res, 1, {}, false, 30, true);
    widget->refresh_part(res);  // last frame time = now (0)
    int frames = 0;
    for (std::uint32_t t = 1; t <= 310; ++t) {
        const int before = info->frame;
        widget->advance(t);
        if (info->frame != before) ++frames;
    }
    EXPECT_EQ(frames, 10);

    // An interval of 0 (file or override) steps once per update, never divides.
    widget->set_part_state(res, 2, {}, false, sui::ani_no_interval, true);
    widget->set_part_frame(res, 0);
    widget->refresh_part(res);
    for (int expected : {1, 2, 0, 1}) {
        widget->advance(5);
        EXPECT_EQ(info->frame, expected);
    }
    widget->set_part_state(res, 1, {}, false, 0, true);
    widget->advance(5);
    EXPECT_EQ(info->frame, 2);

    // Stopped widgets and parts held at a frame do not move.
    widget->stop();
    widget->advance(100000);
    EXPECT_EQ(info->frame, 2);
    widget->play();
    widget->set_part_stop(res, true, 3);
    EXPECT_EQ(info->frame, 3);
    widget->advance(200000);
    EXPECT_EQ(info->frame, 3);
    EXPECT_EQ(widget->set_part_frame(res, 0), 0);  // held: refused
}

TEST_F(AnimatedBaseTest, LongStatesAndNegativeFrames) {
    clock.set(0);
    animated_resource* res = part("steps.sad", 3);
    ASSERT_NE(res, nullptr);
    sui::animated_draw_info* info = widget->find_part(res);
    EXPECT_EQ(widget->get_part_frame_count(res, sui::ani_no_state), 200);
    // Frames past 127 are reached and shown.
    widget->set_part_frame(res, 150);
    widget->refresh_part(res);
    EXPECT_EQ(widget->get_part_frame(res), 150);
    widget->play();
    widget->advance(60);
    EXPECT_EQ(info->frame, 151);
    // -1 is the last frame.
    widget->set_part_frame(res, -1);
    widget->refresh_part(res);
    EXPECT_EQ(widget->get_part_frame(res), 199);
    ASSERT_EQ(shown().size(), 1u);
    widget->advance(200);
    EXPECT_EQ(info->frame, 0);
}

TEST_F(AnimatedBaseTest, PlacementByOriginAnchorFlipAndOffset) {
    widget->set_anchor(100, 40);
    animated_resource* res = part("place.sad", 1);
    ASSERT_NE(res, nullptr);
    ASSERT_EQ(shown().size(), 1u);
    EXPECT_EQ(shown()[0], engine::Point(100 - 50, 40));  // anchor + (x - origin x)

    // Flipped: the 20-pixel image at layer x 0 with origin 50 sits at anchor + 30.
    widget->set_part_state(res, 1, {}, true, sui::ani_no_interval, true);
    widget->refresh_part(res);
    ASSERT_EQ(shown().size(), 1u);
    EXPECT_EQ(shown()[0], engine::Point(130, 40));
    EXPECT_TRUE(static_cast<engine::Sprite*>(widget->get_drawing_layer()->getChildren()->objectAtIndex(0))->isFlipX());

    // The offset moves the part up.
    widget->set_part_offset_y(res, 15);
    widget->refresh_part(res);
    EXPECT_EQ(shown()[0], engine::Point(130, 25));
    EXPECT_EQ(widget->get_part_offset_y(res), 15);

    // Frame 1: empty layers (no image, image out of range) leave no sprite.
    widget->set_part_state(res, 1, {}, false, sui::ani_no_interval, true);
    widget->set_part_frame(res, 1);
    widget->set_part_offset_y(res, 0);
    widget->refresh_part(res);
    ASSERT_EQ(shown().size(), 1u);
    EXPECT_EQ(shown()[0], engine::Point(100 + 4 - 50, 40 + 6));
}

TEST_F(AnimatedBaseTest, MissingTexturesAndStatesLeaveEmptySlots) {
    animated_resource* res = part("badtex.sad", 1);
    ASSERT_NE(res, nullptr);
    EXPECT_EQ(shown().size(), 1u);  // the image of texture 5 has no texture

    // A state the resource lacks, unless the spare map names one it has.
    widget->set_part_state(res, 7, {}, false, sui::ani_no_interval, true);
    EXPECT_EQ(widget->refresh_part(res), 0);
    EXPECT_TRUE(shown().empty());
    EXPECT_EQ(widget->get_part_frame_count(res, sui::ani_no_state), -1);
    sui::spare_state_map spare;
    spare[7] = 1;
    widget->set_part_state(res, 7, spare, false, sui::ani_no_interval, true);
    EXPECT_EQ(widget->refresh_part(res), 1);
    EXPECT_EQ(widget->find_part(res)->state_id, 1);
    EXPECT_EQ(shown().size(), 1u);

    // Calls naming no part.
    animated_resource other;
    EXPECT_EQ(widget->get_part_frame(&other), -1);
    EXPECT_EQ(widget->get_part_offset_y(&other), -1);
    EXPECT_TRUE(widget->is_part_stopped(&other));
    EXPECT_EQ(widget->set_part_stop(&other, true, 0), 0);
    EXPECT_EQ(widget->refresh_part(&other), 0);

    widget->remove_part_data(res);
    EXPECT_TRUE(shown().empty());
    EXPECT_TRUE(widget->get_parts().empty());
}

TEST_F(AnimatedBaseTest, BoundsOfTheShownSprites) {
    EXPECT_EQ(widget->get_view_width(), 0);
    EXPECT_EQ(widget->get_bounds_by_anchor().width, 0.0f);
    widget->set_position(7, 9);
    widget->update_bounds();
    EXPECT_EQ(widget->get_rect().x, 7.0f);
    EXPECT_EQ(widget->get_rect().width, 0.0f);

    widget->set_anchor(100, 40);
    animated_resource* res = part("place.sad", 1);  // one 20 x 10 sprite at (50, 40)
    ASSERT_NE(res, nullptr);
    widget->update_bounds();
    const sui::srect r = widget->get_rect();
    EXPECT_EQ(r.x, 57.0f);
    EXPECT_EQ(r.y, 49.0f);
    EXPECT_EQ(r.width, 20.0f);
    EXPECT_EQ(r.height, 10.0f);
    // All sprites at positive coordinates: the view sizes still count from 0.
    EXPECT_EQ(widget->get_view_width(), 70);
    EXPECT_EQ(widget->get_view_height(), 50);
    const sui::ani_bounds b = widget->get_bounds_by_anchor();
    EXPECT_EQ(b.x, 50.0f);
    EXPECT_EQ(b.y, 40.0f);
    EXPECT_EQ(b.width, 20.0f);
    EXPECT_EQ(b.height, 10.0f);
    EXPECT_EQ(widget->get_view_height_by_anchor(), -40);

    // Moving the widget moves its view rectangle.
    widget->set_position(10, 20);
    EXPECT_EQ(widget->get_rect().x, 60.0f);
    EXPECT_EQ(widget->get_rect().y, 60.0f);
}

TEST_F(AnimatedBaseTest, LoopsCompleteWholeStates) {
    clock.set(1000);
    animated_resource* res = part("steps.sad", 1);  // 4 frames of 100 ms
    ASSERT_NE(res, nullptr);
    int loops = 0;
    EXPECT_EQ(widget->part_loops_done(res, 1399, &loops), 0);
    EXPECT_EQ(widget->part_loops_done(res, 1400, &loops), 1);
    EXPECT_EQ(loops, 1);
    EXPECT_EQ(widget->part_loops_done(res, 2350, &loops), 1);
    EXPECT_EQ(loops, 2);  // 1400 + 2 * 400 = 2200 <= 2350
    EXPECT_EQ(widget->find_part(res)->loop_start, 2200u);
    // A state of zero length reports no loops.
    widget->set_part_state(res, 2, {}, false, sui::ani_no_interval, true);
    EXPECT_EQ(widget->part_loops_done(res, 100000, &loops), 0);
}

TEST_F(AnimatedBaseTest, PixelTestOfClickBitmaps) {
    sui::click_bitmap_data c;
    c.has_click = c.pixel_test = true;
    c.scale = 2;
    // A 4 x 3 bitmap: row 1 is "X##X" (bits 4..7), the rest clear.
    c.bit_data = {0xF0, 0x00};
    c.bitmaps.push_back({4, 3, c.bit_data.data()});
    c.regions.push_back({0, 1, 0});   // at (1, 0)
    c.regions.push_back({7, 0, 0});   // a bitmap index out of range
    const sui::click_frame_list lists = {{1, 9, 0}, {}};
    struct row {
        int x, y, frame;
        bool hit;
    };
    const row rows[] = {
        {4, 2, 0, true},    // (2, 1) scaled, bitmap (1, 1): set
        {5, 3, 0, true},    // the same pixel after integer division
        {2, 2, 0, false},   // bitmap x 0: the first column is outside
        {8, 2, 0, true},    // bitmap x 3: the last column is inside
        {4, 0, 0, false},   // bitmap y 0: outside
        {4, 2, 1, false},   // frame 1 lists nothing
        {4, 2, 2, false},   // no frame 2
        {4, 2, -1, false},
        {-4, 2, 0, false},
    };
    for (const row& r : rows) {
        EXPECT_EQ(widget->pixel_hit(r.x, r.y, &lists, r.frame, c), r.hit) << r.x << "," << r.y << " frame " << r.frame;
    }
    EXPECT_FALSE(widget->pixel_hit(4, 2, nullptr, 0, c));
    c.scale = 0;
    EXPECT_FALSE(widget->pixel_hit(4, 2, &lists, 0, c));
}

}  // namespace
