// Buttons and check boxes: the press geometry and its undoing, the disabled
// frame, check box frame steps and the root's touch-only capture, and both
// kinds built from a library file.
#include <gtest/gtest.h>

#include "sui/widgets/sbutton.h"
#include "sui/core/widget_factory.h"
#include "sui_fixture.h"
#include "test_widget.h"
#include "ui_fixture.h"

namespace {

using sui_test::test_widget;
using Button = clib::ref_ptr<sui::sbutton>;
using CheckBox = clib::ref_ptr<sui::scheckbox>;
using Ref = clib::ref_ptr<test_widget>;

// A component kind with one small test widget in each of `frames` frames.
template <class T>
void fill_frames(T* c, int frames) {
    // Frame i gets one 4 x 4 widget coloured {40 * i, 255, 0}, so the frames differ only in red:
    // frame 0 is {0, 255, 0} and frame 3 is {120, 255, 0}. Adopting takes over the reference that
    // make returns, so the local Ref lets it go at the end of each pass.
    for (int i = 0; i < frames; ++i) {
        Ref w = Ref::adopt(test_widget::make(4, 4, {40 * i, 255, 0}));
        c->add(static_cast<std::uint32_t>(i), w.get());
    }
}

// The previous and current positions are equal, so this is a touch at rest with the fixed id 1.
sui::stouch touch_at(float x, float y) {
    sui::stouch t;
    t.id = 1;
    t.cur_x = t.pre_x = x;
    t.cur_y = t.pre_y = y;
    return t;
}

class ButtonTest : public sui_test::ui_fixture {
protected:
    // The touch-only capture and the root's holds are cleared before the base fixture tears down,
    // so a capture set by one test cannot block touches in the next.
    void TearDown() override {
        root().clear_all_script_touch_only();
        root().release_all();
        sui_test::ui_fixture::TearDown();
    }
    // The button comes from the widget factory by its type tag, has one frame by default, and is
    // drawn once at the origin at full scale so that direct on_touch_* calls have a screen
    // rectangle to test against.
    static Button button(int x, int y, int w, int h, int frames = 1) {
        Button b = Button::adopt(static_cast<sui::sbutton*>(sui::create_widget(sui::sui_type_button)));
        fill_frames(b.get(), frames);
        b->set_position(x, y);
        b->set_width_height(w, h);
        b->set_touch_event(true);
        b->draw(0, 0, 1, 1, 1, false);  // the screen rectangle hit tests use
        return b;
    }
};

TEST_F(ButtonTest, PressGrowsAndShiftsAndEveryEndingUndoesIt) {
    struct Size {
        int w, h, pressed_x, pressed_y;
    };
    // Offsets are a twentieth of the size, truncated: a small button only grows.
    const Size sizes[] = {{100, 45, 195, 298}, {10, 10, 200, 300}};
    enum Ending { end_inside, end_outside, cancel };
    for (const Size& s : sizes) {
        for (Ending ending : {end_inside, end_outside, cancel}) {
            SCOPED_TRACE(std::to_string(s.w) + " ending " + std::to_string(ending));
            // The bridge is cleared each round so that summary() shows only this button's script
            // calls.
            bridge.clear();
            Button b = button(200, 300, s.w, s.h);
            EXPECT_EQ(b->get_type(), static_cast<std::uint32_t>(sui::sui_type_button));
            EXPECT_FALSE(b->get_loop());
            b->set_script_end("on_end");
            b->set_script_canel("on_cancel");
            // Both scripts answer true. The end inside passes that answer back from on_touch_end,
            // but the release outside still returns false.
            bridge.set_result("on_end", true);
            bridge.set_result("on_cancel", true);
            // (203, 303) lies inside both buttons, because even the 10 x 10 one spans 200 to 209.
            const sui::stouch inside = touch_at(203, 303);
            // ASSERT stops the round here, because every later check assumes the press took place.
            ASSERT_TRUE(b->on_touch_begin({inside}));
            EXPECT_TRUE(b->is_pressed());
            EXPECT_EQ(b->get_x(), s.pressed_x);
            EXPECT_EQ(b->get_y(), s.pressed_y);
            EXPECT_FLOAT_EQ(b->get_scale_x(), 1.1f);
            EXPECT_FLOAT_EQ(b->get_scale_y(), 1.1f);
            bool result = false;
            switch (ending) {
            case end_inside:
                result = b->on_touch_end({inside});
                EXPECT_TRUE(result) << "the end script's answer";
                EXPECT_EQ(bridge.summary(), "touch_end:on_end");
                break;
            case end_outside:
                // Leaving the button keeps the touch; releasing outside cancels.
                EXPECT_TRUE(b->on_touch_move({touch_at(600, 600)}));
                result = b->on_touch_end({touch_at(600, 600)});
                EXPECT_FALSE(result);
                EXPECT_EQ(bridge.summary(), "touch_cancel:on_cancel");
                break;
            case cancel:
                EXPECT_TRUE(b->on_touch_cancel({inside}));
                EXPECT_EQ(bridge.summary(), "touch_cancel:on_cancel");
                break;
            }
            // Whichever way the touch ended, the press state, position, scale and press offset are
            // back to their values before the press.
            EXPECT_FALSE(b->is_pressed());
            EXPECT_EQ(b->get_x(), 200);
            EXPECT_EQ(b->get_y(), 300);
            EXPECT_FLOAT_EQ(b->get_scale_x(), 1.0f);
            EXPECT_FLOAT_EQ(b->get_scale_y(), 1.0f);
            EXPECT_EQ(b->get_press_offset_x(), 0);
        }
    }
}

// A begin script that answers true takes the touch, so the button never presses and keeps its
// place. A touch at x = 60 is outside 10 to 49, so on_touch_begin returns false.
TEST_F(ButtonTest, BeginScriptThatTakesTheTouchPreventsThePress) {
    Button b = button(10, 10, 40, 20);
    b->set_script_begin("on_begin");
    bridge.set_result("on_begin", true);
    EXPECT_TRUE(b->on_touch_begin({touch_at(12, 12)}));
    EXPECT_FALSE(b->is_pressed());
    EXPECT_EQ(b->get_x(), 10);
    EXPECT_FALSE(b->on_touch_begin({touch_at(60, 12)})) << "not hit";
}

TEST_F(ButtonTest, DisabledFrameRefusesTouches) {
    // The button needs four frames so that it can show the disabled frame.
    Button b = button(10, 10, 40, 20, 4);
    b->set_script_begin("on_begin");
    b->set_script_end("on_end");
    b->frame(sui::sbutton::disabled_frame);
    const sui::stouch t = touch_at(12, 12);
    // On the disabled frame both begin and end return false before any script runs, which is why
    // no bridge call is recorded.
    EXPECT_FALSE(b->on_touch_begin({t}));
    EXPECT_FALSE(b->on_touch_end({t}));
    EXPECT_TRUE(bridge.calls.empty());
    EXPECT_FALSE(b->is_pressed());
    // Going back to a normal frame lets the button take and press again.
    b->frame(1);
    EXPECT_TRUE(b->on_touch_begin({t}));
    EXPECT_TRUE(b->is_pressed());
}

// The game disables a button from its own begin script: the touch still
// ends with the button at its size and place.
TEST_F(ButtonTest, DisabledByItsBeginScriptEndsRestored) {
    for (bool cancelled : {false, true}) {
        SCOPED_TRACE(cancelled ? "cancel" : "end");
        Button b = button(10, 8, 40, 20, 4);
        b->set_script_begin("disable");
        b->set_script_end("on_end");
        b->show();
        frame();
        // The hook runs inside the begin script, so the button is switched to its disabled frame
        // in the middle of its own touch begin.
        bridge.on_call = [&](const sui_test::bridge_call& c) {
            if (c.name == "disable") b->frame(sui::sbutton::disabled_frame);
        };
        bridge.clear();
        // (20, 15) is inside the button, which spans 10 to 49 across and 8 to 27 down.
        touch_begin(1, 20, 15);
        EXPECT_EQ(b->get_cur_frame(), sui::sbutton::disabled_frame);
        // The begin script answered the default result rather than true, so the press still
        // happened even though the frame is now the disabled one.
        EXPECT_TRUE(b->is_pressed()) << "the begin script did not take the touch";
        frame();
        if (cancelled)
            touch_cancel(1, 20, 15);
        else
            touch_end(1, 20, 15);
        bridge.on_call = nullptr;
        EXPECT_FALSE(b->is_pressed());
        EXPECT_EQ(b->get_x(), 10);
        EXPECT_EQ(b->get_y(), 8);
        EXPECT_FLOAT_EQ(b->get_scale_x(), 1.0f);
        EXPECT_EQ(bridge.of("touch_end").size(), 0u) << "a disabled button runs no end script";
        // Hiding the button and drawing a frame takes it off the root before the next pass builds
        // a new button.
        b->hide();
        frame();
    }
}

// The child under the touch hears how the touch ends, also when the button
// was disabled meanwhile.
TEST_F(ButtonTest, TouchChildGetsTheEndOrACancel) {
    for (bool disabled : {false, true}) {
        SCOPED_TRACE(disabled ? "disabled" : "enabled");
        bridge.clear();
        // This button is built with new rather than the factory, and it keeps the default position
        // at the origin.
        Button b = Button::adopt(new sui::sbutton());
        fill_frames(b.get(), 4);
        Ref child = Ref::adopt(test_widget::make(20, 20));
        child->set_touch_event(true);
        child->set_script_end("child_end");
        child->set_script_canel("child_cancel");
        // The child joins frame 0 alongside the 4 x 4 widget that fill_frames put there, and the
        // touch at (5, 5) falls on both.
        b->add(0, child.get());
        b->set_width_height(40, 40);
        b->set_touch_event(true);
        b->draw(0, 0, 1, 1, 1, false);
        const sui::stouch t = touch_at(5, 5);
        ASSERT_TRUE(b->on_touch_begin({t}));
        EXPECT_EQ(b->get_touch_child(), child.get());
        // Disabling between the begin and the end turns the child's end into a cancel, and the
        // touch child is still cleared.
        if (disabled) b->frame(sui::sbutton::disabled_frame);
        b->on_touch_end({t});
        EXPECT_EQ(b->get_touch_child(), nullptr);
        EXPECT_EQ(bridge.summary(), disabled ? "touch_cancel:child_cancel" : "touch_end:child_end");
        // The test, frame 0 and, while frame 0 is current, the shown list:
        // the button no longer holds it for the touch.
        EXPECT_EQ(child->get_ref_count(), disabled ? 2 : 3);
    }
}

// The check box fixture derives from ButtonTest so that it reuses the TearDown that clears the
// touch-only capture.
class CheckBoxTest : public ButtonTest {
protected:
    // The check box is shown but not drawn here. Each test's frame() call gives it the screen
    // rectangle at 10 to 29 in both directions.
    static CheckBox check_box(int frames) {
        CheckBox c = CheckBox::adopt(static_cast<sui::scheckbox*>(sui::create_widget(sui::sui_type_checkbox)));
        fill_frames(c.get(), frames);
        c->set_position(10, 10);
        c->set_width_height(20, 20);
        c->set_touch_event(true);
        c->show();
        return c;
    }
};

TEST_F(CheckBoxTest, TapsStepThroughTheFrames) {
    struct Case {
        int frames;
        std::vector<int> after_taps;
    };
    // The rows show that each tap steps one frame and wraps after the last frame: with 2 frames
    // the taps give 1, 0, 1, and with 3 frames they give 1, 2, 0.
    const Case cases[] = {{2, {1, 0, 1}}, {3, {1, 2, 0}}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.frames);
        CheckBox c = check_box(k.frames);
        EXPECT_EQ(c->get_type(), static_cast<std::uint32_t>(sui::sui_type_checkbox));
        EXPECT_FALSE(c->get_loop());
        frame();
        EXPECT_EQ(c->get_cur_frame(), 0);
        for (int want : k.after_taps) {
            tap(1, 15, 15);
            EXPECT_EQ(c->get_cur_frame(), want);
        }
        // A touch that ends outside is a cancel: no step.
        bridge.clear();
        c->set_script_canel("on_cancel");
        touch_begin(1, 15, 15);
        // (50, 50) is outside 10 to 29, so the touch ends as a cancel.
        touch_end(1, 50, 50);
        EXPECT_EQ(c->get_cur_frame(), k.after_taps.back());
        EXPECT_EQ(bridge.summary(), "touch_cancel:on_cancel");
        c->hide();
        frame();
    }
}

TEST_F(CheckBoxTest, TouchOnlyCaptureOfAnotherWidgetBlocksTheStep) {
    CheckBox c = check_box(2);
    // The other widget is never shown, yet its holding the capture is still enough to stop the
    // check box from stepping.
    Ref other = Ref::adopt(test_widget::make(1, 1));
    frame();
    root().set_script_touch_only(other.get());
    tap(1, 15, 15);
    EXPECT_EQ(c->get_cur_frame(), 0) << "another widget holds the capture";
    root().set_script_touch_only(c.get());
    tap(1, 15, 15);
    EXPECT_EQ(c->get_cur_frame(), 1) << "the capture is its own";
    root().clear_all_script_touch_only();
    tap(1, 15, 15);
    EXPECT_EQ(c->get_cur_frame(), 0);
}

// Unlike a button's press, the check box's step still happens after its begin script has taken the
// touch.
TEST_F(CheckBoxTest, StepsAfterABeginScriptThatTookTheTouch) {
    CheckBox c = check_box(2);
    c->set_script_begin("on_begin");
    c->set_script_end("on_end");
    bridge.set_result("on_begin", true);
    frame();
    tap(1, 15, 15);
    EXPECT_EQ(c->get_cur_frame(), 1);
    EXPECT_EQ(bridge.summary(), "touch_begin:on_begin touch_end:on_end");
    // The end script sees the new frame.
    bridge.clear();
    int seen = -1;
    // The hook records the frame while on_end runs. The second tap steps from 1 to 0, so seeing 0
    // proves the step comes before the end script.
    bridge.on_call = [&](const sui_test::bridge_call& call) {
        if (call.name == "on_end") seen = c->get_cur_frame();
    };
    tap(1, 15, 15);
    bridge.on_call = nullptr;
    EXPECT_EQ(seen, 0);
}

// A library with a button of four frames and a check box of two, placed in a
// panel by painters "ok" at (2, 2) and "check" at (30, 30).
const char* const kControls =
    "{\"files\": {\"ctl.sui\": {\"sui\": {\"elements\": ["
    "{\"type\": 12, \"props\": {}},"
    "{\"type\": 9, \"props\": {\"2\": 20, \"3\": 20, \"6\": true, \"11\": \"ok_end\"}, \"frames\": ["
    "  {\"painters\": [{\"type\": 12, \"props\": {\"0\": 0, \"25\": 4294901760, \"27\": 20, \"28\": 20}}]},"
    "  {\"painters\": []}, {\"painters\": []},"
    "  {\"painters\": [{\"type\": 12, \"props\": {\"0\": 0, \"25\": 4286611584, \"27\": 20, \"28\": 20}}]}]},"
    "{\"type\": 13, \"props\": {\"2\": 20, \"3\": 20, \"6\": true}, \"frames\": ["
    "  {\"painters\": [{\"type\": 12, \"props\": {\"0\": 0, \"25\": 4278190335, \"27\": 20, \"28\": 20}}]},"
    "  {\"painters\": [{\"type\": 12, \"props\": {\"0\": 0, \"25\": 4278255360, \"27\": 20, \"28\": 20}}]}]},"
    "{\"type\": 6, \"props\": {\"2\": 64, \"3\": 64, \"6\": true}, \"frames\": [{\"painters\": ["
    "  {\"type\": 9, \"props\": {\"0\": 0, \"1\": 1, \"5\": \"ok\", \"6\": 2, \"7\": 2}},"
    "  {\"type\": 13, \"props\": {\"0\": 0, \"1\": 2, \"5\": \"check\", \"6\": 30, \"7\": 30}}]}]}"
    "], \"names\": [[\"panel\", 3]]}}}}";

class ControlsFileTest : public ButtonTest, public sui_test::ui_files {
protected:
    // The root's holds are released and the loaded files are reset before the ButtonTest teardown
    // clears the capture and hands over to the base fixture.
    void TearDown() override {
        root().release_all();
        reset_ui();
        ButtonTest::TearDown();
    }
};

TEST_F(ControlsFileTest, BuiltFromALibrary) {
    make(kControls);
    // The name "ctl:panel" selects the panel entry of the ctl file from its names list, and
    // adopting the result makes the test the holder of the built panel.
    clib::ref_ptr<sui::sbase> panel = clib::ref_ptr<sui::sbase>::adopt(root().load_lib("ctl:panel"));
    ASSERT_NE(panel.get(), nullptr);
    auto* ok = dynamic_cast<sui::sbutton*>(panel->find("ok"));
    auto* check = dynamic_cast<sui::scheckbox*>(panel->find("check"));
    ASSERT_NE(ok, nullptr);
    ASSERT_NE(check, nullptr);
    EXPECT_EQ(ok->get_frame_count(), 4);
    EXPECT_EQ(check->get_frame_count(), 2);
    EXPECT_FALSE(ok->get_loop());
    panel->show();
    frame();
    // (12, 12) falls inside the ok button, which is placed at (2, 2) and spans 2 to 21. (40, 40)
    // falls inside the check box, which spans 30 to 49.
    EXPECT_TRUE(sui_test::pixel_near(at(12, 12), {255, 0, 0, 255}));
    EXPECT_TRUE(sui_test::pixel_near(at(40, 40), {0, 0, 255, 255}));

    // The pressed button grows about its middle.
    touch_begin(1, 12, 12);
    EXPECT_TRUE(ok->is_pressed());
    // The press offset is 20 / 20 = 1, so the x position moves from 2 to 1.
    EXPECT_EQ(ok->get_x(), 1);
    frame();
    // Scaled by 1.1, the button is 22 pixels wide and starts at 1, so it covers 1 to 22 in both
    // directions.
    EXPECT_TRUE(sui_test::pixel_near(at(1, 1), {255, 0, 0, 255})) << "grown past its top-left corner";
    EXPECT_TRUE(sui_test::pixel_near(at(22, 22), {255, 0, 0, 255})) << "and past its bottom-right one";
    touch_end(1, 12, 12);
    EXPECT_EQ(bridge.summary(), "touch_end:ok_end");
    frame();
    // Once the touch ends, the button is back at (2, 2), so (1, 1) shows the black background
    // again.
    EXPECT_TRUE(sui_test::pixel_near(at(1, 1), {0, 0, 0, 255}));

    // Touch id 2 is used here, a new id after touch 1 ended.
    tap(2, 40, 40);
    EXPECT_EQ(check->get_cur_frame(), 1);
    frame();
    EXPECT_TRUE(sui_test::pixel_near(at(40, 40), {0, 255, 0, 255}));

    // The disabled frame is drawn grey, and touches on it do not press the button.
    ok->frame(sui::sbutton::disabled_frame);
    frame();
    EXPECT_TRUE(sui_test::pixel_near(at(12, 12), {128, 128, 128, 255}));
    touch_begin(3, 12, 12);
    EXPECT_FALSE(ok->is_pressed());
    // The touch is ended so that the root holds no open touch when the test finishes.
    touch_end(3, 12, 12);
    // The test lets go of the panel before TearDown resets the loaded files.
    panel = clib::ref_ptr<sui::sbase>();
}

}  // namespace
