// How a list scrolls: the damped display of an overshoot, which offsets a
// drag or a movement may take, the drag itself, flings, the return to an
// end and the touch handlers around them.
// The arithmetic along the scroll direction (size: the list's height or
// width; content: the items' extent) is shared with the rich text box.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "clib/base/saturate.h"
#include "clib/base/tick.h"
#include "core/held.h"
#include "sui/widgets/list_scroll.h"
#include "sui/widgets/slist.h"

namespace sui {

namespace {

std::uint32_t now_ms32() { return static_cast<std::uint32_t>(clib::get_tick()); }

int clamp_int(long long v) { return clib::saturate_cast<int>(v); }

}  // namespace

void slist::update_display_offset() { display_along() = scroll_display_offset(*this, scroll_size(), scroll_content()); }

bool slist::accepts(int n) const { return scroll_accepts(*this, n, scroll_size(), scroll_content()); }

void slist::clamp_target(int t, int* result) {
    if (result) *result = scroll_clamp_target(*this, t, scroll_size(), scroll_content());
}

bool slist::return_to_end() { return scroll_return_to_end(*this, scroll_size(), scroll_content()); }

bool slist::stop_test() { return scroll_should_stop(*this, display_along(), scroll_size(), scroll_content()); }

void slist::stop_and_report() {
    if (!is_move_) return;
    stop_move();
    call_move_end(this);
}

void slist::update_move() {
    auto self = clib::keep_alive(this);
    const std::int64_t now = clib::get_tick();
    const int n = offset_at(now);
    if (accepts(n)) {
        real_distance = n;
        is_layout_dirty_ = true;
    }
    child_layout();
    if (!ended_at(now) && (returning || !stop_test())) return;
    is_move_ = false;
    returning = false;
    if (!return_to_end()) call_move_end(this);
}

// Dragging -------------------------------------------------------------------

void slist::reset_drag() {
    dragging_ = false;
    drag_delta_ = 0.0f;
    drag_accepted_ = false;
    last_x_ = last_y_ = prev_x_ = prev_y_ = 0.0f;
    touch_flag_ = true;
    move_interval = 0;
    last_move_time = 0;
}

void slist::begin_tracking(const stouch_list& touches) {
    reset_drag();
    if (!touches.empty()) {
        const stouch& t = touches.front();
        tracked_id_ = t.id;
        last_x_ = t.cur_x;
        last_y_ = t.cur_y;
        prev_x_ = t.pre_x;
        prev_y_ = t.pre_y;
        touch_flag_ = t.flag != 0;
    }
    last_move_time = now_ms32();
}

bool slist::drag_step(const stouch_list& touches) {
    drag_delta_ = 0.0f;
    auto it = std::find_if(touches.begin(), touches.end(), [&](const stouch& t) { return t.id == tracked_id_; });
    if (it == touches.end()) return false;
    const float delta = scrolls_vertically() ? it->cur_y - last_y_ : it->cur_x - last_x_;
    if (!dragging_) {
        // The threshold counts from where the touch began.
        if (std::fabs(delta) <= static_cast<float>(move_action_length)) return false;
        dragging_ = true;
    }
    drag_delta_ = delta;
    last_x_ = it->cur_x;
    last_y_ = it->cur_y;
    prev_x_ = it->pre_x;
    prev_y_ = it->pre_y;
    touch_flag_ = it->flag != 0;
    const std::uint32_t now = now_ms32();
    if (last_move_time != 0) move_interval = static_cast<int>(now - last_move_time);
    last_move_time = now;
    return true;
}

void slist::apply_drag(bool release) {
    if (!dragging_) return;
    auto self = clib::keep_alive(this);
    is_clip_ = false;
    stop_and_report();
    returning = false;
    is_layout_dirty_ = true;
    if (!release) {
        // The content follows the touch one to one.
        const int n = clamp_int(static_cast<long long>(real_distance) + static_cast<long long>(drag_delta_));
        target = n;
        drag_accepted_ = accepts(n);
        if (drag_accepted_) real_distance = n;
    }
    // On release the last step's distance is already applied: the content
    // stays where the touch left it.
    child_layout();
    if (!release) return;
    bool started = false;
    if (move_interval != 0 && drag_delta_ != 0.0f && drag_accepted_) {
        if (!scroll_end_check(real_distance, scroll_size(), scroll_content()).over) {
            // Pixels per millisecond over the last step; none after a rest.
            const float velocity = scroll_fling_velocity(drag_delta_, move_interval, last_move_time, now_ms32());
            if (velocity != 0.0f) {
                move_vvt(velocity, 0.0f, static_cast<unsigned int>(std::max(fling_time, 0)));
                started = is_move_;
            }
        }
    }
    if (!started) return_to_end();
    reset_drag();
}

// Touches --------------------------------------------------------------------

bool slist::on_touch_begin(const stouch_list& touches) {
    if (!hit_test_touches(touches)) return false;
    auto self = clib::keep_alive(this);
    if (begin_script_takes(touches)) return true;
    renew_touch_child(touches);
    begin_tracking(touches);
    stop_and_report();
    return true;
}

bool slist::on_touch_move(const stouch_list& touches) {
    return hit_test_touches(touches) && scomponent::on_touch_move(touches);
}

bool slist::drag_content(const stouch_list& touches) {
    if (!move_ || !drag_step(touches)) return false;
    cancel_touch_child(touches);
    apply_drag(false);
    return true;
}

bool slist::pass_move_to_child(const stouch_list& touches) {
    if (!touch_child_) return false;
    clib::ref_ptr<sbase> child = clib::ref_ptr<sbase>::share(touch_child_);
    if (child->hit_test_touches(touches)) {
        child->on_touch_move(touches);
    } else {
        cancel_touch_child(touches);
        renew_touch_child(touches);
    }
    return true;
}

bool slist::on_touch_cancel(const stouch_list& touches) {
    auto self = clib::keep_alive(this);
    apply_drag(true);
    cancel_script_result(touches);
    cancel_touch_child(touches);
    reset_drag();
    return true;
}

bool slist::on_touch_end(const stouch_list& touches) {
    auto self = clib::keep_alive(this);
    if (!hit_test_touches(touches)) {
        on_touch_cancel(touches);
        return true;
    }
    apply_drag(true);
    // A child that took the end leaves the list's result false.
    if (end_touch_child(touches)) return false;
    return end_script_result(touches);
}

}  // namespace sui
