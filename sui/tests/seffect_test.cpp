// Timed effects on the UI clock: interpolation, chaining, stop and
// restart, clearing, and the runner's registration with the UI root.
#include <gtest/gtest.h>

#include <climits>

#include "sui/core/seffect_manager.h"
#include "sui/core/smanager.h"
#include "test_widget.h"
#include "ui_fixture.h"

namespace {

using sui_test::test_widget;
using Ref = clib::ref_ptr<test_widget>;

class SeffectTest : public sui_test::ui_fixture {
protected:
    void SetUp() override {
        ui_fixture::SetUp();
        w = Ref::adopt(test_widget::make(10, 10));
    }
    void TearDown() override {
        if (w) w->clear_effect();
        w.reset();
        ui_fixture::TearDown();
    }
    // Root updates only: the effects step, nothing draws.
    void step(std::uint32_t ms) { update_only(ms); }
    sui::seffect_manager* runner() { return w->get_effect_manager(); }
    Ref w;
};

// One effect, stepped at 0 ms, then after the given time: the field values.
TEST_F(SeffectTest, InterpolationTable) {
    struct Row {
        const char* what;
        int kind;  // 0 move, 1 alpha, 2 scale
        int from, to, duration;  // a move starts at x = from
        std::uint32_t later;
        float expect_first, expect_later;
        bool done_later;
    };
    const Row rows[] = {
        {"move halfway", 0, 0, 100, 1000, 500, 0, 50, false},
        {"move to the end", 0, 0, 100, 1000, 1000, 0, 100, true},
        {"move past the end", 0, 0, 100, 1000, 5000, 0, 100, true},
        {"move truncates toward zero", 0, 0, -100, 1000, 333, 0, -33, false},
        {"move duration 0", 0, 0, 100, 0, 16, 100, 100, true},
        // Scripts give any int: the span is wider than an int.
        {"move across all of int", 0, INT_MIN, INT_MAX, 1000, 500, float(INT_MIN), 0, false},
        {"move back across all of int", 0, INT_MAX, INT_MIN, 1000, 1000, float(INT_MAX), float(INT_MIN), true},
        {"move negative duration", 0, 0, 100, -500, 16, 100, 100, true},
        {"alpha 255 to 0 at once", 1, 255, 0, 0, 16, 0, 0, true},
        {"alpha limited to 255", 1, 0, 400, 100, 100, 0, 255, true},
        {"alpha halfway", 1, 0, 200, 100, 50, 0, 100, false},
        {"alpha across all of int", 1, INT_MIN, INT_MAX, 100, 50, float(INT_MIN), 0, false},
        {"scale halfway", 2, 1, 3, 200, 100, 1, 2, false},
        {"scale negative duration", 2, 1, 3, -1, 16, 3, 3, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        w->set_position(r.kind == 0 ? r.from : 0, 0);
        w->set_alpha(255);
        w->set_scale(1, 1);
        if (r.kind == 0) w->move_to(0, r.to, 0, r.duration);
        if (r.kind == 1) w->alpha(0, r.from, r.to, r.duration);
        if (r.kind == 2) w->scale(0, float(r.from), float(r.from), float(r.to), float(r.to), r.duration);
        auto value = [&]() -> float {
            if (r.kind == 0) return float(w->get_x());
            if (r.kind == 1) return float(w->get_alpha());
            return w->get_scale_x();
        };
        step(16);  // registers the runner
        step(0);   // first step: start time, elapsed 0
        EXPECT_FLOAT_EQ(value(), r.expect_first);
        step(r.later);
        EXPECT_FLOAT_EQ(value(), r.expect_later);
        step(16);  // a finished effect leaves at the next step
        EXPECT_EQ(runner()->effect_count(), r.done_later ? 0u : 1u);
        w->clear_effect();
    }
}

TEST_F(SeffectTest, ShowHideExecuteFinishAfterTheirDelay) {
    w->hide();
    frame();
    const long show = w->show(0, 7, 8, 100);
    EXPECT_NE(show, 0);
    w->execute(0, "f", 0);
    step(16);
    step(0);
    EXPECT_EQ(bridge.summary(), "execute:f");
    EXPECT_EQ(bridge.calls[0].id, w->get_id());
    EXPECT_FALSE(w->is_show());
    step(99);
    EXPECT_FALSE(w->is_show());
    step(1);
    EXPECT_TRUE(w->is_show());
    EXPECT_EQ(w->get_x(), 7);
    EXPECT_EQ(w->get_y(), 8);
    w->hide(0, 50);
    step(16);
    step(50);
    EXPECT_FALSE(w->is_show());
}

// A chained effect starts one frame after its predecessor finished and
// takes that frame's clock as its start.
TEST_F(SeffectTest, ChainStartsOneFrameLater) {
    const long move = w->move_to(0, 100, 0, 100);
    const long fade = w->alpha(move, 255, 0, 100);
    EXPECT_NE(fade, move);
    step(16);
    step(0);
    step(100);  // the move finishes here
    EXPECT_EQ(w->get_x(), 100);
    EXPECT_EQ(w->get_alpha(), 255);
    step(40);  // the fade becomes active (applied at this step's start) and starts now
    EXPECT_EQ(w->get_alpha(), 255);
    step(50);
    EXPECT_EQ(w->get_alpha(), 255 - 127);
}

TEST_F(SeffectTest, UnknownOrFinishedPrevStartsAtOnce) {
    w->move_to(987654, 100, 0, 0);
    step(16);
    step(0);
    EXPECT_EQ(w->get_x(), 100);
    const long done = w->pause(0, 0);
    step(0);  // the pause finishes; it is deleted at the next step
    w->move_to(done, 10, 0, 0);
    step(0);
    EXPECT_EQ(w->get_x(), 10);
}

TEST_F(SeffectTest, StopKeepsTimeRunningAndRestartJumps) {
    w->move_to(0, 100, 0, 1000);
    step(16);
    step(0);
    step(200);
    EXPECT_EQ(w->get_x(), 20);
    w->stop_effect();
    step(16);
    EXPECT_FALSE(root().is_updating(runner()));
    step(2000);
    EXPECT_EQ(w->get_x(), 20);
    w->start_effect();
    step(16);  // registered again
    step(0);
    EXPECT_EQ(w->get_x(), 100);
}

// Clearing deletes the effects without their final actions and lets the
// widget go; the runner leaves the update list.
TEST_F(SeffectTest, ClearSkipsFinalActionsAndFreesTheWidget) {
    w->hide(0, 1000);
    w->execute(0, "never", 500);
    EXPECT_EQ(w->get_ref_count(), 3);  // creator and two effects
    step(16);
    step(0);
    w->clear_effect();
    step(2000);
    EXPECT_TRUE(w->is_show());
    EXPECT_TRUE(bridge.calls.empty());
    EXPECT_EQ(w->get_ref_count(), 1);
    EXPECT_FALSE(root().is_updating(runner()));
}

TEST_F(SeffectTest, RegistrationFollowsActiveEffects) {
    EXPECT_FALSE(runner()->is_registered());
    w->pause(0, 50);
    EXPECT_TRUE(runner()->is_registered());
    step(16);
    EXPECT_TRUE(root().is_updating(runner()));
    step(0);
    step(50);  // finished
    step(16);  // deleted, list empty
    step(16);  // the empty runner leaves
    EXPECT_FALSE(runner()->is_registered());
    step(16);
    EXPECT_FALSE(root().is_updating(runner()));
}

// A script run by an execute effect clears the runner: the step stops
// walking deleted effects.
TEST_F(SeffectTest, ScriptClearingTheRunnerDuringAStep) {
    w->execute(0, "clear", 0);
    w->move_to(0, 50, 0, 0);
    bridge.on_call = [&](const sui_test::bridge_call&) { w->clear_effect(); };
    step(16);
    step(0);
    EXPECT_EQ(runner()->effect_count(), 0u);
    EXPECT_EQ(w->get_ref_count(), 1);
}

// A widget that says when it is destroyed.
struct dying_widget : test_widget {
    explicit dying_widget(bool* gone) : gone(gone) {}
    ~dying_widget() override { *gone = true; }
    bool* gone;
};

// The same when the effects are all that holds the widget: the effect
// whose script cleared them (and so let go of the widget) finishes its
// step first; the widget goes once the step is over.
TEST_F(SeffectTest, ScriptClearingTheRunnerOfAWidgetOnlyItsEffectsHold) {
    bool gone = false;
    auto* raw = new dying_widget(&gone);
    raw->execute(0, "clear", 0);
    raw->move_to(0, 50, 0, 0);
    auto held = clib::ref_ptr<sui::seffect_manager>::share(raw->get_effect_manager());
    raw->del_ref();
    bool gone_in_script = true;
    bridge.on_call = [&](const sui_test::bridge_call&) {
        held->clear_effect();
        gone_in_script = gone;
    };
    step(16);
    bridge.on_call = nullptr;
    EXPECT_FALSE(gone_in_script) << "the running effect still holds the widget";
    EXPECT_TRUE(gone);
    EXPECT_EQ(held->effect_count(), 0u);
    step(16);
    EXPECT_FALSE(root().is_updating(held.get()));
}

// A widget whose only owner was its effects dies after the last one ends;
// its runner still leaves the root cleanly.
TEST_F(SeffectTest, WidgetHeldOnlyByEffects) {
    bool gone = false;
    auto* raw = new dying_widget(&gone);
    raw->set_width_height(5, 5);
    raw->pause(0, 0);
    auto held = clib::ref_ptr<sui::seffect_manager>::share(raw->get_effect_manager());
    raw->del_ref();  // the effect keeps it
    update_only(16);  // the pause takes its one step and finishes
    EXPECT_TRUE(root().is_updating(held.get()));
    EXPECT_FALSE(gone);
    update_only(0);  // it is deleted, and the widget with it
    EXPECT_TRUE(gone);
    update_only(16);  // the empty runner leaves
    update_only(16);
    EXPECT_FALSE(held->is_registered());
    EXPECT_FALSE(root().is_updating(held.get()));
    EXPECT_EQ(held->get_owner(), nullptr);
}

}  // namespace
