// The widget base: draw pass (screen rectangle and draw alpha), hit testing
// with rotations, default touch and drag handling with and without scripts,
// find, show/hide, the position helpers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/scene/scene.h"
#include "sui/core/sbase.h"
#include "sui/core/smanager.h"
#include "test_widget.h"
#include "ui_fixture.h"

namespace {

using sui_test::test_widget;
using Ref = clib::ref_ptr<test_widget>;

// Adopts the freshly made widget rather than adding a reference, so a Ref holds the only count;
// later checks, such as a count of 2 after a queued show, count up from this 1.
Ref make(int w, int h, std::array<int, 3> rgb = {255, 255, 255}) {
    return Ref::adopt(test_widget::make(w, h, rgb));
}

class SbaseTest : public sui_test::ui_fixture {};

// Screen rectangle and draw alpha through a parent and a child, each with
// its own scale and alpha; a negative alpha draws as 0 while the field keeps it.
TEST_F(SbaseTest, DrawPassTable) {
    // One case: the parent and child scale and alpha, the child's expected screen rectangle, and
    // the expected draw alpha as a 0..1 fraction.
    struct Row {
        const char* what;
        float parent_scale, child_scale;
        int parent_alpha, child_alpha;
        int offset_x;
        sui::srect expect;
        float expect_alpha;
    };
    // Parent at (10, 5), child 8 x 6 at (2, 4): plain gives (12, 9); a parent scale of 2 doubles
    // the child's offset to (14, 13) and its size to 16 x 12; a child scale of 0.5 on top brings
    // the size back to 8 x 6; alphas 128 and 51 give 128/255 x 51/255, about 0.1.
    const Row rows[] = {
        {"plain", 1, 1, 255, 255, 0, {12, 9, 8, 6}, 1.0f},
        {"parent scaled", 2, 1, 255, 255, 0, {10 + 2 * 2, 5 + 2 * 4, 16, 12}, 1.0f},
        {"both scaled", 2, 0.5f, 255, 255, 0, {14, 13, 8, 6}, 1.0f},
        {"alphas multiply", 1, 1, 128, 51, 0, {12, 9, 8, 6}, 128 / 255.0f * 51 / 255.0f},
        {"negative alpha", 1, 1, 255, -5, 0, {12, 9, 8, 6}, 0.0f},
        {"alpha above 255 field", 1, 1, 255, 255, 0, {12, 9, 8, 6}, 1.0f},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        Ref parent = make(40, 40);
        Ref child = make(8, 6);
        parent->set_position(10, 5);
        parent->set_scale(r.parent_scale, r.parent_scale);
        parent->set_alpha(r.parent_alpha);
        child->set_position(2, 4);
        child->set_scale(r.child_scale, r.child_scale);
        child->set_alpha(r.child_alpha);
        parent->add_child(child.get());
        // Drawing the parent with its origin at 0 fills in the child's screen rectangle and draw
        // alpha, which the checks below read.
        parent->draw(0, 0, 1.0f, 1.0f, 1.0f, false);
        const sui::srect& s = child->get_screen_rect();
        EXPECT_FLOAT_EQ(s.x, r.expect.x);
        EXPECT_FLOAT_EQ(s.y, r.expect.y);
        EXPECT_FLOAT_EQ(s.width, r.expect.width);
        EXPECT_FLOAT_EQ(s.height, r.expect.height);
        EXPECT_NEAR(child->get_draw_alpha(), r.expect_alpha, 1e-6);
        // The stored alpha stays as set, so -5 is still -5 here even though it draws as 0.
        EXPECT_EQ(child->get_alpha(), r.child_alpha);
    }
}

TEST_F(SbaseTest, AlphaSetterLimitsOnlyFromAbove) {
    Ref w = make(1, 1);
    // 300 is cut to 255, while -5 passes unchanged, so a negative alpha reaches the draw pass as
    // it is.
    w->set_alpha(300);
    EXPECT_EQ(w->get_alpha(), 255);
    w->set_alpha(-5);
    EXPECT_EQ(w->get_alpha(), -5);
}

// Drawn on real GL: the widget's region in its colour, a half-alpha child
// blended, a negative-alpha widget invisible.
TEST_F(SbaseTest, DrawsItsRegionOnGL) {
    Ref red = make(20, 10, {255, 0, 0});
    red->set_position(4, 6);
    Ref half = make(10, 10, {0, 255, 0});
    half->set_position(30, 30);
    half->set_alpha(128);
    Ref ghost = make(10, 10, {0, 0, 255});
    ghost->set_position(50, 50);
    ghost->set_alpha(-40);
    red->show();
    half->show();
    ghost->show();
    frame();
    // Red 20 x 10 at (4, 6) covers pixels 4..23 and 6..15, so (23, 15) is its last pixel, and (24,
    // 6) and (4, 16) are the black background just past it.
    EXPECT_TRUE(sui_test::pixel_near(at(4, 6), {255, 0, 0, 255}));
    EXPECT_TRUE(sui_test::pixel_near(at(23, 15), {255, 0, 0, 255}));
    EXPECT_TRUE(sui_test::pixel_near(at(24, 6), {0, 0, 0, 255}));
    EXPECT_TRUE(sui_test::pixel_near(at(4, 16), {0, 0, 0, 255}));
    // Alpha 128 over black gives about 128 in green; the tolerance of 3 allows for rounding in the
    // blend.
    EXPECT_TRUE(sui_test::pixel_near(at(35, 35), {0, 128, 0, 255}, 3));
    EXPECT_TRUE(sui_test::pixel_near(at(55, 55), {0, 0, 0, 255}));
}

TEST_F(SbaseTest, HitTestTable) {
    struct Row {
        const char* what;
        float x, y;
        bool shown, touch, expect;
    };
    // The widget is 20 x 10 at (10, 10): both far edges, x 30 and y 20, count as inside, while x
    // 30.5 and y 9 fall outside.
    const Row rows[] = {
        {"inside", 15, 12, true, true, true},
        {"left edge", 10, 12, true, true, true},
        {"right edge included", 30, 12, true, true, true},
        {"bottom edge included", 15, 20, true, true, true},
        {"just past the right", 30.5f, 12, true, true, false},
        {"above", 15, 9, true, true, false},
        {"hidden", 15, 12, false, true, false},
        {"touch flag off", 15, 12, true, false, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        Ref w = make(20, 10);
        w->set_position(10, 10);
        w->set_touch_event(r.touch);
        // The draw sets the screen rectangle the hit test uses; hiding comes after it, so only the
        // shown flag differs between rows.
        w->draw(0, 0, 1, 1, 1, false);
        if (!r.shown) w->hide();
        sui::stouch t;
        t.cur_x = r.x;
        t.cur_y = r.y;
        EXPECT_EQ(w->hit_test_touches({t}), r.expect);
    }
}

// Rotation turns the touch back about the top-left corner: a widget 40 wide
// and 10 high turned by 90 degrees (clockwise on screen) covers the band
// below-left of its corner, not its unrotated rectangle.
TEST_F(SbaseTest, HitTestFollowsOwnAndAncestorRotation) {
    Ref w = make(40, 10);
    w->set_position(30, 10);
    w->set_touch_event(true);
    w->set_rotation(90);
    w->draw(0, 0, 1, 1, 1, false);
    // Worked: (25, 30) is (-5, 20) from the corner; turned back by 90 degrees this is local (20,
    // 5), inside 40 x 10, while (50, 15) is (20, 5) from the corner and turns back to (5, -20),
    // above the widget.
    EXPECT_TRUE(w->hit_test(25, 30));   // below the corner, inside the turned band
    EXPECT_FALSE(w->hit_test(50, 15));  // inside the unturned rectangle only

    Ref box = make(60, 60);
    box->set_position(30, 10);
    box->set_rotation(90);
    Ref child = make(40, 10);
    child->set_touch_event(true);
    // The child sits at the rotated box's corner (30, 10), so the ancestor's rotation alone must
    // give the same answers as the widget's own rotation did.
    box->add_child(child.get());
    box->draw(0, 0, 1, 1, 1, false);
    EXPECT_TRUE(child->hit_test(25, 30));
    EXPECT_FALSE(child->hit_test(50, 15));
}

TEST_F(SbaseTest, TouchBeginAcceptsByScriptsTable) {
    struct Row {
        const char* what;
        const char* begin;
        const char* end;
        const char* move;
        bool begin_result;
        bool expect;
        const char* calls;
    };
    // With no begin script, the touch is taken when an end or move script exists; a begin script's
    // result decides alone, so false refuses even with an end script set.
    const Row rows[] = {
        {"no scripts", "", "", "", false, false, ""},
        {"end script only", "", "on_end", "", false, true, ""},
        {"move script only", "", "", "on_move", false, true, ""},
        {"begin script true", "on_begin", "", "", true, true, "touch_begin:on_begin"},
        {"begin script false beats end", "on_begin", "on_end", "", false, false, "touch_begin:on_begin"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        bridge.clear();
        // Each row starts from a cleared bridge and sets what on_begin returns, so summary() lists
        // only that row's calls.
        bridge.set_result("on_begin", r.begin_result);
        Ref w = make(10, 10);
        w->set_touch_event(true);
        w->set_script_begin(r.begin);
        w->set_script_end(r.end);
        w->set_script_move(r.move);
        w->draw(0, 0, 1, 1, 1, false);
        sui::stouch t;
        t.cur_x = 5;
        t.cur_y = 5;
        EXPECT_EQ(w->on_touch_begin({t}), r.expect);
        EXPECT_EQ(bridge.summary(), r.calls);
    }
}

TEST_F(SbaseTest, MoveEndCancelGiveTheScriptResultOrFalse) {
    Ref w = make(10, 10);
    // Without scripts each handler returns false and calls nothing.
    EXPECT_FALSE(w->on_touch_move({}));
    EXPECT_FALSE(w->on_touch_end({}));
    EXPECT_FALSE(w->on_touch_cancel({}));
    EXPECT_TRUE(bridge.calls.empty());
    w->set_script_move("m");
    w->set_script_end("e");
    w->set_script_canel("c");
    bridge.set_result("m", true);
    EXPECT_TRUE(w->on_touch_move({}));
    // Only m was given a result, so end and cancel return false; each of the three calls carries
    // the widget's id.
    EXPECT_FALSE(w->on_touch_end({}));
    EXPECT_FALSE(w->on_touch_cancel({}));
    EXPECT_EQ(bridge.summary(), "touch_move:m touch_end:e touch_cancel:c");
    for (const auto& c : bridge.calls) EXPECT_EQ(c.id, w->get_id());
}

TEST_F(SbaseTest, ScriptSettersKeepOnNullAndDragEnterMakesATarget) {
    Ref w = make(10, 10);
    w->set_script_begin("a");
    // A null name leaves the earlier script in place rather than clearing it.
    w->set_script_begin(nullptr);
    EXPECT_EQ(w->get_script_begin(), "a");
    EXPECT_FALSE(w->receive_drag_event());
    w->set_script_drag_enter("f");
    // Setting a drag enter script is what makes the widget a drop target.
    EXPECT_TRUE(w->receive_drag_event());
}

TEST_F(SbaseTest, DragEnterOutEndWithScriptsAndProxy) {
    Ref target = make(20, 20);
    Ref dragged = make(5, 5);
    target->set_touch_event(true);
    target->draw(0, 0, 1, 1, 1, false);
    sui::stouch t;
    t.cur_x = 5;
    t.cur_y = 5;
    bool accepted = false;
    // The return value is false because no drag enter script is set yet.
    EXPECT_FALSE(target->on_drag_enter(dragged.get(), {t}, &accepted));  // not a drop target
    target->set_script_drag_enter("enter");
    bridge.set_result("enter", true);
    EXPECT_TRUE(target->on_drag_enter(dragged.get(), {t}, &accepted));
    EXPECT_TRUE(accepted);
    EXPECT_TRUE(target->is_drag_over());
    // Over already: accepted without asking the script again.
    bridge.clear();
    accepted = false;
    // With the drag already over, enter answers true and sets accepted with no script call.
    EXPECT_TRUE(target->on_drag_enter(dragged.get(), {t}, &accepted));
    EXPECT_TRUE(accepted);
    EXPECT_TRUE(bridge.calls.empty());

    Ref proxy = make(1, 1);
    proxy->set_script_drag_out("proxy_out");
    target->set_script_drag_out("own_out");
    target->set_drag_proxy(proxy.get());
    target->on_drag_out(dragged.get());
    // The first drag out clears the drag over flag and drops the proxy.
    EXPECT_FALSE(target->is_drag_over());
    EXPECT_EQ(target->get_drag_proxy(), nullptr);
    target->on_drag_out(dragged.get());
    // Across both drag outs, the proxy's script runs before the widget's own, and the widget's
    // call passes the dragged widget's id as other.
    EXPECT_EQ(bridge.summary(), "drag_out:proxy_out drag_out:own_out");
    EXPECT_EQ(bridge.calls[1].other, dragged->get_id());
    // Only the test's Ref still counts the proxy, so the target keeps no reference once the proxy
    // is cleared.
    EXPECT_EQ(proxy->get_ref_count(), 1);
}

TEST_F(SbaseTest, FindWalksSeparatorsAndLeavesItsArgument) {
    Ref a = make(1, 1), b = make(1, 1), c = make(1, 1), d = make(1, 1);
    b->set_name("b");
    c->set_name("c");
    d->set_name("d");
    a->add_child(b.get());
    b->add_child(c.get());
    c->add_child(d.get());
    struct Row {
        const char* path;
        sui::sbase* expect;
    };
    // Dots, colons, spaces and tabs all separate names, and empty segments are skipped, so " b..c
    // " reaches c; a missing name, an empty path or a path of separators only gives null.
    const Row rows[] = {
        {"b.c:d", d.get()}, {"b c\td", d.get()}, {" b..c ", c.get()}, {"b", b.get()},
        {"b.x", nullptr},   {"", nullptr},        {" .:", nullptr},   {nullptr, nullptr},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.path ? r.path : "(null)");
        std::string before = r.path ? r.path : "";
        // The path is copied into a writable buffer so the check after find can show the text was
        // left as it was.
        char buffer[32] = {0};
        if (r.path) std::strcpy(buffer, r.path);
        EXPECT_EQ(a->find(r.path ? buffer : nullptr), r.expect);
        EXPECT_EQ(std::string(buffer), before);
    }
}

// A root widget's show and hide go through the root's queue: the lists
// change at the next draw; a child's show starts it at once.
TEST_F(SbaseTest, ShowAndHideOfRootAndChild) {
    Ref w = make(10, 10);
    w->show();
    // A root widget's show is queued, so the root list is still empty until the next frame.
    EXPECT_TRUE(root().get_root_list().empty());
    EXPECT_EQ(w->get_ref_count(), 2);  // the queued operation
    frame();
    ASSERT_EQ(root().get_root_list().size(), 1u);
    EXPECT_EQ(w->starts, 1);
    EXPECT_EQ(w->getParent(), static_cast<engine::Node*>(&root()));
    w->hide();
    // hide stops the widget at once, and the next frame stops it again, hence 1 and then 2.
    EXPECT_EQ(w->stops, 1);
    frame();
    EXPECT_TRUE(root().get_root_list().empty());
    EXPECT_EQ(w->stops, 2);
    // Once the queue has run, its reference is gone, leaving the test's single count.
    EXPECT_EQ(w->get_ref_count(), 1);

    Ref parent = make(10, 10), child = make(5, 5);
    parent->add_child(child.get());
    child->hide();
    child->show();
    // The parent was never shown, so the child's show starts it without putting it in the root
    // list.
    EXPECT_EQ(child->starts, 1);
    EXPECT_EQ(child->stops, 1);
    EXPECT_TRUE(root().get_root_list().empty());
}

TEST_F(SbaseTest, SetZMarksTheParentOnlyOnChange) {
    Ref parent = make(10, 10), child = make(5, 5);
    parent->add_child(child.get());
    child->set_z(0);
    // Setting the same z, 0, does not mark the parent; only a change does.
    EXPECT_FALSE(parent->children_unsorted());
    child->set_z(3);
    EXPECT_TRUE(parent->children_unsorted());
    // compare_z is true for the parent's z 0 against the child's z 3.
    EXPECT_TRUE(sui::sbase::compare_z(parent.get(), child.get()));
}

// Positions through nested widgets, the root and the scene; the inverse
// mapping gives the local point back.
TEST_F(SbaseTest, ScreenPositionHelpers) {
    frame();  // the scene runs from the first frame
    root().set_position(3, 2);
    Ref parent = make(40, 40), child = make(10, 8);
    parent->set_position(10, 20);
    parent->set_scale(2, 2);
    child->set_position(4, 5);
    parent->add_child(child.get());
    parent->show();
    frame();
    const engine::Point p = child->get_screen_pos();
    // Worked: root (3, 2) + parent (10, 20) + parent scale 2 x child (4, 5) = (21, 32).
    EXPECT_FLOAT_EQ(p.x, 3 + 10 + 2 * 4);
    EXPECT_FLOAT_EQ(p.y, 2 + 20 + 2 * 5);
    const engine::Point m = child->get_pos_by_manager();
    // The manager position leaves out the root's offset, giving (18, 30), and the box width is 10
    // x 2 = 20.
    EXPECT_FLOAT_EQ(m.x, 10 + 2 * 4);
    EXPECT_FLOAT_EQ(m.y, 20 + 2 * 5);
    const sui::sbase::box b = child->get_box_by_manager();
    EXPECT_FLOAT_EQ(b.width, 20);
    EXPECT_FLOAT_EQ(b.scale_x, 2);
    EXPECT_FLOAT_EQ(child->get_parent_sx(), 2);
    // The inverse divides the screen offset (2, 4) by the parent scale 2, giving local (1, 2).
    const engine::Point local = child->get_loc_pos_by_screen(p.x + 2, p.y + 4);
    EXPECT_FLOAT_EQ(local.x, 1);
    EXPECT_FLOAT_EQ(local.y, 2);
    EXPECT_TRUE(child->is_screen_pos_in(p.x + 10, p.y));
    EXPECT_FALSE(child->is_screen_pos_in(p.x + 10.5f, p.y));
    // The screen rectangle of the draw agrees with the position helper.
    EXPECT_FLOAT_EQ(child->get_screen_rect().x, p.x);
    EXPECT_TRUE(child->is_on_screen());
    parent->set_position(200, 20);
    frame();
    // After the parent moves to x 200, the child is no longer on screen.
    EXPECT_FALSE(child->is_on_screen());
}

}  // namespace
