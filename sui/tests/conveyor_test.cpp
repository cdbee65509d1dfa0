// The conveyor: where the row is over time on the UI clock (roll and loop),
// passes and the conveyed script, clipping read back on real GL at content
// scale 1 and 2, a clock hours later, and conveyors built from a library
// file.
#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <vector>

#include "sui/widgets/sconveyor.h"
#include "sui/core/widget_factory.h"
#include "sui_fixture.h"
#include "ui_fixture.h"

namespace {

using Conveyor = clib::ref_ptr<sui::sconveyor>;
using Widget = clib::ref_ptr<sui_test::test_widget>;

const sui_test::rgba kBlack{0, 0, 0, 255};
const sui_test::rgba kWhite{255, 255, 255, 255};

class ConveyorTest : public sui_test::ui_fixture {
protected:
    void TearDown() override {
        root().release_all();
        sui_test::ui_fixture::TearDown();
    }
    // A shown conveyor of the factory, width x 20, with one item of the row
    // width (passes without end).
    Conveyor conveyor(int width, int row, int model) {
        Conveyor c = Conveyor::adopt(dynamic_cast<sui::sconveyor*>(sui::create_widget(sui::sui_type_conveyor)));
        EXPECT_NE(c.get(), nullptr);
        c->set_width_height(width, 20);
        c->set_convey_model(model);
        Widget item = Widget::adopt(sui_test::test_widget::make(row, 20));
        c->add(item.get(), 0, -1);
        c->show();
        return c;
    }
    int row_x(const Conveyor& c) const { return c->get_view()->get_x(); }
};

struct step {
    std::uint32_t ms;  // frame time before the draw
    int x;             // where the row is drawn
    bool started;      // the start time is set after the draw
};

TEST_F(ConveyorTest, RollPositionsOverTime) {
    // Speed 150, width 300, row 100: in at the right edge, out after 400 px.
    Conveyor c = conveyor(300, 100, sui::sui_convey_model_roll);
    EXPECT_EQ(c->get_speed(), 150);
    frame();
    EXPECT_NE(c->get_start_time(), 0u) << "the first draw starts the clock";
    const step steps[] = {
        {1000, 150, true},  // 1 s
        {1000, 0, true},    // 2 s
        {666, -99, true},   // 2.666 s: 399 px
        {7, -100, true},    // 2.673 s: 400 px, not yet past
        {1, 300, true},     // 2.674 s: 401 px, a pass: in again at the right
        {1000, 150, true},
    };
    for (const step& s : steps) {
        frame(s.ms);
        EXPECT_EQ(row_x(c), s.x) << s.ms;
    }
    EXPECT_EQ(c->get_view()->get_items().size(), 1u) << "passes -1 never run out";
}

TEST_F(ConveyorTest, LoopPositionsOverTime) {
    struct Case {
        const char* what;
        int row;
        std::vector<step> steps;
    };
    const Case cases[] = {
        // Narrower: from x 200 to 0 and back to 200, then a pass; the next
        // draw only starts the clock again.
        {"narrow", 100,
         {{1000, 50, true}, {334, 0, true}, {666, 100, true}, {667, 200, true}, {7, 201, false},
          {1000, 201, true}, {1000, 50, true}}},
        // Wider (500 in 300): left until the right end shows (-200), back to
        // 1, then a pass.
        {"wide", 500, {{1000, -150, true}, {334, -200, true}, {1000, -50, true}, {340, 1, false}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Conveyor c = conveyor(300, k.row, sui::sui_convey_model_loop);
        frame();
        for (const step& s : k.steps) {
            frame(s.ms);
            EXPECT_EQ(row_x(c), s.x) << s.ms;
            EXPECT_EQ(c->get_start_time() != 0, s.started) << s.ms;
        }
        c->hide();
    }
}

TEST_F(ConveyorTest, ModelChangeRestartsAndOtherModelsDrawNothing) {
    Conveyor c = conveyor(300, 100, sui::sui_convey_model_roll);
    frame();
    frame(1000);
    EXPECT_EQ(row_x(c), 150);
    c->set_convey_model(sui::sui_convey_model_roll);
    EXPECT_NE(c->get_start_time(), 0u) << "the same model changes nothing";
    c->set_convey_model(sui::sui_convey_model_loop);
    EXPECT_EQ(c->get_start_time(), 0u);
    frame(1000);
    EXPECT_EQ(row_x(c), 150) << "the first draw of the new model only starts the clock";
    frame(1000);
    EXPECT_EQ(row_x(c), 50);
    c->set_convey_model(5);
    frame(1000);
    EXPECT_EQ(c->get_start_time(), 0u);
    EXPECT_EQ(row_x(c), 50);
}

TEST_F(ConveyorTest, PassesAndTheConveyedScript) {
    Conveyor c = Conveyor::adopt(new sui::sconveyor());
    c->set_width_height(50, 20);
    c->set_script_conveyed("on_conveyed");
    Widget once = Widget::adopt(sui_test::test_widget::make(10, 20));
    Widget twice = Widget::adopt(sui_test::test_widget::make(20, 20));
    Widget never = Widget::adopt(sui_test::test_widget::make(30, 20));
    c->add(once.get(), 0, 1);
    c->add(twice.get(), 5, 2);
    c->add(never.get(), 5, 0);
    c->add(nullptr, 5, 1);
    ASSERT_EQ(c->get_view()->get_items().size(), 2u) << "passes 0 and a null widget add nothing";
    EXPECT_EQ(c->get_view()->get_content_width(), 35) << "the gap counts from the second item";
    EXPECT_EQ(twice->get_x(), 15);
    EXPECT_EQ(once->get_parent(), c->get_view());
    EXPECT_EQ(never->get_ref_count(), 1);
    c->show();
    frame();

    // One pass: the roll has gone 50 + 35 px.
    frame(574);
    EXPECT_EQ(c->get_view()->get_items().size(), 1u);
    EXPECT_EQ(once->get_parent(), nullptr);
    EXPECT_EQ(once->get_ref_count(), 1);
    EXPECT_EQ(twice->get_x(), 0) << "the row is laid out again";
    EXPECT_EQ(c->get_view()->get_content_width(), 20);
    EXPECT_TRUE(bridge.of("conveyed").empty());

    frame(1000);
    EXPECT_TRUE(c->get_view()->get_items().empty());
    ASSERT_EQ(bridge.of("conveyed").size(), 1u);
    EXPECT_EQ(bridge.of("conveyed")[0].name, "on_conveyed");
    EXPECT_EQ(bridge.of("conveyed")[0].id, c->get_id());
    // An empty row draws nothing and passes no more.
    frame(1000);
    frame(1000);
    EXPECT_EQ(bridge.of("conveyed").size(), 1u);
    EXPECT_EQ(c->remove(twice.get()), 0);
}

TEST_F(ConveyorTest, RemoveAndTakenAway) {
    Conveyor c = Conveyor::adopt(new sui::sconveyor());
    Widget a = Widget::adopt(sui_test::test_widget::make(10, 20));
    Widget b = Widget::adopt(sui_test::test_widget::make(20, 20));
    c->add(a.get(), 0, -1);
    c->add(b.get(), 4, -1);
    EXPECT_EQ(c->remove(a.get()), 1);
    EXPECT_EQ(a->get_parent(), nullptr);
    EXPECT_EQ(a->get_ref_count(), 1);
    EXPECT_EQ(b->get_x(), 0);
    // Another container taking a widget: the row lets go of it.
    Widget holder = Widget::adopt(sui_test::test_widget::make(64, 64));
    holder->add_child(b.get());
    EXPECT_TRUE(c->get_view()->get_items().empty());
    EXPECT_EQ(b->get_parent(), holder.get());
    // Widgets outlive their conveyor.
    c->add(a.get(), 0, -1);
    c = Conveyor();
    EXPECT_EQ(a->get_ref_count(), 1);
    EXPECT_EQ(a->get_parent(), nullptr);
}

TEST_F(ConveyorTest, NoItemsDrawNothing) {
    Conveyor c = Conveyor::adopt(new sui::sconveyor());
    c->set_width_height(64, 64);
    c->set_script_conveyed("on_conveyed");
    c->show();
    frame();
    frame(5000);
    EXPECT_EQ(c->get_start_time(), 0u);
    EXPECT_TRUE(bridge.calls.empty());
    // Items of no width make no row either.
    Widget flat = Widget::adopt(sui_test::test_widget::make(0, 20));
    c->add(flat.get(), 0, 1);
    frame(5000);
    EXPECT_EQ(c->get_start_time(), 0u);
    EXPECT_EQ(flat->draws, 0);
}

TEST_F(ConveyorTest, HoursLaterWithoutOverflow) {
    // 150 px/s for 20 000 s is 3e9 px ms, past 32 bits: it still counts as
    // a pass and the row comes in again at the right.
    Conveyor c = conveyor(300, 100, sui::sui_convey_model_roll);
    frame();
    frame(1000);
    EXPECT_EQ(row_x(c), 150);
    frame(20000000u);
    EXPECT_EQ(row_x(c), 300);
    frame(1000);
    EXPECT_EQ(row_x(c), 150);
}

class ConveyorClipTest : public ConveyorTest, public ::testing::WithParamInterface<float> {
protected:
    float content_scale() const override { return GetParam(); }
};

TEST_P(ConveyorClipTest, RowClippedToTheRectangle) {
    // A conveyor 30 x 20 at (10, 10) carrying a white item 100 x 40 that
    // sits 10 px above the row: only the conveyor's rectangle is lit.
    Conveyor c = Conveyor::adopt(new sui::sconveyor());
    c->set_position(10, 10);
    c->set_width_height(30, 20);
    c->set_convey_model(sui::sui_convey_model_loop);
    Widget item = Widget::adopt(sui_test::test_widget::make(100, 40));
    item->set_position(0, -10);
    c->add(item.get(), 0, -1);
    c->show();
    frame();
    frame(200);  // 30 px: the row at x -30
    ASSERT_EQ(row_x(c), -30);
    ASSERT_GT(item->draws, 0);
    const sui::srect& s = c->get_screen_rect();
    const int x0 = int(s.x), y0 = int(s.y), x1 = int(s.x + s.width), y1 = int(s.y + s.height);
    EXPECT_TRUE(sui_test::pixel_near(at(x0, y0), kWhite));
    EXPECT_TRUE(sui_test::pixel_near(at(x1 - 1, y1 - 1), kWhite));
    EXPECT_TRUE(sui_test::pixel_near(at(x0 - 1, y0 + 2), kBlack)) << "left of the rectangle";
    EXPECT_TRUE(sui_test::pixel_near(at(x1, y0 + 2), kBlack)) << "right of it";
    EXPECT_TRUE(sui_test::pixel_near(at(x0 + 2, y0 - 1), kBlack)) << "above it";
    EXPECT_TRUE(sui_test::pixel_near(at(x0 + 2, y1), kBlack)) << "below it";
    // The clip does not outlive the conveyor's draw.
    GLboolean scissor = GL_TRUE;
    glGetBooleanv(GL_SCISSOR_TEST, &scissor);
    EXPECT_EQ(scissor, GL_FALSE);
}

INSTANTIATE_TEST_SUITE_P(Scales, ConveyorClipTest, ::testing::Values(1.0f, 2.0f));

// Conveyors of the fixture writer's library: one with speed 300 and the
// loop model, one whose file sets neither (150, roll).
const char* const kConveyors =
    "{\"files\": {\"belts.sui\": {\"sui\": {\"elements\": ["
    "{\"type\": 18, \"props\": {\"2\": 300, \"3\": 20, \"18\": 300, \"19\": 1}},"
    "{\"type\": 18, \"props\": {\"2\": 300, \"3\": 20}}"
    "], \"names\": [[\"fast\", 0], [\"plain\", 1]]}}}}";

TEST_F(ConveyorTest, FromALibraryFile) {
    test_support::roots_scope roots;
    const std::string dir = sui_test::cached_files(kConveyors);
    ASSERT_FALSE(dir.empty());
    roots.put_read("belts.sui", test_support::read_file(dir + "belts.sui"));
    struct Case {
        const char* path;
        int speed;
        int model;
        int x_after_1s;
    };
    const Case cases[] = {{"belts:fast", 300, sui::sui_convey_model_loop, 100}, {"belts:plain", 150, 0, 150}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.path);
        Conveyor c = Conveyor::adopt(dynamic_cast<sui::sconveyor*>(root().load_lib(k.path)));
        ASSERT_NE(c.get(), nullptr);
        EXPECT_EQ(c->get_speed(), k.speed);
        EXPECT_EQ(c->get_convey_model(), k.model);
        Widget item = Widget::adopt(sui_test::test_widget::make(100, 20));
        c->add(item.get(), 0, -1);
        c->show();
        frame();
        frame(1000);
        EXPECT_EQ(row_x(c), k.x_after_1s);
        c->hide();
    }
    root().release_all();
    sui::sdata_manager::get_instance().clear();
}

}  // namespace
