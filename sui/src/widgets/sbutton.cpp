/*
 * Touch handling for a button and a check box built on scomponent. A pressed button grows to 110%
 * and shifts left and up by a twentieth of its size. release_press moves it back by exactly the
 * stored offsets. Every handler that can reach a script keeps the widget alive across the call.
 * The check box moves to its next frame on a touch that ends on it.
 */
#include "sui/widgets/sbutton.h"

#include "sui/core/smanager.h"

namespace sui {

// Button ---------------------------------------------------------------------

sbutton::sbutton() : scomponent(sui_type_button, false) {}

void sbutton::press() {
    // Pressing twice is ignored, so the offsets are applied once. They are stored because integer
    // division, for example width 105 → 5, must be undone by the same amount.
    if (pressed_) return;
    pressed_ = true;
    press_x_ = width_ / 20;
    press_y_ = height_ / 20;
    set_scale(1.1f, 1.1f);
    set_position(x_ - press_x_, y_ - press_y_);
}

void sbutton::release_press() {
    if (!pressed_) return;
    pressed_ = false;
    set_scale(1.0f, 1.0f);
    set_position(x_ + press_x_, y_ + press_y_);
    press_x_ = 0;
    press_y_ = 0;
}

bool sbutton::on_touch_begin(const stouch_list& touches) {
    // A button showing its disabled frame refuses the touch, so no child or script sees it.
    if (cur_frame_ == disabled_frame) return false;
    if (!hit_test_touches(touches)) return false;
    auto self = clib::keep_alive(this);
    // When the begin script takes the touch, the button neither grows nor captures a child.
    if (begin_script_takes(touches)) return true;
    press();
    renew_touch_child(touches);
    return true;
}

bool sbutton::on_touch_move(const stouch_list& touches) {
    // A touch that leaves the button stays with it.
    if (!hit_test_touches(touches)) return true;
    bool out = false;
    if (call_script_move(touches, &out)) return out;
    return true;
}

bool sbutton::on_touch_cancel(const stouch_list& touches) {
    auto self = clib::keep_alive(this);
    release_press();
    cancel_touch_child(touches);
    bool out = false;
    if (call_script_canel(touches, &out)) return out;
    return true;
}

bool sbutton::on_touch_end(const stouch_list& touches) {
    auto self = clib::keep_alive(this);
    // The press is undone first: a script may have disabled the button
    // while it was held.
    release_press();
    if (cur_frame_ == disabled_frame) {
        cancel_touch_child(touches);
        return false;
    }
    // A touch that ends off the button is handled as a cancel, which also runs the cancel script,
    // and it reports false.
    if (!hit_test_touches(touches)) {
        on_touch_cancel(touches);
        return false;
    }
    end_touch_child(touches);
    return end_script_result(touches);
}

// Check box ------------------------------------------------------------------

scheckbox::scheckbox(std::uint32_t type) : scomponent(type, false) {}

bool scheckbox::on_touch_begin(const stouch_list& touches) {
    if (!hit_test_touches(touches)) return false;
    auto self = clib::keep_alive(this);
    if (begin_script_takes(touches)) return true;
    renew_touch_child(touches);
    return true;
}

bool scheckbox::on_touch_end(const stouch_list& touches) {
    // Ending off the box cancels through the base handler without changing the frame.
    if (!hit_test_touches(touches)) return scomponent::on_touch_cancel(touches);
    auto self = clib::keep_alive(this);
    // Another widget holding the touch-only capture keeps the box as it is.
    const sabstract* only = smanager::get_instance().get_script_touch_only();
    // The frame changes when no widget holds the touch-only capture, or when this box holds it.
    if (!only || only == static_cast<const sabstract*>(this)) next_frame();
    end_touch_child(touches);
    return end_script_result(touches);
}

}  // namespace sui
