// The rich text box: text runs cut into lines by width, widgets wrapping at
// the box width, bottom alignment, emptying, building from a library file,
// drawing clipped to the box, and scrolling by touch (the 10 px threshold,
// the glide back with its move-end script, the fling). Also the scroll
// arithmetic it shares with the lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "sui/widgets/list_scroll.h"
#include "sui/widgets/slabel.h"
#include "sui/widgets/srichbox.h"
#include "sui/core/widget_factory.h"
#include "sui_fixture.h"
#include "test_widget.h"
#include "text_fixture.h"
#include "ui_fixture.h"

namespace {

const auto* const g_fonts = ::testing::AddGlobalTestEnvironment(sui_test::make_font_environment());

using Box = clib::ref_ptr<sui::srichbox>;
using Ref = clib::ref_ptr<sui::sbase>;
using sui_test::test_widget;

constexpr double kWhite = 4294967295.0;

class RichboxTest : public sui_test::ui_fixture {
protected:
    int design_width() const override { return 120; }
    int design_height() const override { return 100; }
    void TearDown() override {
        root().release_all();
        sui_test::ui_fixture::TearDown();
        sui::font_resources_manager::get_instance().release_all();
    }

    static Box make_box(int w, int h) {
        Box b = Box::adopt(new sui::srichbox());
        b->set_width_height(w, h);
        return b;
    }

    // The texts of a line's labels, joined.
    static std::string text_of(const sui::srichbox_line& line) {
        std::string out;
        for (std::size_t i = 0; i < line.get_count(); ++i)
            if (auto* l = dynamic_cast<sui::slabel*>(line.get_element(i))) out += l->get_text_utf8();
        return out;
    }
    static std::string all_text(const sui::srichbox& b) {
        std::string out;
        for (const sui::srichbox_line* line : b.get_lines()) out += text_of(*line) + "|";
        return out;
    }
    static int heights(const sui::srichbox& b) {
        int sum = 0;
        for (const sui::srichbox_line* line : b.get_lines()) sum += line->get_height();
        return sum;
    }
};

TEST_F(RichboxTest, TextRunsWrapAtTheBoxWidth) {
    const std::string long_text = "the quick brown fox jumps over the lazy dog";
    struct Case {
        const char* what;
        int width;
        std::string text;
        int lines;
        std::string joined;  // line texts, each followed by "|"; empty: not checked
    };
    const Case cases[] = {
        {"fits one line", 200, "hello", 1, "hello|"},
        {"wider than the box", 60, long_text, -1, ""},
        {"a newline ends the line", 200, "ab\ncd", 2, "ab\n|cd|"},
        {"a trailing newline stays on its line", 200, "ab\n", 1, "ab\n|"},
        {"width 0: one character a line", 0, "abc", 3, "a|b|c|"},
        {"a character wider than the box", 3, "WW", 2, "W|W|"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Box b = make_box(c.width, 50);
        const int total = b->insert_utf8(c.text.c_str(), sui_test::kSans, 14, kWhite, 0, false);
        EXPECT_GT(total, 0);
        EXPECT_EQ(total, heights(*b));
        if (c.lines >= 0) {
            EXPECT_EQ(b->get_line_size(), c.lines);
        }
        if (!c.joined.empty()) {
            EXPECT_EQ(all_text(*b), c.joined);
        }
        // Nothing lost, and lines hold what fits.
        std::string joined;
        for (const sui::srichbox_line* line : b->get_lines()) {
            joined += text_of(*line);
            if (c.width > 0 && text_of(*line).size() > 1) {
                EXPECT_LE(line->get_width(), c.width);
            }
        }
        EXPECT_EQ(joined, c.text);
        EXPECT_EQ(b->get_all_height(), heights(*b));
    }
    // The long text really spread over several lines.
    Box b = make_box(60, 50);
    b->insert_utf8(long_text.c_str(), sui_test::kSans, 14, kWhite, 0, false);
    EXPECT_GE(b->get_line_size(), 3);
}

TEST_F(RichboxTest, RunsContinueTheLineAndSpacesCount) {
    Box b = make_box(200, 50);
    b->set_line_space(3);
    const int h1 = b->insert_utf8("ab", sui_test::kSans, 14, kWhite, 0, false);
    const int h2 = b->insert_utf8("cd", sui_test::kSans, 14, kWhite, 0, false);
    ASSERT_EQ(b->get_line_size(), 1);
    // The second run reports the whole line it ended on.
    EXPECT_EQ(h1, h2);
    b->insert_utf8("ef", sui_test::kSans, 14, kWhite, 0, true);
    EXPECT_EQ(b->get_line_size(), 2);
    EXPECT_EQ(b->get_all_height(), 2 * (h1 + 3));
    // Both runs sit side by side; the second starts where the first ends.
    const sui::srichbox_line* first = b->get_lines()[0];
    ASSERT_EQ(first->get_count(), 2u);
    EXPECT_EQ(first->get_element(1)->get_x(), first->get_element(0)->get_x() + first->get_element(0)->get_width());
    // Character spacing only measures: a wide spacing wraps earlier.
    Box narrow = make_box(120, 50), spaced = make_box(120, 50);
    narrow->insert_utf8("abcdefghij", sui_test::kSans, 14, kWhite, 0, false);
    spaced->insert_utf8("abcdefghij", sui_test::kSans, 14, kWhite, 20, false);
    EXPECT_EQ(narrow->get_line_size(), 1);
    EXPECT_GE(spaced->get_line_size(), 2);
    // Refused input changes nothing.
    EXPECT_EQ(b->insert_utf8(nullptr, sui_test::kSans, 14, kWhite, 0, true), 0);
    EXPECT_EQ(b->insert_utf8("", sui_test::kSans, 14, kWhite, 0, true), 0);
    EXPECT_EQ(b->insert_gbk("", sui_test::kSans, 14, kWhite, 0, true), 0);
    EXPECT_EQ(b->insert(nullptr, true), 0);
    EXPECT_EQ(b->get_line_size(), 2);
}

TEST_F(RichboxTest, GbkRunsUseTheWholeWidth) {
    const char gbk[] = "\xc4\xe3\xba\xc3";  // two CJK characters in GBK
    Box probe = make_box(500, 50);
    probe->insert_utf8("\xe4\xbd\xa0\xe5\xa5\xbd", sui_test::kSans, 14, kWhite, 0, false);
    const int w = probe->get_lines()[0]->get_width();
    ASSERT_GT(w, 0);
    // A box exactly as wide as the run: the UTF-8 form keeps the element
    // space free and wraps, the GBK form does not.
    struct Case {
        bool gbk;
        int lines;
    };
    for (const Case& c : {Case{false, 2}, Case{true, 1}}) {
        SCOPED_TRACE(c.gbk ? "gbk" : "utf-8");
        Box b = make_box(w, 50);
        b->set_element_space(0);
        // Room for the run only when the element space is not kept free.
        b->set_element_space(1);
        const int h = c.gbk ? b->insert_gbk(gbk, sui_test::kSans, 14, kWhite, 0, false)
                            : b->insert_utf8("\xe4\xbd\xa0\xe5\xa5\xbd", sui_test::kSans, 14, kWhite, 0, false);
        EXPECT_GT(h, 0);
        EXPECT_EQ(b->get_line_size(), c.lines);
    }
}

TEST_F(RichboxTest, WidgetsWrapAndSitOnTheLineBottom) {
    Box b = make_box(50, 100);
    b->set_element_space(2);
    Ref tall = Ref::adopt(test_widget::make(20, 40));
    Ref small = Ref::adopt(test_widget::make(30, 10));
    Ref wide = Ref::adopt(test_widget::make(80, 10));
    // new line false on an empty box makes the first line.
    EXPECT_EQ(b->insert(tall.get(), false), 1);
    EXPECT_EQ(b->get_line_size(), 1);
    EXPECT_EQ(tall->get_parent(), b.get());
    EXPECT_EQ(static_cast<test_widget*>(tall.get())->starts, 1);
    const int text_h = b->insert_utf8("x", sui_test::kSans, 12, kWhite, 0, false);
    EXPECT_EQ(text_h, 40);  // the line is as tall as the image beside it
    EXPECT_EQ(b->get_line_size(), 1);
    b->insert(small.get(), false);  // 2+20 + 2+x + 2+30 > 50: wraps
    EXPECT_EQ(b->get_line_size(), 2);
    b->insert(wide.get(), false);  // wider than the box: a line of its own
    EXPECT_EQ(b->get_line_size(), 3);
    EXPECT_EQ(b->get_all_height(), 40 + 10 + 10);
    // Bottom alignment: the label's bottom meets the image's.
    const sui::srichbox_line* first = b->get_lines()[0];
    sui::sbase* label = first->get_element(1);
    ASSERT_NE(dynamic_cast<sui::slabel*>(label), nullptr);
    EXPECT_EQ(tall->get_y(), 0);
    EXPECT_EQ(tall->get_x(), 2);
    EXPECT_EQ(label->get_x(), 24);
    EXPECT_EQ(label->get_y() + label->get_height(), 40);
    EXPECT_LT(label->get_height(), 40);
    EXPECT_EQ(small->get_y(), 40);
    EXPECT_EQ(wide->get_y(), 50);
}

TEST_F(RichboxTest, TextDrawsOnTheBottomBesideATallImageAndInsideTheBox) {
    // A 100 x 40 box at (10, 20): a tall dark image, then white text, then
    // more lines than the box shows.
    Box b = make_box(100, 40);
    b->set_position(10, 20);
    Ref tall = Ref::adopt(test_widget::make(10, 30, {0, 0, 80}));
    b->insert(tall.get(), false);
    b->insert_utf8("xx", sui_test::kSans, 12, kWhite, 0, false);
    b->insert_utf8("more text below the image that wraps", sui_test::kSans, 12, kWhite, 0, true);
    b->show();
    frame();
    const sui::sbase* label = b->get_lines()[0]->get_element(1);
    int lit_inside = 0, lit_outside = 0, first_text_row = 1000;
    for (int y = 0; y < pixel_height(); ++y) {
        for (int x = 0; x < pixel_width(); ++x) {
            const sui_test::rgba p = at(x, y);
            if (p[0] < 100) continue;  // text only (the image is dark blue)
            const bool inside = x >= 10 && x < 110 && y >= 20 && y < 60;
            inside ? ++lit_inside : ++lit_outside;
            if (x >= 10 + label->get_x() && x < 10 + label->get_x() + label->get_width() && y < 50)
                first_text_row = std::min(first_text_row, y);
        }
    }
    EXPECT_GT(lit_inside, 20);
    EXPECT_EQ(lit_outside, 0);
    // The first line's text sits in the lower part of the 30 px line.
    EXPECT_GE(first_text_row, 20 + 30 - label->get_height());
    EXPECT_TRUE(sui_test::pixel_near(at(13, 45), {0, 0, 80, 255}));
}

TEST_F(RichboxTest, RemoveAllEmptiesTheBox) {
    Box b = make_box(60, 50);
    Ref kept = Ref::adopt(test_widget::make(20, 20));
    b->insert(kept.get(), false);
    b->insert_utf8("some words to wrap over lines", sui_test::kSans, 14, kWhite, 0, false);
    ASSERT_GT(b->get_all_height(), 0);
    EXPECT_EQ(b->remove_all(), 1);
    EXPECT_EQ(b->get_all_height(), 0);
    EXPECT_EQ(b->get_line_size(), 0);
    // A widget the caller still holds is let go.
    EXPECT_EQ(kept->get_parent(), nullptr);
    EXPECT_EQ(kept->get_ref_count(), 1);
    // And the box fills again from the start.
    EXPECT_GT(b->insert_utf8("again", sui_test::kSans, 14, kWhite, 0, false), 0);
    EXPECT_EQ(b->get_line_size(), 1);
}

TEST_F(RichboxTest, FactoryBuildsItInCodeAndFromALibrary) {
    Ref made = Ref::adopt(sui::create_widget(sui::sui_type_richbox));
    ASSERT_NE(dynamic_cast<sui::srichbox*>(made.get()), nullptr);
    EXPECT_EQ(made->get_type(), 15u);

    // Element 0: a 80 x 60 rich box; element 1: a component placing it as
    // "rb" with line space 4 and element space 3.
    const std::string lib =
        "{\"files\": {\"rich.sui\": {\"sui\": {\"elements\": ["
        "{\"type\": 15, \"props\": {\"2\": 80, \"3\": 60}},"
        "{\"type\": 6, \"props\": {\"2\": 100, \"3\": 80}, \"frames\": [{\"painters\": ["
        "  {\"type\": 15, \"props\": {\"0\": 0, \"1\": 0, \"5\": \"rb\", \"6\": 5, \"7\": 6,"
        "   \"30\": 4, \"31\": 3}}]}]}"
        "], \"names\": [[\"box\", 0], [\"holder\", 1]]}}}}";
    test_support::roots_scope roots;
    const std::string dir = sui_test::cached_files(lib);
    ASSERT_FALSE(dir.empty());
    roots.put_read("rich.sui", test_support::read_file(dir + "rich.sui"));
    Ref plain = Ref::adopt(root().load_lib("rich:box"));
    auto* box = dynamic_cast<sui::srichbox*>(plain.get());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->get_width(), 80);
    EXPECT_EQ(box->get_height(), 60);
    EXPECT_EQ(box->get_line_space(), 0);

    Ref holder = Ref::adopt(root().load_lib("rich:holder"));
    ASSERT_NE(holder.get(), nullptr);
    auto* rb = dynamic_cast<sui::srichbox*>(holder->find("rb"));
    ASSERT_NE(rb, nullptr);
    EXPECT_EQ(rb->get_line_space(), 4);
    EXPECT_EQ(rb->get_element_space(), 3);
    EXPECT_EQ(rb->get_width(), 80);
    Ref w = Ref::adopt(test_widget::make(10, 10));
    rb->insert(w.get(), false);
    EXPECT_EQ(w->get_x(), 3);
    rb->insert_utf8("x", sui_test::kSans, 12, kWhite, 0, true);
    EXPECT_EQ(rb->get_all_height(), 10 + 4 + rb->get_lines()[1]->get_height() + 4);
    holder.reset();
    plain.reset();
    root().release_all();
    sui::sdata_manager::get_instance().clear();
}

// Scrolling through the root's touch dispatch.
class RichboxScrollTest : public RichboxTest {
protected:
    // A 100 x 50 box at the origin taking touches, with lines of 20 px
    // test widgets making `content` pixels.
    sui::srichbox* make_scrolling(int content) {
        box_ = make_box(100, 50);
        box_->set_touch_event(true);
        box_->set_move_end_script("rb.moved");
        for (int h = 0; h < content; h += 20) {
            Ref w = Ref::adopt(test_widget::make(90, 20));
            box_->insert(w.get(), true);
        }
        box_->show();
        frame();
        return box_.get();
    }
    // Frames until the box stops moving, at most `ms` of ticks.
    void settle(int ms) {
        for (int t = 0; t < ms && box_->is_move(); t += 16) frame(16);
    }
    int moved_calls() const { return int(bridge.of("move_end").size()); }

    Box box_;
};

TEST_F(RichboxScrollTest, DragThresholdIsTenPixels) {
    struct Case {
        int dy;
        bool drags;
        int offset;
    };
    for (const Case& c : {Case{10, false, 0}, Case{-10, false, 0}, Case{11, true, 11}, Case{-11, true, -11}}) {
        SCOPED_TRACE(c.dy);
        sui::srichbox* b = make_scrolling(200);
        touch_begin(1, 50, 25);
        touch_move(1, 50, 25 + float(c.dy));
        EXPECT_EQ(b->is_dragging(), c.drags);
        EXPECT_EQ(b->get_real_distance(), c.offset);
        frame();
        EXPECT_EQ(b->display_offset_y, c.offset);  // within the ends, or f(11) = 11
        // Once dragging, a further step moves one to one.
        if (c.drags) {
            touch_move(1, 50, 25 + float(c.dy) + 2);
            EXPECT_EQ(b->get_real_distance(), c.offset + 2);
        }
        touch_end(1, 50, 25 + float(c.dy) + (c.drags ? 2 : 0));
        settle(2000);
        EXPECT_FALSE(b->is_dragging());
        if (!c.drags) {
            EXPECT_EQ(b->get_real_distance(), 0);
        }
        root().release_all();
        bridge.clear();
    }
}

TEST_F(RichboxScrollTest, PulledPastTheTopGlidesBackAndReportsTheEnd) {
    sui::srichbox* b = make_scrolling(200);
    touch_begin(1, 50, 5);
    touch_move(1, 50, 20);  // 15: dragging starts with the whole step
    touch_move(1, 50, 35);
    EXPECT_EQ(b->get_real_distance(), 30);
    frame();
    EXPECT_EQ(b->display_offset_y, 26);  // damped: f(30) = 26
    touch_end(1, 50, 35);
    EXPECT_TRUE(b->is_move());
    settle(300 + 32);
    EXPECT_FALSE(b->is_move());
    EXPECT_EQ(b->get_real_distance(), 0);
    EXPECT_EQ(b->display_offset_y, 0);
    EXPECT_EQ(moved_calls(), 1);
}

TEST_F(RichboxScrollTest, QuickReleaseFlings) {
    sui::srichbox* b = make_scrolling(2000);
    touch_begin(1, 50, 45);
    clock.advance(10);
    touch_move(1, 50, 30);  // -15
    clock.advance(10);
    touch_move(1, 50, 15);  // -15 in 10 ms: 1.5 px/ms
    EXPECT_EQ(b->get_real_distance(), -30);
    touch_end(1, 50, 15);
    ASSERT_TRUE(b->is_move());
    settle(2000);
    EXPECT_FALSE(b->is_move());
    // Decelerating to rest over the fling time: 1.5 x 800 / 2 = 600 further.
    EXPECT_NEAR(b->get_real_distance(), -630, 1);
    EXPECT_EQ(moved_calls(), 1);
    // A new touch stops a running fling without reporting it.
    touch_begin(1, 50, 45);
    clock.advance(10);
    touch_move(1, 50, 30);
    clock.advance(10);
    touch_move(1, 50, 15);
    touch_end(1, 50, 15);
    ASSERT_TRUE(b->is_move());
    frame();
    const int stopped = b->get_real_distance();
    touch_begin(2, 50, 25);
    EXPECT_FALSE(b->is_move());
    touch_end(2, 50, 25);
    settle(2000);
    EXPECT_EQ(b->get_real_distance(), stopped);
    EXPECT_EQ(moved_calls(), 1);
}

// The finger rested 100 ms after its last step: the release flings nothing.
TEST_F(RichboxScrollTest, ReleaseAfterARestDoesNotFling) {
    sui::srichbox* b = make_scrolling(2000);
    touch_begin(1, 50, 45);
    clock.advance(10);
    touch_move(1, 50, 30);
    clock.advance(10);
    touch_move(1, 50, 15);
    clock.advance(100);
    touch_end(1, 50, 15);
    EXPECT_FALSE(b->is_move());
    settle(2000);
    EXPECT_EQ(b->get_real_distance(), -30);
}

TEST_F(RichboxScrollTest, ElementsTakeTapsAndADragCancelsThem) {
    sui::srichbox* b = make_scrolling(200);
    sui::sbase* first = b->get_lines()[0]->get_element(0);
    first->set_touch_event(true);
    first->set_script_begin("item.begin");
    first->set_script_end("item.end");
    first->set_script_canel("item.cancel");
    b->set_script_end("rb.end");
    bridge.set_result("item.begin", true);
    tap(1, 40, 10);
    EXPECT_EQ(bridge.summary(), "touch_begin:item.begin touch_end:item.end touch_end:rb.end");
    bridge.clear();
    touch_begin(1, 40, 10);
    touch_move(1, 40, 30);
    EXPECT_EQ(b->get_real_distance(), 20);
    touch_end(1, 40, 30);
    EXPECT_EQ(bridge.summary(), "touch_begin:item.begin touch_cancel:item.cancel touch_end:rb.end");
}

TEST_F(RichboxScrollTest, AFlingPastTheEndComesBackToIt) {
    sui::srichbox* b = make_scrolling(400);  // the far end at -350
    b->set_real_distance(-300);
    b->move_vvt(-0.3f, 0.0f, 800);  // 120 further: 70 past the end
    ASSERT_TRUE(b->is_move());
    settle(800 + 300 + 64);
    EXPECT_FALSE(b->is_move());
    EXPECT_EQ(b->get_real_distance(), -350);
    EXPECT_EQ(moved_calls(), 1);  // once, when the return ends
    // A strong fling stops where 100 past the end shows the full 50 px
    // overshoot, and comes back.
    b->move_vvt(-1.0f, 0.0f, 800);
    ASSERT_TRUE(b->is_move());
    int deepest = 0;
    for (int t = 0; t < 800 + 300 + 64 && b->is_move(); t += 16) {
        frame(16);
        deepest = std::min(deepest, b->display_offset_y);
    }
    EXPECT_FALSE(b->is_move());
    EXPECT_EQ(deepest, 50 - 400 - 50);
    EXPECT_EQ(b->get_real_distance(), -350);
    EXPECT_EQ(moved_calls(), 2);
}

TEST(ListScroll, ArithmeticAlongTheScrollDirection) {
    struct host : sui::smove_effect {
        void clamp_target(int, int*) override {}
    } m;
    // Damping with the defaults (MB 50, AB 100).
    const int damped[][2] = {{0, 0}, {1, 1}, {30, 26}, {50, 38}, {100, 50}, {101, 50}, {1000, 50}};
    for (const auto& d : damped) EXPECT_EQ(sui::scroll_damping(d[0], 50, 100), d[1]) << d[0];
    EXPECT_EQ(sui::scroll_damping(5, 50, 0), 50);  // no boundary width: all overshoot is past it

    // Display offsets: size 100, content 300.
    struct Offset {
        int d, shown;
    };
    for (const Offset& o : {Offset{0, 0}, Offset{30, 26}, Offset{150, 50}, Offset{-150, -150}, Offset{-200, -200},
                            Offset{-230, -226}, Offset{-400, -250}}) {
        m.real_distance = o.d;
        EXPECT_EQ(sui::scroll_display_offset(m, 100, 300), o.shown) << o.d;
    }
    // Short content pulled up moves up, damped as at the other end.
    m.real_distance = -30;
    EXPECT_EQ(sui::scroll_display_offset(m, 100, 40), -26);
    m.need_boundary = false;
    EXPECT_EQ(sui::scroll_display_offset(m, 100, 40), -30);
    m.need_boundary = true;

    // Accepting: within AB past an end, and beyond only moving back.
    m.real_distance = 0;
    EXPECT_TRUE(sui::scroll_accepts(m, 100, 100, 300));
    EXPECT_FALSE(sui::scroll_accepts(m, 101, 100, 300));
    m.real_distance = 120;
    EXPECT_TRUE(sui::scroll_accepts(m, 110, 100, 300));
    EXPECT_FALSE(sui::scroll_accepts(m, 130, 100, 300));
    m.real_distance = -250;
    EXPECT_TRUE(sui::scroll_accepts(m, -299, 100, 300));
    EXPECT_FALSE(sui::scroll_accepts(m, -300, 100, 300));

    // Clamping targets to AB past an end (size 100, content 300: the far
    // end at -200, its boundary at -300).
    m.real_distance = -100;
    EXPECT_EQ(sui::scroll_clamp_target(m, -300, 100, 300), -300);
    EXPECT_EQ(sui::scroll_clamp_target(m, -301, 100, 300), -300);
    EXPECT_EQ(sui::scroll_clamp_target(m, 101, 100, 300), 100);
    EXPECT_EQ(sui::scroll_clamp_target(m, 100, 100, 300), 100);
    m.real_distance = -350;  // already further out: stays
    EXPECT_EQ(sui::scroll_clamp_target(m, -400, 100, 300), -350);

    // End checks.
    struct End {
        int d, size, content;
        bool over;
        int from, to;
    };
    for (const End& e : {End{0, 100, 50, false, 0, 0}, End{-5, 100, 50, true, -5, 0}, End{5, 100, 300, true, 5, 0},
                         End{-200, 100, 300, false, 0, 0}, End{-210, 100, 300, true, -210, -200}}) {
        const sui::scroll_end r = sui::scroll_end_check(e.d, e.size, e.content);
        EXPECT_EQ(r.over, e.over) << e.d;
        EXPECT_EQ(r.from, e.from) << e.d;
        EXPECT_EQ(r.to, e.to) << e.d;
    }
}

}  // namespace
