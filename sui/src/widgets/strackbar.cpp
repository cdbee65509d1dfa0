/*
 * A bar built on sprogress whose track child sits along the bar at a point set by the current
 * value, and which touch drags on that track turn back into a value. place_track and on_touch_move
 * share one span (bar width less the scaled track width) and the offset track_x_, so each inverts
 * the other. A drag notes its touch id, start x and start value at touch begin. Moves update value
 * and track together, end clears the drag, and cancel restores the start value and position.
 */
#include <cmath>

#include "clib/base/saturate.h"
#include "sui/data/sdata.h"
#include "sui/widgets/sprogress.h"

namespace sui {

strackbar::strackbar(std::uint32_t type) : sprogress(type) {}

double strackbar::get_track_span() const {
    if (!track_) return 0.0;
    // Example: width 200 and a 20-wide track at scale 1.5 give a span of 200 - 30 = 170.
    return static_cast<double>(width_) - static_cast<double>(track_->get_width()) * track_->get_scale_x();
}

void strackbar::place_track() {
    // Equal bounds would divide by zero below, so the track stays where it is.
    if (!track_ || max_ == min_) return;
    const double span = get_track_span();
    // Saturated: the track's scale comes from scripts and may make the span
    // as large as a float goes.
    std::int64_t x = track_x_;
    // A span of zero or less leaves the track at track_x_.
    if (span > 0)
        x += clib::saturate_int((static_cast<double>(cur_value_) - min_) * span / (static_cast<double>(max_) - min_));
    track_->set_position(clib::saturate_cast<int>(x), track_y_);
}

void strackbar::change_value(int value) {
    sprogress::change_value(value);
    place_track();
}

void strackbar::draw(float x, float y, float alpha, float scale_x, float scale_y, bool gray) {
    bool g = false;
    if (!begin_draw(x, y, alpha, scale_x, scale_y, gray, &g)) return;
    // A child's draw may run a script that lets go of the bar.
    auto self = clib::keep_alive(this);
    const draw_args a = child_args(x, y, alpha, scale_x, scale_y);
    push_transform();
    draw_children(a, g);
    draw_track(a, g);
    pop_transform();
}

// Dragging -------------------------------------------------------------------

void strackbar::end_drag() {
    dragging_ = false;
    drag_touch_id_ = 0;
    drag_start_x_ = 0;
    drag_start_value_ = 0;
}

bool strackbar::on_touch_begin(const stouch_list& touches) {
    auto self = clib::keep_alive(this);
    if (track_ && !touches.empty() && track_->hit_test_touches(touches)) {
        dragging_ = true;
        drag_touch_id_ = static_cast<std::uint32_t>(touches.front().id);
        drag_start_x_ = track_->get_x();
        drag_start_value_ = cur_value_;
        return true;
    }
    if (!hit_test_touches(touches)) return false;
    if (begin_script_takes(touches)) return true;
    // The bar keeps a touch beside the track; the value does not jump to it.
    return track_ != nullptr;
}

bool strackbar::on_touch_move(const stouch_list& touches) {
    auto self = clib::keep_alive(this);
    if (dragging_ && track_ && hit_test_touches(touches)) {
        float dx = 0.0f;
        for (const stouch& t : touches) {
            // Only the touch that began the drag moves the track; if it is absent, dx stays 0.
            if (static_cast<std::uint32_t>(t.id) != drag_touch_id_) continue;
            dx = t.cur_x - t.pre_x;
            break;
        }
        const int x = clib::saturate_int(static_cast<float>(track_->get_x()) + dx);
        // The inverse of place_track: the same span, from the same offset.
        const double span = get_track_span();
        if (max_ != min_ && span > 0) {
            const double value =
                min_ + std::floor((static_cast<double>(x) - track_x_) * (static_cast<double>(max_) - min_) / span);
            if (value >= min_ && value <= max_) {
                cur_value_ = static_cast<std::int32_t>(value);
                track_->set_position(x, track_y_);
            }
        }
    }
    move_script_takes(touches);
    return true;
}

bool strackbar::on_touch_end(const stouch_list& touches) {
    auto self = clib::keep_alive(this);
    // Read before end_drag clears dragging_.
    const bool dragged = dragging_ && track_;
    end_drag();
    if (!dragged) return false;
    end_script_result(touches);
    return true;
}

bool strackbar::on_touch_cancel(const stouch_list& touches) {
    auto self = clib::keep_alive(this);
    cancel_script_result(touches);
    if (!dragging_ || !track_) {
        end_drag();
        return false;
    }
    // A cancelled drag leaves the bar as it was when the drag began.
    sprogress::change_value(drag_start_value_);
    track_->set_position(drag_start_x_, track_y_);
    end_drag();
    end_script_result(touches);
    return true;
}

std::vector<sbase*> strackbar::drop_candidates() const {
    std::vector<sbase*> out = sprogress::drop_candidates();
    // The track goes at the front, ahead of the base list.
    if (track_) out.insert(out.begin(), track_);
    return out;
}

// Building -------------------------------------------------------------------

int strackbar::init_from_data(sdata* data) {
    if (!sprogress::init_from_data(data)) return 0;
    // Other record types keep value30_ as it was.
    if (auto* record = dynamic_cast<sdata_trackbar*>(data)) value30_ = record->value30;
    place_track();
    return 1;
}

int strackbar::init_from_lib(spainter* painter) {
    if (!sprogress::init_from_lib(painter)) return 0;
    place_track();
    return 1;
}

}  // namespace sui
