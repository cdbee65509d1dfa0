#include "sui/widgets/sprogress.h"

#include <limits>

#include "clib/base/saturate.h"
#include "core/held.h"
#include "sui/data/sdata.h"
#include "sui/data/spainter.h"
#include "sui/core/scissor.h"
#include "sui/core/widget_factory.h"
#include "sui/core/widget_tree.h"

namespace sui {

sprogress::sprogress(std::uint32_t type) : scomponent(type, true) {}

sprogress::~sprogress() { set_track(nullptr); }

// Value and range ------------------------------------------------------------

void sprogress::change_value(int value) {
    if (value < min_)
        cur_value_ = min_;
    else
        cur_value_ = value < max_ ? value : max_;
}

void sprogress::add_value(int delta) {
    change_value(clib::saturate_cast<int>(static_cast<std::int64_t>(cur_value_) + delta));
}

void sprogress::set_min_max(int a, int b) {
    min_ = a < b ? a : b;
    max_ = a < b ? b : a;
    cur_value_ = min_;
}

double sprogress::get_fill_ratio() const {
    if (max_ == min_) return 0.0;
    return (static_cast<double>(cur_value_) - min_) / (static_cast<double>(max_) - min_);
}

int sprogress::get_fill_width() const {
    if (max_ == min_) return 0;
    // Multiplied first, so that whole results stay whole.
    return clib::saturate_int((static_cast<double>(cur_value_) - min_) * width_ / (static_cast<double>(max_) - min_));
}

// Track ----------------------------------------------------------------------

void sprogress::set_track(sbase* track) {
    // The bar itself or one of its ancestors as its own track would draw
    // and start without end: refused, nothing changes.
    if (track == track_ || check_nesting(this, track) != nesting::fits) return;
    if (track) track->add_ref();
    if (sbase* old = track_) {
        track_ = nullptr;
        if (old->get_parent() == this) old->set_parent(nullptr, false);
        old->del_ref();
    }
    if (track) {
        note_nesting(this, track);
        track->set_parent(this, true);  // a previous bar lets go of it
        track_ = track;
    }
}

void sprogress::remove_child(sbase* child) {
    if (child && child == track_) {
        track_ = nullptr;
        if (child->get_parent() == this) child->set_parent(nullptr, false);
        child->del_ref();
        return;
    }
    scomponent::remove_child(child);
}

void sprogress::list_children(std::vector<sbase*>* out) const {
    scomponent::list_children(out);
    if (track_) out->push_back(track_);
}

bool sprogress::start_run() {
    // Starting the children may run scripts that let go of the bar or
    // replace its track.
    auto self = clib::keep_alive(this);
    scomponent::start_run();
    if (const clib::ref_ptr<sbase> track = clib::ref_ptr<sbase>::share(track_)) track->start_run();
    return true;
}

bool sprogress::stop_run() {
    scomponent::stop_run();
    if (const clib::ref_ptr<sbase> track = clib::ref_ptr<sbase>::share(track_)) track->stop_run();
    return true;
}

void sprogress::draw_track(const draw_args& a, bool gray) {
    // The track's draw may run a script that replaces it.
    if (const clib::ref_ptr<sbase> track = clib::ref_ptr<sbase>::share(track_))
        track->draw(a.x, a.y, a.alpha, a.scale_x, a.scale_y, gray);
}

// Drawing --------------------------------------------------------------------

void sprogress::draw(float x, float y, float alpha, float scale_x, float scale_y, bool gray) {
    if (!isVisible()) return;
    bool g = false;
    if (!begin_draw(x, y, alpha, scale_x, scale_y, gray, &g)) return;
    // A child's draw may run a script that lets go of the bar.
    auto self = clib::keep_alive(this);
    const draw_args a = child_args(x, y, alpha, scale_x, scale_y);
    const int fill = get_fill_width();
    // The filled part on the screen, measured from the bar's origin (the
    // screen rectangle starts at the element's offset).
    float left = screen_.x - static_cast<float>(offset_x_) * a.scale_x;
    const float top = screen_.y - static_cast<float>(offset_y_) * a.scale_y;
    if (show_mirror_) left += static_cast<float>(std::int64_t{width_} - fill) * a.scale_x;
    push_transform();
    bool visible = false;
    {
        scissor_clip clip(window_rect_of(left, top, static_cast<float>(fill) * a.scale_x, screen_.height));
        visible = clip.visible();
        // A child's draw may run a script that changes the children.
        if (visible) for_each_held(active_, [&](sbase* w) { w->draw(a.x, a.y, a.alpha, a.scale_x, a.scale_y, g); });
    }
    // The track marks the end of the fill, unclipped; nothing of the bar
    // shows when it lies outside the active clip.
    if (visible && track_ && max_ != min_) {
        track_->set_position(clib::saturate_cast<int>(std::int64_t{fill} + track_x_), track_y_);
        draw_track(a, g);
    }
    pop_transform();
}

// Building -------------------------------------------------------------------

int sprogress::init_from_data(sdata* data) {
    if (!scomponent::init_from_data(data)) return 0;
    auto* record = dynamic_cast<sdata_process*>(data);
    if (!record) return 1;
    if (record->is_set(25)) track_x_ = record->track_x;
    if (record->is_set(26)) track_y_ = record->track_y;
    if (record->track_painter) {
        if (sbase* track = create_from_lib(record->track_painter)) {
            set_track(track);
            track->del_ref();
        }
    }
    return 1;
}

int sprogress::init_from_lib(spainter* painter) {
    if (!scomponent::init_from_lib(painter)) return 0;
    auto* p = dynamic_cast<spainter_progress*>(painter);
    if (p && (p->is_set(30) || p->is_set(31))) set_min_max(p->get_min(), p->get_max());
    return 1;
}

}  // namespace sui
