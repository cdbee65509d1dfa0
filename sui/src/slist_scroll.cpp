// How a list scrolls: the damped display of an overshoot, which offsets a
// drag or a movement may take, the drag itself, flings, the return to an
// end and the touch handlers around them.
//
// Along the scroll direction: size is the list's height (width) and content
// the items' extent; d = real_distance is the scroll offset, 0 at the start,
// negative toward the end. Past the start d > 0; past the end the gap
// size - d - content is positive. MB = max_overshoot, AB = action_boundary.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "clib/base/tick.h"
#include "held.h"
#include "sui/slist.h"

namespace sui {

namespace {

std::uint32_t now_ms() { return static_cast<std::uint32_t>(clib::get_tick()); }

int clamp_int(long long v) {
    return static_cast<int>(std::max<long long>(std::numeric_limits<int>::min(),
                                                std::min<long long>(std::numeric_limits<int>::max(), v)));
}

}  // namespace

// f(t): the shown overshoot for t pixels past an end (0 < t <= AB), rising
// from 0 to MB and flattening out at t = AB.
int slist::damp(int t) const {
    const long long mb = max_overshoot, ab = action_boundary;
    if (t <= 0) return 0;
    if (t > ab) return max_overshoot;
    return clamp_int(2LL * t * mb / ab - mb * t * t / (ab * ab));
}

int slist::scroll_extent() const { return std::max(scroll_content(), scroll_size()); }

void slist::update_display_offset() {
    const long long d = real_distance;
    int& o = display_along();
    if (!need_boundary || d == 0) {
        o = real_distance;
        return;
    }
    if (d > 0) {
        o = damp(real_distance);
        return;
    }
    const long long rest = static_cast<long long>(scroll_size()) - scroll_extent();  // d at the end
    const long long gap = rest - d;
    if (gap < 1)
        o = real_distance;
    else if (gap < action_boundary)
        o = clamp_int(rest - damp(static_cast<int>(gap)));
    else
        o = clamp_int(rest - max_overshoot);
}

bool slist::accepts(int n) const {
    if (!need_boundary) return true;
    if (n <= 0) {
        const long long gap = static_cast<long long>(scroll_size()) - n - scroll_extent();
        return gap < action_boundary || n >= real_distance;
    }
    return n <= action_boundary || n < real_distance;
}

// A movement target past the action boundary, further out than the present
// offset, stops at the boundary (or where the offset already is, when that
// is further out): a strong fling runs into the elastic end like a weak one
// instead of not moving at all.
void slist::clamp_target(int t, int* result) {
    *result = t;
    if (!need_boundary) return;
    const long long cur = real_distance;
    if (t < 0) {
        const long long bound = static_cast<long long>(scroll_size()) - scroll_extent() - action_boundary;
        if (t < bound && cur > t) *result = clamp_int(std::min(bound, cur));
    } else if (t > action_boundary && cur <= t) {
        *result = clamp_int(std::max<long long>(action_boundary, cur));
    }
}

bool slist::end_check(int* from, int* to) const {
    const long long d = real_distance;
    const long long size = scroll_size(), content = scroll_content();
    if (content <= size) {
        if (d == 0) return false;
        *from = real_distance;
        *to = 0;
        return true;
    }
    if (d >= 1) {
        *from = real_distance;
        *to = 0;
        return true;
    }
    if (content + d >= size) return false;
    *from = real_distance;
    *to = clamp_int(size - content);
    return true;
}

bool slist::return_to_end() {
    const int time = move_return_time;
    if (real_distance == 0 || time <= 0) return false;
    int from = 0, to = 0;
    if (!end_check(&from, &to) || !need_boundary) return false;
    const double t = time;
    const float a = static_cast<float>(2.0 * (static_cast<double>(to) - from) / (t * t));
    move_vvt(static_cast<float>(a * t), 0.0f, static_cast<unsigned int>(time));
    returning = is_move_;
    return is_move_;
}

bool slist::stop_test() {
    if (!need_boundary) return false;
    const long long o = display_along(), d = real_distance;
    if (o >= max_overshoot && d >= max_overshoot) return true;
    return o < 0 && d < o && static_cast<long long>(scroll_size()) - o - scroll_extent() >= max_overshoot;
}

void slist::stop_and_report() {
    if (!is_move_) return;
    stop_move();
    call_move_end(this);
}

void slist::update_move() {
    clib::ref_ptr<sbase> self = clib::ref_ptr<sbase>::share(this);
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
    last_move_time = now_ms();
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
    const std::uint32_t now = now_ms();
    if (last_move_time != 0) move_interval = static_cast<int>(now - last_move_time);
    last_move_time = now;
    return true;
}

void slist::apply_drag(bool release) {
    if (!dragging_) return;
    clib::ref_ptr<sbase> self = clib::ref_ptr<sbase>::share(this);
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
        int from = 0, to = 0;
        if (!end_check(&from, &to)) {
            // Pixels per millisecond over the last step.
            const float velocity = drag_delta_ / static_cast<float>(move_interval);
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

void slist::cancel_touch_child(const stouch_list& touches) {
    if (!touch_child_) return;
    clib::ref_ptr<sbase> child = clib::ref_ptr<sbase>::adopt(touch_child_);
    touch_child_ = nullptr;
    child->on_touch_cancel(touches);
}

bool slist::on_touch_begin(const stouch_list& touches) {
    if (!hit_test_touches(touches)) return false;
    clib::ref_ptr<sbase> self = clib::ref_ptr<sbase>::share(this);
    bool out = false;
    if (call_script_begin(touches, &out) && out) return true;
    set_touch_child(nullptr);
    set_touch_child(touch_child(touches));
    begin_tracking(touches);
    stop_and_report();
    return true;
}

bool slist::on_touch_move(const stouch_list& touches) {
    if (!hit_test_touches(touches)) return false;
    clib::ref_ptr<sbase> self = clib::ref_ptr<sbase>::share(this);
    bool out = false;
    if (call_script_move(touches, &out) && out) {
        cancel_touch_child(touches);
        return true;
    }
    if (move_ && drag_step(touches)) {
        cancel_touch_child(touches);
        apply_drag(false);
        return true;
    }
    if (!touch_child_) return false;
    clib::ref_ptr<sbase> child = clib::ref_ptr<sbase>::share(touch_child_);
    if (child->hit_test_touches(touches)) {
        child->on_touch_move(touches);
    } else {
        cancel_touch_child(touches);
        set_touch_child(touch_child(touches));
    }
    return true;
}

bool slist::on_touch_cancel(const stouch_list& touches) {
    clib::ref_ptr<sbase> self = clib::ref_ptr<sbase>::share(this);
    apply_drag(true);
    bool out = false;
    call_script_canel(touches, &out);
    cancel_touch_child(touches);
    reset_drag();
    return true;
}

bool slist::on_touch_end(const stouch_list& touches) {
    clib::ref_ptr<sbase> self = clib::ref_ptr<sbase>::share(this);
    if (!hit_test_touches(touches)) {
        on_touch_cancel(touches);
        return true;
    }
    apply_drag(true);
    if (touch_child_) {
        clib::ref_ptr<sbase> child = clib::ref_ptr<sbase>::adopt(touch_child_);
        touch_child_ = nullptr;
        if (child->on_touch_end(touches)) return false;
    }
    bool out = false;
    return call_script_end(touches, &out) && out;
}

}  // namespace sui
