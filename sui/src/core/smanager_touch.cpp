// Touch routing and drag and drop of the UI root.
#include "clib/base/saturate.h"
#include "engine/containers/set.h"
#include "engine/director/director.h"
#include "engine/input/touch.h"
#include "core/held.h"
#include "sui/animated/sanimation.h"
#include "sui/core/sbase.h"
#include "sui/core/script_bridge.h"
#include "sui/core/smanager.h"

namespace sui {

// Converts engine touches to a list in pixels: view coordinates are multiplied by the content
// scale factor, so 100 at factor 2 becomes 200. A null set gives an empty list.
stouch_list smanager::make_touch_list(engine::Set* touches) {
    stouch_list list;
    if (!touches) return list;
    const float f = engine::Director::sharedDirector()->getContentScaleFactor();
    for (engine::Object* o : *touches) {
        engine::Touch* t = static_cast<engine::Touch*>(o);
        stouch s;
        s.id = t->getID();
        const engine::Point cur = t->getLocationInView();
        const engine::Point pre = t->getPreviousLocationInView();
        s.cur_x = cur.x * f;
        s.cur_y = cur.y * f;
        s.pre_x = pre.x * f;
        s.pre_y = pre.y * f;
        s.flag = 0;
        list.push_back(s);
    }
    return list;
}

void smanager::touchesBegan(engine::Set* touches, engine::Event*) { touches_began(make_touch_list(touches)); }
void smanager::touchesMoved(engine::Set* touches, engine::Event*) { touches_moved(make_touch_list(touches)); }
void smanager::touchesEnded(engine::Set* touches, engine::Event*) { touches_ended(make_touch_list(touches)); }
void smanager::touchesCancelled(engine::Set* touches, engine::Event*) { cancel_touches(make_touch_list(touches)); }

void smanager::set_touch_widget(sbase* w) { hold_slot(touch_widget_, w); }

void smanager::cancel_touch_widget(const stouch_list& touches) {
    if (!touch_widget_) return;
    // The slot is cleared before the cancel is called, so a script run by on_touch_cancel that
    // sets a new touch widget is not overwritten. The old reference is dropped afterwards.
    sbase* w = touch_widget_;
    touch_widget_ = nullptr;
    w->on_touch_cancel(touches);
    w->del_ref();
}

void smanager::touches_began(const stouch_list& touches) {
    // The draw-only widget gets every touch to itself.
    if (draw_only_) {
        // A refusing draw-only widget still consumes the touch.
        clib::ref_ptr<sbase> w = clib::ref_ptr<sbase>::share(draw_only_);
        if (w->on_touch_begin(touches)) set_touch_widget(w.get());
        return;
    }
    // A begin script returning true consumes the touch and cancels the current touch widget.
    if (!script_begin_.empty() && bridge::call_script_touch_begin(touches, nullptr, script_begin_.c_str())) {
        cancel_touch_widget(touches);
        return;
    }
    // Copies: a begin script may show or hide widgets (queued) or release them.
    for (const std::vector<sbase*>* list : {&top_list_, &root_list_}) {
        const std::vector<clib::ref_ptr<sbase>> held = hold_all(*list);
        for (auto it = held.rbegin(); it != held.rend(); ++it) {
            if ((*it)->on_touch_begin(touches)) {
                set_touch_widget(it->get());
                return;
            }
        }
    }
}

void smanager::touches_moved(const stouch_list& touches) {
    // During a drag, moves go to the drag; the touch widget and the cancel script are told the
    // touch is cancelled.
    if (dragged_) {
        cancel_touch_widget(touches);
        if (!script_cancel_.empty()) bridge::call_script_touch_cancel(touches, nullptr, script_cancel_.c_str());
        drag_move(touches);
        return;
    }
    if (!script_move_.empty() && bridge::call_script_touch_move(touches, nullptr, script_move_.c_str())) {
        cancel_touch_widget(touches);
        return;
    }
    if (touch_widget_) {
        clib::ref_ptr<sbase> w = clib::ref_ptr<sbase>::share(touch_widget_);
        w->on_touch_move(touches);
    }
}

bool smanager::touches_ended(const stouch_list& touches) {
    // Any focused text box loses focus on every touch end, drag or not.
    if (focused_) {
        clib::ref_ptr<sbase> box = clib::ref_ptr<sbase>::share(focused_);
        box->lose_focus();
    }
    if (dragged_) {
        const std::uint32_t drag = drag_serial_;
        cancel_touch_widget(touches);
        if (!script_cancel_.empty()) bridge::call_script_touch_cancel(touches, nullptr, script_cancel_.c_str());
        // Those scripts may have ended the drag, or started another one
        // (which ended this): a new drag waits for its own touch.
        if (!drag_runs(drag)) return false;
        // The drag is taken over whole before anything is called: a script
        // that starts a new drag from here on finds none running, and this
        // end leaves the new one alone.
        end_drag_state ended = take_drag();
        // A drop goes to the target if there is one; otherwise the source hears a cancel.
        if (ended.target)
            ended.target->on_drag_end(ended.dragged.get());
        else if (ended.source)
            ended.source->on_drag_cancel(ended.dragged.get());
        // Without a source the dragged widget goes, unless a new drag took
        // it up meanwhile.
        if (!ended.source && ended.dragged.get() != dragged_) ended.dragged->hide();
        return false;
    }
    // Outside a drag, the click animation plays, the touch widget gets the end, and the end
    // script's result is returned.
    play_click(touches);
    if (touch_widget_) {
        // adopt takes the slot's reference and the slot is cleared before on_touch_end, so the
        // widget stays alive through its handler.
        clib::ref_ptr<sbase> w = clib::ref_ptr<sbase>::adopt(touch_widget_);
        touch_widget_ = nullptr;
        w->on_touch_end(touches);
    }
    if (!script_end_.empty()) return bridge::call_script_touch_end(touches, nullptr, script_end_.c_str());
    return false;
}

void smanager::cancel_touches(const stouch_list& touches) {
    if (dragged_) {
        // Taken over whole first, as in touches_ended.
        end_drag_state ended = take_drag();
        // A cancelled drag tells the target the widget left it, and then the source that the drag
        // was cancelled.
        if (ended.target) ended.target->on_drag_out(ended.dragged.get());
        if (ended.source) ended.source->on_drag_cancel(ended.dragged.get());
        return;
    }
    cancel_touch_widget(touches);
    if (!script_cancel_.empty()) bridge::call_script_touch_cancel(touches, nullptr, script_cancel_.c_str());
}

// Cancels with an empty touch list.
void smanager::clear_event() { cancel_touches(stouch_list()); }

smanager::end_drag_state smanager::take_drag() {
    end_drag_state ended;
    // Each ref_ptr adopts its slot's reference. The capture flag is reset so the next drag picks
    // its own touch.
    ended.dragged = clib::ref_ptr<sbase>::adopt(dragged_);
    ended.target = clib::ref_ptr<sbase>::adopt(drop_target_);
    ended.source = clib::ref_ptr<sbase>::adopt(drag_source_);
    dragged_ = nullptr;
    drop_target_ = nullptr;
    drag_source_ = nullptr;
    capture_next_touch_ = false;
    return ended;
}

void smanager::play_click(const stouch_list& touches) {
    // "ani/eff/click.sad" plays once where the first touch ended, then drops its part.
    if (touches.empty()) return;
    // Made once and reused for every click.
    if (!click_ani_) click_ani_ = new sanimation();
    click_ani_->clear_all();
    click_ani_->set_curr_state(0, false);
    click_ani_->set_curr_frame(0);
    click_ani_->load_file_ex("ani/eff/click.sad", 0, -1, true);
    click_ani_->load_async_start();
    click_ani_->play();
    click_ani_->show();
    click_ani_->set_loopcount(0, 1, true);
    // Float coordinates are clamped into int range.
    click_ani_->set_position(clib::saturate_int(touches[0].cur_x), clib::saturate_int(touches[0].cur_y));
}

// Drag and drop --------------------------------------------------------------

int smanager::drag_start(sbase* w, sbase* source) {
    if (!w) return 0;
    // References are taken first, so a w or source that is already held by the current drag
    // survives the releases below.
    w->add_ref();
    if (source) source->add_ref();
    // A new serial makes drag_runs false for any code still holding the previous drag's serial.
    ++drag_serial_;
    // A drag already running is replaced: its source is released, or its source-less widget
    // hidden.
    if (dragged_) {
        if (drag_source_)
            release_slot(drag_source_);
        else
            dragged_->hide();
        release_slot(dragged_);
    }
    // A source is only ever held with a running drag; never lose one.
    release_slot(drag_source_);
    dragged_ = w;
    // A widget dragged without a source is shown by the root itself.
    if (source)
        drag_source_ = source;
    else
        w->show();
    drag_touch_ = stouch();
    // The next moved touch is captured as the one that drives this drag.
    capture_next_touch_ = true;
    return 1;
}

void smanager::set_drop_target(sbase* w, sbase* dragged, std::uint32_t drag) {
    if (w == drop_target_) return;
    // Holds the new target through the drag-out call; if the drag ends meanwhile, next releases it
    // at scope end.
    clib::ref_ptr<sbase> next = clib::ref_ptr<sbase>::share(w);
    if (drop_target_) {
        clib::ref_ptr<sbase> old = clib::ref_ptr<sbase>::adopt(drop_target_);
        drop_target_ = nullptr;
        old->on_drag_out(dragged);
    }
    // The drag-out script may have ended the drag: no target then.
    if (!drag_runs(drag)) return;
    // Releases any target a script set meanwhile before the new one is stored.
    release_slot(drop_target_);
    drop_target_ = next.release();
}

// Walks from last to first, skipping the dragged widget. The first widget that enters and accepts
// becomes the target, and the call returns true. A widget hit at the drag point without accepting
// stops the search, sets hit_blocked and returns false. The call also returns true once the drag
// has ended.
bool smanager::search_drop_target(const std::vector<sbase*>& list, sbase* dragged, std::uint32_t drag,
                                  const stouch_list& touches, bool* hit_blocked) {
    const std::vector<clib::ref_ptr<sbase>> held = hold_all(list);
    for (auto it = held.rbegin(); it != held.rend(); ++it) {
        sbase* w = it->get();
        if (w == dragged) continue;
        bool accepted = false;
        const bool entered = w->on_drag_enter(dragged, touches, &accepted);
        // A drag-enter script that ended the drag (or began another) ends
        // the search.
        if (!drag_runs(drag)) return true;
        if (entered && accepted) {
            set_drop_target(w, dragged, drag);
            return true;
        }
        if (w->hit_test(drag_touch_.cur_x, drag_touch_.cur_y)) {
            *hit_blocked = true;
            return false;
        }
    }
    return false;
}

void smanager::drag_move(const stouch_list& touches) {
    if (touches.empty() || !dragged_) return;
    // The first move after drag_start fixes which touch drives the drag; other touches are
    // ignored.
    if (capture_next_touch_) {
        drag_touch_ = touches.front();
        drag_touch_.flag = 0;
        capture_next_touch_ = false;
    }
    const stouch* t = nullptr;
    for (const stouch& s : touches)
        if (s.id == drag_touch_.id) t = &s;
    if (!t) return;
    clib::ref_ptr<sbase> dragged = clib::ref_ptr<sbase>::share(dragged_);
    const std::uint32_t drag = drag_serial_;
    const float old_x = drag_touch_.cur_x, old_y = drag_touch_.cur_y;
    drag_touch_.cur_x = t->cur_x;
    drag_touch_.cur_y = t->cur_y;
    drag_touch_.pre_x = t->pre_x;
    drag_touch_.pre_y = t->pre_y;
    // The widget moves by the touch delta: a touch going from 100 to 130 takes a widget at 40 to
    // 70. The sum is formed in 64 bits and saturated into int range.
    const std::int64_t x = std::int64_t{dragged->get_x()} + clib::saturate_int(t->cur_x - old_x);
    const std::int64_t y = std::int64_t{dragged->get_y()} + clib::saturate_int(t->cur_y - old_y);
    dragged->set_position(clib::saturate_cast<int>(x), clib::saturate_cast<int>(y));
    // The current target is asked again; if it no longer accepts, it is told the widget left and
    // released, unless a script has already replaced it.
    if (drop_target_) {
        clib::ref_ptr<sbase> target = clib::ref_ptr<sbase>::share(drop_target_);
        bool accepted = false;
        if (!(target->on_drag_enter(dragged.get(), touches, &accepted) && accepted) && drag_runs(drag)) {
            target->on_drag_out(dragged.get());
            if (drop_target_ == target.get()) release_slot(drop_target_);
        }
    }
    // The scripts called so far may have ended the drag or begun another.
    if (!drag_runs(drag)) return;
    bool blocked = false;
    // The top list is searched first; the root list is searched only when the top list set no
    // target.
    if (search_drop_target(top_list_, dragged.get(), drag, touches, &blocked)) return;
    blocked = false;
    search_drop_target(root_list_, dragged.get(), drag, touches, &blocked);
}

}  // namespace sui
