#pragma once
// Keypad delegates (back and menu keys) and their dispatcher. This platform
// has no such keys: delegates are kept, and nothing calls them.
#include "engine/base/object.h"
#include "engine/containers/carray.h"

namespace engine {

class Array;

class KeypadDelegate {
public:
    virtual ~KeypadDelegate() = default;
    virtual void keyBackClicked() {}
    virtual void keyMenuClicked() {}
};

// Holds one delegate; its engine object part, when it has one, is retained.
class KeypadHandler : public Object {
public:
    KeypadHandler() : m_pDelegate(nullptr) {}
    ~KeypadHandler() override;
    bool initWithDelegate(KeypadDelegate* pDelegate);
    KeypadDelegate* getDelegate() const { return m_pDelegate; }
    // A new initialised handler, autoreleased.
    static KeypadHandler* handlerWithDelegate(KeypadDelegate* pDelegate);

private:
    KeypadDelegate* m_pDelegate;
};

class KeypadDispatcher : public Object {
public:
    KeypadDispatcher();
    ~KeypadDispatcher() override;

    void addDelegate(KeypadDelegate* pDelegate);
    void removeDelegate(KeypadDelegate* pDelegate);
    void forceAddDelegate(KeypadDelegate* pDelegate);
    void forceRemoveDelegate(KeypadDelegate* pDelegate);

    Array* getDelegates() const { return m_pDelegates; }
    bool isLocked() const { return m_bLocked; }
    // Number of delegates waiting to be added or removed.
    unsigned pendingAdds() const { return m_pHandlersToAdd->num; }
    unsigned pendingRemoves() const { return m_pHandlersToRemove->num; }

private:
    Array* m_pDelegates;
    bool m_bLocked;
    bool m_bToAdd;
    bool m_bToRemove;
    ValueArray* m_pHandlersToAdd;
    ValueArray* m_pHandlersToRemove;
};

}  // namespace engine
