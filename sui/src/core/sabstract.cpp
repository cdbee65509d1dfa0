/*
 * Gives a UI object a position, an alpha and a chain of timed effects. Each builder (move, show,
 * hide, alpha, pause, scale, execute) creates an effect bound to this object and passes it, with
 * the caller's prev value, to the effect manager created in the constructor. The builder returns
 * whatever the manager returns. Start, stop and clear are forwarded to the manager unchanged. The
 * object holds one reference to the manager and drops it on destruction.
 */
#include "sui/core/sabstract.h"

#include "sui/core/seffect.h"
#include "sui/core/seffect_manager.h"

namespace sui {

sabstract::sabstract() : effects_(new seffect_manager(this)) {}

// The manager is told to forget its owner before this object's reference is dropped, so that step
// happens while the manager is certainly still alive.
sabstract::~sabstract() {
    if (effects_) {
        effects_->forget_owner();
        effects_->del_ref();
    }
}

void sabstract::set_position(int x, int y) {
    x_ = x;
    y_ = y;
}

// alpha_ is clamped to 0..255 before scaling: 300 gives 1.0, -5 gives 0.0, and 128 gives about
// 0.502.
float sabstract::alpha_factor() const {
    const int a = alpha_ < 0 ? 0 : (alpha_ > 255 ? 255 : alpha_);
    return static_cast<float>(a) / 255.0f;
}

void sabstract::start_effect() { effects_->start_effect(); }
void sabstract::stop_effect() { effects_->stop_effect(); }
void sabstract::clear_effect() { effects_->clear_effect(); }

// prev goes to the manager together with the new effect, and the returned value is the manager's,
// so callers can pass one call's result into the next.
long sabstract::move_to(long prev, int x, int y, int time) {
    return effects_->add(new seffect_move(this, time, x, y), prev);
}

long sabstract::show(long prev, int x, int y, int time) {
    return effects_->add(new seffect_show(this, time, x, y, true), prev);
}

// Without a position, the show effect gets 0, 0 and a false flag, unlike the positioned overload,
// which passes true.
long sabstract::show(long prev, int time) { return effects_->add(new seffect_show(this, time, 0, 0, false), prev); }

long sabstract::hide(long prev, int time) { return effects_->add(new seffect_hide(this, time), prev); }

long sabstract::alpha(long prev, int from, int to, int time) {
    return effects_->add(new seffect_alpha(this, time, from, to), prev);
}

long sabstract::pause(long prev, int time) { return effects_->add(new seffect_pause(this, time), prev); }

long sabstract::scale(long prev, float from_x, float from_y, float to_x, float to_y, int time) {
    return effects_->add(new seffect_scale(this, time, from_x, from_y, to_x, to_y), prev);
}

long sabstract::execute(long prev, const char* name, int time) {
    return effects_->add(new seffect_execute(this, time, name), prev);
}

}  // namespace sui
