// The UI root's click effect: the demo's "ani/eff/click.sad" plays once
// where a touch ends.
#include <gtest/gtest.h>

#include <climits>

#include "ani_fixture.h"
#include "engine/director/director.h"
#include "sui/animated/sanimation.h"
#include "test_support.h"

namespace {

class ClickEffectTest : public sui_test::ani_fixture {
protected:
    void SetUp() override {
        ani_fixture::SetUp();
        roots().put_read("ani/eff/click.sad",
                         test_support::read_file(test_support::source_dir() + "/demo/ani/eff/click.sad"));
        clib::file_cache_manager::get_mutable_instance().clear();
    }

    sui::sanimation* effect() const {
        for (sui::sbase* w : sui::smanager::get_instance().get_root_list())
            if (w->get_type() == sui::sui_type_animation) return static_cast<sui::sanimation*>(w);
        return nullptr;
    }
};

TEST_F(ClickEffectTest, ATapPlaysOneLoopAtTheTouchPoint) {
    frame(1);
    const sui_test::rgba background = at(5, 5);
    tap(1, 30.7f, 20.2f);
    frame(1);
    sui::sanimation* a = effect();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->get_x(), 30);
    EXPECT_EQ(a->get_y(), 20);
    EXPECT_EQ(a->get_res_count(), 1);
    // The first ring (radius 7 to 10) is centred on the touch point.
    EXPECT_FALSE(sui_test::pixel_near(at(38, 20), background));
    EXPECT_TRUE(sui_test::pixel_near(at(30, 20), background));

    // Four frames of 60 ms: after one loop the part is gone.
    for (int i = 0; i < 16; ++i) frame(16);
    EXPECT_EQ(a->get_res_count(), 0);
    EXPECT_TRUE(sui_test::pixel_near(at(38, 20), background));

    // A second tap plays it again elsewhere, in the same widget.
    tap(2, 10, 40);
    frame(1);
    EXPECT_EQ(effect(), a);
    EXPECT_EQ(a->get_res_count(), 1);
    EXPECT_EQ(a->get_x(), 10);
}

// Touch points are multiplied by the content scale, which a script may set
// to any positive number: the effect's position saturates at int's range.
TEST_F(ClickEffectTest, AHugeContentScalePutsTheEffectAtTheEndOfIntsRange) {
    engine::Director* director = engine::Director::sharedDirector();
    const float before = director->getContentScaleFactor();
    const float scales[] = {1e30f, 3.4e38f, 1e10f};
    for (float scale : scales) {
        SCOPED_TRACE(scale);
        director->setContentScaleFactor(scale);
        tap(1, 30.7f, 20.2f);
        frame(1);
        sui::sanimation* a = effect();
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->get_x(), INT_MAX);
        EXPECT_EQ(a->get_y(), INT_MAX);
    }
    director->setContentScaleFactor(before);
}

TEST_F(ClickEffectTest, AnEmptyTouchListPlaysNothing) {
    root().touches_ended(sui::stouch_list());
    frame(1);
    EXPECT_EQ(effect(), nullptr);
}

}  // namespace
