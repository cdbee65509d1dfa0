#pragma once
// Buttons and check boxes: components whose frames are their looks. A
// button grows to 1.1 times its size, kept centred, while a touch presses
// it, and ignores touches while frame 3 (its disabled look) is current. A
// check box steps to its next frame at the end of every tap on it. Neither
// plays its frames unless its record sets loop. Main thread only.
#include <cstdint>

#include "sui/widgets/scomponent.h"

namespace sui {

class sbutton : public scomponent {
public:
    // The frame that shows a disabled button.
    static constexpr int disabled_frame = 3;

    sbutton();

    bool on_touch_begin(const stouch_list& touches) override;
    bool on_touch_move(const stouch_list& touches) override;
    bool on_touch_cancel(const stouch_list& touches) override;
    bool on_touch_end(const stouch_list& touches) override;

    bool is_pressed() const { return pressed_; }
    int get_press_offset_x() const { return press_x_; }
    int get_press_offset_y() const { return press_y_; }

protected:
    void press();
    // Scale 1 and the position from before the press; nothing when no
    // press is in effect.
    void release_press();

    std::int32_t press_x_ = 0;
    std::int32_t press_y_ = 0;
    bool pressed_ = false;
};

class scheckbox : public scomponent {
public:
    explicit scheckbox(std::uint32_t type = sui_type_checkbox);

    bool on_touch_begin(const stouch_list& touches) override;
    bool on_touch_end(const stouch_list& touches) override;
};

}  // namespace sui
