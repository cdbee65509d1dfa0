/*
 * A container of numbered frames, each an sframe listing child widgets. Only the current frame's
 * children are copied into active_, where each holds an extra reference and is started, drawn and
 * offered touches. change_frame lets go of the active children, runs the frame script, then
 * activates the new frame. update steps through frames by elapsed time when loop_ is set, there
 * are at least two frames, and the component is registered with the manager. touch_child_ and
 * drag_child_ each hold a reference to the child that captured a touch or a drag. Entry points
 * keep themselves alive because a child's script can release this component.
 */
#include "sui/widgets/scomponent.h"

#include <algorithm>

#include "clib/base/tick.h"
#include "core/held.h"
#include "sui/data/sdata.h"
#include "sui/data/spainter.h"
#include "sui/widgets/sframe.h"
#include "sui/core/smanager.h"
#include "sui/core/widget_factory.h"
#include "sui/core/widget_tree.h"

namespace sui {

scomponent::scomponent(std::uint32_t type, bool loop) : sbase(type), loop_(loop) {}

// Active children, the touch slot and the drag slot each hold references, so they are released
// first. The frames are swapped out so any re-entrant call finds none.
scomponent::~scomponent() {
    clear_active();
    set_touch_child(nullptr);
    release_drag_child();
    std::vector<sframe*> frames;
    frames.swap(frames_);
    for (sframe* f : frames) {
        // Children that outlive the component (a script holds them) must not
        // point back to it.
        for (sbase* w : f->widgets()) {
            if (w->get_parent() == this) {
                w->remove_parent();
                // The two parent links are cleared separately, each only while it still names this
                // component.
                if (w->getParent() == this) w->setParent(nullptr);
            }
        }
        // Drops the reference taken when the frame was created with new.
        f->del_ref();
    }
}

// Frames ---------------------------------------------------------------------

bool scomponent::ensure_frame(std::uint32_t index) {
    // index is checked against the size first, so the unsigned difference cannot wrap. A frame
    // more than max_new_frames past the last existing one is refused.
    if (index >= frames_.size() && index - frames_.size() > max_new_frames) return false;
    while (frames_.size() <= index) frames_.push_back(new sframe());
    return true;
}

bool scomponent::add_widget(std::uint32_t frame, sbase* w, bool at_position, std::uint32_t position) {
    if (!w || check_nesting(this, w) != nesting::fits || !ensure_frame(frame)) return false;
    // Keeps w alive while set_parent and start_run can run scripts.
    clib::ref_ptr<sbase> hold = clib::ref_ptr<sbase>::share(w);
    note_nesting(this, w);
    if (w->get_parent() != this) w->set_parent(this, false);
    sframe* f = frames_[frame];
    const bool current = static_cast<std::int32_t>(frame) == cur_frame_;
    // An insertion shifts positions, so the current frame's active list is rebuilt from scratch.
    // An append only adds w to the end of active_, with its own reference.
    if (at_position) {
        f->insert(w, position);
        if (current) {
            clear_active();
            activate_frame(cur_frame_);
        }
    } else {
        f->add(w);
        if (current) {
            w->add_ref();
            active_.push_back(w);
            children_unsorted_ = true;
            w->start_run();
        }
    }
    // Shows the only frame once the component has one. change_frame does nothing if frame 0 is
    // already current.
    if (frames_.size() == 1) change_frame(0);
    return true;
}

bool scomponent::add(std::uint32_t frame, sbase* w) { return add_widget(frame, w, false, 0); }

bool scomponent::add(std::uint32_t frame, std::uint32_t position, sbase* w) {
    return add_widget(frame, w, true, position);
}

int scomponent::get_frame_element(std::uint32_t frame) {
    // A frame number out of range counts as empty.
    return frame < frames_.size() ? static_cast<int>(frames_[frame]->get_count()) : 0;
}

bool scomponent::clear_frame(std::uint32_t frame) {
    if (frame >= frames_.size()) return false;
    // The current frame's active children are let go first, so active_ never holds widgets taken
    // out of the frame.
    if (static_cast<std::int32_t>(frame) == cur_frame_) clear_active();
    frames_[frame]->clear();
    return false;
}

bool scomponent::remove_child(std::uint32_t frame, std::uint32_t position) {
    if (frame >= frames_.size()) return false;
    sbase* w = frames_[frame]->get_at(position);
    // Only a widget whose parent is this component is removed.
    if (!w || w->get_parent() != this) return false;
    clib::ref_ptr<sbase> hold = clib::ref_ptr<sbase>::share(w);
    w->remove_parent();
    frames_[frame]->remove(w);
    // The active reference is released and the widget stopped only if it was in the current frame.
    auto it = std::find(active_.begin(), active_.end(), w);
    if (it != active_.end()) {
        active_.erase(it);
        w->stop_run();
        w->setParent(nullptr);
        w->del_ref();
    }
    return true;
}

void scomponent::remove_child(sbase* child) {
    if (!child || child->get_parent() != this) return;
    clib::ref_ptr<sbase> hold = clib::ref_ptr<sbase>::share(child);
    // Removes every occurrence from every frame. The touch and drag captures are also dropped, so
    // neither slot keeps the child.
    for (sframe* f : frames_)
        while (f->contains(child)) f->remove(child);
    child->remove_parent();
    auto it = std::find(active_.begin(), active_.end(), child);
    if (it != active_.end()) {
        active_.erase(it);
        child->stop_run();
        child->setParent(nullptr);
        child->del_ref();
    }
    if (touch_child_ == child) set_touch_child(nullptr);
    if (drag_child_ == child) release_drag_child();
}

void scomponent::replace_child(sbase* new_child, sbase* old_child) {
    if (!new_child || !old_child) return;
    // The new widget stands where the old one stood: never around this
    // component, nor deeper than a tree may go.
    if (check_nesting(this, new_child) != nesting::fits) return;
    clib::ref_ptr<sbase> hold = clib::ref_ptr<sbase>::share(old_child);
    note_nesting(this, new_child);
    new_child->set_parent(this, false);
    for (sframe* f : frames_) f->replace(new_child, old_child);
    // The new child takes the old one's z and z-sort setting and its own active reference, so the
    // draw order stays the same. It starts only after the old child has stopped.
    for (sbase*& w : active_) {
        if (w != old_child) continue;
        new_child->add_ref();
        new_child->set_z(old_child->get_z());
        new_child->set_zsort(old_child->is_zsort());
        w = new_child;
        old_child->stop_run();
        old_child->setParent(nullptr);
        old_child->del_ref();
        new_child->start_run();
        children_unsorted_ = true;
    }
    // The old child's parent link is cleared last, and only if nothing moved it elsewhere.
    if (old_child->get_parent() == this) old_child->remove_parent();
}

void scomponent::list_children(std::vector<sbase*>* out) const {
    for (const sframe* f : frames_) out->insert(out->end(), f->widgets().begin(), f->widgets().end());
    // The active children stand in the current frame; a child a script
    // took out of the frames meanwhile is still drawn until it leaves.
    out->insert(out->end(), active_.begin(), active_.end());
}

sbase* scomponent::find_child(const char* name) {
    // A null or empty name finds nothing. The first match in frame order wins.
    if (!name || !*name) return nullptr;
    for (sframe* f : frames_)
        if (sbase* w = f->find(name)) return w;
    return nullptr;
}

void scomponent::clear_active() {
    // Bumping activation_ stops an activate_frame loop that is in progress.
    ++activation_;
    std::vector<sbase*> active;
    // The list is swapped out before stop_run, so a child that restarts or removes widgets does
    // not change the list being walked.
    active.swap(active_);
    for (sbase* w : active) {
        w->stop_run();
        if (w->getParent() == this) w->setParent(nullptr);
        w->del_ref();
    }
    children_unsorted_ = true;
}

void scomponent::activate_frame(int index) {
    // An index out of range is ignored.
    if (index < 0 || static_cast<std::size_t>(index) >= frames_.size()) return;
    auto self = clib::keep_alive(this);
    clib::ref_ptr<sframe> frame = clib::ref_ptr<sframe>::share(frames_[static_cast<std::size_t>(index)]);
    // Starting a child may run a script that changes the frame or shows
    // another one: a child is active before it starts, and once the active
    // children were let go meanwhile, the rest of this frame is left alone.
    const std::uint32_t activation = activation_;
    for_each_held(frame->widgets(), [&](sbase* w) {
        if (activation != activation_) return;
        w->add_ref();
        w->set_parent(this, false);
        active_.push_back(w);
        children_unsorted_ = true;
        w->start_run();
    });
}

void scomponent::change_frame(int index) {
    if (frames_.empty()) return;
    // The index wraps over the frame count through an unsigned cast. For example, with 3 frames an
    // index of 4 gives frame 1.
    const int next = static_cast<int>(static_cast<std::uint32_t>(index) % frames_.size());
    if (next == cur_frame_) return;
    auto self = clib::keep_alive(this);
    clear_active();
    // The frame script runs while cur_frame_ still holds the old frame.
    call_script_frame(next);
    // The script may have shown a frame itself; this change still
    // completes, with this frame's children alone.
    if (!active_.empty()) clear_active();
    cur_frame_ = next;
    activate_frame(next);
}

bool scomponent::next_frame() {
    change_frame(cur_frame_ + 1);
    return true;
}

bool scomponent::next_frame(int steps) {
    if (!frames_.empty()) change_frame(cur_frame_ + steps);
    return true;
}

bool scomponent::frame(int index) {
    // The explicit choice is remembered, so the first start_run keeps this frame instead of
    // jumping to the start frame.
    frame_chosen_ = true;
    first_start_ = false;
    change_frame(index);
    return true;
}

// Running --------------------------------------------------------------------

bool scomponent::start_run() {
    // A hidden component neither starts nor starts its children.
    if (!shown_) return false;
    auto self = clib::keep_alive(this);
    if (!running_ && frames_.size() >= 2 && loop_) {
        // With a finite repeat count, passes start again from zero each run.
        if (repeat_count_ >= 1) passes_ = 0;
        // Time counts from the start of this run.
        last_tick_ = 0;
        accumulated_ = 0;
        smanager::get_instance().register_update(this);
        running_ = true;
    }
    // The first start picks the frame: an explicit frame() call wins, then start_frame_ when
    // start_at_start_ is set, otherwise frame 0, and that only once.
    if (!started_) {
        if (frame_chosen_)
            frame_chosen_ = false;
        else if (start_at_start_)
            change_frame(start_frame_);
        else if (first_start_) {
            first_start_ = false;
            change_frame(0);
        }
        started_ = true;
    }
    for_each_held(active_, [](sbase* w) { w->start_run(); });
    return true;
}

bool scomponent::stop_run() {
    // Clearing started_ makes the next start_run pick its frame again.
    started_ = false;
    // Stopping runs no script; the copy keeps the walk whole when a child
    // lets go of another.
    const std::vector<sbase*> active = active_;
    for (sbase* w : active) w->stop_run();
    if (running_) {
        running_ = false;
        smanager::get_instance().unregister_update(this);
    }
    return true;
}

void scomponent::update(std::uint32_t) {
    if (!running_) return;
    auto self = clib::keep_alive(this);
    const auto now = static_cast<std::uint32_t>(clib::get_tick());
    // The first tick only records the time, so a run starts with no elapsed time.
    if (last_tick_ == 0) {
        last_tick_ = now;
        return;
    }
    accumulated_ += static_cast<std::int32_t>(now - last_tick_);
    last_tick_ = now;
    // One update advances at most one cycle: the rest of a long step is
    // dropped. A delay below 1 ms advances one frame per update.
    const std::int32_t delay = delay_ < 1 ? 1 : delay_;
    const int count = static_cast<int>(frames_.size());
    // For example, with delay 100, 4 endless frames, frame 1 and 1000 accumulated, the loop
    // advances 4 frames back to frame 1. The 600 left over is reduced modulo the delay to 0.
    const int limit = delay_ < 1 ? 1 : count;
    int next = cur_frame_;
    int shown = next;
    int advanced = 0;
    while (true) {
        shown = next;
        if (accumulated_ < delay) break;
        if (advanced >= limit) {
            accumulated_ %= delay;
            break;
        }
        next = shown + 1;
        accumulated_ -= delay;
        ++advanced;
        // With repeat_count_ −1 the frames cycle forever. Otherwise passes_ counts wraps, and the
        // wrap that uses up the last pass stops on the last frame, because shown still holds count
        // − 1.
        if (repeat_count_ == -1 || passes_ < repeat_count_) {
            if (next == count) {
                next = 0;
                if (repeat_count_ != -1 && ++passes_ >= repeat_count_) {
                    call_script_play_end();
                    stop_run();
                    break;
                }
            }
            continue;
        }
        // The passes are used up: play to the last frame, then end once.
        if (next != count) continue;
        shown = count - 1;
        call_script_play_end();
        stop_run();
        break;
    }
    // Runs after stop_run too. change_frame does nothing when the frame is unchanged.
    change_frame(shown);
}

// Drawing --------------------------------------------------------------------

void scomponent::draw(float x, float y, float alpha, float scale_x, float scale_y, bool gray) {
    bool g = false;
    if (!begin_draw(x, y, alpha, scale_x, scale_y, gray, &g)) return;
    // A child's draw may run a script that lets go of this component.
    auto self = clib::keep_alive(this);
    push_transform();
    draw_children(child_args(x, y, alpha, scale_x, scale_y), g);
    pop_transform();
}

void scomponent::draw_children(const draw_args& a, bool gray) {
    // A stable sort keeps insertion order among children with equal z. It runs only when z-sorting
    // is on and the list changed.
    if (children_unsorted_ && zsort_) std::stable_sort(active_.begin(), active_.end(), sbase::compare_z);
    children_unsorted_ = false;
    // A child's draw may run a script (a list reports the end of its
    // movement) that changes the children.
    for_each_held(active_, [&](sbase* w) { w->draw(a.x, a.y, a.alpha, a.scale_x, a.scale_y, gray); });
}

// Touches --------------------------------------------------------------------

void scomponent::set_touch_child(sbase* w) { hold_slot(touch_child_, w); }

void scomponent::release_drag_child() { release_slot(drag_child_); }

void scomponent::cancel_touch_child(const stouch_list& touches) {
    if (!touch_child_) return;
    // Adopting takes over the slot's reference. The slot is cleared before the call, so a
    // re-entrant call finds no child.
    clib::ref_ptr<sbase> child = clib::ref_ptr<sbase>::adopt(touch_child_);
    touch_child_ = nullptr;
    child->on_touch_cancel(touches);
}

// Reverse order offers the touch first to the child drawn last, which is on top.
std::vector<sbase*> scomponent::touch_candidates() const { return {active_.rbegin(), active_.rend()}; }

bool scomponent::offers_touch_to(const sbase* w) const {
    return std::find(active_.begin(), active_.end(), w) != active_.end();
}

clib::ref_ptr<sbase> scomponent::touch_child(const stouch_list& touches, bool* taken) {
    if (taken) *taken = false;
    // Each candidate is held, and it is skipped if it has left the active list by its turn. The
    // taker is returned only if it is still active after its begin handler, but taken is set
    // either way.
    for (const clib::ref_ptr<sbase>& w : hold_all(touch_candidates())) {
        if (!offers_touch_to(w.get()) || !w->on_touch_begin(touches)) continue;
        if (taken) *taken = true;
        return offers_touch_to(w.get()) ? w : clib::ref_ptr<sbase>();
    }
    return {};
}

bool scomponent::renew_touch_child(const stouch_list& touches) {
    // The old capture is dropped before asking, so no stale child is kept if none takes the touch.
    set_touch_child(nullptr);
    bool taken = false;
    const clib::ref_ptr<sbase> child = touch_child(touches, &taken);
    set_touch_child(child.get());
    return taken;
}

bool scomponent::pass_move_to_child(const stouch_list& touches) {
    if (!touch_child_) return false;
    clib::ref_ptr<sbase> child = clib::ref_ptr<sbase>::share(touch_child_);
    child->on_touch_move(touches);
    return true;
}

bool scomponent::end_touch_child(const stouch_list& touches) {
    if (!touch_child_) return false;
    clib::ref_ptr<sbase> child = clib::ref_ptr<sbase>::adopt(touch_child_);
    touch_child_ = nullptr;
    return child->on_touch_end(touches);
}

bool scomponent::on_touch_begin(const stouch_list& touches) {
    if (!hit_test_touches(touches)) return false;
    auto self = clib::keep_alive(this);
    if (begin_script_takes(touches)) return true;
    // A child that took the touch and left meanwhile still used it up.
    if (renew_touch_child(touches)) return true;
    // When no child takes the touch, the component claims it only if it has a move or end script
    // to run.
    return !script_move_.empty() || !script_end_.empty();
}

bool scomponent::on_touch_move(const stouch_list& touches) {
    auto self = clib::keep_alive(this);
    if (move_script_takes(touches)) {
        cancel_touch_child(touches);
        return true;
    }
    if (drag_content(touches)) return true;
    return pass_move_to_child(touches);
}

bool scomponent::on_touch_cancel(const stouch_list& touches) {
    auto self = clib::keep_alive(this);
    cancel_touch_child(touches);
    cancel_script_result(touches);
    return true;
}

bool scomponent::on_touch_end(const stouch_list& touches) {
    auto self = clib::keep_alive(this);
    // The end script runs when no child is captured or the captured child's end handler returned
    // false.
    if (end_touch_child(touches)) return true;
    return end_script_result(touches);
}

std::vector<sbase*> scomponent::drop_candidates() const { return touch_candidates(); }

// On first entry the own drag-enter script decides, otherwise the children are asked. Later
// entries with no child stay accepted. A captured child is asked again. If it declines, it gets
// on_drag_out and the other children are asked.
bool scomponent::on_drag_enter(sbase* dragged, const stouch_list& touches, bool* accepted) {
    if (!drag_events_ || !hit_test_touches(touches)) return false;
    auto self = clib::keep_alive(this);
    auto ask_children = [&]() -> bool {
        for (const clib::ref_ptr<sbase>& w : hold_all(drop_candidates())) {
            bool ok = false;
            if (w->on_drag_enter(dragged, touches, &ok) && ok) {
                // drag_child_ keeps its own reference until release_drag_child.
                w->add_ref();
                release_drag_child();
                drag_child_ = w.get();
                drag_over_ = true;
                if (accepted) *accepted = true;
                return true;
            }
        }
        return false;
    };
    if (!drag_over_) {
        bool ok = false;
        if (call_script_drag_enter(dragged, touches, &ok) && ok) {
            drag_over_ = true;
            if (accepted) *accepted = true;
            return true;
        }
        return ask_children();
    }
    if (!drag_child_) {
        drag_over_ = true;
        if (accepted) *accepted = true;
        return true;
    }
    bool ok = false;
    if (drag_child_->on_drag_enter(dragged, touches, &ok) && ok) {
        if (accepted) *accepted = true;
        return true;
    }
    clib::ref_ptr<sbase> old = clib::ref_ptr<sbase>::adopt(drag_child_);
    drag_child_ = nullptr;
    old->on_drag_out(dragged);
    drag_over_ = false;
    if (ask_children()) return true;
    drag_over_ = false;
    return false;
}

// Building -------------------------------------------------------------------

int scomponent::init_from_data(sdata* data) {
    // Returns 0 only when the base fails. A record of another type still gives 1. Each field is
    // copied only when the record marks it set.
    if (!sbase::init_from_data(data)) return 0;
    sdata_component* record = dynamic_cast<sdata_component*>(data);
    if (!record) return 1;
    if (record->is_set(18)) delay_ = record->frame_delay;
    if (record->is_set(19)) loop_ = record->loop;
    if (record->is_set(20)) start_frame_ = record->start_frame;
    if (record->is_set(21)) start_at_start_ = record->start_at_start;
    if (record->is_set(22)) repeat_count_ = record->repeat_count;
    for (sdata_component_frame* fr : record->frames) {
        sframe* f = new sframe();
        if (fr) {
            for (spainter* p : fr->painters) {
                sbase* child = create_from_lib(p);
                if (!child) continue;
                note_nesting(this, child);
                child->set_parent(this, true);
                f->add(child);
                // The creation reference is dropped once the frame holds the child.
                child->del_ref();
            }
        }
        frames_.push_back(f);
    }
    // change_frame wraps start_frame_ over the frame count.
    change_frame(start_frame_);
    return 1;
}

int scomponent::init_from_lib(spainter* painter) {
    if (!sbase::init_from_lib(painter)) return 0;
    spainter_component* p = dynamic_cast<spainter_component*>(painter);
    if (!p) return 1;
    if (p->is_set(25)) loop_ = p->loop;
    if (p->is_set(26)) start_frame_ = p->start_frame;
    if (p->is_set(27)) start_at_start_ = p->start_at_start;
    if (p->is_set(28)) repeat_count_ = p->repeat_count;
    change_frame(start_frame_);
    return 1;
}

}  // namespace sui
