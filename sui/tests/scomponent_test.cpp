// The component widget: frame timing, frame choice, adding, removing and
// replacing children, touch and drag routing, drawing through nested
// components.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <utility>
#include <vector>

#include "sui/widgets/scomponent.h"
#include "sui/widgets/sconveyor.h"
#include "sui/widgets/sflop.h"
#include "sui/widgets/sframe.h"
#include "sui/widgets/slist.h"
#include "test_widget.h"
#include "ui_fixture.h"

namespace {

using sui_test::test_widget;
using Ref = clib::ref_ptr<test_widget>;
using CRef = clib::ref_ptr<sui::scomponent>;

// Builds a component with one 10 by 10 test widget in each of frames 0 to frames minus one. Each
// widget's local Ref lets go at the end of its iteration, so the component's own references are
// what keep the children alive.
CRef component(int frames) {
    CRef c = CRef::adopt(new sui::scomponent());
    for (int i = 0; i < frames; ++i) {
        Ref w = Ref::adopt(test_widget::make(10, 10));
        c->add(static_cast<std::uint32_t>(i), w.get());
    }
    return c;
}

class ScomponentTest : public sui_test::ui_fixture {};

// Each row plays a fresh component from frame 0 and feeds it the listed update steps, then checks
// the frame it stopped on, how many play_end calls the bridge saw and whether it still runs. For
// example, with three frames at 100 ms, 250 ms moves 0 to 2 with 50 ms left over, and the next 50
// ms completes a step that wraps 2 back to 0.
TEST_F(ScomponentTest, TimingTable) {
    struct Row {
        const char* what;
        int frames, delay, repeat;
        std::vector<std::uint32_t> steps;
        int frame, play_ends;
        bool running;
    };
    const std::vector<Row> rows = {
        {"repeat 2 plays twice and stops on the last frame", 3, 100, 2, std::vector<std::uint32_t>(12, 50), 2, 1, false},
        {"repeat -1 cycles", 3, 100, -1, {100, 100, 100, 100}, 1, 0, true},
        {"250 ms at 100 moves two frames", 3, 100, -1, {250}, 2, 0, true},
        {"the 50 ms left count next time", 3, 100, -1, {250, 50}, 0, 0, true},
        {"delay 0 steps one frame per update", 3, 0, -1, {16, 16}, 2, 0, true},
        {"a negative delay steps one frame too", 3, -5, -1, {1000}, 1, 0, true},
        {"a huge step moves one cycle at most", 3, 100, 2, {1000000}, 0, 0, true},
        {"two huge steps end the play once", 3, 100, 2, {1000000, 1000000, 1000000}, 2, 1, false},
        {"one frame never runs", 1, 100, -1, {500}, 0, 0, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // Clearing the bridge makes the play_end count cover only this row.
        bridge.clear();
        CRef c = component(r.frames);
        c->set_delay(r.delay);
        c->set_script_play_end("ended");
        // A repeat of -1 is left as it is, since FrameChoice shows -1 is the count a new component
        // reports.
        if (r.repeat != -1) {
            // The repeat count comes from records; set it through a painter-less path.
            struct setter : sui::scomponent {
                static void repeat(sui::scomponent* c, int n) { static_cast<setter*>(c)->repeat_count_ = n; }
            };
            setter::repeat(c.get(), r.repeat);
        }
        c->frame(0);
        c->start_run();
        update_only(0);  // registered; the first update only reads the tick
        for (std::uint32_t ms : r.steps) update_only(ms);
        EXPECT_EQ(c->get_cur_frame(), r.frame);
        EXPECT_EQ(bridge.of("play_end").size(), static_cast<std::size_t>(r.play_ends));
        EXPECT_EQ(c->is_run(), r.running);
        // Stopping and running one more update keeps this row's component from taking part in the
        // next row's updates.
        c->stop_run();
        update_only(0);
    }
}

// change_frame past the end settles on the last frame, 2, and passes 2 to the frame script; asking
// for the frame already shown calls nothing. next_frame wraps 2 to 0, and next_frame(2) moves two
// frames on from 0.
TEST_F(ScomponentTest, FrameChoice) {
    CRef c = component(3);
    EXPECT_EQ(c->get_cur_frame(), 0);  // the first add chose frame 0
    EXPECT_EQ(c->get_rep_count(), -1);
    c->set_script_play_end("x");
    bridge.clear();
    // Same access trick as in TimingTable, here setting the frame script's name.
    struct frame_script : sui::scomponent {
        static void set(sui::scomponent* c) { static_cast<frame_script*>(c)->script_frame_ = "on_frame"; }
    };
    frame_script::set(c.get());
    c->change_frame(0);
    EXPECT_TRUE(bridge.calls.empty());  // unchanged: no frame script
    c->change_frame(5);
    EXPECT_EQ(c->get_cur_frame(), 2);
    ASSERT_EQ(bridge.summary(), "frame:on_frame");
    EXPECT_EQ(bridge.calls[0].value, 2);
    c->next_frame();
    EXPECT_EQ(c->get_cur_frame(), 0);
    c->next_frame(2);
    EXPECT_EQ(c->get_cur_frame(), 2);
    // A chosen frame survives the first start.
    CRef d = component(3);
    d->frame(2);
    d->start_run();
    EXPECT_EQ(d->get_cur_frame(), 2);
    d->stop_run();
}

// A null child is refused. Adding at index 3 to an empty component creates frames 0 to 3 but,
// unlike the first add in component(), chooses no current frame. An index out of range reports
// zero elements. With four frames, index 4 + max_new_frames (that many plus one new frames) is
// accepted, but one index more is refused and leaves the count alone. The same widget may go into
// two frames.
TEST_F(ScomponentTest, AddCreatesFramesButRefusesHugeIndexes) {
    CRef c = CRef::adopt(new sui::scomponent());
    Ref w = Ref::adopt(test_widget::make(1, 1));
    EXPECT_FALSE(c->add(0, static_cast<sui::sbase*>(nullptr)));
    EXPECT_TRUE(c->add(3, w.get()));
    EXPECT_EQ(c->get_frame_count(), 4);
    EXPECT_EQ(c->get_cur_frame(), -1);
    EXPECT_EQ(c->get_frame_element(3), 1);
    EXPECT_EQ(c->get_frame_element(9), 0);
    EXPECT_EQ(w->get_parent(), c.get());
    EXPECT_FALSE(c->add(4 + sui::scomponent::max_new_frames + 1, w.get()));
    EXPECT_EQ(c->get_frame_count(), 4);
    EXPECT_TRUE(c->add(4 + sui::scomponent::max_new_frames, w.get()));
    EXPECT_EQ(c->get_frame_count(), 5 + static_cast<int>(sui::scomponent::max_new_frames));
}

// After both adds, frame 0 holds b, the helper's child and a, in that order, and all of them are
// active because frame 0 is current.
TEST_F(ScomponentTest, AddRemoveReplaceKeepActiveChildrenAndCounts) {
    CRef c = component(1);  // frame 0 current, one child
    Ref a = Ref::adopt(test_widget::make(1, 1)), b = Ref::adopt(test_widget::make(1, 1));
    a->set_name("a");
    c->add(0, a.get());
    EXPECT_EQ(c->get_active_children().size(), 2u);
    EXPECT_EQ(a->get_ref_count(), 3);  // test, frame, active
    c->add(0, 0, b.get());
    ASSERT_EQ(c->get_active_children().size(), 3u);
    EXPECT_EQ(c->get_active_children()[0], b.get());
    EXPECT_EQ(c->find_child("a"), a.get());
    // An empty name matches no child.
    EXPECT_EQ(c->find_child(""), nullptr);

    // replace_child puts n in a's slot, carries a's z over, and lets go of a entirely, both its
    // references and its parent.
    Ref n = Ref::adopt(test_widget::make(1, 1));
    a->set_z(4);
    c->replace_child(n.get(), a.get());
    EXPECT_EQ(c->get_active_children()[2], n.get());
    EXPECT_EQ(n->get_z(), 4);
    EXPECT_EQ(a->get_ref_count(), 1);
    EXPECT_EQ(a->get_parent(), nullptr);
    EXPECT_EQ(n->get_parent(), c.get());

    // The first call is refused because frame 0 has no element 7, and the second because there is
    // no frame 3; neither changes anything.
    EXPECT_FALSE(c->remove_child(0, 7));
    EXPECT_FALSE(c->remove_child(3, 0));
    EXPECT_TRUE(c->remove_child(0, 0));  // b
    EXPECT_EQ(b->get_ref_count(), 1);
    EXPECT_EQ(b->get_parent(), nullptr);
    c->remove_child(n.get());
    EXPECT_EQ(n->get_ref_count(), 1);
    EXPECT_EQ(c->get_active_children().size(), 1u);
    // After the removals only the helper's child is left, and clearing the frame removes that one
    // too.
    c->clear_frame(0);
    EXPECT_TRUE(c->get_active_children().empty());
}

// A widget never goes inside itself: the component itself and each of its
// ancestors are refused by every adding operation and by set_parent, and the
// frames after it draw and end.
TEST_F(ScomponentTest, SelfAndAncestorsAreRefused) {
    // Builds the chain outer, middle, inner, leaf, and puts a flop, a conveyor and a list into
    // inner's frame 0 beside leaf, giving the four elements checked in the loop below.
    CRef outer = CRef::adopt(new sui::scomponent()), middle = CRef::adopt(new sui::scomponent());
    CRef inner = CRef::adopt(new sui::scomponent());
    Ref leaf = Ref::adopt(test_widget::make(5, 5));
    ASSERT_TRUE(outer->add(0, middle.get()));
    ASSERT_TRUE(middle->add(0, inner.get()));
    ASSERT_TRUE(inner->add(0, leaf.get()));
    // A flop, a conveyor and a list inside the innermost component.
    clib::ref_ptr<sui::sflop> flop = clib::ref_ptr<sui::sflop>::adopt(new sui::sflop());
    clib::ref_ptr<sui::sconveyor> conveyor = clib::ref_ptr<sui::sconveyor>::adopt(new sui::sconveyor());
    ASSERT_TRUE(inner->add(0, flop.get()));
    ASSERT_TRUE(inner->add(0, conveyor.get()));
    clib::ref_ptr<sui::slist> list = clib::ref_ptr<sui::slist>::adopt(new sui::slist());
    ASSERT_TRUE(inner->add(0, list.get()));
    outer->show();
    frame();

    struct Row {
        const char* what;
        std::function<bool(sui::sbase*)> add;
        sui::sbase* container;  // refused as well, beside inner and its ancestors
    };
    const std::vector<Row> adds = {
        {"append", [&](sui::sbase* w) { return inner->add(0, w); }, inner.get()},
        {"insert", [&](sui::sbase* w) { return inner->add(0, 0, w); }, inner.get()},
        {"new frame", [&](sui::sbase* w) { return inner->add(2, w); }, inner.get()},
        {"display of a missing library", [&](sui::sbase* w) { return inner->add(0, "nolib:el", w, false); },
         inner.get()},
        {"display while it downloads", [&](sui::sbase* w) { return inner->add(0, 0, "nolib:el", w, true); },
         inner.get()},
        {"flop insert", [&](sui::sbase* w) { return flop->insert(w) != 0; }, flop.get()},
        {"flop insert at", [&](sui::sbase* w) { return flop->insert(w, 0) != 0; }, flop.get()},
        // The conveyor answers nothing: what it took, remove gives back.
        {"conveyor add", [&](sui::sbase* w) {
             conveyor->add(w, 0, -1);
             return conveyor->remove(w) != 0;
         },
         conveyor.get()},
        {"list append", [&](sui::sbase* w) { return list->add_at_end(w) != 0; }, list.get()},
        {"list insert", [&](sui::sbase* w) { return list->add_at(w, 0) != 0; }, list.get()},
    };
    // Each adding path is tried with its own container and with inner, middle and outer. Every try
    // must fail and leave inner with one frame of four elements, the list empty and the tried
    // widget's reference count unchanged, so a refused add keeps no reference.
    for (const Row& r : adds) {
        for (sui::sbase* w : std::vector<sui::sbase*>{r.container, inner.get(), middle.get(), outer.get()}) {
            SCOPED_TRACE(r.what);
            const int count = w->get_ref_count();
            EXPECT_FALSE(r.add(w));
            EXPECT_EQ(inner->get_frame_count(), 1);
            EXPECT_EQ(inner->get_frame_element(0), 4);
            EXPECT_EQ(list->get_count(), 0);
            EXPECT_EQ(w->get_ref_count(), count);
        }
    }
    // set_parent keeps the old parent when the new one is inside the widget.
    for (bool detach : {false, true}) {
        // leaf lies below middle, and middle is itself, so both calls are refused whether or not
        // detach is asked for.
        middle->set_parent(leaf.get(), detach);
        middle->set_parent(middle.get(), detach);
        EXPECT_EQ(middle->get_parent(), outer.get());
    }
    // A null on either side counts as no cycle, and neither does the pair outer, leaf.
    EXPECT_FALSE(sui::makes_cycle(leaf.get(), nullptr));
    EXPECT_FALSE(sui::makes_cycle(nullptr, leaf.get()));
    EXPECT_FALSE(sui::makes_cycle(outer.get(), leaf.get()));
    // A sibling or a descendant may still go in.
    EXPECT_TRUE(inner->add(1, Ref::adopt(test_widget::make(1, 1)).get()));
    frame();
    frame();
    outer->hide();
}

// A child that outlives its component does not point back to it.
TEST_F(ScomponentTest, ChildOutlivesItsComponent) {
    // kept sits in frame 1, which is not current, so only the frame holds it. When the component
    // dies, the frame's reference is released and both parent links are cleared.
    Ref kept = Ref::adopt(test_widget::make(1, 1));
    {
        CRef c = component(2);
        c->add(1, kept.get());  // not the current frame
    }
    EXPECT_EQ(kept->get_parent(), nullptr);
    EXPECT_EQ(kept->getParent(), nullptr);
    EXPECT_EQ(kept->get_ref_count(), 1);
}

// A 40 by 40 touchable component with two 20 by 20 touchable children in frame 0; above is added
// last. Both children carry end and cancel scripts, so the bridge shows which child the routing
// reached.
class ComponentTouchTest : public ScomponentTest {
protected:
    void SetUp() override {
        ScomponentTest::SetUp();
        c = CRef::adopt(new sui::scomponent());
        c->set_width_height(40, 40);
        c->set_touch_event(true);
        below = Ref::adopt(test_widget::make(20, 20));
        above = Ref::adopt(test_widget::make(20, 20));
        for (test_widget* w : {below.get(), above.get()}) {
            w->set_touch_event(true);
            w->set_script_end("child_end");
            w->set_script_canel("child_cancel");
            c->add(0, w);
        }
        // One draw at the origin with scale 1 gives the children laid-out positions before any
        // touch arrives.
        c->draw(0, 0, 1, 1, 1, false);
        // At 5, 5 the touch lies on both children, so only their order decides which one takes it.
        t.cur_x = t.cur_y = 5;
    }
    // The component is released before its children, and all of them before the fixture's own
    // teardown.
    void TearDown() override {
        c.reset();
        below.reset();
        above.reset();
        ScomponentTest::TearDown();
    }
    CRef c;
    Ref below, above;
    sui::stouch t;
};

// above, the last added, wins the touch. Ending the touch runs above's end script and clears the
// touch child.
TEST_F(ComponentTouchTest, TopmostChildTakesTheTouch) {
    EXPECT_TRUE(c->on_touch_begin({t}));
    EXPECT_EQ(c->get_touch_child(), above.get());
    c->on_touch_end({t});
    EXPECT_EQ(bridge.summary(), "touch_end:child_end");
    EXPECT_EQ(bridge.calls[0].id, above->get_id());
    EXPECT_EQ(c->get_touch_child(), nullptr);
    // Outside every child, without own scripts: refused.
    sui::stouch far;
    far.cur_x = far.cur_y = 30;
    EXPECT_FALSE(c->on_touch_begin({far}));
    c->set_script_end("own_end");
    EXPECT_TRUE(c->on_touch_begin({far}));
}

// A begin script that returns true keeps the touch for the component, and no child gets it. When
// it returns false, the touch passes on to above. A move script that returns true takes the touch
// back, and the child's cancel script runs.
TEST_F(ComponentTouchTest, BeginScriptKeepsTheTouchAndMoveScriptTakesItOver) {
    c->set_script_begin("own_begin");
    bridge.set_result("own_begin", true);
    EXPECT_TRUE(c->on_touch_begin({t}));
    EXPECT_EQ(c->get_touch_child(), nullptr);
    bridge.set_result("own_begin", false);
    EXPECT_TRUE(c->on_touch_begin({t}));
    EXPECT_EQ(c->get_touch_child(), above.get());
    c->set_script_move("own_move");
    bridge.set_result("own_move", true);
    bridge.clear();
    EXPECT_TRUE(c->on_touch_move({t}));
    EXPECT_EQ(bridge.summary(), "touch_move:own_move touch_cancel:child_cancel");
    EXPECT_EQ(c->get_touch_child(), nullptr);
}

// Only below has drag scripts, so its answer decides the drop. A component that is not a drag
// target refuses at once. Once below's enter script returns false, the component reports no drag
// over it.
TEST_F(ComponentTouchTest, DragEnterGoesToAnAcceptingChild) {
    sui::stouch_list touches{t};
    Ref dragged = Ref::adopt(test_widget::make(2, 2));
    bool accepted = false;
    EXPECT_FALSE(c->on_drag_enter(dragged.get(), touches, &accepted));  // not a drop target
    c->set_drag_event(true);
    below->set_script_drag_enter("below_enter");
    below->set_script_drag_out("below_out");
    bridge.set_result("below_enter", true);
    EXPECT_TRUE(c->on_drag_enter(dragged.get(), touches, &accepted));
    EXPECT_TRUE(accepted);
    EXPECT_TRUE(c->is_drag_over());
    bridge.set_result("below_enter", false);
    below->on_drag_out(dragged.get());  // the child no longer holds it
    bridge.clear();
    accepted = false;
    EXPECT_FALSE(c->on_drag_enter(dragged.get(), touches, &accepted));
    EXPECT_FALSE(c->is_drag_over());
    EXPECT_EQ(bridge.summary(), "drag_enter:below_enter drag_out:below_out drag_enter:below_enter");
}

// Nested components pass position, scale and alpha down to the drawn leaf.
TEST_F(ScomponentTest, NestedDrawOnGL) {
    CRef outer = CRef::adopt(new sui::scomponent());
    CRef inner = CRef::adopt(new sui::scomponent());
    Ref leaf = Ref::adopt(test_widget::make(10, 5, {255, 0, 0}));
    outer->set_position(8, 4);
    outer->set_scale(2, 2);
    inner->set_position(3, 2);
    inner->set_alpha(128);
    leaf->set_position(1, 1);
    inner->add(0, leaf.get());
    outer->add(0, inner.get());
    outer->show();
    frame();
    const sui::srect& s = leaf->get_screen_rect();
    EXPECT_FLOAT_EQ(s.x, 8 + 2 * (3 + 1));
    EXPECT_FLOAT_EQ(s.y, 4 + 2 * (2 + 1));
    EXPECT_FLOAT_EQ(s.width, 20);
    EXPECT_NEAR(leaf->get_draw_alpha(), 128 / 255.0f, 1e-6);
    EXPECT_TRUE(sui_test::pixel_near(at(17, 11), {128, 0, 0, 255}, 3));
    EXPECT_TRUE(sui_test::pixel_near(at(35, 19), {128, 0, 0, 255}, 3));
    // These two pixels lie just to the right of the leaf and just below it, so they must stay
    // black.
    EXPECT_TRUE(sui_test::pixel_near(at(37, 11), {0, 0, 0, 255}));
    EXPECT_TRUE(sui_test::pixel_near(at(17, 21), {0, 0, 0, 255}));
}

// A z-sorting component draws its children by ascending z, children of
// equal z in the order they arrived; a later change of z sorts again.
TEST_F(ScomponentTest, ChildrenDrawInZOrderThenArrivalOrder) {
    // The three children are stacked on the same spot, and the pixel at 15, 15 shows which one is
    // drawn last. For example, with z -1, 0 and -2, green's 0 is the highest. Raising red's z to
    // 100 afterwards must put red on top, which shows the component sorts again when a child's z
    // changes.
    struct Row {
        const char* what;
        int z_red, z_green, z_blue;  // added in this order, all on the same spot
        sui_test::rgba top;
    };
    const Row rows[] = {
        {"all equal: the last to arrive", 0, 0, 0, {0, 0, 255, 255}},
        {"the first highest", 5, 1, 1, {255, 0, 0, 255}},
        {"the middle highest", 0, 2, 1, {0, 255, 0, 255}},
        {"negative z", -1, 0, -2, {0, 255, 0, 255}},
        {"equal highest: the later of the two", 3, 3, 1, {0, 255, 0, 255}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        CRef c = CRef::adopt(new sui::scomponent());
        c->set_zsort(true);
        c->set_position(10, 10);
        std::vector<Ref> children;
        for (const auto& [z, rgb] : {std::pair<int, std::array<int, 3>>{r.z_red, {255, 0, 0}},
                                     {r.z_green, {0, 255, 0}},
                                     {r.z_blue, {0, 0, 255}}}) {
            children.push_back(Ref::adopt(test_widget::make(10, 10, rgb)));
            children.back()->set_z(z);
            c->add(0, children.back().get());
        }
        c->show();
        frame();
        EXPECT_TRUE(sui_test::pixel_near(at(15, 15), r.top));
        children[0]->set_z(100);  // red to the top
        frame();
        EXPECT_TRUE(sui_test::pixel_near(at(15, 15), {255, 0, 0, 255}));
        // Hiding the component and drawing once more takes it off the screen before the next row's
        // component is drawn.
        c->hide();
        frame();
    }
}

}  // namespace
