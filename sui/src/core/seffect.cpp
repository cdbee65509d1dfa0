/*
 * Timed effects applied to one UI element: show, hide, pause, run a script, move, fade alpha and
 * scale. Each effect holds a reference to its target and measures time from its first step using
 * the shared UI clock. step returns true once the effect is done. Successor effects are only
 * recorded here, for the runner to start. Interpolating effects read the target's starting state
 * on their first step.
 */
#include "sui/core/seffect.h"

#include <algorithm>

#include "clib/base/saturate.h"
#include "sui/core/sabstract.h"
#include "sui/core/sbase.h"
#include "sui/core/script_bridge.h"
#include "sui/core/smanager.h"

namespace sui {

// A negative duration becomes 0, which makes progress report 1 at once.
seffect_base::seffect_base(sabstract* target, int duration) : duration_(duration < 0 ? 0 : duration), target_(target) {
    if (target_) target_->add_ref();
}

seffect_base::~seffect_base() {
    if (target_) target_->del_ref();
}

void seffect_base::add_successor(seffect_base* e) {
    if (std::find(successors_.begin(), successors_.end(), e) == successors_.end()) successors_.push_back(e);
}

void seffect_base::remove_successor(seffect_base* e) {
    successors_.erase(std::remove(successors_.begin(), successors_.end(), e), successors_.end());
}

// The first call records the start time and returns 0, so timing begins at the first step, not at
// construction. Unsigned subtraction keeps the difference right across clock wrap: a start of
// 4294967290 and a now of 10 give 16.
std::int32_t seffect_base::elapsed() {
    const std::uint32_t now = smanager::get_cur_time();
    if (!started_) {
        started_ = true;
        start_time_ = now;
        return 0;
    }
    return static_cast<std::int32_t>(now - start_time_);
}

// Example: duration 400 and elapsed 100 give 0.25; an elapsed of 500 is clamped to 1.
float seffect_base::progress(std::int32_t elapsed) const {
    if (duration_ == 0) return 1.0f;
    const float p = static_cast<float>(static_cast<double>(elapsed) / static_cast<double>(duration_));
    return p > 1.0f ? 1.0f : p;
}

namespace {

// from + trunc(p x (to - from)), the difference and the sum taken in 64 bits
// and the result saturated: scripts give both ends as any int.
std::int32_t between(std::int32_t from, std::int32_t to, float p) {
    // Example: from 10, to 110, p 0.25 gives a span of 100, a step of 25 and a result of 35.
    const float span = static_cast<float>(std::int64_t{to} - from);
    return clib::saturate_cast<std::int32_t>(std::int64_t{from} + clib::saturate_cast<std::int64_t>(p * span));
}

}  // namespace

bool seffect_show::step() {
    // Waits out the whole duration, then places the target if a position was given and shows it.
    if (elapsed() < duration_) return false;
    if (has_position_) target_->set_position(x_, y_);
    target_->show();
    return true;
}

bool seffect_hide::step() {
    if (elapsed() < duration_) return false;
    target_->hide();
    return true;
}

bool seffect_pause::step() { return elapsed() >= duration_; }

bool seffect_execute::step() {
    const float p = progress(elapsed());
    if (duration_ != 0 && p < 1.0f) return false;
    // The script runs once, on the step where the duration has passed; an empty name skips the
    // call.
    if (!name_.empty()) bridge::call_script_execute(target_, name_.c_str());
    return true;
}

bool seffect_move::step() {
    const bool first = first_step();
    const float p = progress(elapsed());
    if (first) {
        // The move starts from wherever the target is on the first step, not where it was when the
        // effect was made.
        start_x_ = target_->get_x();
        start_y_ = target_->get_y();
    }
    cur_x_ = between(start_x_, target_x_, p);
    cur_y_ = between(start_y_, target_y_, p);
    target_->set_position(cur_x_, cur_y_);
    return p >= 1.0f;
}

bool seffect_alpha::step() {
    const bool first = first_step();
    const float p = progress(elapsed());
    // saved_ keeps the alpha the target had before the effect started.
    if (first) saved_ = target_->get_alpha();
    cur_ = between(from_, to_, p);
    // The value is capped at 255 from above before it is written.
    target_->set_alpha_field(cur_ < 255 ? cur_ : 255);
    return p >= 1.0f;
}

bool seffect_scale::step() {
    const bool first = first_step();
    const float p = progress(elapsed());
    if (first) {
        saved_x_ = target_->get_scale_x();
        saved_y_ = target_->get_scale_y();
    }
    // Scale is interpolated directly in float, with no saturation.
    cur_x_ = from_x_ + p * (to_x_ - from_x_);
    cur_y_ = from_y_ + p * (to_y_ - from_y_);
    target_->set_scale_fields(cur_x_, cur_y_);
    return p >= 1.0f;
}

}  // namespace sui
