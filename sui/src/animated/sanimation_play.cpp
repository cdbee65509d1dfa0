// The animation widget's frame: update_view, the advance with loop counts,
// drawing with culling, attached widgets and touches.
#include <algorithm>

#include "clib/base/tick.h"
#include "clib/object/refobject.h"
#include "engine/containers/array.h"
#include "engine/director/director.h"
#include "engine/platform/gl_view.h"
#include "engine/scene/layer.h"
#include "engine/scene/scene.h"
#include "core/held.h"
#include "sui/animated/sanimation.h"
#include "sui/data/spainter.h"
#include "sui/core/script_bridge.h"
#include "sui/core/smanager.h"
#include "sui/core/widget_tree.h"

namespace sui {

// The engine's argument is ignored; the loop counting in advance runs on the current tick.
void sanimation::update(std::uint32_t) { advance(static_cast<std::uint32_t>(clib::get_tick())); }

// Applies pending changes in four passes (state, frame, offset, loops), then refreshes drawing and
// bounds. Parts without a state of their own follow the animation-wide state only in the call
// after it changed.
void sanimation::update_view() {
    for (auto& p : parts_map_) {
        const ani_part_settings& s = *p.second.first;
        animated_resource* res = p.second.second->resource;
        if (s.state == ani_no_state) {
            if (state_changed_ && !excluded_state_.count(p.first))
                set_part_state(res, state_, spare_, flip_x_, interval_of(state_), s.hit);
        } else {
            set_part_state(res, s.state, spare_, s.flip_x, interval_of(s.state), s.hit);
        }
    }
    state_changed_ = false;

    for (auto& p : parts_map_) {
        ani_part_settings& s = *p.second.first;
        animated_resource* res = p.second.second->resource;
        // A part's pending frame wins over the animation-wide frame, and its flag is cleared so it
        // applies only once.
        if (s.frame_pending) {
            s.frame_pending = false;
            set_part_frame(res, s.frame);
        } else if (frame_changed_ && !excluded_frame_.count(p.first)) {
            set_part_frame(res, frame_);
        }
    }
    frame_changed_ = false;

    if (offset_changed_) {
        for (auto& p : parts_map_)
            if (!excluded_offset_.count(p.first)) set_part_offset_y(p.second.second->resource, offset_y_);
        offset_changed_ = false;
    }

    // This overwrites any per-part count from set_loopcount on non-excluded parts, and stops those
    // parts when loop_count_ is 0.
    if (loops_changed_) {
        for (auto& p : parts_map_) {
            if (excluded_loop_.count(p.first)) continue;
            p.second.first->loops_left = loop_count_;
            set_part_stop(p.second.second->resource, loop_count_ == 0, -1);
        }
        loops_changed_ = false;
    }

    refresh_all();
    update_bounds();
}

// Loops are counted down before the base advance. With loops_left 3 and two loops reported done, 1
// is left; one more done loop reaches 0, and the part is then stopped or removed.
void sanimation::advance(std::uint32_t now) {
    std::vector<std::uint16_t> noted;
    for (auto& p : parts_map_) {
        ani_part_settings& s = *p.second.first;
        animated_resource* res = p.second.second->resource;
        int loops = 0;
        if (s.loops_left == -1 || !part_loops_done(res, now, &loops)) continue;
        s.loops_left -= loops;
        if (s.loops_left < 1) {
            s.loops_left = -1;
            if (!s.remove_at_end) {
                // A stopped part rests on its own frame or, when that is -1, on the animation-wide
                // frame minus one.
                set_part_stop(res, true, s.frame != -1 ? s.frame : frame_ - 1);
            } else {
                remove_part_data(res);
                // The part's drawing data goes now, but its entry and resource are released only
                // after the base advance.
                removal_.push_back(p.first);
            }
        }
        // Every part that finished a loop is noted, not only those that reached zero, so the
        // loop-end script runs once for each.
        noted.push_back(p.first);
    }

    animated_base::advance(now);

    for (std::uint16_t id : removal_) {
        auto it = parts_map_.find(id);
        if (it == parts_map_.end()) continue;
        animated_resource_data* data = it->second.second;
        parts_map_.erase(it);
        entries_.erase(id);
        animated_resource_manager::get_instance().release(data);
    }
    removal_.clear();
    if (noted.empty() || loop_end_script_.empty()) return;

    // A script may drop the last reference to this widget.
    auto keep = clib::keep_alive(this);
    // The script name is copied because the script itself may change loop_end_script_.
    const std::string script = loop_end_script_;
    for (std::uint16_t id : noted) bridge::call_script_object_value(script.c_str(), this, id);
}

void sanimation::draw(float x, float y, float alpha, float scale_x, float scale_y, bool gray) {
    bool g = false;
    if (!begin_draw(x, y, alpha, scale_x, scale_y, gray, &g)) return;
    // An attached widget's draw may run a script that lets go of this one.
    auto self = clib::keep_alive(this);
    // Culling is checked only when a filter is set. The rect's position is scaled by the caller's
    // scale; its size also takes this widget's own scale_x_ and scale_y_.
    if (filter_by_scene_ || filter_by_screen_) {
        const srect r = get_rect();
        const float rx = r.x * scale_x + x;
        const float ry = r.y * scale_y + y;
        const float rw = r.width * scale_x * scale_x_;
        const float rh = r.height * scale_y * scale_y_;
        if (filter_by_scene_) {
            // Without a running scene there is no area to leave.
            if (engine::Scene* scene = engine::Director::sharedDirector()->getRunningScene()) {
                const engine::Size size = scene->getContentSize();
                if (rx + rw < 0 || rx > size.width || ry + rh < 0 || ry > size.height) return;
            }
        }
        if (filter_by_screen_) {
            engine::GLView* view = engine::GLView::sharedOpenGLView();
            const engine::Size frame = view->getFrameSize();
            // Design units are turned into frame pixels with the view scale times draw_unit,
            // offset by the viewport origin.
            const float kx = view->getScaleX() * draw_unit(), ky = view->getScaleY() * draw_unit();
            const engine::Point origin = view->getViewPortRect().origin;
            const float left = rx * kx + origin.x, top = ry * ky + origin.y;
            const float right = left + rw * kx, bottom = top + rh * ky;
            if (right < 0 || left > frame.width || bottom < 0 || top > frame.height) return;
        }
    }
    push_transform();
    // The gray result from begin_draw is pushed to every layer child on each draw.
    if (engine::Array* children = layer_->getChildren())
        for (engine::Object* o : *children)
            if (auto* n = dynamic_cast<engine::Node*>(o)) n->setGray(g);
    layer_->visit();
    const draw_args c = child_args(x, y, alpha, scale_x, scale_y);
    // An attached widget's draw may run a script that changes the list.
    for_each_held(attached_, [&](sbase* w) { w->draw(c.x, c.y, c.alpha, c.scale_x, c.scale_y, g); });
    pop_transform();
}

void sanimation::set_draw_alpha(float alpha) {
    if (alpha == get_draw_alpha()) return;
    sbase::set_draw_alpha(alpha);
    // The opacity is truncated: alpha 0.5 gives 127.
    layer_->setNodeOpacity(static_cast<std::uint8_t>(static_cast<int>(alpha * 255)));
    apply_opacity();
}

int sanimation::init_from_lib(spainter* painter) {
    const int result = sbase::init_from_lib(painter);
    // Only an animation painter carries the anchor values.
    if (painter && painter->get_type() == sui_type_animation) {
        const auto* p = static_cast<const spainter_animation*>(painter);
        set_anchor(static_cast<float>(p->value25), static_cast<float>(p->value26));
    }
    return result;
}

bool sanimation::on_touch_end(const stouch_list& touches) {
    // A touch end that hits no part is handled as a cancel.
    if (hit_test_touches(touches)) return end_script_result(touches);
    return on_touch_cancel(touches);
}

bool sanimation::start_run() {
    // Registration makes the manager call update each frame, which drives advance.
    smanager::get_instance().register_update(this);
    return true;
}

bool sanimation::stop_run() {
    smanager::get_instance().unregister_update(this);
    return true;
}

void sanimation::list_children(std::vector<sbase*>* out) const {
    out->insert(out->end(), attached_.begin(), attached_.end());
}

void sanimation::add(unsigned int, sbase* w) {
    if (!w) return;
    auto it = std::find(attached_.begin(), attached_.end(), w);
    // Re-adding an attached widget restarts it and moves it to the end of the list, so it is drawn
    // last, without taking a new reference.
    if (it != attached_.end()) {
        w->stop_run();
        w->start_run();
        attached_.splice(attached_.end(), attached_, it);
        return;
    }
    // Never around the animation (a cycle), nor deeper than a tree may go.
    if (check_nesting(this, w) != nesting::fits) return;
    // The one reference taken here is dropped by remove_child or the destructor.
    w->add_ref();
    note_nesting(this, w);
    w->set_parent(this, true);
    w->start_run();
    attached_.push_back(w);
}

void sanimation::remove_child(sbase* w) {
    auto it = std::find(attached_.begin(), attached_.end(), w);
    if (it == attached_.end()) return;
    // Undoes add in reverse order: stop, detach, then release the reference.
    attached_.erase(it);
    w->stop_run();
    w->remove_parent();
    w->setParent(nullptr);
    w->del_ref();
}

}  // namespace sui
