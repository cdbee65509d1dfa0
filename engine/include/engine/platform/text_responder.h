#pragma once
// The GL view as the receiver of typed text: it hands inserted text and
// backspaces to the IME dispatcher, keeps the text the input method is still
// composing (marked text) away from the game, and stands in for the on-screen
// keyboard of a phone: opening text input posts keyboard will-show (and, after
// the keyboard's animation time, did-show) notifications, closing it posts
// will-hide and did-hide, each with a keyboard frame covering the bottom of
// the view. Main thread only.
//
// Settings:
//   GAMECLIENT_KEYBOARD_HEIGHT    share of the view height the keyboard covers,
//                                 0.05 to 1 (default 0.4)
//   GAMECLIENT_KEYBOARD_DURATION  keyboard animation time in milliseconds,
//                                 0 to 5000 (default 250)
#include <cstdint>
#include <functional>
#include <string>

#include "engine/input/ime_dispatcher.h"
#include "engine/math/geometry.h"

namespace engine {

class GLViewProtocol;

namespace platform {

struct KeyboardSettings {
    float heightShare = 0.4f;
    float durationSeconds = 0.25f;
};
// The two settings above, with their defaults for missing or bad values.
KeyboardSettings keyboardSettings();
// GAMECLIENT_KEYBOARD_HEIGHT (a share of the view, 0.05 to 1) and
// GAMECLIENT_KEYBOARD_DURATION (milliseconds, 0 to 5000) as values; false
// with what was expected for other text.
bool parseKeyboardHeight(const char* text, float* out, std::string* why);
bool parseKeyboardDuration(const char* text, float* seconds, std::string* why);

enum class KeyboardNotice { WillShow, DidShow, WillHide, DidHide };

// What the window system does when text input opens and closes; the SDL
// layer installs SDL_StartTextInput, SDL_StopTextInput and
// SDL_SetTextInputRect (rectangles in window points).
struct TextInputHooks {
    std::function<void()> start;
    std::function<void()> stop;
    std::function<void(const Rect& caretInPoints)> setCaretRect;
};

class TextResponder {
public:
    static TextResponder& shared();
    TextResponder();

    void setHooks(TextInputHooks hooks) { hooks_ = std::move(hooks); }
    // The view whose frame, viewport and scales the keyboard frames are
    // converted with; null means the shared GLView.
    void setView(GLViewProtocol* view) { view_ = view; }
    // Pixels per window point of the view (for the caret rectangle).
    void setContentScale(float scale) { contentScale_ = scale > 0 ? scale : 1.0f; }

    // Responder: drops the marked text; true unless a text field owns input.
    bool canBecomeFirstResponder();
    // Opens text input (and the keyboard notifications) unless already open.
    bool becomeFirstResponder();
    // Commits pending marked text, closes text input and posts the hide
    // notifications unless already closed.
    bool resignFirstResponder();
    bool isFirstResponder() const { return firstResponder_; }

    // Text input. Null text only drops the marked text.
    void insertText(const char* utf8);
    void deleteBackward();
    // Null or empty clears the marked text; nothing is dispatched.
    void setMarkedText(const char* utf8);
    // Dispatches the marked text as inserted text, then clears it.
    void unmarkText();
    bool hasMarkedText() const { return hasMarked_; }
    const std::string& markedText() const { return marked_; }

    // Converts keyboard frames given in view pixels (y down) to design units
    // (y up) and posts the notification to every IME delegate.
    void keyboardNotification(KeyboardNotice notice, const Rect& beginPixels, const Rect& endPixels, float duration);
    // Posts the did-show / did-hide whose animation time has passed (the
    // event pump calls it after each batch of events).
    void update();
    bool hasPendingNotice() const { return pending_ != Pending::None; }

    // Caret rectangle in window points (zero while the keyboard is hidden).
    const Rect& caretRect() const { return caret_; }
    bool isKeyboardShown() const { return keyboardShown_; }
    // The last will-show notification, once one was posted.
    bool keyboardShowNotification(IMEKeyboardNotificationInfo* out) const;
    bool useTextField() const { return useTextField_; }

    // Frames of the stand-in keyboard in view pixels (y down): shown at the
    // bottom of the view, hidden just below it.
    Rect shownKeyboardFrame() const;
    Rect hiddenKeyboardFrame() const;

private:
    enum class Pending { None, DidShow, DidHide };
    GLViewProtocol* view() const;
    void postDue(bool force);

    TextInputHooks hooks_;
    GLViewProtocol* view_ = nullptr;
    float contentScale_ = 1.0f;
    bool firstResponder_ = false;
    bool useTextField_ = false;
    bool hasMarked_ = false;
    std::string marked_;
    Rect caret_;
    bool keyboardShown_ = false;
    bool hasShowNotification_ = false;
    IMEKeyboardNotificationInfo showNotification_;
    Pending pending_ = Pending::None;
    std::int64_t pendingDue_ = 0;  // monotonic microseconds
    float pendingDuration_ = 0.0f;
};

}  // namespace platform
}  // namespace engine
