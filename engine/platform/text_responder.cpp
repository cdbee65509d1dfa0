/*
 * Acts as the single text-input responder for the GL view. It tracks whether a text box has focus,
 * holds the input method's uncommitted (marked) text, and forwards committed text and deletions to
 * the IME dispatcher. Gaining or losing focus sends a Will notification at once and schedules the
 * matching Did notification after the configured duration. update posts that notification once it
 * is due, and a new focus change first flushes any pending one. Keyboard frames are derived from
 * the view height and the configured height share, and the shown frame also sets the caret
 * rectangle passed to the platform hook.
 */
#include "engine/platform/text_responder.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "clib/base/settings.h"
#include "engine/platform/clock.h"
#include "engine/platform/gl_view.h"
#include "engine/platform/system.h"

namespace engine {
namespace platform {

namespace {

// Points between the caret and the keyboard's top edge (the system's small font size).
constexpr float kSmallSystemFontSize = 12.0f;

// The setting's value when it is set; false (no change) when it is not.
bool readKeyboardSetting(const char* name, float* out, bool (*parse)(const char*, float*, std::string*)) {
    const char* text = getSetting(name);
    // *out is written only when the setting is set, non-empty and parses.
    return text && *text && parse(text, out, nullptr);
}

}  // namespace

bool parseKeyboardHeight(const char* text, float* out, std::string* why) {
    double v = 0;
    // The height is a share of the view height, from 0.05 to 1.
    if (!clib::parse_setting_number(text, 0.05, 1.0, &v, why)) return false;
    if (out) *out = static_cast<float>(v);
    return true;
}

bool parseKeyboardDuration(const char* text, float* seconds, std::string* why) {
    double v = 0;
    if (!clib::parse_setting_number(text, 0.0, 5000.0, &v, why)) return false;
    // The setting is in milliseconds, so "250" gives 0.25 seconds.
    if (seconds) *seconds = static_cast<float>(v / 1000.0);
    return true;
}

KeyboardSettings keyboardSettings() {
    KeyboardSettings s;
    // Any field whose setting is missing or invalid keeps the KeyboardSettings default.
    readKeyboardSetting("GAMECLIENT_KEYBOARD_HEIGHT", &s.heightShare, parseKeyboardHeight);
    readKeyboardSetting("GAMECLIENT_KEYBOARD_DURATION", &s.durationSeconds, parseKeyboardDuration);
    return s;
}

TextResponder& TextResponder::shared() {
    static TextResponder responder;
    return responder;
}

TextResponder::TextResponder() = default;

GLViewProtocol* TextResponder::view() const { return view_ ? view_ : GLView::sharedOpenGLView(); }

bool TextResponder::canBecomeFirstResponder() {
    // Any marked text is discarded, not committed, when focus is requested.
    hasMarked_ = false;
    marked_.clear();
    return !useTextField_;
}

bool TextResponder::becomeFirstResponder() {
    useTextField_ = false;
    if (firstResponder_) return true;
    if (!canBecomeFirstResponder()) return false;
    firstResponder_ = true;
    if (hooks_.start) hooks_.start();
    // A hide still animating ends first, so delegates see whole pairs.
    postDue(true);
    const KeyboardSettings settings = keyboardSettings();
    keyboardNotification(KeyboardNotice::WillShow, hiddenKeyboardFrame(), shownKeyboardFrame(), settings.durationSeconds);
    pending_ = Pending::DidShow;
    pendingDuration_ = settings.durationSeconds;
    // The Did notification falls due after the duration. For example, 0.25 s puts it 250000
    // microseconds from now.
    pendingDue_ = monotonicMicros() + static_cast<std::int64_t>(settings.durationSeconds * 1e6);
    // With a zero duration, the Did notification is posted at once.
    postDue(false);
    return true;
}

bool TextResponder::resignFirstResponder() {
    useTextField_ = true;
    if (!firstResponder_) return true;
    // Uncommitted composition is inserted as text before focus goes, so it is not lost.
    unmarkText();
    firstResponder_ = false;
    if (hooks_.stop) hooks_.stop();
    // Flushes a pending DidShow so that delegates receive it before WillHide.
    postDue(true);
    const KeyboardSettings settings = keyboardSettings();
    keyboardNotification(KeyboardNotice::WillHide, shownKeyboardFrame(), hiddenKeyboardFrame(), settings.durationSeconds);
    pending_ = Pending::DidHide;
    pendingDuration_ = settings.durationSeconds;
    pendingDue_ = monotonicMicros() + static_cast<std::int64_t>(settings.durationSeconds * 1e6);
    postDue(false);
    return true;
}

void TextResponder::update() { postDue(false); }

void TextResponder::postDue(bool force) {
    if (pending_ == Pending::None) return;
    // Without force, nothing is posted before the due time.
    if (!force && monotonicMicros() < pendingDue_) return;
    const Pending which = pending_;
    // Cleared before notifying, so a focus change made from a delegate does not see or post this
    // notice again.
    pending_ = Pending::None;
    if (which == Pending::DidShow)
        keyboardNotification(KeyboardNotice::DidShow, hiddenKeyboardFrame(), shownKeyboardFrame(), pendingDuration_);
    else
        keyboardNotification(KeyboardNotice::DidHide, shownKeyboardFrame(), hiddenKeyboardFrame(), pendingDuration_);
}

void TextResponder::insertText(const char* utf8) {
    hasMarked_ = false;
    marked_.clear();
    if (!utf8) return;
    IMEDispatcher::sharedDispatcher()->dispatchInsertText(utf8, static_cast<int>(std::strlen(utf8)));
}

void TextResponder::deleteBackward() {
    hasMarked_ = false;
    marked_.clear();
    IMEDispatcher::sharedDispatcher()->dispatchDeleteBackward();
}

void TextResponder::setMarkedText(const char* utf8) {
    // Null or empty marked text ends the composition without inserting anything.
    if (!utf8 || !*utf8) {
        hasMarked_ = false;
        marked_.clear();
        return;
    }
    marked_ = utf8;
    hasMarked_ = true;
}

void TextResponder::unmarkText() {
    if (!hasMarked_) return;
    // The text is copied and the state cleared before dispatching, so a delegate that reads the
    // responder sees no marked text.
    const std::string text = marked_;
    hasMarked_ = false;
    marked_.clear();
    IMEDispatcher::sharedDispatcher()->dispatchInsertText(text.c_str(), static_cast<int>(text.size()));
}

Rect TextResponder::shownKeyboardFrame() const {
    const Size frame = view()->getFrameSize();
    // Frames are in y-down view pixels. An 800-tall frame with a share of 0.4 gives h = 320 at y =
    // 480.
    const float h = frame.height * keyboardSettings().heightShare;
    return Rect(0, frame.height - h, frame.width, h);
}

Rect TextResponder::hiddenKeyboardFrame() const {
    const Size frame = view()->getFrameSize();
    const float h = frame.height * keyboardSettings().heightShare;
    // The hidden frame sits just below the view, at y equal to the frame height.
    return Rect(0, frame.height, frame.width, h);
}

bool TextResponder::keyboardShowNotification(IMEKeyboardNotificationInfo* out) const {
    // Only a WillShow fills showNotification_, so there is nothing to report before the first one.
    if (!hasShowNotification_) return false;
    if (out) *out = showNotification_;
    return true;
}

void TextResponder::keyboardNotification(KeyboardNotice notice, const Rect& beginPixels, const Rect& endPixels,
                                         float duration) {
    GLViewProtocol* glView = view();
    const float viewHeight = glView->getFrameSize().height;
    // y down from the top -> y up from the bottom.
    Rect begin = Rect::clamped(beginPixels.origin.x, viewHeight - beginPixels.origin.y - beginPixels.size.height,
                               beginPixels.size.width, beginPixels.size.height);
    Rect end = Rect::clamped(endPixels.origin.x, viewHeight - endPixels.origin.y - endPixels.size.height,
                             endPixels.size.width, endPixels.size.height);
    // A viewport reaching below the frame (no border) moves the frames by its offset.
    const float originY = glView->getViewPortRect().origin.y;
    if (originY < 0) {
        begin.origin.y += originY;
        begin.size.height -= originY;
        end.size.height -= originY;
    }
    const float sx = glView->getScaleX(), sy = glView->getScaleY();
    IMEKeyboardNotificationInfo info;
    // The view-pixel frames are then divided by the view's x and y scale factors.
    info.begin = Rect::clamped(begin.origin.x / sx, begin.origin.y / sy, begin.size.width / sx, begin.size.height / sy);
    info.end = Rect::clamped(end.origin.x / sx, end.origin.y / sy, end.size.width / sx, end.size.height / sy);
    info.duration = duration;

    IMEDispatcher* dispatcher = IMEDispatcher::sharedDispatcher();
    switch (notice) {
    case KeyboardNotice::WillShow:
        // Kept so that keyboardShowNotification can report the latest shown frame later.
        showNotification_ = info;
        hasShowNotification_ = true;
        dispatcher->dispatchKeyboardWillShow(info);
        break;
    case KeyboardNotice::DidShow: {
        dispatcher->dispatchKeyboardDidShow(info);
        // Just above the keyboard's top edge, in window points.
        const float cs = contentScale_;
        // For example, endPixels y 480 at content scale 2 gives a caret at y 240 - 12 = 228, with
        // zero height.
        caret_ = Rect::clamped(endPixels.origin.x / cs, endPixels.origin.y / cs - kSmallSystemFontSize,
                               endPixels.size.width / cs, 0);
        keyboardShown_ = true;
        if (hooks_.setCaretRect) hooks_.setCaretRect(caret_);
        break;
    }
    case KeyboardNotice::WillHide:
        dispatcher->dispatchKeyboardWillHide(info);
        break;
    case KeyboardNotice::DidHide:
        // The caret is cleared before delegates hear of the hide.
        caret_ = Rect();
        dispatcher->dispatchKeyboardDidHide(info);
        keyboardShown_ = false;
        break;
    }
}

}  // namespace platform
}  // namespace engine
