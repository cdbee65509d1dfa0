/*
 * Computes the scroll effect of a list: fling speed, rubber-band damping past either end, whether
 * a new distance is accepted, clamping of scroll targets, and the animated return to the nearest
 * end. Every function reads an smove_effect whose real_distance is the raw offset. A positive
 * offset lies past the start. A negative one lies past the far end once content plus the offset is
 * less than size. size and content are widened to 64 bits before they are combined, and
 * saturate_cast brings the result back into int.
 */
#include "sui/widgets/list_scroll.h"

#include <algorithm>
#include <cstdint>

#include "clib/base/saturate.h"

namespace sui {

namespace {

// Where the far end lies: short content counts as filling the widget, so
// both ends behave alike when everything fits.
std::int64_t far_extent(int size, int content) { return std::max<std::int64_t>(size, content); }

}  // namespace

float scroll_fling_velocity(float delta, int interval, std::uint32_t last_move_time, std::uint32_t now) {
    // No fling when the interval is zero, since it is the divisor. There is also none when the
    // pointer rested at least fling_rest_limit_ms since its last move. The unsigned subtraction
    // stays correct across a wrap of the tick counter.
    if (interval == 0 || now - last_move_time >= fling_rest_limit_ms) return 0.0f;
    return delta / static_cast<float>(interval);
}

// Gives the ease-out curve mb·(2t/ab − t²/ab²), which reaches max_overshoot at t = action_boundary
// with zero slope and stays there beyond. For example, with mb 40 and ab 100: t 50 gives 40 − 10 =
// 30, and t 100 gives 80 − 40 = 40.
int scroll_damping(int t, int max_overshoot, int action_boundary) {
    if (t <= 0) return 0;
    if (action_boundary <= 0 || t > action_boundary) return max_overshoot;
    const std::int64_t tt = t, mb = max_overshoot, ab = action_boundary;
    return clib::saturate_cast<int>(2 * tt * mb / ab - (mb * tt * tt) / (ab * ab));
}

int scroll_display_offset(const smove_effect& m, int size, int content) {
    const int d = m.real_distance;
    if (!m.need_boundary || d == 0) return d;
    if (d > 0) return scroll_damping(d, m.max_overshoot, m.action_boundary);
    // rest is where the far end settles: 0 when the content fits, size − content otherwise. gap is
    // how far d lies beyond it. For example, with size 100 and content 300, rest is −200, d −250
    // gives gap 50, and with mb 40 and ab 100 the result is −200 − 30 = −230.
    const std::int64_t rest = std::int64_t(size) - far_extent(size, content);
    const std::int64_t gap = rest - d;
    if (gap < 1) return d;
    if (gap < m.action_boundary)
        return clib::saturate_cast<int>(rest - scroll_damping(clib::saturate_cast<int>(gap), m.max_overshoot, m.action_boundary));
    return clib::saturate_cast<int>(rest - m.max_overshoot);
}

bool scroll_accepts(const smove_effect& m, int n, int size, int content) {
    if (!m.need_boundary) return true;
    if (n <= 0) {
        // size − n − far_extent equals rest − n, the overshoot n would have past the far end.
        // Within the boundary any n is taken; beyond it, only a move that does not go further out.
        if (std::int64_t(size) - n - far_extent(size, content) < m.action_boundary) return true;
        return n >= m.real_distance;
    }
    if (n <= m.action_boundary) return true;
    return n < m.real_distance;
}

int scroll_clamp_target(const smove_effect& m, int target, int size, int content) {
    if (!m.need_boundary) return target;
    const std::int64_t cur = m.real_distance;
    if (target < 0) {
        const std::int64_t bound = std::int64_t(size) - far_extent(size, content) - m.action_boundary;
        // A target beyond the far-end bound is pulled back to the bound, or to the current offset
        // if that is already further out, so a clamp never jumps the list outward.
        if (target < bound && cur > target) return clib::saturate_cast<int>(std::min(bound, cur));
    } else if (target > m.action_boundary && cur <= target) {
        return clib::saturate_cast<int>(std::max<std::int64_t>(m.action_boundary, cur));
    }
    return target;
}

// Returns whether d is past an end, with from = d and to = the resting offset. For example, with
// size 100 and content 300, d −250 leaves 50 < 100 showing, giving {true, −250, −200}. A d of −150
// is in range and is not over.
scroll_end scroll_end_check(int d, int size, int content) {
    scroll_end e;
    if (content <= size) {
        if (d != 0) e = {true, d, 0};
        return e;
    }
    if (d >= 1) return {true, d, 0};
    if (std::int64_t(content) + d >= size) return e;
    return {true, d, size - content};
}

bool scroll_return_to_end(smove_effect& m, int size, int content) {
    const int d = m.real_distance;
    const int time = m.move_return_time;
    if (d == 0 || time <= 0 || !m.need_boundary) return false;
    const scroll_end e = scroll_end_check(d, size, content);
    if (!e.over) return false;
    // Decelerating to rest: starting at velocity a·T and ending at 0 after
    // T covers a·T²/2 = to - from.
    const float t = static_cast<float>(time);
    // For example, returning from −250 to −200 over 200 time units gives a = 2·50/40000 = 0.0025,
    // so the start velocity a·T is 0.5.
    const float a = 2.0f * static_cast<float>(std::int64_t(e.to) - e.from) / (t * t);
    m.move_vvt(a * t, 0.0f, static_cast<unsigned int>(time));
    // returning is set only once move_vvt actually started a movement.
    if (!m.is_move()) return false;
    m.returning = true;
    return true;
}

bool scroll_should_stop(const smove_effect& m, int o, int size, int content) {
    if (!m.need_boundary) return false;
    const int d = m.real_distance;
    if (o >= m.max_overshoot && d >= m.max_overshoot) return true;
    // Past the start, both the shown offset o and the real distance must have reached
    // max_overshoot. Past the far end, d must lie beyond o, and o must sit at least max_overshoot
    // beyond rest.
    return o < 0 && d < o && std::int64_t(size) - o - far_extent(size, content) >= m.max_overshoot;
}

}  // namespace sui
