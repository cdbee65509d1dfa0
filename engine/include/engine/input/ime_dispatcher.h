#pragma once
// Text input: delegates that can own the keyboard, and the dispatcher that
// hands typed text to the owner and keyboard show/hide notifications to every
// delegate. Main thread only.
#include <cstdint>

#include "engine/math/geometry.h"

namespace engine {

// Keyboard frames before (begin) and after (end) its animation, in design
// units with y up from the bottom of the view; duration in seconds.
struct IMEKeyboardNotificationInfo {
    Rect begin;
    Rect end;
    float duration = 0.0f;
};

// Registered with the dispatcher for its whole life.
class IMEDelegate {
public:
    virtual ~IMEDelegate();

    // Asks the dispatcher to give this delegate the keyboard / take it away.
    virtual bool attachWithIME();
    virtual bool detachWithIME();

    virtual bool canAttachWithIME() { return false; }
    virtual void didAttachWithIME() {}
    virtual bool canDetachWithIME() { return false; }
    virtual void didDetachWithIME() {}
    // UTF-8 bytes; `length` counts bytes.
    virtual void insertText(const char* text, int length) {}
    virtual void deleteBackward() {}
    virtual const char* getContentText() { return nullptr; }
    virtual void keyboardWillShow(IMEKeyboardNotificationInfo& info) {}
    virtual void keyboardDidShow(IMEKeyboardNotificationInfo& info) {}
    virtual void keyboardWillHide(IMEKeyboardNotificationInfo& info) {}
    virtual void keyboardDidHide(IMEKeyboardNotificationInfo& info) {}

protected:
    // Registers the delegate with the dispatcher (a copy registers itself too).
    IMEDelegate();
    IMEDelegate(const IMEDelegate&) : IMEDelegate() {}
    IMEDelegate& operator=(const IMEDelegate&) { return *this; }
};

class IMEDispatcher {
public:
    static IMEDispatcher* sharedDispatcher();

    void dispatchInsertText(const char* pText, int nLen);
    void dispatchDeleteBackward();
    // The content text of the keyboard owner, or null.
    const char* getContentText();

    // Every registered delegate, in order of registration. A delegate
    // removed by an earlier one during the walk is skipped; one added during
    // the walk hears from the next notification on.
    void dispatchKeyboardWillShow(IMEKeyboardNotificationInfo& info);
    void dispatchKeyboardDidShow(IMEKeyboardNotificationInfo& info);
    void dispatchKeyboardWillHide(IMEKeyboardNotificationInfo& info);
    void dispatchKeyboardDidHide(IMEKeyboardNotificationInfo& info);

    void addDelegate(IMEDelegate* pDelegate);
    void removeDelegate(IMEDelegate* pDelegate);
    bool attachDelegateWithIME(IMEDelegate* pDelegate);
    bool detachDelegateWithIME(IMEDelegate* pDelegate);

    // The delegate that owns the keyboard, or null.
    IMEDelegate* delegateWithIME() const;
    bool isRegistered(const IMEDelegate* pDelegate) const;
    unsigned delegateCount() const;

    ~IMEDispatcher();

private:
    IMEDispatcher();
    IMEDispatcher(const IMEDispatcher&) = delete;
    IMEDispatcher& operator=(const IMEDispatcher&) = delete;

    enum class Notice { WillShow, DidShow, WillHide, DidHide };
    void broadcast(Notice notice, IMEKeyboardNotificationInfo& info);

    class Impl;
    Impl* m_pImpl;
};

}  // namespace engine
