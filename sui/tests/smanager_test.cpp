// The UI root with a recording bridge: the show/hide queues, touch routing
// through the engine dispatcher, the touch-only rule, drag and drop, the
// update list and library specs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "sui/core/smanager.h"
#include "sui/texture/stexture.h"
#include "sui/widgets/simage.h"
#include "test_widget.h"
#include "ui_fixture.h"

namespace {

using sui_test::test_widget;
using Ref = clib::ref_ptr<test_widget>;

Ref make(int x, int y, int w, int h) {
    Ref r = Ref::adopt(test_widget::make(w, h));
    r->set_position(x, y);
    r->set_touch_event(true);
    return r;
}

class SmanagerTest : public sui_test::ui_fixture {
protected:
    std::vector<std::uint32_t> ids(const std::vector<sui::sbase*>& list) {
        std::vector<std::uint32_t> out;
        for (sui::sbase* w : list) out.push_back(w->get_id());
        return out;
    }
};

TEST_F(SmanagerTest, ShowHideQueueTable) {
    Ref a = make(0, 0, 4, 4), b = make(0, 0, 4, 4);
    const std::uint32_t A = a->get_id(), B = b->get_id();
    struct Row {
        const char* what;
        std::function<void()> act;
        std::vector<std::uint32_t> root, top;
    };
    const std::vector<Row> rows = {
        {"show appends", [&] { a->show(); b->show(); }, {A, B}, {}},
        {"showing again moves to the end", [&] { a->show(); }, {B, A}, {}},
        {"show at an index", [&] { root().show_sui(a.get(), 0); }, {A, B}, {}},
        {"show_top moves to the top list", [&] { a->show_top(); }, {B}, {A}},
        {"show moves it back", [&] { a->show(); }, {B, A}, {}},
        {"hide leaves", [&] { b->hide(); }, {A}, {}},
        {"show then hide in one frame", [&] { b->show(); b->hide(); }, {A}, {}},
        {"hide_all", [&] { root().hide_all(); }, {}, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        r.act();
        frame();
        EXPECT_EQ(ids(root().get_root_list()), r.root);
        EXPECT_EQ(ids(root().get_top_list()), r.top);
    }
    EXPECT_EQ(a->get_ref_count(), 1);
    EXPECT_EQ(b->get_ref_count(), 1);
    EXPECT_EQ(root().show_sui(nullptr), 0);
    EXPECT_EQ(root().hide_sui(nullptr), 0);
}

// Later lists draw over earlier ones: the top list over the root list.
TEST_F(SmanagerTest, TopListDrawsOverRootList) {
    Ref low = Ref::adopt(test_widget::make(20, 20, {255, 0, 0}));
    Ref high = Ref::adopt(test_widget::make(20, 20, {0, 0, 255}));
    high->show_top();
    low->show();
    frame();
    EXPECT_TRUE(sui_test::pixel_near(at(10, 10), {0, 0, 255, 255}));
    root().set_draw_only(low.get());
    frame();
    EXPECT_TRUE(sui_test::pixel_near(at(10, 10), {255, 0, 0, 255}));
}

// Which widget a touch begins on, through the engine dispatcher.
TEST_F(SmanagerTest, TouchOrderTable) {
    struct Row {
        const char* what;
        bool draw_only;
        bool root_begin_consumes;
        const char* expect;
    };
    const Row rows[] = {
        {"top before root", false, false, "top"},
        {"draw-only takes it alone", true, false, "root_b"},
        {"consuming root begin script", false, true, ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        Ref root_a = make(0, 0, 30, 30), root_b = make(0, 0, 30, 30), top = make(0, 0, 30, 30);
        root_a->set_name("root_a");
        root_b->set_name("root_b");
        top->set_name("top");
        for (test_widget* w : {root_a.get(), root_b.get(), top.get()}) w->set_script_end(w->get_name());
        root_a->show();
        root_b->show();  // shown last: offered first within the root list
        top->show_top();
        if (r.draw_only) {
            top->hide();
            root().set_draw_only(root_b.get());
        }
        root().set_event_script(r.root_begin_consumes ? "root_begin" : "", nullptr, nullptr, nullptr);
        bridge.set_result("root_begin", true);
        frame();
        bridge.clear();
        tap(1, 10, 10);
        std::string got;
        for (const auto& c : bridge.of("touch_end")) got += c.name;
        EXPECT_EQ(got, r.expect);
        root().release_all();
        frame();
    }
}

TEST_F(SmanagerTest, LastShownWinsWithinAList) {
    Ref a = make(0, 0, 30, 30), b = make(0, 0, 30, 30);
    a->set_script_end("a");
    b->set_script_end("b");
    b->show();
    a->show();
    frame();
    tap(1, 5, 5);
    EXPECT_EQ(bridge.summary(), "touch_end:a");
}

// A consuming begin script cancels the widget that held the previous gesture.
TEST_F(SmanagerTest, ConsumingBeginCancelsTheCurrentWidget) {
    Ref w = make(0, 0, 30, 30);
    w->set_script_end("end");
    w->set_script_canel("cancel");
    w->show();
    frame();
    touch_begin(1, 5, 5);
    EXPECT_EQ(root().get_touch_widget(), w.get());
    root().set_event_script("root_begin", nullptr, nullptr, nullptr);
    bridge.set_result("root_begin", true);
    touch_begin(2, 6, 6);
    EXPECT_EQ(root().get_touch_widget(), nullptr);
    EXPECT_EQ(bridge.summary(), "touch_begin:root_begin touch_cancel:cancel");
}

// Touch lists reach the scripts in pixels with the widget's id, at content
// scale 1 and 2.
class SmanagerScaleTest : public sui_test::ui_fixture, public ::testing::WithParamInterface<float> {
protected:
    float content_scale() const override { return GetParam(); }
};

TEST_P(SmanagerScaleTest, TapReachesTheScriptInPixels) {
    const float cs = GetParam();
    Ref w = make(int(10 * cs), int(10 * cs), int(20 * cs), int(20 * cs));
    w->set_script_begin("begin");
    bridge.set_result("begin", true);
    w->set_script_move("move");
    w->set_script_end("end");
    w->show();
    frame();
    touch_begin(7, 15 * cs, 12 * cs);
    touch_move(7, 17 * cs, 13 * cs);
    touch_end(7, 17 * cs, 13 * cs);
    ASSERT_EQ(bridge.summary(), "touch_begin:begin touch_move:move touch_end:end");
    const auto& begin = bridge.calls[0];
    EXPECT_EQ(begin.id, w->get_id());
    ASSERT_EQ(begin.touches.size(), 1u);
    EXPECT_FLOAT_EQ(begin.touches[0].cur_x, 15 * cs);
    EXPECT_FLOAT_EQ(begin.touches[0].cur_y, 12 * cs);
    const auto& move = bridge.calls[1];
    EXPECT_EQ(move.id, w->get_id());
    EXPECT_FLOAT_EQ(move.touches[0].cur_x, 17 * cs);
    EXPECT_FLOAT_EQ(move.touches[0].cur_y, 13 * cs);
    EXPECT_FLOAT_EQ(move.touches[0].pre_x, 15 * cs);
    EXPECT_FLOAT_EQ(move.touches[0].pre_y, 12 * cs);
    // Outside the widget: nothing.
    bridge.clear();
    tap(8, 5 * cs, 5 * cs);
    EXPECT_TRUE(bridge.calls.empty());
    // And the region it draws, read back in pixels.
    EXPECT_TRUE(sui_test::pixel_near(at(int(10 * cs), int(10 * cs)), {255, 255, 255, 255}));
    EXPECT_TRUE(sui_test::pixel_near(at(int(30 * cs) - 1, int(30 * cs) - 1), {255, 255, 255, 255}));
    EXPECT_TRUE(sui_test::pixel_near(at(int(30 * cs) + 1, int(10 * cs)), {0, 0, 0, 255}));
    EXPECT_TRUE(sui_test::pixel_near(at(int(10 * cs) - 1, int(10 * cs)), {0, 0, 0, 255}));
}

INSTANTIATE_TEST_SUITE_P(ContentScale, SmanagerScaleTest, ::testing::Values(1.0f, 2.0f));

// The touch-only rule: only the top of the stack (or the root for its own
// scripts) runs touch scripts; a refused end cancels instead.
TEST_F(SmanagerTest, TouchOnlyRule) {
    Ref a = make(0, 0, 20, 20), b = make(30, 30, 20, 20);
    for (test_widget* w : {a.get(), b.get()}) {
        w->set_script_begin("begin");
        w->set_script_end("end");
        w->set_script_canel("cancel");
        w->show();
    }
    bridge.set_result("begin", true);
    root().set_event_script(nullptr, nullptr, "root_cancel", "root_end");
    frame();
    root().set_script_touch_only(b.get());
    tap(1, 5, 5);  // on a: its scripts are held back
    EXPECT_EQ(bridge.summary(), "touch_cancel:root_cancel");
    bridge.clear();
    tap(2, 35, 35);  // on b
    EXPECT_EQ(bridge.summary(), "touch_begin:begin touch_end:end touch_cancel:root_cancel");
    bridge.clear();
    // The widget's end refused under the rule: the widget is cancelled.
    touch_begin(3, 35, 35);
    root().set_script_touch_only(a.get());
    touch_end(3, 35, 35);
    EXPECT_EQ(bridge.summary(), "touch_begin:begin touch_cancel:cancel touch_cancel:root_cancel");
    EXPECT_EQ(bridge.calls[1].id, b->get_id());
    bridge.clear();
    root().set_script_touch_only(&root());
    tap(4, 5, 5);
    EXPECT_EQ(bridge.summary(), "touch_end:root_end");
    root().clear_script_touch_only(&root());
    EXPECT_EQ(root().get_script_touch_only(), a.get());
    root().clear_all_script_touch_only();
    EXPECT_EQ(root().get_script_touch_only(), nullptr);
    EXPECT_EQ(a->get_ref_count(), 2);  // creator and the root list
}

// Drag and drop: enter, out, end over a target or none, cancel, and the
// capture of the next touch.
class DragTest : public SmanagerTest {
protected:
    void SetUp() override {
        SmanagerTest::SetUp();
        dragged = make(0, 0, 4, 4);
        dragged->set_touch_event(false);
        target = make(30, 30, 20, 20);
        target->set_script_drag_enter("enter");
        target->set_script_drag_out("out");
        target->set_script_drag_end("drop");
        bridge.set_result("enter", true);
        target->show();
        frame();
    }
    void TearDown() override {
        dragged.reset();
        target.reset();
        SmanagerTest::TearDown();
    }
    Ref dragged, target;
};

TEST_F(DragTest, EnterThenDropOnTheTarget) {
    root().drag_start(dragged.get(), nullptr);
    frame();  // the dragged widget is shown
    touch_begin(1, 10, 10);
    touch_move(1, 35, 35);  // captured and moved
    EXPECT_EQ(root().get_drop_target(), target.get());
    touch_move(1, 36, 37);
    EXPECT_EQ(dragged->get_x(), 1);
    EXPECT_EQ(dragged->get_y(), 2);
    touch_end(1, 36, 37);
    EXPECT_EQ(bridge.summary(), "drag_enter:enter drag_end:drop");
    EXPECT_EQ(bridge.calls[0].other, dragged->get_id());
    EXPECT_EQ(root().get_drag_widget(), nullptr);
    EXPECT_FALSE(dragged->is_show());  // no source: hidden
    frame();
    EXPECT_EQ(dragged->get_ref_count(), 1);
    EXPECT_EQ(target->get_ref_count(), 2);
}

TEST_F(DragTest, OutWhenLeavingAndEndOverNothingWithASource) {
    Ref source = make(0, 50, 5, 5);
    source->set_script_drag_cancel("source_cancel");
    root().drag_start(dragged.get(), source.get());
    touch_begin(1, 35, 35);
    touch_move(1, 35, 35);
    touch_move(1, 5, 5);
    EXPECT_EQ(root().get_drop_target(), nullptr);
    touch_end(1, 5, 5);
    EXPECT_EQ(bridge.summary(), "drag_enter:enter drag_out:out drag_cancel:source_cancel");
    EXPECT_TRUE(dragged->is_show());  // with a source it stays
    EXPECT_EQ(source->get_ref_count(), 1);
}

TEST_F(DragTest, CancelDoesNotHideTheDragged) {
    root().drag_start(dragged.get(), nullptr);
    touch_begin(1, 35, 35);
    touch_move(1, 35, 35);
    touch_cancel(1, 35, 35);
    EXPECT_EQ(bridge.summary(), "drag_enter:enter drag_out:out");
    EXPECT_TRUE(dragged->is_show());
    EXPECT_EQ(root().get_drag_widget(), nullptr);
}

// A non-accepting widget of the top list over the drag point hides the top
// list's widgets below it, not the root list's.
TEST_F(DragTest, CoveringTopWidgetEndsOnlyTheTopSearch) {
    Ref top_target = make(30, 30, 20, 20);
    top_target->set_script_drag_enter("enter");
    Ref cover = make(30, 30, 20, 20);
    top_target->show_top();
    cover->show_top();
    frame();
    root().drag_start(dragged.get(), nullptr);
    touch_begin(1, 35, 35);
    touch_move(1, 35, 35);
    EXPECT_EQ(root().get_drop_target(), target.get());
    EXPECT_EQ(bridge.of("drag_enter").size(), 1u);
}

TEST_F(DragTest, MoveCancelsTheTouchWidgetFirst) {
    Ref w = make(0, 0, 20, 20);
    w->set_script_end("end");
    w->set_script_canel("cancel");
    w->show();
    frame();
    touch_begin(1, 5, 5);
    root().drag_start(dragged.get(), nullptr);
    touch_move(1, 6, 6);
    EXPECT_EQ(bridge.summary(), "touch_cancel:cancel");
    EXPECT_EQ(root().get_touch_widget(), nullptr);
    root().clear_event();
    EXPECT_EQ(root().get_drag_widget(), nullptr);
}

// The update list follows its queue, before and after the update loop.
TEST_F(SmanagerTest, UpdateListQueue) {
    struct counter : sui::sui_object {
        int updates = 0;
        void update(std::uint32_t) override { ++updates; }
    };
    counter* c = new counter();
    root().register_update(c);
    root().register_update(c);
    EXPECT_FALSE(root().is_updating(c));
    update_only(16);
    EXPECT_EQ(c->updates, 1);
    EXPECT_EQ(c->get_ref_count(), 2);
    root().unregister_update(c);
    update_only(16);
    EXPECT_EQ(c->updates, 1);
    EXPECT_EQ(c->get_ref_count(), 1);
    EXPECT_EQ(sui::smanager::get_cur_time(), static_cast<std::uint32_t>(clock.now()));
    c->del_ref();
}

TEST(SmanagerSpec, ParseTable) {
    struct Row {
        const char* spec;
        const char* file;
        const char* library;
        const char* element;
        bool folder;
    };
    const Row rows[] = {
        {"bag", "bag.sui", "bag", "", false},
        {"bag.sui", "bag.sui", "bag", "", false},
        {"bag:", "bag.sui", "bag", "", false},
        {"bag.sui:", "bag.sui", "bag", "", false},
        {"bag:item", "bag.sui", "bag", "item", false},
        {"ui/bag.sui:item", "ui/bag.sui", "bag", "item", true},
        {"ui/bag:item", "ui/bag.sui", "bag", "item", true},
        {"a:b:c", "a:b.sui", "a:b", "c", false},
        {".sui", ".sui", "", "", false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.spec);
        const sui::smanager::lib_spec p = sui::smanager::parse_spec(r.spec);
        EXPECT_EQ(p.file, r.file);
        EXPECT_EQ(p.library, r.library);
        EXPECT_EQ(p.element, r.element);
        EXPECT_EQ(p.has_folder, r.folder);
    }
}

// A program that ends without the client's ordered shutdown destroys the
// UI root with its other statics. The root is made first here, so every
// registry its widgets reach as they go is made after it; its release must
// still find them (the sanitizer tree reports a use after free otherwise).
TEST(SmanagerExit, DestroyedAtExitWithoutTheOrderedShutdown) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            sui::smanager& ui_root = sui::smanager::get_instance();
            // A texture let go while the program ran: the release queue
            // exists before the exit (made here unless the root made it).
            (new sui::stexture())->del_ref();
            auto* texture = new sui::stexture();
            auto* image = new sui::simage();
            image->set_texture_whole(texture);
            texture->del_ref();
            ui_root.show_sui(image);
            image->del_ref();
            // An image whose texture still waits to be loaded.
            auto* waiting = new sui::stexture();
            waiting->init_from_file("waiting.png", 1);
            auto* waiting_image = new sui::simage();
            waiting_image->set_texture_whole(waiting);
            waiting->del_ref();
            ui_root.show_sui(waiting_image);
            waiting_image->del_ref();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
