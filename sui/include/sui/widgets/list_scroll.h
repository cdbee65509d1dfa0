#pragma once
// The scroll arithmetic of the scrolling containers (lists, the rich text
// box) along their scroll direction: where the content shows for a scroll
// offset (with the elastic overshoot past an end), which new offsets a drag
// or a movement may store, how movement targets are limited, and the
// return to an end.
//
// size is the widget's extent along the scroll direction and content the
// extent of what it scrolls; d is the scroll offset (real_distance),
// negative while scrolled towards the far end. The state and the limits
// (max_overshoot MB, action_boundary AB, the boundary switch, the return
// time) are the movement mixin's.
#include <cstdint>

#include "sui/core/smove_effect.h"

namespace sui {

// The visible overshoot for an overshoot t of the scroll offset: 0 for
// t <= 0, 2·t·MB/AB - MB·t²/AB² (integer steps) up to AB, MB past it.
int scroll_damping(int t, int max_overshoot, int action_boundary);

// The display offset for the present scroll offset. Content shorter than
// the widget counts as filling it, so pulling short content up moves it up.
int scroll_display_offset(const smove_effect& m, int size, int content);

// Whether a drag or movement step may store the offset n.
bool scroll_accepts(const smove_effect& m, int n, int size, int content);

// The movement target hook: a target further than AB past an end, while
// the present offset lies on this side of it, stops at AB past the end (or
// at the present offset when that is further out). A strong fling runs into
// the elastic end like a weak one instead of not moving at all.
int scroll_clamp_target(const smove_effect& m, int target, int size, int content);

// Whether the offset d lies past an end, and the movement back to it.
struct scroll_end {
    bool over = false;
    int from = 0;
    int to = 0;
};
scroll_end scroll_end_check(int d, int size, int content);

// Starts the return to the nearer end when the offset lies past one (a
// decelerating movement over the return time that lands on the end) and
// sets the returning flag. False when nothing started.
bool scroll_return_to_end(smove_effect& m, int size, int content);

// A release flings only while the finger is still moving: when it has
// rested this long since the last drag step, the content stays put.
constexpr std::uint32_t fling_rest_limit_ms = 100;

// The fling speed of a release at now (pixels per millisecond): the last
// drag step's distance over its interval; 0 when there was no timed step or
// the finger rested fling_rest_limit_ms or more after it (times are the
// millisecond tick's low 32 bits).
float scroll_fling_velocity(float delta, int interval, std::uint32_t last_move_time, std::uint32_t now);

// During a movement that is not a return: whether the overshoot shown has
// reached MB, so the movement stops (and returns). o is the display offset.
bool scroll_should_stop(const smove_effect& m, int o, int size, int content);

}  // namespace sui
