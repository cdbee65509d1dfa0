// The flop: the shown window by mode (keys, sizes, places, stacking read
// back on real GL), the item list, paging by horizontal drag through the UI
// root's touches, and flops built from a library file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sui/widgets/sflop.h"
#include "sui/core/widget_factory.h"
#include "sui_fixture.h"
#include "ui_fixture.h"

namespace {

using Flop = clib::ref_ptr<sui::sflop>;
using Widget = clib::ref_ptr<sui_test::test_widget>;

class FlopTest : public sui_test::ui_fixture {
protected:
    void TearDown() override {
        items.clear();
        root().release_all();
        sui_test::ui_fixture::TearDown();
    }
    // A flop of the factory filled with n items 20 x 16 (item i named "i").
    Flop flop_of(int n) {
        Flop f = Flop::adopt(dynamic_cast<sui::sflop*>(sui::create_widget(sui::sui_type_flop)));
        EXPECT_NE(f.get(), nullptr);
        for (int i = 0; i < n; ++i) {
            Widget w = Widget::adopt(sui_test::test_widget::make(20, 16));
            w->set_name(std::to_string(i).c_str());
            EXPECT_EQ(f->insert(w.get()), 1);
            items.push_back(w);
        }
        return f;
    }
    // The names of the shown items in drawing order.
    static std::string shown_names(const sui::sflop& f) {
        std::string s;
        for (const sui::sbase* w : f.get_shown()) s += std::string(s.empty() ? "" : " ") + w->get_name();
        return s;
    }
    std::vector<Widget> items;
};

TEST_F(FlopTest, WindowByMode) {
    struct Case {
        int mode;
        int first;
        float interval_scale;
        std::vector<float> scales;  // per shown item, left to right
        std::vector<int> ys;        // their y (half the height lost)
        const char* order;          // drawing order, last on top
    };
    // 8 items 20 x 16, show count 5, interval x 4.
    const Case cases[] = {
        {1, 0, 0.1f, {0.6f, 0.7f, 0.8f, 0.9f, 1.0f}, {}, "0 1 2 3 4"},
        {1, 0, 0.125f, {0.5f, 0.625f, 0.75f, 0.875f, 1.0f}, {4, 3, 2, 1, 0}, "0 1 2 3 4"},
        // Keys fall from the left against a reference of 1: all but the
        // last are drawn larger than their size.
        {2, 0, 0.125f, {1.5f, 1.375f, 1.25f, 1.125f, 1.0f}, {-4, -3, -2, -1, 0}, "4 3 2 1 0"},
        // Keys 1 2 1 0 -1: the peak on the second item.
        {3, 0, 0.125f, {0.875f, 1.0f, 0.875f, 0.75f, 0.625f}, {1, 0, 1, 2, 3}, "4 3 0 2 1"},
        // Keys 0 -1 0 1 2: the dip on the second item.
        {4, 0, 0.125f, {0.75f, 0.625f, 0.75f, 0.875f, 1.0f}, {2, 3, 2, 1, 0}, "1 0 2 3 4"},
        {7, 0, 0.125f, {1.0f, 1.0f, 1.0f, 1.0f, 1.0f}, {0, 0, 0, 0, 0}, "0 1 2 3 4"},
        // Near the end fewer are collected.
        {1, 5, 0.125f, {0.75f, 0.875f, 1.0f}, {2, 1, 0}, "5 6 7"},
        {1, 8, 0.125f, {}, {}, ""},
        // A negative first index (a file may hold one) starts at the first.
        {1, -3, 0.125f, {0.5f, 0.625f, 0.75f, 0.875f, 1.0f}, {4, 3, 2, 1, 0}, "0 1 2 3 4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + " first " + std::to_string(c.first));
        items.clear();
        Flop f = flop_of(8);
        f->set_mode(c.mode);
        f->set_first_index(c.first);
        f->set_interval_scale(c.interval_scale, c.interval_scale);
        f->set_interval_x(4);
        f->update_flop();
        EXPECT_FALSE(f->is_dirty());
        EXPECT_EQ(shown_names(*f), c.order);
        ASSERT_EQ(f->get_shown().size(), c.scales.size());
        const std::size_t first = std::size_t(c.first < 0 ? 0 : c.first);
        for (std::size_t i = 0; i < c.scales.size(); ++i) {
            const sui::sbase* w = items[first + i].get();
            EXPECT_NEAR(w->get_scale_x(), c.scales[i], 1e-5f) << i;
            EXPECT_NEAR(w->get_scale_y(), c.scales[i], 1e-5f) << i;
            EXPECT_EQ(w->get_x(), int(i) * 24) << "unscaled width plus the interval";
            if (!c.ys.empty()) {
                EXPECT_EQ(w->get_y(), c.ys[i]) << i;
            }
            EXPECT_EQ(w->get_parent(), f.get());
        }
    }
}

TEST_F(FlopTest, StackingReadBack) {
    struct Case {
        int mode;
        sui_test::rgba overlap;
    };
    // Two overlapping items, red then green; the one with the higher key
    // is drawn on top.
    const Case cases[] = {{1, {0, 255, 0, 255}}, {2, {255, 0, 0, 255}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        Flop f = Flop::adopt(new sui::sflop());
        Widget red = Widget::adopt(sui_test::test_widget::make(20, 10, {255, 0, 0}));
        Widget green = Widget::adopt(sui_test::test_widget::make(20, 10, {0, 255, 0}));
        f->insert(red.get());
        f->insert(green.get());
        f->set_mode(c.mode);
        f->set_interval_x(-10);
        f->set_position(4, 4);
        f->show();
        frame();
        EXPECT_TRUE(sui_test::pixel_near(at(6, 8), {255, 0, 0, 255}));
        EXPECT_TRUE(sui_test::pixel_near(at(16, 8), c.overlap));
        EXPECT_TRUE(sui_test::pixel_near(at(26, 8), {0, 255, 0, 255}));
        EXPECT_TRUE(sui_test::pixel_near(at(36, 8), {0, 0, 0, 255}));
        f->hide();
    }
}

TEST_F(FlopTest, InsertAndRemove) {
    Flop f = flop_of(3);
    Widget extra = Widget::adopt(sui_test::test_widget::make(20, 10));
    Widget stranger = Widget::adopt(sui_test::test_widget::make(20, 10));
    EXPECT_EQ(f->insert(nullptr), 0);
    EXPECT_EQ(f->insert(extra.get(), 100), 1);
    ASSERT_EQ(f->get_items().size(), 4u);
    EXPECT_EQ(f->get_items()[3], extra.get()) << "an index past the end appends";
    EXPECT_EQ(f->insert(stranger.get(), 1), 1);
    EXPECT_EQ(f->get_items()[1], stranger.get());
    EXPECT_EQ(f->remove(std::uint32_t(1)), 1);
    EXPECT_EQ(f->remove(std::uint32_t(7)), 1);
    EXPECT_EQ(f->get_items().size(), 4u) << "an index past the end changes nothing";
    EXPECT_EQ(f->remove(stranger.get()), 0) << "not in the list";
    EXPECT_EQ(f->remove(nullptr), 1);

    // A shown item leaves the window, is stopped and lets go of the flop.
    f->update_flop();
    sui_test::test_widget* first = items[0].get();
    const int refs = first->get_ref_count();
    const int stops = first->stops;
    EXPECT_EQ(f->remove(first), 1);
    EXPECT_EQ(first->get_ref_count(), refs - 2) << "the list's and the window's references";
    EXPECT_EQ(first->stops, stops + 1);
    EXPECT_EQ(first->get_parent(), nullptr);
    EXPECT_EQ(f->get_shown().size(), 3u);
    EXPECT_TRUE(f->is_dirty());

    // Another container taking an item: the flop lets go of it.
    Widget holder = Widget::adopt(sui_test::test_widget::make(64, 64));
    holder->add_child(items[1].get());
    EXPECT_EQ(f->get_items().size(), 2u);

    EXPECT_EQ(f->remove_all(), 1);
    EXPECT_TRUE(f->get_items().empty());
    EXPECT_TRUE(f->get_shown().empty());
    EXPECT_EQ(items[2]->get_ref_count(), 1);
    EXPECT_EQ(extra->get_ref_count(), 1);
}

TEST_F(FlopTest, ItemsOutliveTheirFlop) {
    Flop f = flop_of(2);
    f->update_flop();
    f = Flop();
    for (const Widget& w : items) {
        EXPECT_EQ(w->get_ref_count(), 1);
        EXPECT_EQ(w->get_parent(), nullptr);
    }
}

TEST_F(FlopTest, PagingByDrag) {
    struct Case {
        const char* what;
        int first;
        float flip;
        bool locked;
        int dx;
        int first_after;
        float sum_after;
    };
    const Case cases[] = {
        {"40 px right, flip 15", 0, 15.0f, false, 40, 2, 10.0f},
        {"stops at the last index", 6, 15.0f, false, 40, 7, 25.0f},
        {"at the last index", 7, 15.0f, false, 40, 7, 40.0f},
        {"40 px left", 3, 15.0f, false, -40, 1, -10.0f},
        {"left at the first index", 0, 15.0f, false, -40, 0, -40.0f},
        {"short drag", 0, 15.0f, false, 10, 0, 10.0f},
        {"locked", 0, 15.0f, true, 40, 0, 0.0f},
        {"flip 0 acts as 15", 0, 0.0f, false, 40, 2, 10.0f},
        {"negative flip acts as 15", 0, -5.0f, false, 40, 2, 10.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        items.clear();
        Flop f = flop_of(8);
        f->set_width_height(64, 64);
        f->set_touch_event(true);
        f->set_mode(1);  // the first shown is drawn first
        f->set_first_index(c.first);
        f->set_flip_length(c.flip);
        f->set_locked(c.locked);
        f->show();
        frame();
        const int x0 = c.dx > 0 ? 10 : 50;
        touch_begin(1, float(x0), 30);
        touch_move(1, float(x0 + c.dx), 30);
        EXPECT_EQ(f->get_first_index(), c.first_after);
        EXPECT_FLOAT_EQ(f->get_drag_sum(), c.sum_after);
        touch_end(1, float(x0 + c.dx), 30);
        frame();
        ASSERT_FALSE(f->get_shown().empty());
        EXPECT_EQ(f->get_shown().front(), items[std::size_t(c.first_after)].get()) << "the window follows";
        f->hide();
    }
}

TEST_F(FlopTest, AFlipCancelsTheHeldFrameWidget) {
    Flop f = flop_of(8);
    f->set_width_height(64, 64);
    f->set_touch_event(true);
    Widget child = Widget::adopt(sui_test::test_widget::make(64, 64));
    child->set_touch_event(true);
    child->set_script_move("child_move");
    child->set_script_end("child_end");
    child->set_script_canel("child_cancel");
    f->add(0, child.get());
    f->show();
    frame();

    // Below a page step the frame widget keeps the touch.
    touch_begin(1, 10, 30);
    touch_move(1, 20, 30);
    touch_end(1, 20, 30);
    EXPECT_EQ(bridge.summary(), "touch_move:child_move touch_end:child_end");

    bridge.clear();
    touch_begin(1, 10, 30);
    touch_move(1, 30, 30);
    EXPECT_EQ(f->get_first_index(), 1);
    touch_end(1, 30, 30);
    EXPECT_EQ(bridge.summary(), "touch_cancel:child_cancel");
}

// Flops of the fixture writer's library: one whose file sets none of the
// flop's values (it keeps show count 5 and mode 3) and one that sets show
// count 2, interval scale x 0.25, mode 1 and flip length 30.
const char* const kFlops =
    "{\"files\": {\"flops.sui\": {\"sui\": {\"elements\": ["
    "{\"type\": 17, \"props\": {\"2\": 64, \"3\": 64, \"6\": true}},"
    "{\"type\": 17, \"props\": {\"2\": 64, \"3\": 64, \"6\": true, \"19\": {\"sio\": \"int\", \"value\": 2},"
    "  \"22\": {\"sio\": \"float\", \"value\": 0.25}, \"24\": 1, \"26\": 30.0}}"
    "], \"names\": [[\"plain\", 0], [\"pair\", 1]]}}}}";

TEST_F(FlopTest, FromALibraryFile) {
    test_support::roots_scope roots;
    const std::string dir = sui_test::cached_files(kFlops);
    ASSERT_FALSE(dir.empty());
    roots.put_read("flops.sui", test_support::read_file(dir + "flops.sui"));
    struct Case {
        const char* path;
        std::size_t shown;
        int mode;
        float scale_x;
        float flip;
    };
    const Case cases[] = {
        {"flops:plain", 5, 3, 0.0f, 15.0f},
        {"flops:pair", 2, 1, 0.25f, 30.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Flop f = Flop::adopt(dynamic_cast<sui::sflop*>(root().load_lib(c.path)));
        ASSERT_NE(f.get(), nullptr);
        EXPECT_EQ(f->get_mode(), c.mode);
        EXPECT_EQ(f->get_interval_scale_x(), c.scale_x);
        EXPECT_EQ(f->get_flip_length(), c.flip);
        for (int i = 0; i < 6; ++i) {
            Widget w = Widget::adopt(sui_test::test_widget::make(8, 8, {0, 0, 255}));
            f->insert(w.get());
        }
        f->show();
        frame();
        EXPECT_EQ(f->get_shown().size(), c.shown);
        EXPECT_TRUE(sui_test::pixel_near(at(2, 2), {0, 0, 255, 255})) << "its items are drawn";
        f->hide();
        f->remove_all();
    }
    root().release_all();
    sui::sdata_manager::get_instance().clear();
}

}  // namespace
