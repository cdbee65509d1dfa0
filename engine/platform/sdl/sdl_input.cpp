/*
 * Turns SDL mouse, touch, window and text events into touch calls on the GL view and edits on the
 * shared text responder. Each pressed pointer (the left mouse button, or one finger on one touch
 * device) is tracked in active_ under the smallest free touch id, from press through moves to
 * release. Losing focus or going to the background cancels all tracked pointers. Coordinates are
 * scaled to drawable pixels using the geometry the surface passes to setViewGeometry. windowOpened
 * connects the responder's start, stop and caret hooks to SDL's text input calls.
 */
#include "engine/platform/sdl_input.h"

#include <SDL.h>

#include "clib/base/saturate.h"
#include "engine/platform/gl_view.h"
#include "engine/platform/text_responder.h"

namespace engine {
namespace platform {

SdlInput& SdlInput::shared() {
    static SdlInput input;
    return input;
}

SdlInput::SdlInput() { applyHints(); }

void SdlInput::applyHints() {
    // Turns off SDL's mouse events made from touches and its touch events made from the mouse, so
    // each physical input arrives once, in its own form.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
}

void SdlInput::windowOpened() {
    TextInputHooks hooks;
    hooks.start = [] { SDL_StartTextInput(); };
    hooks.stop = [] { SDL_StopTextInput(); };
    hooks.setCaretRect = [](const Rect& r) {
        // SDL_Rect takes ints, so each float coordinate goes through saturate_int.
        SDL_Rect rect{clib::saturate_int(r.origin.x), clib::saturate_int(r.origin.y), clib::saturate_int(r.size.width),
                      clib::saturate_int(r.size.height)};
        SDL_SetTextInputRect(&rect);
    };
    TextResponder& responder = TextResponder::shared();
    responder.setHooks(std::move(hooks));
    // SDL starts with text input on; the input method opens only for a text box.
    if (responder.isFirstResponder())
        SDL_StartTextInput();
    else
        SDL_StopTextInput();
}

void SdlInput::setViewGeometry(int widthPixels, int heightPixels, float scaleX, float scaleY) {
    width_ = widthPixels;
    height_ = heightPixels;
    // A non-positive scale falls back to 1, so coordinates are never zeroed or flipped.
    scaleX_ = scaleX > 0 ? scaleX : 1.0f;
    scaleY_ = scaleY > 0 ? scaleY : 1.0f;
    // The responder uses the vertical scale to turn keyboard frames in pixels into window points
    // for the caret.
    TextResponder::shared().setContentScale(scaleY_);
}

// A view set in view_ takes precedence; otherwise events go to the shared GL view.
GLViewProtocol* SdlInput::view() const { return view_ ? view_ : GLView::sharedOpenGLView(); }

SdlInput::Active* SdlInput::find(std::int64_t device, std::int64_t finger) {
    for (Active& a : active_)
        if (a.device == device && a.finger == finger) return &a;
    return nullptr;
}

// Returns the lowest id that no active pointer holds. For example, it returns 1 while ids 0 and 2
// are down. The loop ends because active_ is finite.
int SdlInput::mintId() const {
    for (int id = 0;; ++id) {
        bool used = false;
        for (const Active& a : active_) used = used || a.id == id;
        if (!used) return id;
    }
}

void SdlInput::begin(std::int64_t device, std::int64_t finger, float x, float y) {
    // Ignoring a repeated press keeps each pointer mapped to one id, so the view never sees a
    // second begin for a pointer it already tracks.
    if (find(device, finger)) return;  // a second press of the same pointer
    Active a{device, finger, mintId(), x, y};
    active_.push_back(a);
    int ids[1] = {a.id};
    float xs[1] = {x}, ys[1] = {y};
    view()->handleTouchesBegin(1, ids, xs, ys);
}

void SdlInput::move(std::int64_t device, std::int64_t finger, float x, float y) {
    Active* a = find(device, finger);
    if (!a) return;
    a->x = x;
    a->y = y;
    int ids[1] = {a->id};
    float xs[1] = {x}, ys[1] = {y};
    view()->handleTouchesMove(1, ids, xs, ys);
}

void SdlInput::end(std::int64_t device, std::int64_t finger, float x, float y) {
    Active* a = find(device, finger);
    if (!a) return;
    // The id is copied out before the erase below, because erase invalidates a and shifts later
    // entries.
    int ids[1] = {a->id};
    float xs[1] = {x}, ys[1] = {y};
    active_.erase(active_.begin() + (a - active_.data()));
    view()->handleTouchesEnd(1, ids, xs, ys);
}

void SdlInput::cancelAllTouches() {
    // The view takes at most ten touches a call, as a platform event carries.
    while (!active_.empty()) {
        // For example, 13 active touches are sent as one call of 10, then one call of 3.
        const size_t n = active_.size() < 10 ? active_.size() : 10;
        int ids[10];
        float xs[10], ys[10];
        for (size_t i = 0; i < n; ++i) {
            ids[i] = active_[i].id;
            xs[i] = active_[i].x;
            ys[i] = active_[i].y;
        }
        // The sent entries are removed first, so the loop ends once active_ is empty.
        active_.erase(active_.begin(), active_.begin() + static_cast<std::ptrdiff_t>(n));
        view()->handleTouchesCancel(static_cast<int>(n), ids, xs, ys);
    }
}

bool SdlInput::handleText(const SDL_Event& event) {
    TextResponder& responder = TextResponder::shared();
    switch (event.type) {
    case SDL_TEXTINPUT:
        if (responder.isFirstResponder()) responder.insertText(event.text.text);
        // Text events are consumed even when nothing has focus, so they never reach the surface's
        // own event handling.
        return true;
    case SDL_TEXTEDITING:
        if (responder.isFirstResponder()) responder.setMarkedText(event.edit.text);
        return true;
    case SDL_KEYDOWN: {
        // While the input method composes, it owns these keys.
        if (!responder.isFirstResponder() || responder.hasMarkedText()) return false;
        const SDL_Keycode key = event.key.keysym.sym;
        if (key == SDLK_BACKSPACE) {
            responder.deleteBackward();
            return true;
        }
        if (key == SDLK_RETURN || key == SDLK_KP_ENTER) {
            responder.insertText("\n");
            return true;
        }
        // Other keys are left for the surface's event loop.
        return false;
    }
    default:
        return false;
    }
}

bool SdlInput::handleEvent(const SDL_Event& event) {
    switch (event.type) {
    case SDL_MOUSEBUTTONDOWN:
        // Mouse events that SDL made from touches are left to the finger path, and only the left
        // button acts as a touch.
        if (event.button.which == SDL_TOUCH_MOUSEID || event.button.button != SDL_BUTTON_LEFT) return false;
        // Mouse positions are in window points, and the scale turns them into drawable pixels. For
        // example, x = 100 at scale 2 gives 200.
        begin(kMouseDevice, 0, event.button.x * scaleX_, event.button.y * scaleY_);
        return true;
    case SDL_MOUSEMOTION:
        if (event.motion.which == SDL_TOUCH_MOUSEID) return false;
        // Motion with the left button up ends the mouse touch. When no mouse touch is active, end
        // finds nothing, so plain hovering is ignored.
        if ((event.motion.state & SDL_BUTTON_LMASK) == 0) {
            // The release happened where the window did not see it.
            end(kMouseDevice, 0, event.motion.x * scaleX_, event.motion.y * scaleY_);
            return true;
        }
        move(kMouseDevice, 0, event.motion.x * scaleX_, event.motion.y * scaleY_);
        return true;
    case SDL_MOUSEBUTTONUP:
        if (event.button.which == SDL_TOUCH_MOUSEID || event.button.button != SDL_BUTTON_LEFT) return false;
        end(kMouseDevice, 0, event.button.x * scaleX_, event.button.y * scaleY_);
        return true;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
        // Touches that SDL made from the mouse are skipped, because the mouse is already handled
        // as its own device.
        if (event.tfinger.touchId == SDL_MOUSE_TOUCHID) return false;
        // Finger positions are shares of the window.
        const float x = event.tfinger.x * static_cast<float>(width_);
        // For example, tfinger.x = 0.5 on a drawable 1280 pixels wide gives x = 640.
        const float y = event.tfinger.y * static_cast<float>(height_);
        const std::int64_t device = event.tfinger.touchId;
        const std::int64_t finger = event.tfinger.fingerId;
        if (event.type == SDL_FINGERDOWN)
            begin(device, finger, x, y);
        else if (event.type == SDL_FINGERMOTION)
            move(device, finger, x, y);
        else
            end(device, finger, x, y);
        return true;
    }
    case SDL_WINDOWEVENT:
        switch (event.window.event) {
        case SDL_WINDOWEVENT_FOCUS_LOST:
        case SDL_WINDOWEVENT_MINIMIZED:
        case SDL_WINDOWEVENT_HIDDEN:
            cancelAllTouches();
            break;
        default:
            break;
        }
        // Window events return false so the surface still sees them, for example to handle size
        // changes.
        return false;
    case SDL_APP_WILLENTERBACKGROUND:
    case SDL_APP_DIDENTERBACKGROUND:
        cancelAllTouches();
        return false;
    default:
        // Anything that is not a pointer or lifecycle event is offered to the text handler.
        return handleText(event);
    }
}

// Called once per event pump, so delayed keyboard notifications are posted when they fall due.
void SdlInput::update() { TextResponder::shared().update(); }

}  // namespace platform
}  // namespace engine
