/*
 * Routes the GL view's touch callbacks between a shown notice and the current director's
 * dispatcher. With a notice up, touches that begin are retained into held_ and given to the notice
 * instead of the dispatcher. Later moved, ended and cancelled sets are split: held touches go to
 * the notice and every other touch goes on to the dispatcher. A held touch leaves held_ and is
 * released when it ends or is cancelled, even if the notice has closed by then. The gate only sees
 * touches after install has made it the view's touch delegate.
 */
#include "notice_touch_gate.h"

#include <algorithm>

#include "app/notice_layer.h"
#include "engine/containers/set.h"
#include "engine/director/director.h"
#include "engine/input/touch.h"
#include "engine/input/touch_dispatcher.h"
#include "engine/platform/gl_view.h"

namespace {

// The dispatcher of the director alive now (never one kept from earlier:
// a director may have been rebuilt since the gate was installed).
engine::TouchDispatcher* dispatcher() {
    engine::Director* director = engine::Director::currentDirector();
    return director ? director->getTouchDispatcher() : nullptr;
}

// A notice that exists but is hidden counts as none, so its touches go to the dispatcher.
notice_layer* shown_notice() {
    notice_layer* layer = notice_layer::current();
    return layer && layer->is_shown() ? layer : nullptr;
}

}  // namespace

// Function-local static: one gate for the process, built on the first call.
notice_touch_gate& notice_touch_gate::get_instance() {
    static notice_touch_gate gate;
    return gate;
}

void notice_touch_gate::install() {
    engine::Director* director = engine::Director::currentDirector();
    // Prefers the current director's view and falls back to the shared view when there is no
    // director or it gives no view.
    engine::GLViewProtocol* view = director ? static_cast<engine::GLViewProtocol*>(director->getOpenGLView()) : nullptr;
    if (!view) view = engine::GLView::sharedOpenGLView();
    // A repeated install leaves the delegate as it is instead of setting it again.
    if (view->getTouchDelegate() != this) view->setTouchDelegate(this);
}

bool notice_touch_gate::holds(engine::Touch* touch) const {
    return std::find(held_.begin(), held_.end(), touch) != held_.end();
}

void notice_touch_gate::touchesBegan(engine::Set* touches, void* event) {
    notice_layer* notice = shown_notice();
    // With no notice shown, the whole set goes to the dispatcher unchanged.
    if (!notice) {
        if (engine::TouchDispatcher* d = dispatcher()) d->touchesBegan(touches, event);
        return;
    }
    // While a notice is shown, no touch of a began set reaches the dispatcher, not even one the
    // notice already holds.
    for (engine::Object* o : *touches) {
        auto* touch = static_cast<engine::Touch*>(o);
        // A touch already held is skipped, so it is retained and pushed only once.
        if (holds(touch)) continue;
        // The retain keeps the touch alive while its pointer sits in held_, and pass_on releases
        // it on end or cancel.
        touch->retain();
        held_.push_back(touch);
        notice->touch_began(touch->getLocationInView());
    }
}

void notice_touch_gate::touchesMoved(engine::Set* touches, void* event) { pass_on(touches, event, phase::moved); }
void notice_touch_gate::touchesEnded(engine::Set* touches, void* event) { pass_on(touches, event, phase::ended); }
void notice_touch_gate::touchesCancelled(engine::Set* touches, void* event) {
    pass_on(touches, event, phase::cancelled);
}

void notice_touch_gate::pass_on(engine::Set* touches, void* event, phase p) {
    // The notice's own touches first; the rest go on as one set.
    engine::Set* others = nullptr;
    // mine gathers the held touches, and others is allocated only when the first touch that is not
    // held turns up.
    std::vector<engine::Touch*> mine;
    for (engine::Object* o : *touches) {
        auto* touch = static_cast<engine::Touch*>(o);
        if (holds(touch)) {
            mine.push_back(touch);
        } else {
            if (!others) others = new engine::Set();
            others->addObject(touch);
        }
    }
    for (engine::Touch* touch : mine) {
        // The notice is looked up again for each touch because a handler may close it. If it is
        // gone, the touch is still dropped from held_ and still not forwarded.
        if (notice_layer* notice = shown_notice()) {
            if (p == phase::moved)
                notice->touch_moved(touch->getLocationInView());
            else
                notice->touch_ended(touch->getLocationInView(), p == phase::cancelled);
        }
        // Moves keep the touch held. Ended and cancelled erase it, which always finds it because
        // holds matched it above, and drop the retain taken in touchesBegan.
        if (p != phase::moved) {
            held_.erase(std::find(held_.begin(), held_.end(), touch));
            touch->release();
        }
    }
    // When nothing was held, the caller's set goes on as it is. Otherwise only others goes on, and
    // others is null when every touch was held, so then nothing is forwarded. Example: for {a, b}
    // with a held, the notice gets a and the dispatcher gets {b}.
    if (engine::Set* rest = mine.empty() ? touches : others) {
        if (engine::TouchDispatcher* d = dispatcher()) {
            switch (p) {
                case phase::moved: d->touchesMoved(rest, event); break;
                case phase::ended: d->touchesEnded(rest, event); break;
                case phase::cancelled: d->touchesCancelled(rest, event); break;
            }
        }
    }
    // Releases only the set this call created; touches belongs to the caller.
    if (others) others->release();
}
