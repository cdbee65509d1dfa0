/*
 * Keeps keypad delegates in handler objects that retain each delegate that is also an engine
 * object. While m_bLocked is set, additions and removals are appended as raw pointers to value
 * arrays instead of changing the live handler array.
 */
#include "engine/input/keypad_dispatcher.h"

#include "engine/containers/array.h"
#include "math/contract.h"

namespace engine {

namespace {
// Null for a delegate that is not an engine object; such a delegate is never retained or released.
Object* objectOf(KeypadDelegate* pDelegate) { return dynamic_cast<Object*>(pDelegate); }
}  // namespace

KeypadHandler::~KeypadHandler() {
    if (Object* object = objectOf(m_pDelegate)) object->release();
}

// Precondition: a non-null delegate. Retaining the new one before releasing the old keeps it alive
// when it is the same delegate.
bool KeypadHandler::initWithDelegate(KeypadDelegate* pDelegate) {
    ENGINE_CONTRACT(pDelegate != nullptr, "pDelegate != __null", "initWithDelegate");
    if (Object* object = objectOf(pDelegate)) object->retain();
    if (Object* old = objectOf(m_pDelegate)) old->release();
    m_pDelegate = pDelegate;
    return true;
}

// Returned autoreleased, the same pattern String::create uses.
KeypadHandler* KeypadHandler::handlerWithDelegate(KeypadDelegate* pDelegate) {
    KeypadHandler* handler = new KeypadHandler();
    handler->initWithDelegate(pDelegate);
    handler->autorelease();
    return handler;
}

KeypadDispatcher::KeypadDispatcher()
    : m_pDelegates(new Array()),
      m_bLocked(false),
      m_bToAdd(false),
      m_bToRemove(false),
      m_pHandlersToAdd(valueArrayNew(8)),
      m_pHandlersToRemove(valueArrayNew(8)) {}

KeypadDispatcher::~KeypadDispatcher() {
    m_pDelegates->release();
    valueArrayFree(m_pHandlersToAdd);
    valueArrayFree(m_pHandlersToRemove);
}

// A queued delegate is stored as a raw pointer and not retained.
void KeypadDispatcher::addDelegate(KeypadDelegate* pDelegate) {
    if (pDelegate == nullptr) return;
    if (m_bLocked) {
        valueArrayAppendValue(m_pHandlersToAdd, pDelegate);
        m_bToAdd = true;
        return;
    }
    forceAddDelegate(pDelegate);
}

// No duplicate check: adding a delegate twice makes two handlers.
void KeypadDispatcher::forceAddDelegate(KeypadDelegate* pDelegate) {
    m_pDelegates->addObject(KeypadHandler::handlerWithDelegate(pDelegate));
}

void KeypadDispatcher::removeDelegate(KeypadDelegate* pDelegate) {
    if (pDelegate == nullptr) return;
    if (m_bLocked) {
        valueArrayAppendValue(m_pHandlersToRemove, pDelegate);
        m_bToRemove = true;
        return;
    }
    forceRemoveDelegate(pDelegate);
}

// Removes only the first handler found for the delegate.
void KeypadDispatcher::forceRemoveDelegate(KeypadDelegate* pDelegate) {
    for (unsigned i = 0; i < m_pDelegates->count(); ++i) {
        KeypadHandler* h = static_cast<KeypadHandler*>(m_pDelegates->objectAtIndex(i));
        if (h && h->getDelegate() == pDelegate) {
            m_pDelegates->removeObjectAtIndex(i);
            return;
        }
    }
}

}  // namespace engine
