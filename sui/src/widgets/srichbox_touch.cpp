// The rich text box under touches: the elements and frame widgets take
// touches first; otherwise a vertical drag past the threshold scrolls the
// lines, a quick release flings them and an overshoot glides back.
#include <cmath>
#include <limits>

#include "clib/base/saturate.h"
#include "clib/base/tick.h"
#include "sui/widgets/list_scroll.h"
#include "sui/widgets/srichbox.h"

namespace sui {

namespace {

// Saturates instead of overflowing on huge float distances.
int whole(float v) { return clib::saturate_int(v); }

}  // namespace

std::vector<sbase*> srichbox::touch_candidates() const {
    std::vector<sbase*> out;
    for (const srichbox_line* line : lines_)
        for (std::size_t i = 0; i < line->get_count(); ++i) out.push_back(line->get_element(i));
    const std::vector<sbase*> frame = scomponent::touch_candidates();
    out.insert(out.end(), frame.begin(), frame.end());
    return out;
}

bool srichbox::offers_touch_to(const sbase* w) const {
    for (const srichbox_line* line : lines_)
        for (std::size_t i = 0; i < line->get_count(); ++i)
            if (line->get_element(i) == w) return true;
    return scomponent::offers_touch_to(w);
}

void srichbox::reset_drag() {
    dragging_ = false;
    delta_ = 0;
    last_accepted_ = false;
    last_x_ = last_y_ = prev_x_ = prev_y_ = 0.0f;
    // The flag defaults to true when no touch is tracked.
    touch_flag_ = true;
    move_interval = 0;
    last_move_time = 0;
}

void srichbox::track_first(const stouch_list& touches) {
    // Only the first touch is tracked; an empty list leaves the state as it was.
    if (touches.empty()) return;
    const stouch& t = touches.front();
    touch_id_ = t.id;
    last_x_ = t.cur_x;
    last_y_ = t.cur_y;
    prev_x_ = t.pre_x;
    prev_y_ = t.pre_y;
    touch_flag_ = t.flag != 0;
}

bool srichbox::drag_step(const stouch_list& touches) {
    delta_ = 0;
    const stouch* t = nullptr;
    for (const stouch& candidate : touches)
        if (candidate.id == touch_id_) t = &candidate;
    if (!t) return false;
    const int delta = whole(t->cur_y - last_y_);
    // Until dragging starts, last_y_ is not updated, so small moves add up from the touch start:
    // with threshold 10, moves of 4 and then 12 in total start the drag on the second step. Once
    // dragging, every step counts.
    if (!dragging_ && std::abs(static_cast<long long>(delta)) <= drag_threshold) return false;
    dragging_ = true;
    delta_ = delta;
    last_x_ = t->cur_x;
    last_y_ = t->cur_y;
    prev_x_ = t->pre_x;
    prev_y_ = t->pre_y;
    touch_flag_ = t->flag != 0;
    const auto now = static_cast<std::uint32_t>(clib::get_tick());
    // Unsigned subtraction keeps the interval right across tick wrap-around; on_touch_begin sets
    // the start time, so the first step measures from the touch's start.
    if (last_move_time != 0) move_interval = static_cast<int>(now - last_move_time);
    last_move_time = now;
    return true;
}

void srichbox::apply_drag(bool release) {
    if (!dragging_) return;
    // Any running scroll motion stops under the finger.
    stop_move();
    returning = false;
    is_layout_dirty_ = true;
    if (!release) {
        // Summed in 64 bits and saturated, so a large offset cannot overflow.
        const long long sum = static_cast<long long>(real_distance) + delta_;
        const int n = clib::saturate_cast<int>(sum);
        target = n;
        // Whether the step was accepted is kept for the release, which flings only after an
        // accepted step.
        last_accepted_ = scroll_accepts(*this, n, height_, all_height_);
        if (last_accepted_) real_distance = n;
        child_layout();
        return;
    }
    // The last step's delta is already applied: the release only decides
    // what follows, from that step's speed.
    child_layout();
    // A quick release inside the ends flings on; otherwise, or when the
    // fling starts nothing, an overshoot glides back.
    if (move_interval != 0 && delta_ != 0 && last_accepted_ &&
        !scroll_end_check(real_distance, height_, all_height_).over) {
        const float v = scroll_fling_velocity(static_cast<float>(delta_), move_interval, last_move_time,
                                              static_cast<std::uint32_t>(clib::get_tick()));
        // A fling starts only with a nonzero speed and a positive fling time.
        if (v != 0.0f && fling_time > 0) move_vvt(v, 0.0f, static_cast<unsigned int>(fling_time));
    }
    // With no motion started, an overshoot glides back to the nearest end.
    if (!is_move()) scroll_return_to_end(*this, height_, all_height_);
    reset_drag();
}

bool srichbox::on_touch_begin(const stouch_list& touches) {
    if (!hit_test_touches(touches)) return false;
    auto self = clib::keep_alive(this);
    // Tracked before the script check so the begin script sees this touch.
    track_first(touches);
    if (begin_script_takes(touches)) return true;
    reset_drag();
    // reset_drag cleared the tracked positions, so the first touch is tracked again.
    track_first(touches);
    last_move_time = static_cast<std::uint32_t>(clib::get_tick());
    stop_move();
    if (renew_touch_child(touches)) return true;
    // The box claims the touch if a child took it, or if move scripts or dragging are enabled.
    return !script_move_.empty() || !script_end_.empty() || move_;
}

bool srichbox::on_touch_move(const stouch_list& touches) {
    return hit_test_touches(touches) && scomponent::on_touch_move(touches);
}

bool srichbox::drag_content(const stouch_list& touches) {
    // A drag that passed the threshold takes the touch away from the child that had it.
    if (!move_ || !drag_step(touches)) return false;
    cancel_touch_child(touches);
    apply_drag(false);
    return true;
}

bool srichbox::on_touch_cancel(const stouch_list& touches) {
    auto self = clib::keep_alive(this);
    // A cancel still finishes a drag, which may fling or glide back.
    apply_drag(true);
    cancel_script_result(touches);
    cancel_touch_child(touches);
    reset_drag();
    return true;
}

bool srichbox::on_touch_end(const stouch_list& touches) {
    // A release outside the box counts as a cancel.
    if (!hit_test_touches(touches)) return on_touch_cancel(touches);
    auto self = clib::keep_alive(this);
    apply_drag(true);
    end_touch_child(touches);
    return end_script_result(touches);
}

}  // namespace sui
