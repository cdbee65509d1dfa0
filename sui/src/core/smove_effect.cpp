#include "sui/core/smove_effect.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "clib/base/saturate.h"
#include "clib/base/tick.h"
#include "sui/core/script_bridge.h"

namespace sui {
namespace {

// base + delta truncated toward zero, saturating. Velocities and
// accelerations are floats, which hold values such as 0.0002 only
// approximately: a delta within a thousandth of a pixel of a whole one
// counts as that whole pixel, so that a movement ends on its target rather
// than one pixel short of it.
int add_offset(int base, double delta) {
    const double whole = std::nearbyint(delta);
    if (std::fabs(delta - whole) < 1e-3) delta = whole;
    return clib::saturate_int(static_cast<double>(base) + clib::saturate_int(delta));
}

int to_duration(unsigned int time) { return clib::saturate_int(static_cast<double>(time)); }

std::uint64_t now_ms() { return static_cast<std::uint64_t>(clib::get_tick()); }

}  // namespace

void smove_effect::move_effect(int from, int to, unsigned int time, float speed) {
    if (to == from) return;
    uniform = true;
    const double span = static_cast<double>(to) - from;
    if (time != 0) {
        duration = to_duration(time);
        velocity = static_cast<float>(span / time);
        start_offset = real_distance = from;
        target = to;
        is_move_ = true;
        start_time = now_ms();
        const int c = clamp(to);
        if (c != to && c != from)
            duration = clib::saturate_int((static_cast<double>(c) - from) / velocity);
        else if (c == from)
            is_move_ = false;
        return;
    }
    if (speed == 0.0f) return;
    duration = clib::saturate_int(span / speed);
    velocity = speed;
    if (duration < 1) return;
    real_distance = start_offset = from;
    is_move_ = true;
    start_time = now_ms();
    target = to;
    const int c = clamp(to);
    if (c != to && c != from) {
        duration = clib::saturate_int((static_cast<double>(c) - from) / speed);
        target = c;
    } else if (c == from) {
        is_move_ = false;
    }
}

void smove_effect::start_accelerated(int from, float v, float a, int time) {
    uniform = false;
    start_offset = from;
    real_distance = from;
    velocity = v;
    acceleration = a;
    duration = time;
    is_move_ = true;
    start_time = now_ms();
}

void smove_effect::move_svt(int from, int to, float v, unsigned int time) {
    if (time == 0) return;
    const int c = clamp(to);
    if (c == from) {
        target = from;
        return;
    }
    const double t = time;
    const double d = static_cast<double>(c) - from;
    start_accelerated(from, v, static_cast<float>(2.0 * (d - v * t) / (t * t)), to_duration(time));
    target = c;
}

void smove_effect::move_sat(int from, int to, float a, unsigned int time) {
    if (time == 0) return;
    const int c = clamp(to);
    if (c == from) return;
    start_accelerated(from, static_cast<float>(-(static_cast<double>(time) * a)), a, to_duration(time));
    target = c;
}

void smove_effect::move_sva(int from, int to, float v, float a) {
    if (a == 0.0f) return;
    const int c = clamp(to);
    target = c;
    if (c == from) return;
    // d = v·t + a·t²/2; the movement stops on its first arrival, the
    // smallest positive root. A negative discriminant gives NaN roots, which
    // are not positive: nothing starts.
    const double d = static_cast<double>(c) - from;
    const double root = std::sqrt(4.0 * v * v + 8.0 * a * d);
    double t = -1.0;
    for (double r : {(-2.0 * v + root) / (2.0 * a), (-2.0 * v - root) / (2.0 * a)})
        if (r > 0.0 && (t < 0.0 || r < t)) t = r;
    if (!(t > 0.0)) return;
    start_accelerated(from, v, a, clib::saturate_int(t));
}

void smove_effect::move_vat(float v, float a, unsigned int time) {
    if (a == 0.0f || time == 0) return;
    const double t = time;
    start_accelerated(real_distance, v, a, to_duration(time));
    target = add_offset(start_offset, t * v + 0.5 * a * t * t);
    const int c = clamp(target);
    if (c == target) {
        if (target == start_offset) is_move_ = false;
        return;
    }
    if (c == start_offset) {
        is_move_ = false;
        return;
    }
    // The first arrival at the limited target: the smallest positive root
    // of d = v·t + a·t²/2. None (the target is never reached): nothing runs.
    const double d = static_cast<double>(c) - start_offset;
    const double disc = 4.0 * v * v + 8.0 * a * d;
    if (disc < 0.0) {
        is_move_ = false;
        return;
    }
    const double r1 = (-2.0 * v + std::sqrt(disc)) / (2.0 * a);
    const double r2 = (-2.0 * v - std::sqrt(disc)) / (2.0 * a);
    double first = -1.0;
    for (double r : {r1, r2})
        if (r > 0.0 && (first < 0.0 || r < first)) first = r;
    if (first < 0.0) {
        is_move_ = false;
        return;
    }
    duration = clib::saturate_int(first);
}

void smove_effect::clamp_vv(float vs, float ve) {
    const int c = clamp(target);
    if (c != target && c != start_offset && static_cast<double>(vs) + ve != 0.0)
        duration = clib::saturate_int(2.0 * (static_cast<double>(c) - start_offset) / (static_cast<double>(vs) + ve));
    if (c == start_offset) is_move_ = false;
}

void smove_effect::move_vvt(float vs, float ve, unsigned int time) {
    if (time == 0 || vs == ve) return;
    const double t = time;
    const double a = (static_cast<double>(ve) - vs) / t;
    start_accelerated(real_distance, vs, static_cast<float>(a), to_duration(time));
    // v·t + a·t²/2 with a = (ve - vs)/t, in the form that rounds least.
    target = add_offset(start_offset, t * (static_cast<double>(vs) + ve) / 2.0);
    clamp_vv(vs, ve);
}

void smove_effect::move_vva(float vs, float ve, float a) {
    if (a == 0.0f || vs == ve) return;
    // The time to go from vs to ve. A negative one (the acceleration points
    // away from ve) or none at all (NaN) is a movement that cannot happen.
    const double dt = (static_cast<double>(ve) - vs) / a;
    if (!(dt >= 0.0)) return;
    const int dur = clib::saturate_int(dt);
    start_accelerated(real_distance, vs, a, dur);
    const double t = dur;
    target = add_offset(start_offset, vs * t + 0.5 * a * t * t);
    clamp_vv(vs, ve);
}

int smove_effect::offset_at(std::int64_t now) const {
    const std::int64_t elapsed = now - static_cast<std::int64_t>(start_time);
    const double t = static_cast<double>(std::min<std::int64_t>(std::max<std::int64_t>(elapsed, 0), duration));
    if (uniform) return add_offset(start_offset, t * velocity);
    return add_offset(start_offset, t * velocity + 0.5 * acceleration * t * t);
}

bool smove_effect::ended_at(std::int64_t now) const {
    return now - static_cast<std::int64_t>(start_time) >= duration;
}

void smove_effect::call_move_end(sbase* host) {
    if (move_end_script.empty() || !host) return;
    bridge::call_script_move_end(host, move_end_script.c_str());
}

}  // namespace sui
