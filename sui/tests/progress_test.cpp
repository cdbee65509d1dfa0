// Progress bars and track bars: ranges and values, the filled part and the
// track's place (minimum included), the fill clipped inside an active clip,
// dragging the track, a cancelled drag, and both kinds from a library file.
#include <gtest/gtest.h>

#include <GLES2/gl2.h>

#include <climits>

#include "sui/widgets/sprogress.h"
#include "sui/widgets/sshape.h"
#include "sui/core/widget_factory.h"
#include "sui_fixture.h"
#include "test_widget.h"
#include "ui_fixture.h"

namespace {

using sui_test::test_widget;
using Bar = clib::ref_ptr<sui::sprogress>;
using Track = clib::ref_ptr<sui::strackbar>;
using Ref = clib::ref_ptr<test_widget>;

// Reference colours for read-back: background, bar picture, track, and the blue widgets.
const sui_test::rgba kBlack{0, 0, 0, 255}, kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255};

// The factory result is cast without a check, so type must name a widget of class T.
template <class T>
clib::ref_ptr<T> make_bar(int type, int w, int h) {
    auto bar = clib::ref_ptr<T>::adopt(static_cast<T*>(sui::create_widget(type)));
    bar->set_width_height(w, h);
    // The bar's picture: one red widget of its size.
    Ref picture = Ref::adopt(test_widget::make(w, h, {255, 0, 0}));
    // Child 0 is the picture; a later test reads it back as the bar's first active child.
    bar->add(0, picture.get());
    return bar;
}

// A green track with touch events on, as the drag tests need.
Ref make_track(int w, int h) {
    Ref t = Ref::adopt(test_widget::make(w, h, {0, 255, 0}));
    t->set_touch_event(true);
    return t;
}

class ProgressTest : public sui_test::ui_fixture {
protected:
    int design_width() const override { return 256; }
    // Root widgets are released before the base fixture tears down.
    void TearDown() override {
        root().release_all();
        sui_test::ui_fixture::TearDown();
    }
};

TEST_F(ProgressTest, RangeAndValueTable) {
    struct Step {
        const char* op;  // "range", "value", "add"
        int a, b;
        int min, max, cur;
    };
    // range(100, 0) sorts to 0..100. -5 and 150 clamp to 0 and 100; adding 10 to 42 gives 52 and
    // adding 100 to 52 stops at 100. Setting 50..150 moves the value from 100 to 50 although 100
    // is inside. An empty range 7..7 holds every value at 7, and INT_MAX or INT_MIN added at an
    // end stays at that end.
    const Step steps[] = {
        {"range", 100, 0, 0, 100, 0},  // either order; the value goes to the minimum
        {"value", -5, 0, 0, 100, 0},   {"value", 150, 0, 0, 100, 100}, {"value", 42, 0, 0, 100, 42},
        {"add", 10, 0, 0, 100, 52},    {"add", 100, 0, 0, 100, 100},   {"range", 50, 150, 50, 150, 50},
        {"value", 10, 0, 50, 150, 50}, {"range", 7, 7, 7, 7, 7},       {"value", 9, 0, 7, 7, 7},
        // A sum past the int range does not wrap around to the other end.
        {"range", 0, 100, 0, 100, 0},  {"value", 100, 0, 0, 100, 100}, {"add", INT_MAX, 0, 0, 100, 100},
        {"range", -10, 10, -10, 10, -10}, {"add", INT_MIN, 0, -10, 10, -10},
    };
    // Both types keep the same range and value rules.
    for (int type : {sui::sui_type_progress, sui::sui_type_trackbar}) {
        Bar bar = make_bar<sui::sprogress>(type, 100, 10);
        EXPECT_EQ(bar->get_type(), static_cast<std::uint32_t>(type));
        EXPECT_EQ(bar->get_min(), 0);
        EXPECT_EQ(bar->get_max(), 100);
        for (const Step& s : steps) {
            SCOPED_TRACE(std::string(s.op) + " " + std::to_string(s.a) + " type " + std::to_string(type));
            if (std::string(s.op) == "range")
                bar->set_min_max(s.a, s.b);
            else if (std::string(s.op) == "value")
                bar->change_value(s.a);
            else
                bar->add_value(s.a);
            EXPECT_EQ(bar->get_min(), s.min);
            EXPECT_EQ(bar->get_max(), s.max);
            EXPECT_EQ(bar->get_cur_value(), s.cur);
        }
    }
}

TEST_F(ProgressTest, FillWidthAndTrackPlaceTable) {
    struct Case {
        int min, max, value, width;
        int fill;          // the progress bar's filled width and its track's x (offset 3)
        int track_bar_x;   // a 20 px track on a track bar (offset 3), -1: not placed
    };
    // Fill = (value - min) × width / (max - min), truncated: 50..150 at 100 gives 50 × 200 / 100 =
    // 100; 0..3 at 1 gives 100 / 3 = 33. A track bar spreads over width minus the 20-pixel track:
    // 25 of 100 over 180 is 45, 1 of 3 over 80 is 26; the offset 3 is then added.
    const Case cases[] = {
        {0, 100, 25, 200, 50, 3 + 45},
        {0, 100, 50, 220, 110, 3 + 100},
        {50, 150, 100, 200, 100, 3 + 90},  // the minimum counts: half, not full
        {50, 150, 150, 200, 200, 3 + 180},
        {-100, 100, 0, 100, 50, 3 + 40},
        {0, 3, 1, 100, 33, 3 + 26},
        {5, 5, 5, 200, 0, -1},  // an empty range neither fills nor places
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.min) + ".." + std::to_string(c.max) + " at " + std::to_string(c.value));
        Bar bar = make_bar<sui::sprogress>(sui::sui_type_progress, c.width, 10);
        Ref track = make_track(20, 10);
        // -1, -1 marks a track that nothing has placed yet.
        track->set_position(-1, -1);
        bar->set_track(track.get());
        bar->set_offset(3, 4);
        bar->set_min_max(c.min, c.max);
        bar->change_value(c.value);
        EXPECT_EQ(bar->get_fill_width(), c.fill);
        // The progress bar places its track while drawing; the track bar places it in
        // change_value, with no draw before its check.
        bar->draw(0, 0, 1, 1, 1, false);
        // x = fill + offset 3, for example 50 + 3 = 53.
        EXPECT_EQ(track->get_x(), c.max == c.min ? -1 : c.fill + 3);

        Track tb = make_bar<sui::strackbar>(sui::sui_type_trackbar, c.width, 10);
        Ref t2 = make_track(20, 10);
        t2->set_position(-1, -1);
        tb->set_track(t2.get());
        tb->set_offset(3, 4);
        tb->set_min_max(c.min, c.max);
        tb->change_value(c.value);
        EXPECT_EQ(t2->get_x(), c.track_bar_x);
        // y takes the offset's 4 whenever the track is placed.
        EXPECT_EQ(t2->get_y(), c.track_bar_x < 0 ? -1 : 4);
    }
}

TEST_F(ProgressTest, FillIsClippedAndMirroredOnTheScreen) {
    struct Case {
        bool mirror;
        int value;
        int red_from, red_to;  // window x of the red part of a 40 px bar at x 4
    };
    // A 40-pixel bar at x 4 with value 25 of 100 fills 10 pixels: 4 to 14, or 34 to 44 when
    // mirrored to the right end. 100 fills 4 to 44, and 0 fills nothing.
    const Case cases[] = {{false, 25, 4, 14}, {true, 25, 34, 44}, {false, 100, 4, 44}, {false, 0, 4, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.mirror) + " " + std::to_string(c.value));
        Bar bar = make_bar<sui::sprogress>(sui::sui_type_progress, 40, 10);
        bar->set_position(4, 4);
        bar->set_show_mirror(c.mirror);
        bar->change_value(c.value);
        bar->show();
        frame();
        // The scan starts and ends outside the bar, so the pixels beside it are checked black too.
        for (int x = 2; x < 48; ++x) {
            const bool red = x >= c.red_from && x < c.red_to;
            EXPECT_TRUE(sui_test::pixel_near(at(x, 8), red ? kRed : kBlack)) << "x " << x;
        }
        // The fill is cut with the scissor test, which has to be switched off after the bar draws.
        EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST)) << "the scissor test goes off again";
        bar->hide();
        frame();
    }
}

// A bar inside a clipping parent: its fill is cut by both boxes, a bar
// outside the parent's box draws neither its picture nor its track, and what
// the parent draws after the bars is clipped by the parent's box again.
TEST_F(ProgressTest, ClipNestsInTheActiveClip) {
    clib::ref_ptr<sui_test::clip_widget> parent = clib::ref_ptr<sui_test::clip_widget>::adopt(new sui_test::clip_widget());
    parent->set_width_height(32, 32);
    parent->rgb = {0, 0, 0};
    Bar inside = make_bar<sui::sprogress>(sui::sui_type_progress, 40, 8);
    inside->set_position(20, 2);  // runs past the parent's right edge at 32
    // Half of 40 pixels: the fill covers 20 to 40 in window x.
    inside->change_value(50);     // fill to x 40
    Bar outside = make_bar<sui::sprogress>(sui::sui_type_progress, 20, 8);
    outside->set_position(40, 40);
    outside->change_value(50);
    Ref track = make_track(4, 8);
    outside->set_track(track.get());
    Ref after = Ref::adopt(test_widget::make(64, 10, {0, 0, 255}));
    after->set_position(0, 20);
    parent->add_child(inside.get());
    parent->add_child(outside.get());
    parent->add_child(after.get());
    parent->show();
    frame();
    // 25 and 31 lie inside both boxes; 34 is inside the fill but past the parent's edge at 32.
    EXPECT_TRUE(sui_test::pixel_near(at(25, 5), kRed));
    EXPECT_TRUE(sui_test::pixel_near(at(31, 5), kRed));
    EXPECT_TRUE(sui_test::pixel_near(at(34, 5), kBlack)) << "the parent's box cuts the fill";
    for (int x : {42, 50, 52})
        EXPECT_TRUE(sui_test::pixel_near(at(x, 44), kBlack)) << "nothing of the outside bar, x " << x;
    // The outside bar's track is never drawn, not merely clipped.
    EXPECT_EQ(track->draws, 0);
    // The last child spans 0 to 64 at y 20; x 10 is inside the parent's box and x 40 outside it.
    EXPECT_TRUE(sui_test::pixel_near(at(10, 25), kBlue)) << "the parent's box is back after the bar";
    EXPECT_TRUE(sui_test::pixel_near(at(40, 25), kBlack)) << "and still clips";
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
}

TEST_F(ProgressTest, TrackIsDrawnUnclippedAtTheEndOfTheFill) {
    Bar bar = make_bar<sui::sprogress>(sui::sui_type_progress, 40, 10);
    bar->set_position(4, 4);
    // The track is taller than the bar, 14 against 10, and with the offset below it runs from y 2
    // to 16 on the screen.
    Ref track = make_track(4, 14);
    bar->set_track(track.get());
    bar->set_offset(0, -2);
    bar->change_value(50);
    bar->show();
    frame();
    // Half of 40 pixels is 20, plus an x offset of 0.
    EXPECT_EQ(track->get_x(), 20);
    // y 3 is above the bar's top at 4, so the track does not fall under the bar's clip.
    EXPECT_TRUE(sui_test::pixel_near(at(25, 3), kGreen)) << "above the bar: not clipped";
    EXPECT_TRUE(sui_test::pixel_near(at(30, 8), kBlack)) << "past the fill";
    // An empty range 3..3 on the next frame.
    bar->set_min_max(3, 3);
    track->set_position(0, 0);
    frame();
    EXPECT_EQ(track->get_x(), 0) << "an empty range does not place the track";
    // draws stays at 1 from the first frame, so the second frame skips the track.
    EXPECT_EQ(track->draws, 1) << "nor draw it";
}

TEST_F(ProgressTest, SetTrackHoldsOneTrackAndMovesItBetweenBars) {
    Bar a = make_bar<sui::sprogress>(sui::sui_type_progress, 40, 10);
    Bar b = make_bar<sui::sprogress>(sui::sui_type_trackbar, 40, 10);
    Ref t = make_track(4, 4);
    a->set_track(t.get());
    EXPECT_EQ(t->get_parent(), a.get());
    // The test's reference plus the one the bar holds.
    EXPECT_EQ(t->get_ref_count(), 2);
    a->set_track(t.get());
    EXPECT_EQ(t->get_ref_count(), 2) << "the same track again changes nothing";
    b->set_track(t.get());
    // The second bar takes the track over from the first, and the count stays at 2.
    EXPECT_EQ(a->get_track(), nullptr) << "the first bar let go of it";
    EXPECT_EQ(b->get_track(), t.get());
    EXPECT_EQ(t->get_parent(), b.get());
    EXPECT_EQ(t->get_ref_count(), 2);
    b->set_track(nullptr);
    EXPECT_EQ(t->get_parent(), nullptr);
    // Both parent getters report no parent.
    EXPECT_EQ(t->getParent(), nullptr);
    EXPECT_EQ(t->get_ref_count(), 1);
    a->set_track(t.get());
    // The bar is destroyed with the track still attached.
    a = Bar();
    EXPECT_EQ(t->get_parent(), nullptr) << "a destroyed bar lets go of its track";
    EXPECT_EQ(t->get_ref_count(), 1);
}

TEST_F(ProgressTest, SetTrackRefusesTheBarAndItsAncestors) {
    for (int type : {sui::sui_type_progress, sui::sui_type_trackbar}) {
        SCOPED_TRACE(type);
        Ref outer = Ref::adopt(test_widget::make(60, 20, {0, 0, 255}));
        Bar bar = make_bar<sui::sprogress>(type, 40, 10);
        outer->add_child(bar.get());
        Ref t = make_track(4, 4);
        bar->set_track(t.get());
        // The bar itself and its parent outer are both refused as tracks: the old track and parent
        // stay, and the refused widget's reference count is unchanged.
        for (sui::sbase* refused : {static_cast<sui::sbase*>(bar.get()), static_cast<sui::sbase*>(outer.get())}) {
            const int refs = refused->get_ref_count();
            bar->set_track(refused);
            EXPECT_EQ(bar->get_track(), t.get()) << "the old track stays";
            EXPECT_EQ(t->get_parent(), bar.get());
            EXPECT_EQ(refused->get_ref_count(), refs);
        }
        EXPECT_EQ(bar->get_parent(), outer.get());
        // A frame still completes after the refusals.
        outer->show();
        frame();
        outer->hide();
        frame();
        // The track and the child link are removed so each iteration ends clean.
        bar->set_track(nullptr);
        outer->remove_child(bar.get());
    }
}

class TrackBarTest : public ProgressTest {
protected:
    // 220 x 20 at (0, 10), range 0 to 100, a 20 x 10 track at offset (0, 5),
    // value 50: the track at (100, 5), on the screen from (100, 15).
    void SetUp() override {
        ProgressTest::SetUp();
        bar = make_bar<sui::strackbar>(sui::sui_type_trackbar, 220, 20);
        bar->set_position(0, 10);
        bar->set_touch_event(true);
        track = make_track(20, 10);
        bar->set_track(track.get());
        bar->set_offset(0, 5);
        bar->change_value(50);
        // The bridge records each script run as event:script, which the summaries below compare.
        bar->set_script_move("mv");
        bar->set_script_end("end");
        bar->set_script_canel("cc");
        bar->show();
        frame();
    }
    void TearDown() override {
        bar.reset();
        track.reset();
        ProgressTest::TearDown();
    }
    Track bar;
    Ref track;
};

TEST_F(TrackBarTest, DragsTable) {
    EXPECT_EQ(track->get_x(), 100);
    EXPECT_EQ(track->get_y(), 5);
    struct Case {
        const char* what;
        std::vector<int> moves;  // x of each move; the drag starts at 105
        bool cancel;
        int value, track_x;
        const char* calls;
    };
    // The span is 220 - 20 = 200 pixels for 100 units, two pixels a unit: +40 pixels moves 50 to
    // 70 and the track to 140; +40 then -60 nets -20 pixels, value 40; +100 pixels reaches 100 at
    // 200. A cancel puts back 50 and runs the cancel script before the end script. A move to -95
    // changes neither value nor track, though the move script still runs.
    const Case cases[] = {
        {"40 px right", {145}, false, 70, 140, "touch_move:mv touch_end:end"},
        {"there and back", {145, 85}, false, 40, 80, "touch_move:mv touch_move:mv touch_end:end"},
        {"cancelled", {145, 165}, true, 50, 100, "touch_move:mv touch_move:mv touch_cancel:cc touch_end:end"},
        {"past the start changes nothing", {-95}, false, 50, 100, "touch_move:mv touch_end:end"},
        {"to the very end", {205}, false, 100, 200, "touch_move:mv touch_end:end"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Value and recorded calls are reset, so each case starts from the track at 100.
        bar->change_value(50);
        frame();
        bridge.clear();
        // (105, 20) lies on the track, which shows from 100 to 120 across and 15 to 25 down.
        touch_begin(1, 105, 20);
        EXPECT_TRUE(bar->is_dragging());
        for (int x : c.moves) {
            touch_move(1, static_cast<float>(x), 20);
            frame();
        }
        if (c.cancel)
            touch_cancel(1, 0, 0);
        else
            touch_end(1, static_cast<float>(c.moves.back()), 20);
        EXPECT_FALSE(bar->is_dragging());
        EXPECT_EQ(bar->get_cur_value(), c.value);
        EXPECT_EQ(track->get_x(), c.track_x);
        EXPECT_EQ(track->get_y(), 5);
        EXPECT_EQ(bridge.summary(), c.calls);
    }
}

// A touch beside the track stays with the bar but moves nothing, whatever
// its id.
TEST_F(TrackBarTest, TouchBesideTheTrackDoesNotDrag) {
    // x 20 is on the bar but well left of the track at 100.
    sui::stouch t;
    t.id = 0;
    t.cur_x = t.pre_x = 20;
    t.cur_y = t.pre_y = 20;
    EXPECT_TRUE(bar->on_touch_begin({t}));
    EXPECT_FALSE(bar->is_dragging());
    t.cur_x = 60;
    EXPECT_TRUE(bar->on_touch_move({t}));
    EXPECT_EQ(track->get_x(), 100);
    EXPECT_EQ(bar->get_cur_value(), 50);
    // The move script ran, but the end returns false and runs no end script.
    EXPECT_FALSE(bar->on_touch_end({t})) << "no drag, no end script";
    EXPECT_EQ(bridge.summary(), "touch_move:mv");
    // Without a track the bar does not keep the touch.
    bar->set_track(nullptr);
    EXPECT_FALSE(bar->on_touch_begin({t}));
}

// Placing and dragging measure the same span, so a scaled track starts a
// drag where it stands.
TEST_F(TrackBarTest, ScaledTrackDoesNotJump) {
    // Scaled by 1.5 the track is 30 wide, leaving 190 pixels; 50 of 100 puts it at 95.
    track->set_scale(1.5f, 1.5f);
    bar->change_value(50);
    EXPECT_EQ(track->get_x(), 95) << "over 220 - 30";
    frame();
    touch_begin(1, 100, 20);
    ASSERT_TRUE(bar->is_dragging());
    // One pixel is 100 / 190 of a unit, truncated to 0.
    touch_move(1, 101, 20);
    EXPECT_EQ(bar->get_cur_value(), 50);
    // 19 pixels give 19 × 100 / 190 = 10 units: value 60, track 95 + 19 = 114.
    touch_move(1, 119, 20);
    EXPECT_EQ(track->get_x(), 114);
    EXPECT_EQ(bar->get_cur_value(), 60);
    touch_end(1, 119, 20);
    bar->change_value(60);
    EXPECT_EQ(track->get_x(), 114) << "the value puts the track back where the drag left it";
}

TEST_F(TrackBarTest, NoSpanOrNoRangeKeepsTheValue) {
    struct Case {
        int track_width, min, max;
    };
    // The span is 220 - 220 = 0, or 220 - 300 below zero, or the range 30..30 is empty; each drag
    // must leave the value and the track's x of 0 alone.
    const Case cases[] = {{220, 0, 100}, {300, 0, 100}, {20, 30, 30}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.track_width);
        track->set_width_height(c.track_width, 10);
        bar->set_min_max(c.min, c.max);
        bar->change_value(c.min + (c.max - c.min) / 2);
        // The track is set to x 0 so the touch at x 5 lands on it.
        track->set_position(0, 5);
        const int value = bar->get_cur_value();
        frame();
        touch_begin(1, 5, 20);
        ASSERT_TRUE(bar->is_dragging());
        touch_move(1, 45, 20);
        EXPECT_EQ(bar->get_cur_value(), value);
        EXPECT_EQ(track->get_x(), 0);
        touch_end(1, 45, 20);
    }
}

TEST_F(TrackBarTest, DragEnterAsksTheTrackFirst) {
    Ref dragged = Ref::adopt(test_widget::make(2, 2));
    bar->set_drag_event(true);
    track->set_script_drag_enter("track_enter");
    // Child 0 of the bar, the picture added by make_bar.
    test_widget* picture = static_cast<test_widget*>(bar->get_active_children().front());
    picture->set_script_drag_enter("picture_enter");
    bridge.set_result("track_enter", true);
    bridge.set_result("picture_enter", true);
    sui::stouch t;
    t.cur_x = 105;
    t.cur_y = 20;
    bool accepted = false;
    // Both scripts would accept, yet only the track's runs, so the picture is not asked once the
    // track accepts.
    EXPECT_TRUE(bar->on_drag_enter(dragged.get(), {t}, &accepted));
    EXPECT_TRUE(accepted);
    EXPECT_EQ(bridge.summary(), "drag_enter:track_enter");
}

// A library with a progress element (red picture, a green rectangle track at
// offset (0, -2)) and a track bar element, placed in a panel by painters
// "hp" (range 150..50 given in reverse) and "volume".
const char* const kBars =
    "{\"files\": {\"bars.sui\": {\"sui\": {\"elements\": ["
    "{\"type\": 12, \"props\": {}},"
    "{\"type\": 4, \"props\": {\"2\": 40, \"3\": 10, \"26\": -2}, \"frames\": ["
    "  {\"painters\": [{\"type\": 12, \"props\": {\"0\": 0, \"25\": 4294901760, \"27\": 40, \"28\": 10}}]}],"
    "  \"track\": {\"type\": 12, \"props\": {\"0\": 0, \"5\": \"knob\", \"25\": 4278255360, \"27\": 4,"
    "    \"28\": 14}}},"
    "{\"type\": 14, \"props\": {\"2\": 100, \"3\": 10, \"6\": true, \"30\": 7}, \"frames\": ["
    "  {\"painters\": [{\"type\": 12, \"props\": {\"0\": 0, \"25\": 4278190335, \"27\": 100, \"28\": 10}}]}],"
    "  \"track\": {\"type\": 12, \"props\": {\"0\": 0, \"25\": 4294967295, \"10\": true, \"27\": 10,"
    "    \"28\": 10}}},"
    "{\"type\": 6, \"props\": {\"2\": 256, \"3\": 64, \"6\": true}, \"frames\": [{\"painters\": ["
    "  {\"type\": 4, \"props\": {\"0\": 0, \"1\": 1, \"5\": \"hp\", \"6\": 4, \"7\": 4, \"30\": 150, \"31\": 50}},"
    "  {\"type\": 14, \"props\": {\"0\": 0, \"1\": 2, \"5\": \"volume\", \"6\": 4, \"7\": 30}}]}]}"
    "], \"names\": [[\"panel\", 3]]}}}}";

class BarsFileTest : public ProgressTest, public sui_test::ui_files {
protected:
    void TearDown() override {
        root().release_all();
        // The UI files are reset after the root's widgets go and before the base teardown.
        reset_ui();
        ProgressTest::TearDown();
    }
};

TEST_F(BarsFileTest, BuiltFromALibrary) {
    make(kBars);
    clib::ref_ptr<sui::sbase> panel = clib::ref_ptr<sui::sbase>::adopt(root().load_lib("bars:panel"));
    ASSERT_NE(panel.get(), nullptr);
    auto* hp = dynamic_cast<sui::sprogress*>(panel->find("hp"));
    auto* volume = dynamic_cast<sui::strackbar*>(panel->find("volume"));
    ASSERT_NE(hp, nullptr);
    ASSERT_NE(volume, nullptr);
    EXPECT_EQ(hp->get_type(), static_cast<std::uint32_t>(sui::sui_type_progress));
    // The range given as 150..50 loads as 50..150, with the value at the minimum.
    EXPECT_EQ(hp->get_min(), 50);
    EXPECT_EQ(hp->get_max(), 150);
    EXPECT_EQ(hp->get_cur_value(), 50);
    EXPECT_EQ(hp->get_offset_y(), -2);
    auto* knob = dynamic_cast<sui::srectangle*>(hp->get_track());
    ASSERT_NE(knob, nullptr);
    EXPECT_EQ(knob->get_parent(), hp);
    EXPECT_EQ(volume->get_min(), 0);
    EXPECT_EQ(volume->get_max(), 100);
    ASSERT_NE(volume->get_track(), nullptr);
    // Range 0..100 at value 0 places the track at x 0.
    EXPECT_EQ(volume->get_track()->get_x(), 0) << "placed for value 0";

    hp->change_value(100);
    volume->change_value(50);
    // A 100-pixel bar with a 10-pixel track leaves a span of 90; half of it is 45.
    EXPECT_EQ(volume->get_track()->get_x(), 45);
    panel->show();
    frame();
    EXPECT_TRUE(sui_test::pixel_near(at(10, 8), kRed));
    // 100 is half of 50..150, so 20 of the 40 pixels fill.
    EXPECT_TRUE(sui_test::pixel_near(at(30, 8), kBlack)) << "half of 50..150 at 100";
    EXPECT_TRUE(sui_test::pixel_near(at(25, 3), kGreen)) << "the knob at the end of the fill";
    EXPECT_TRUE(sui_test::pixel_near(at(20, 35), kBlue)) << "a track bar draws its picture whole";
    EXPECT_TRUE(sui_test::pixel_near(at(90, 35), kBlue));
    EXPECT_TRUE(sui_test::pixel_near(at(54, 35), {255, 255, 255, 255})) << "its track";

    // Drag the track bar's track 20 px to the right.
    touch_begin(1, 54, 35);
    touch_move(1, 74, 35);
    touch_end(1, 74, 35);
    // 20 pixels over a span of 90 give 20 × 100 / 90 = 22 units, truncated: 50 + 22 = 72, and the
    // track moves 45 + 20 = 65.
    EXPECT_EQ(volume->get_cur_value(), 72);
    EXPECT_EQ(volume->get_track()->get_x(), 65);
    // The panel reference is dropped before teardown releases the root.
    panel = clib::ref_ptr<sui::sbase>();
}

// At content scale 2 the fill is cut where its pixels end.
class ProgressScaleTest : public ProgressTest {
protected:
    int design_width() const override { return 64; }
    // A 64-unit design width at content scale 2.
    float content_scale() const override { return 2.0f; }
};

TEST_F(ProgressScaleTest, FillCutInPixels) {
    for (bool mirror : {false, true}) {
        SCOPED_TRACE(mirror);
        Bar bar = make_bar<sui::sprogress>(sui::sui_type_progress, 40, 10);
        bar->set_position(6, 6);
        bar->set_show_mirror(mirror);
        bar->change_value(25);
        bar->show();
        frame();
        // A 40-pixel bar at x 6 with value 25 fills 10 pixels: 6 to 16, or 36 to 46 when mirrored.
        const int from = mirror ? 36 : 6, to = mirror ? 46 : 16;
        for (int x = 4; x < 50; ++x)
            EXPECT_TRUE(sui_test::pixel_near(at(x, 10), x >= from && x < to ? kRed : kBlack)) << "x " << x;
        bar->hide();
        frame();
    }
}

}  // namespace
