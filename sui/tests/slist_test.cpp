// The list and the list view: item layout, adding and removing items,
// pages, grids without rows or columns, what is drawn and clipped (read
// back on GL), drag enter, and lists built from a library file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "roots_fixture.h"
#include "sui/data/sdata_library.h"
#include "sui/widgets/slist.h"
#include "sui/widgets/sui_indicate.h"
#include "sui/core/widget_factory.h"
#include "sui_fixture.h"
#include "test_widget.h"
#include "ui_fixture.h"

namespace {

using sui_test::test_widget;
using Ref = clib::ref_ptr<test_widget>;
using ListRef = clib::ref_ptr<sui::slist>;
using ViewRef = clib::ref_ptr<sui::slistview>;

// Exposes the scroll direction, which only element records set.
struct list_access : sui::slist {
    // Casts to a derived struct that adds no members, to reach the protected scroll direction:
    // true scrolls vertically, false horizontally.
    static void scroll_vertically(sui::slist* l, bool on) { static_cast<list_access*>(l)->scroll_direction_ = on; }
};

struct size {
    int w, h;
};

// Builds a list of test widgets of the given sizes, each of which must be accepted. The list keeps
// each widget alive after the loop's `Ref` goes; `items`, when given, keeps another reference for
// checks.
ListRef list_of(const std::vector<size>& sizes, int style, std::vector<Ref>* items = nullptr) {
    ListRef l = ListRef::adopt(new sui::slist());
    l->set_direction_style(style);
    for (const size& s : sizes) {
        Ref w = Ref::adopt(test_widget::make(s.w, s.h));
        EXPECT_EQ(l->add_at_end(w.get()), 1);
        if (items) items->push_back(w);
    }
    return l;
}

class SlistTest : public sui_test::ui_fixture {};

// Items advance by their size plus the gap, and the content length includes a trailing gap. For
// example, heights 10, 20 and 30 with gap 2 give y = 0, 12 and 34, and a content length of 12 + 22
// + 32 = 66. Across the other axis the content takes the largest item size, and the gap on that
// axis plays no part.
TEST_F(SlistTest, LayoutTable) {
    struct Row {
        const char* what;
        int style, gap_x, gap_y;
        std::vector<size> sizes;
        std::vector<std::pair<int, int>> positions;
        int content_w, content_h;
    };
    const Row rows[] = {
        {"stacked with gap 2", sui::sui_direction_vert, 2, 2, {{5, 10}, {7, 20}, {6, 30}}, {{0, 0}, {0, 12}, {0, 34}},
         7, 66},
        {"side by side with gap 3", sui::sui_direction_horz, 3, 2, {{10, 5}, {20, 9}, {30, 4}},
         {{0, 0}, {13, 0}, {36, 0}}, 69, 9},
        {"negative gaps overlap", sui::sui_direction_vert, 0, -5, {{4, 10}, {4, 10}}, {{0, 0}, {0, 5}}, 4, 10},
        {"no items", sui::sui_direction_vert, 2, 2, {}, {}, 0, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        std::vector<Ref> items;
        ListRef l = list_of(r.sizes, r.style, &items);
        l->set_width_height(100, 100);
        l->set_offset(r.gap_x, r.gap_y);
        l->child_layout();
        for (std::size_t i = 0; i < items.size(); ++i) {
            EXPECT_EQ(items[i]->get_x(), r.positions[i].first) << i;
            EXPECT_EQ(items[i]->get_y(), r.positions[i].second) << i;
        }
        EXPECT_EQ(l->get_all_element_w(), r.content_w);
        EXPECT_EQ(l->get_all_element_h(), r.content_h);
    }
}

TEST_F(SlistTest, NewListDefaults) {
    clib::ref_ptr<sui::sbase> made = clib::ref_ptr<sui::sbase>::adopt(sui::create_widget(sui::sui_type_list));
    auto* list = dynamic_cast<sui::slist*>(made.get());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->get_type(), static_cast<std::uint32_t>(sui::sui_type_list));
    EXPECT_EQ(list->get_count(), 0);
    EXPECT_EQ(list->get_offsetx(), 2);
    EXPECT_EQ(list->get_offsety(), 2);
    EXPECT_EQ(list->get_direction_style(), 0);
    EXPECT_EQ(list->get_real_distance(), 0);
    EXPECT_TRUE(list->need_boundary_detection());
    EXPECT_EQ(list->get_action_boundary(), 100);
    EXPECT_EQ(list->get_move_return_time(), 300);
    EXPECT_FALSE(list->is_move());
    EXPECT_EQ(list->get_cur_page(), 1);
    clib::ref_ptr<sui::sbase> view = clib::ref_ptr<sui::sbase>::adopt(sui::create_widget(sui::sui_type_listview));
    auto* v = dynamic_cast<sui::slistview*>(view.get());
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->get_type(), static_cast<std::uint32_t>(sui::sui_type_listview));
    // A list view reports itself as its own list view.
    EXPECT_EQ(v->get_listview(), v);
    EXPECT_EQ(v->get_rows(), 3);
    EXPECT_EQ(v->get_columns(), 3);
}

// Both the list and `items` hold a reference to each widget, giving a count of 2. The list tracks
// the largest item width and height and recomputes them when items leave.
TEST_F(SlistTest, AddingAndRemovingItemsKeepsOrderMaximaAndReferences) {
    std::vector<Ref> items;
    ListRef l = list_of({{10, 10}, {20, 30}, {15, 20}}, sui::sui_direction_vert, &items);
    EXPECT_EQ(l->get_max_item_width(), 20);
    EXPECT_EQ(l->get_max_item_height(), 30);
    for (const Ref& w : items) {
        EXPECT_EQ(w->get_parent(), l.get());
        EXPECT_EQ(w->get_ref_count(), 2);
    }
    // Provisional positions until the next layout: index x largest height.
    EXPECT_EQ(items[2]->get_y(), 2 * 30);

    Ref first = Ref::adopt(test_widget::make(5, 5));
    Ref last = Ref::adopt(test_widget::make(40, 5));
    // The new item goes in at index 0, so index 2 below is the 20 × 30 item. Removing it drops the
    // largest height from 30 to 20.
    EXPECT_EQ(l->add_at(first.get(), 0), 1);
    EXPECT_EQ(l->add_at(last.get(), l->get_count()), 1);  // at the count: appended
    EXPECT_EQ(l->add_at(nullptr, 0), 0);
    EXPECT_EQ(l->add_at_end(nullptr), 0);
    ASSERT_EQ(l->get_count(), 5);
    EXPECT_EQ(l->get_at(0), first.get());
    EXPECT_EQ(l->get_component(4), last.get());
    EXPECT_EQ(l->get_at(5), nullptr);
    EXPECT_EQ(l->get_at(-1), nullptr);
    EXPECT_EQ(l->get_max_item_width(), 40);

    // By index: the tallest goes and the largest height shrinks.
    EXPECT_EQ(l->remove_at(2), 1);
    EXPECT_EQ(l->get_max_item_height(), 20);
    EXPECT_EQ(items[1]->get_parent(), nullptr);
    EXPECT_EQ(items[1]->get_ref_count(), 1);
    // By widget and by object id: the widest goes.
    EXPECT_EQ(l->remove(last.get()), 1);
    EXPECT_EQ(l->get_max_item_width(), 15);
    EXPECT_EQ(l->remove(items[0]->get_id()), 1);
    EXPECT_EQ(l->get_count(), 2);
    // Nothing matches.
    EXPECT_EQ(l->remove(last.get()), 0);
    EXPECT_EQ(l->remove(items[0]->get_id()), 0);
    EXPECT_EQ(l->remove_at(2), 0);
    EXPECT_EQ(l->get_count(), 2);

    // An item another parent takes leaves the list.
    ListRef other = list_of({}, 0);
    other->add_at_end(first.get());
    EXPECT_EQ(l->get_count(), 1);
    EXPECT_EQ(first->get_parent(), other.get());

    EXPECT_EQ(l->remove_all(), 1);
    EXPECT_EQ(l->get_count(), 0);
    EXPECT_EQ(l->get_max_item_width(), 0);
    EXPECT_EQ(l->get_max_item_height(), 0);
    EXPECT_EQ(items[2]->get_ref_count(), 1);
}

// Destroying the list detaches its items and gives up its reference, which leaves the test's
// reference as the only one.
TEST_F(SlistTest, ItemsOutliveTheirList) {
    Ref item = Ref::adopt(test_widget::make(10, 10));
    {
        ListRef l = list_of({}, 0);
        l->add_at_end(item.get());
    }
    EXPECT_EQ(item->get_parent(), nullptr);
    EXPECT_EQ(item->get_ref_count(), 1);
}

// Page size 5, items 20 high, gap 2: a page spans 110 pixels.
TEST_F(SlistTest, PageTable) {
    struct Row {
        const char* what;
        int page_size, items, item_height, gap;
        int distance;  // the scroll offset before asking
        int cur_page;
    };
    const Row rows[] = {
        {"at the start", 5, 12, 20, 2, 0, 1},
        {"one pixel in", 5, 12, 20, 2, -1, 2},
        {"a whole page in", 5, 12, 20, 2, -110, 2},
        {"one past a whole page", 5, 12, 20, 2, -111, 3},
        {"pulled past the start", 5, 12, 20, 2, 40, 1},
        {"no pages", 0, 12, 20, 2, -111, 1},
        {"no items and no gap: a span of 0", 5, 0, 20, 0, -50, 1},
        {"items of height 0 and no gap: a span of 0", 5, 12, 0, 0, -50, 1},
        {"a gap that cancels the height: a span of 0", 5, 12, 20, -20, -50, 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        ListRef l = list_of(std::vector<size>(static_cast<std::size_t>(r.items), {30, r.item_height}),
                            sui::sui_direction_vert);
        l->set_offset(2, r.gap);
        list_access::scroll_vertically(l.get(), true);
        l->set_width_height(30, 100);
        l->set_page_size(r.page_size);
        l->set_need_boundary(false);  // the offset is shown as it is
        l->set_real_distance(r.distance);
        EXPECT_EQ(l->get_cur_page(), r.cur_page);
    }
}

// Twelve 30 × 20 items with the default gap of 2 make three pages of five. Page 2 starts 5 × 22 =
// 110 down or 5 × 32 = 160 across. Pages below 1 become page 1, and pages past 3 become page 3 at
// -220.
TEST_F(SlistTest, ChoosingPages) {
    struct Row {
        const char* what;
        int page_size;
        bool vertical;
        int page;
        int chosen, x, y;
    };
    const Row rows[] = {
        {"page 2 down", 5, true, 2, 2, 0, -110},
        {"page 2 across", 5, false, 2, 2, -5 * (30 + 2), 0},
        {"page 0 is the first", 5, true, 0, 1, 0, 0},
        {"a negative page is the first", 5, true, -3, 1, 0, 0},
        {"past the last page: the last", 5, true, 9, 3, 0, -220},
        {"page size 0: offset 0, page 1", 0, true, 2, 1, 0, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        ListRef l = list_of(std::vector<size>(12, {30, 20}), r.vertical ? 1 : 0);
        list_access::scroll_vertically(l.get(), r.vertical);
        l->set_width_height(100, 100);
        l->set_page_size(r.page_size);
        // Seeding 7 shows that `get_page_offset` writes both coordinates, including the one off
        // the scroll axis.
        int x = 7, y = 7;
        EXPECT_EQ(l->get_page_offset(r.page, &x, &y), 1);
        EXPECT_EQ(x, r.x);
        EXPECT_EQ(y, r.y);
        l->set_cur_page(r.page);
        // With a page size of 0 the scroll offset stays 0.
        EXPECT_EQ(l->get_real_distance(), r.page_size ? (r.vertical ? r.y : r.x) : 0);
        l->set_need_boundary(false);
        EXPECT_EQ(l->get_cur_page(), r.chosen);
    }
    // An empty list has its first page.
    ListRef empty = list_of({}, 1);
    empty->set_page_size(5);
    int x = 7, y = 7;
    empty->get_page_offset(4, &x, &y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
}

// In a 3 × 3 grid of 10-pixel cells with gap 2, the cells sit at 0, 12 and 24, so the fifth item
// sits in the centre cell whichever order fills the grid. The tenth item opens page 2, one page
// span of 36 further on. Along the scroll axis the content length is 36 + 10 = 46.
TEST_F(SlistTest, ListViewGrid) {
    struct Row {
        const char* what;
        int style;
        bool vertical_scroll;
        std::pair<int, int> item4, item9;
    };
    // 3 x 3 cells of 10 x 10 with gap 2: the tenth item starts page 2.
    const Row rows[] = {
        {"rows first, pages downward", sui::sui_direction_horz, true, {12, 12}, {0, 36}},
        {"rows first, pages across", sui::sui_direction_horz, false, {12, 12}, {36, 0}},
        {"columns first, pages downward", sui::sui_direction_vert, true, {12, 12}, {0, 36}},
        {"columns first, pages across", sui::sui_direction_vert, false, {12, 12}, {36, 0}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        ViewRef v = ViewRef::adopt(new sui::slistview());
        v->set_direction_style(r.style);
        list_access::scroll_vertically(v.get(), r.vertical_scroll);
        v->set_width_height(34, 34);
        std::vector<Ref> items;
        for (int i = 0; i < 10; ++i) {
            items.push_back(Ref::adopt(test_widget::make(10, 10)));
            v->add_at_end(items.back().get());
        }
        v->child_layout();
        EXPECT_EQ(items[4]->get_x(), r.item4.first);
        EXPECT_EQ(items[4]->get_y(), r.item4.second);
        EXPECT_EQ(items[9]->get_x(), r.item9.first);
        EXPECT_EQ(items[9]->get_y(), r.item9.second);
        EXPECT_FALSE(items[9]->is_show()) << "page 2 is out of sight";
        EXPECT_TRUE(items[8]->is_show());
        EXPECT_EQ(r.vertical_scroll ? v->get_all_element_h() : v->get_all_element_w(), 46);
        // Page 2 shows the tenth item.
        v->set_cur_page(2);
        EXPECT_EQ(v->get_real_distance(), -36);
        v->set_need_boundary(false);
        EXPECT_EQ(v->get_cur_page(), 2);
    }
    // Row-first item 1 sits beside item 0; column-first below it.
    ViewRef rows_first = ViewRef::adopt(new sui::slistview());
    Ref a = Ref::adopt(test_widget::make(10, 10)), b = Ref::adopt(test_widget::make(10, 10));
    rows_first->add_at_end(a.get());
    rows_first->add_at_end(b.get());
    rows_first->child_layout();
    EXPECT_EQ(b->get_x(), 12);
    rows_first->set_direction_style(sui::sui_direction_vert);
    rows_first->child_layout();
    EXPECT_EQ(b->get_x(), 0);
    EXPECT_EQ(b->get_y(), 12);
}

// With 0 rows or 0 columns, layout leaves every item hidden at (0, 0). Page queries return 0 with
// zero offsets, and `set_cur_page` leaves the scroll offset as it was.
TEST_F(SlistTest, ListViewWithoutRowsOrColumnsLaysNothingOut) {
    for (std::pair<int, int> rc : {std::pair<int, int>{0, 3}, {3, 0}, {0, 0}}) {
        SCOPED_TRACE(std::to_string(rc.first) + " x " + std::to_string(rc.second));
        ViewRef v = ViewRef::adopt(new sui::slistview());
        v->set_rows_columns(rc.first, rc.second);
        v->set_width_height(50, 50);
        std::vector<Ref> items;
        for (int i = 0; i < 4; ++i) {
            items.push_back(Ref::adopt(test_widget::make(10, 10)));
            v->add_at_end(items.back().get());
        }
        v->child_layout();
        for (const Ref& w : items) {
            EXPECT_EQ(w->get_x(), 0);
            EXPECT_EQ(w->get_y(), 0);
            EXPECT_FALSE(w->is_show());
        }
        EXPECT_EQ(v->get_all_element_w(), 0);
        EXPECT_EQ(v->get_cur_page(), 1);
        int x = 7, y = 7;
        EXPECT_EQ(v->get_page_offset(2, &x, &y), 0);
        EXPECT_EQ(x, 0);
        EXPECT_EQ(y, 0);
        v->set_real_distance(-5);
        v->set_cur_page(2);
        EXPECT_EQ(v->get_real_distance(), -5) << "nothing happens";
    }
}

// A vertical list of three 30 x 20 items, red, green and blue, with gap 2,
// in a 30 x 30 rectangle at (10, 10): scrolled by 8 the first item sticks
// out above and the second below.
TEST_F(SlistTest, OnlyVisibleItemsDrawClippedToTheList) {
    std::vector<Ref> items;
    ListRef l = list_of({{30, 20}, {30, 20}, {30, 20}}, sui::sui_direction_vert, &items);
    items[0]->rgb = {255, 0, 0};
    items[1]->rgb = {0, 255, 0};
    items[2]->rgb = {0, 0, 255};
    list_access::scroll_vertically(l.get(), true);
    l->set_width_height(30, 30);
    l->set_position(10, 10);
    // Scrolled by -8, the items sit at -8, 14 and 36 inside the 30-pixel list, which spans screen
    // rows 10..39. The third item starts below the list's height and is never drawn.
    l->set_real_distance(-8);
    l->show();
    frame();
    EXPECT_EQ(items[0]->get_y(), -8);
    EXPECT_EQ(items[1]->get_y(), 14);
    EXPECT_EQ(items[2]->get_y(), 36);
    EXPECT_TRUE(l->is_clip());
    EXPECT_EQ(items[2]->draws, 0) << "below the list: not drawn";
    EXPECT_GT(items[1]->draws, 0);
    const sui_test::rgba black{0, 0, 0, 255};
    // The red item covers screen rows 2..21, cut at row 10; the green item covers rows 24..43, cut
    // at row 40.
    EXPECT_TRUE(sui_test::pixel_near(at(20, 8), black)) << "the red item is cut above the list";
    EXPECT_TRUE(sui_test::pixel_near(at(20, 11), {255, 0, 0, 255}));
    EXPECT_TRUE(sui_test::pixel_near(at(20, 30), {0, 255, 0, 255}));
    EXPECT_TRUE(sui_test::pixel_near(at(20, 41), black)) << "the green item is cut below the list";
    EXPECT_TRUE(sui_test::pixel_near(at(20, 45), black));
    root().release_all();
}

// A list placed away from its parent's origin still clips an item that
// sticks out at its right.
TEST_F(SlistTest, ItemStickingOutRightIsClippedWhereverTheListSits) {
    // The second item covers list x 22..41, that is screen x 42..61. The list spans screen x
    // 20..49, so x 48 is lit and x 52 is cut.
    std::vector<Ref> items;
    ListRef l = list_of({{20, 10}, {20, 10}}, sui::sui_direction_horz, &items);
    l->set_width_height(30, 10);
    l->set_position(20, 20);
    l->show();
    frame();
    EXPECT_TRUE(l->is_clip());
    EXPECT_TRUE(sui_test::pixel_near(at(48, 25), {255, 255, 255, 255}));
    EXPECT_TRUE(sui_test::pixel_near(at(52, 25), {0, 0, 0, 255}));
    root().release_all();
}

// An inner list sticking out of an outer list is cut by the outer one too.
TEST_F(SlistTest, NothingOutsideAClippingParent) {
    std::vector<Ref> inner_items;
    ListRef inner = list_of({{40, 10}, {40, 10}}, sui::sui_direction_vert, &inner_items);
    inner->set_width_height(40, 25);
    inner->set_offset(2, 0);
    ListRef outer = list_of({}, sui::sui_direction_vert);
    outer->set_width_height(20, 40);
    outer->set_position(4, 4);
    outer->add_at_end(inner.get());
    outer->show();
    frame();
    EXPECT_TRUE(sui_test::pixel_near(at(10, 10), {255, 255, 255, 255}));
    EXPECT_TRUE(sui_test::pixel_near(at(30, 10), {0, 0, 0, 255})) << "right of the outer list";
    int lit_outside = 0;
    for (int y = 0; y < pixel_height(); ++y)
        for (int x = 0; x < pixel_width(); ++x)
            if (at(x, y)[0] > 128 && (x < 4 || x >= 24 || y < 4 || y >= 44)) ++lit_outside;
    EXPECT_EQ(lit_outside, 0);
    root().release_all();
}

// Both widgets sit under the touch at (5, 5), and both drag-enter scripts accept. Only the item's
// script runs: the list asks its items first, and the first acceptance ends the search before its
// frame children are asked.
TEST_F(SlistTest, DragEnterAsksItemsBeforeFrames) {
    ListRef l = list_of({}, sui::sui_direction_vert);
    l->set_width_height(40, 40);
    l->set_drag_event(true);
    l->set_touch_event(true);
    Ref frame_child = Ref::adopt(test_widget::make(40, 40));
    Ref item = Ref::adopt(test_widget::make(40, 40));
    for (test_widget* w : {frame_child.get(), item.get()}) w->set_touch_event(true);
    frame_child->set_script_drag_enter("frame_enter");
    item->set_script_drag_enter("item_enter");
    bridge.set_result("frame_enter", true);
    bridge.set_result("item_enter", true);
    // `add(0, ...)` attaches a frame child, whereas `add_at_end` adds a list item.
    l->add(0, frame_child.get());
    l->add_at_end(item.get());
    l->show();
    frame();
    sui::stouch t;
    t.cur_x = t.cur_y = 5;
    Ref dragged = Ref::adopt(test_widget::make(2, 2));
    bool accepted = false;
    EXPECT_TRUE(l->on_drag_enter(dragged.get(), {t}, &accepted));
    EXPECT_TRUE(accepted);
    EXPECT_EQ(bridge.summary(), "drag_enter:item_enter");
    root().release_all();
}

// A list and a list view from a library file made by the fixture writer:
// record settings, an indicator built from its painter.
const char* const kLists =
    "{\"files\": {\"lists.sui\": {\"sui\": {\"elements\": ["
    "{\"type\": 7, \"props\": {\"2\": 60, \"3\": 40, \"25\": 17, \"26\": 4, \"27\": 6, \"37\": 5, \"38\": 30,"
    "  \"39\": 80, \"40\": 8, \"41\": 200, \"42\": 600, \"43\": true, \"44\": 2.5},"
    "  \"indicators\": {\"30\": {\"props\": {}, \"painter\": {\"type\": 12, \"props\": {\"5\": \"bar\"}}}"
    "  , \"28\": {\"props\": {}}}},"
    "{\"type\": 8, \"props\": {\"2\": 60, \"3\": 40, \"46\": 2, \"47\": 0}}"
    "], \"names\": [[\"list\", 0], [\"view\", 1]]}}}}";

// Settings in the element records reach the built widgets. Only the indicator entry with a painter
// makes a widget, a rectangle parented to the list. In the view's record, a columns value of 0
// keeps the default of 3.
TEST_F(SlistTest, BuiltFromALibraryFile) {
    test_support::roots_scope roots;
    const std::string dir = sui_test::cached_files(kLists);
    ASSERT_FALSE(dir.empty());
    roots.put_read("lists.sui", test_support::read_file(dir + "lists.sui"));
    {
        clib::ref_ptr<sui::sbase> made = clib::ref_ptr<sui::sbase>::adopt(root().load_lib("lists:list"));
        auto* l = dynamic_cast<sui::slist*>(made.get());
        ASSERT_NE(l, nullptr);
        EXPECT_EQ(l->get_width(), 60);
        EXPECT_EQ(l->get_offsetx(), 4);
        EXPECT_EQ(l->get_offsety(), 6);
        EXPECT_EQ(l->get_direction_style(), 1);
        EXPECT_EQ(l->get_scroll_direction(), 1);
        EXPECT_EQ(l->get_page_size(), 5);
        EXPECT_EQ(l->max_overshoot, 30);
        EXPECT_EQ(l->get_action_boundary(), 80);
        EXPECT_EQ(l->move_action_length, 8);
        EXPECT_EQ(l->get_move_return_time(), 200);
        EXPECT_EQ(l->fling_time, 600);
        EXPECT_FLOAT_EQ(l->fling_factor, 2.5f);
        EXPECT_TRUE(l->need_boundary_detection());
        ASSERT_NE(l->get_indicator(2), nullptr);
        sui::sbase* bar = l->get_indicator(2)->get_widget();
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->get_parent(), l);
        EXPECT_EQ(bar->get_type(), static_cast<std::uint32_t>(sui::sui_type_rectangle));
        EXPECT_EQ(l->get_indicator(0), nullptr) << "an indicator without a painter makes nothing";
    }
    {
        clib::ref_ptr<sui::sbase> made = clib::ref_ptr<sui::sbase>::adopt(root().load_lib("lists:view"));
        auto* v = dynamic_cast<sui::slistview*>(made.get());
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->get_rows(), 2);
        EXPECT_EQ(v->get_columns(), 3) << "0 keeps the default";
        EXPECT_FALSE(v->need_boundary_detection()) << "the record's default";
    }
    // Releases the built widgets and empties the data manager singleton, which outlives this test.
    root().release_all();
    sui::sdata_manager::get_instance().clear();
}

}  // namespace
