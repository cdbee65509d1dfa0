// The rich text box under touches: the elements and frame widgets take
// touches first; otherwise a vertical drag past the threshold scrolls the
// lines, a quick release flings them and an overshoot glides back.
#include <cmath>
#include <limits>

#include "clib/base/saturate.h"
#include "clib/base/tick.h"
#include "sui/list_scroll.h"
#include "sui/srichbox.h"

namespace sui {

namespace {

// Converts through saturate_int, so a large float move stays within int.
int whole(float v) { return clib::saturate_int(v); }

}  // namespace

// The lines' elements are asked in line order and the first hit wins. Only then are the frame
// widgets asked, through scomponent.
sbase* srichbox::touch_child(const stouch_list& touches) {
    // Asking a line can run scripts that rebuild lines_. A changed generation after any call means
    // the lines were replaced.
    const std::uint32_t generation = lines_generation_;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        sbase* w = lines_[i]->touch_child(touches);
        // A script emptied the box: what it found is gone with the lines.
        if (generation != lines_generation_) return nullptr;
        if (w) return w;
    }
    return scomponent::touch_child(touches);
}

// All line elements in line order, followed by the frame's candidates.
std::vector<sbase*> srichbox::drop_candidates() const {
    std::vector<sbase*> out;
    for (const srichbox_line* line : lines_)
        for (std::size_t i = 0; i < line->get_count(); ++i) out.push_back(line->get_element(i));
    const std::vector<sbase*> frame = scomponent::drop_candidates();
    out.insert(out.end(), frame.begin(), frame.end());
    return out;
}

// last_move_time = 0 marks that no step is timed yet, so drag_step leaves move_interval at 0 until
// a time exists.
void srichbox::reset_drag() {
    dragging_ = false;
    delta_ = 0;
    last_accepted_ = false;
    last_x_ = last_y_ = prev_x_ = prev_y_ = 0.0f;
    touch_flag_ = true;
    move_interval = 0;
    last_move_time = 0;
}

void srichbox::track_first(const stouch_list& touches) {
    if (touches.empty()) return;
    const stouch& t = touches.front();
    touch_id_ = t.id;
    last_x_ = t.cur_x;
    last_y_ = t.cur_y;
    prev_x_ = t.pre_x;
    prev_y_ = t.pre_y;
    touch_flag_ = t.flag != 0;
}

// Uses the last touch with the tracked id and measures vertical movement in whole pixels. Until
// dragging starts, last_y_ stays at the press point, so the threshold counts the total movement.
// For example, with a threshold of 10, moves of 4 and then 8 pixels give 4 (ignored) and then 12,
// which starts the drag with delta 12.
bool srichbox::drag_step(const stouch_list& touches) {
    delta_ = 0;
    const stouch* t = nullptr;
    for (const stouch& candidate : touches)
        if (candidate.id == touch_id_) t = &candidate;
    if (!t) return false;
    const int delta = whole(t->cur_y - last_y_);
    if (!dragging_ && std::abs(static_cast<long long>(delta)) <= drag_threshold) return false;
    dragging_ = true;
    delta_ = delta;
    last_x_ = t->cur_x;
    last_y_ = t->cur_y;
    prev_x_ = t->pre_x;
    prev_y_ = t->pre_y;
    touch_flag_ = t->flag != 0;
    const auto now = static_cast<std::uint32_t>(clib::get_tick());
    // The interval runs between accepted steps. Unsigned subtraction keeps it right across a tick
    // wrap.
    if (last_move_time != 0) move_interval = static_cast<int>(now - last_move_time);
    last_move_time = now;
    return true;
}

// While moving, adds each step's delta to real_distance if scroll_accepts allows it. On release,
// decides between a fling and a return to an end.
void srichbox::apply_drag(bool release) {
    if (!dragging_) return;
    stop_move();
    returning = false;
    is_layout_dirty_ = true;
    if (!release) {
        const long long sum = static_cast<long long>(real_distance) + delta_;
        const int n = clib::saturate_cast<int>(sum);
        // target keeps the wanted offset even when the step is refused.
        target = n;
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
        // A fling needs the last step to be timed, non-zero, accepted, and to end inside the ends.
        const float v = scroll_fling_velocity(static_cast<float>(delta_), move_interval, last_move_time,
                                              static_cast<std::uint32_t>(clib::get_tick()));
        if (v != 0.0f && fling_time > 0) move_vvt(v, 0.0f, static_cast<unsigned int>(fling_time));
    }
    // Covers every case where no fling is running, including a fling that did not start.
    if (!is_move()) scroll_return_to_end(*this, height_, all_height_);
    reset_drag();
}

bool srichbox::on_touch_begin(const stouch_list& touches) {
    if (!hit_test_touches(touches)) return false;
    clib::ref_ptr<sbase> self = clib::ref_ptr<sbase>::share(this);
    track_first(touches);
    bool out = false;
    if (call_script_begin(touches, &out) && out) return true;
    set_touch_child(nullptr);
    // reset_drag zeroes the tracked positions, so the first touch is recorded again next.
    reset_drag();
    track_first(touches);
    // Stamps the press time, so the first drag step's interval counts from here.
    last_move_time = static_cast<std::uint32_t>(clib::get_tick());
    // A new press stops any running fling or glide back.
    stop_move();
    set_touch_child(touch_child(touches));
    if (touch_child_) return true;
    // Without a child, the box claims the touch only when it has move or end scripts or can
    // scroll.
    return !script_move_.empty() || !script_end_.empty() || move_;
}

bool srichbox::on_touch_move(const stouch_list& touches) {
    if (!hit_test_touches(touches)) return false;
    clib::ref_ptr<sbase> self = clib::ref_ptr<sbase>::share(this);
    bool out = false;
    if (call_script_move(touches, &out) && out) {
        cancel_touch_child(touches);
        return true;
    }
    // A scroll drag takes the touch over, so the child is cancelled first.
    if (move_ && drag_step(touches)) {
        cancel_touch_child(touches);
        apply_drag(false);
        return true;
    }
    if (!touch_child_) return false;
    clib::ref_ptr<sbase> child = clib::ref_ptr<sbase>::share(touch_child_);
    // The child gets the move without a hit test of its own.
    child->on_touch_move(touches);
    return true;
}

bool srichbox::on_touch_cancel(const stouch_list& touches) {
    clib::ref_ptr<sbase> self = clib::ref_ptr<sbase>::share(this);
    // A cancel still ends the drag as a release, so an overshoot glides back.
    apply_drag(true);
    bool out = false;
    call_script_canel(touches, &out);
    cancel_touch_child(touches);
    reset_drag();
    return true;
}

bool srichbox::on_touch_end(const stouch_list& touches) {
    // A touch that ends outside the box is handled as a cancel.
    if (!hit_test_touches(touches)) return on_touch_cancel(touches);
    clib::ref_ptr<sbase> self = clib::ref_ptr<sbase>::share(this);
    apply_drag(true);
    if (touch_child_) {
        clib::ref_ptr<sbase> child = clib::ref_ptr<sbase>::adopt(touch_child_);
        // touch_child_ is cleared before the child's handler runs, so calls made from it see no
        // child.
        touch_child_ = nullptr;
        child->on_touch_end(touches);
    }
    bool out = false;
    // The result comes only from the end script; the child's return value is ignored.
    return call_script_end(touches, &out) && out;
}

}  // namespace sui
