// Scrolling a list: the damped overshoot, the drag threshold, the refused
// pull past the action boundary, flings, the return to an end, page
// movements and the move-end script. Touches go through the engine
// dispatcher and time is the settable tick; frames step the movements.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sui/widgets/slist.h"
#include "test_widget.h"
#include "ui_fixture.h"

namespace {

using sui_test::test_widget;
using Ref = clib::ref_ptr<test_widget>;
using ListRef = clib::ref_ptr<sui::slist>;

struct list_access : sui::slist {
    static void scroll_vertically(sui::slist* l) { static_cast<list_access*>(l)->scroll_direction_ = 1; }
};

// A 64 x 256 surface, so that touches can travel more than 100 pixels over
// a list.
class SlistScrollTest : public sui_test::ui_fixture {
protected:
    int design_height() const override { return 256; }

    void TearDown() override {
        list.reset();
        items.clear();
        root().release_all();
        sui_test::ui_fixture::TearDown();
    }

    // A vertical list at (0, 0) of 40 x height with `count` items 40 x 20
    // and gap 2 (22 pixels an item), laid out once.
    void make_list(int height, int count) {
        list = ListRef::adopt(new sui::slist());
        list_access::scroll_vertically(list.get());
        list->set_direction_style(sui::sui_direction_vert);
        list->set_width_height(40, height);
        list->set_touch_event(true);
        list->set_move_end_script("list_end");
        for (int i = 0; i < count; ++i) {
            items.push_back(Ref::adopt(test_widget::make(40, 20)));
            list->add_at_end(items.back().get());
        }
        list->child_layout();
        list->show();
    }

    // The display offset for a scroll offset.
    int shown_at(int distance) {
        list->set_real_distance(distance);
        list->child_layout();
        return list->display_offset_y;
    }

    int move_ends() const { return static_cast<int>(bridge.of("move_end").size()); }

    // From the scroll offset start, a touch at y = 50 moves to y1, then to
    // y2, 16 ms apart, and stays down.
    void drag_twice(int start, float y1, float y2) {
        list->set_real_distance(start);
        frame();
        touch_begin(1, 20, 50);
        clock.advance(16);
        touch_move(1, 20, y1);
        clock.advance(16);
        touch_move(1, 20, y2);
    }

    ListRef list;
    std::vector<Ref> items;
};

TEST_F(SlistScrollTest, DampedOvershootTable) {
    struct Row {
        const char* what;
        int items;  // 1: the content (20) fits the list (100); 30: 660 long
        bool boundary;
        int distance, shown;
    };
    const Row rows[] = {
        {"1 pixel past the start", 1, true, 1, 1},
        {"30 past the start shows 26", 1, true, 30, 26},
        {"90 past the start", 1, true, 90, 50},
        {"100 past the start shows 50", 1, true, 100, 50},
        {"150 past the start shows 50", 1, true, 150, 50},
        {"short content pulled up by 30 shows 26 up", 1, true, -30, -26},
        {"short content pulled up by 1", 1, true, -1, -1},
        {"inside long content", 30, true, -300, -300},
        {"at the end of long content", 30, true, -560, -560},
        {"30 past the end", 30, true, -590, -586},
        {"120 past the end", 30, true, -680, -610},
        {"no boundary: as it is", 1, false, 150, 150},
        {"no boundary, past the end", 30, false, -700, -700},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        items.clear();
        make_list(100, r.items);
        list->set_need_boundary(r.boundary);
        EXPECT_EQ(shown_at(r.distance), r.shown);
        EXPECT_EQ(items[0]->get_y(), r.shown);
    }
}

TEST_F(SlistScrollTest, DragThreshold) {
    struct Row {
        const char* what;
        int travel;
        int distance;
    };
    const Row rows[] = {
        {"5 pixels neither scroll nor fling", 5, -100},
        {"6 pixels drag by the whole 6", 6, -94},
        {"6 pixels up", -6, -106},
        {"40 pixels in one step", 40, -60},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        items.clear();
        make_list(100, 30);
        list->set_real_distance(-100);
        frame();
        touch_begin(1, 20, 50);
        touch_move(1, 20, 50.0f + r.travel);
        EXPECT_EQ(list->get_real_distance(), r.distance);
        // Lifted where the last step left it, in the same millisecond: no
        // fling, and the last step is not applied a second time.
        touch_end(1, 20, 50.0f + r.travel);
        EXPECT_EQ(list->get_real_distance(), r.distance);
        EXPECT_FALSE(list->is_move());
        frame();
        EXPECT_EQ(items[0]->get_y(), r.distance);
    }
}

TEST_F(SlistScrollTest, PullPastTheBoundaryIsRefusedUntilTheTouchMovesBackThenReturns) {
    make_list(240, 1);
    frame();
    touch_begin(1, 20, 10);
    touch_move(1, 20, 100);
    EXPECT_EQ(list->get_real_distance(), 90);
    touch_move(1, 20, 120);
    EXPECT_EQ(list->get_real_distance(), 90) << "110 is past the action boundary";
    touch_move(1, 20, 110);
    EXPECT_EQ(list->get_real_distance(), 80) << "moving back is taken";
    frame(0);
    EXPECT_EQ(items[0]->get_y(), 48) << "f(80) = 80 - 32";
    bridge.clear();
    touch_end(1, 20, 110);
    ASSERT_TRUE(list->is_move());
    frame(150);
    EXPECT_NEAR(list->get_real_distance(), 20, 1) << "halfway in time, a quarter of the way left";
    EXPECT_EQ(move_ends(), 0);
    frame(150);
    EXPECT_EQ(list->get_real_distance(), 0);
    EXPECT_FALSE(list->is_move());
    ASSERT_EQ(move_ends(), 1);
    EXPECT_EQ(bridge.of("move_end")[0].name, "list_end");
    EXPECT_EQ(bridge.of("move_end")[0].id, list->get_id());
}

TEST_F(SlistScrollTest, FlingRunsOnThenReturnsToTheEnd) {
    make_list(100, 30);  // content 660: the end rests at -560
    drag_twice(-300, 40, 30);
    EXPECT_EQ(list->get_real_distance(), -320);
    touch_end(1, 20, 30);
    // 10 pixels in 16 ms: 0.625 px/ms, slowing to rest over 800 ms, 250
    // pixels on: 10 past the end.
    ASSERT_TRUE(list->is_move());
    EXPECT_FLOAT_EQ(list->velocity, -0.625f);
    EXPECT_EQ(list->target, -570);
    int last = list->get_real_distance();
    for (int i = 0; i < 50; ++i) {
        frame(16);
        EXPECT_LE(list->get_real_distance(), last) << "only onward";
        last = list->get_real_distance();
    }
    EXPECT_EQ(last, -570);
    EXPECT_TRUE(list->returning) << "10 past the end: gliding back";
    EXPECT_EQ(move_ends(), 0);
    for (int i = 0; i < 20 && list->is_move(); ++i) frame(16);
    EXPECT_EQ(list->get_real_distance(), -560);
    EXPECT_EQ(move_ends(), 1);
}

// Two 10-pixel steps 16 ms apart, then the finger rests before it lifts:
// only a release within 100 ms of the last step flings.
TEST_F(SlistScrollTest, ReleaseAfterTheFingerRestedDoesNotFling) {
    const struct {
        std::int64_t rest_ms;
        bool flings;
    } rows[] = {{0, true}, {99, true}, {100, false}, {2000, false}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.rest_ms);
        make_list(100, 30);
        drag_twice(-300, 40, 30);
        clock.advance(r.rest_ms);
        touch_end(1, 20, 30);
        EXPECT_EQ(list->is_move(), r.flings);
        if (r.flings) EXPECT_EQ(list->target, -570);
        for (int i = 0; i < 80 && list->is_move(); ++i) frame(16);
        EXPECT_EQ(list->get_real_distance(), r.flings ? -560 : -320);
        list.reset();
        items.clear();
        root().release_all();
    }
}

// Flung hard toward the start from near it: the movement runs into the
// elastic end, stops once 50 pixels of overshoot show, and glides back.
TEST_F(SlistScrollTest, FlingStopsAtFiftyPixelsOfOvershootAndReturns) {
    make_list(100, 30);
    drag_twice(-40, 60, 80);
    touch_end(1, 20, 80);
    ASSERT_TRUE(list->is_move());
    int most = 0, frames = 0;
    while (list->is_move() && !list->returning && frames < 100) {
        frame(8);
        ++frames;
        most = std::max(most, list->display_offset_y);
        EXPECT_LE(list->get_real_distance(), list->get_action_boundary());
    }
    EXPECT_EQ(most, 50);
    ASSERT_TRUE(list->returning);
    EXPECT_EQ(move_ends(), 0);
    std::int64_t returned_at = clock.now();
    while (list->is_move() && clock.now() - returned_at < 1000) frame(16);
    EXPECT_LE(clock.now() - returned_at, 300 + 16);
    EXPECT_EQ(list->get_real_distance(), 0);
    EXPECT_EQ(move_ends(), 1);
}

TEST_F(SlistScrollTest, MovePageEffect) {
    make_list(100, 12);
    list->set_page_size(5);
    list->move_page_effect(2, 200);
    ASSERT_TRUE(list->is_move());
    frame(100);
    EXPECT_EQ(list->get_real_distance(), -55);
    frame(100);
    EXPECT_EQ(list->get_real_distance(), -110);
    EXPECT_FALSE(list->is_move());
    EXPECT_EQ(list->get_cur_page(), 2);
    EXPECT_EQ(items[5]->get_y(), 0) << "page 2 starts with the sixth item";
    EXPECT_EQ(move_ends(), 1);
    // Another page movement, cut off by a touch: the end is still reported.
    list->move_page_effect(1, 200);
    frame(50);
    touch_begin(1, 20, 50);
    EXPECT_FALSE(list->is_move());
    EXPECT_EQ(move_ends(), 2);
    touch_end(1, 20, 50);
}

TEST_F(SlistScrollTest, ItemsTakeTapsAndLoseThemToADrag) {
    make_list(100, 3);
    for (const Ref& w : items) {
        w->set_touch_event(true);
        w->set_script_end("item_end");
        w->set_script_canel("item_cancel");
    }
    frame();
    tap(1, 20, 25);
    EXPECT_EQ(bridge.summary(), "touch_end:item_end");
    EXPECT_EQ(bridge.calls[0].id, items[1]->get_id());
    bridge.clear();
    touch_begin(1, 20, 25);
    touch_move(1, 20, 35);
    EXPECT_EQ(bridge.summary(), "touch_cancel:item_cancel");
    EXPECT_EQ(list->get_real_distance(), 10);
    touch_end(1, 20, 35);
    // Without the move flag the list does not scroll and the item keeps it.
    list->set_move(false);
    for (int i = 0; i < 40 && list->is_move(); ++i) frame(16);
    bridge.clear();
    frame();
    touch_begin(1, 20, 25);
    touch_move(1, 20, 35);
    touch_end(1, 20, 35);
    EXPECT_EQ(bridge.summary(), "touch_end:item_end");
}

}  // namespace
