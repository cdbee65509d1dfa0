/*
 * Holds standard touch handlers in an array sorted by priority and calls each delegate's began,
 * moved, ended or cancelled method for a set of touches. During a dispatch m_bLocked is set, so
 * registrations and removals are queued; when the outermost dispatch returns, queued removals run
 * first, then additions, then a requested remove-all. A depth counter keeps nested dispatches from
 * applying the queues early. Handlers retain their delegates when those are engine objects.
 */
#include "engine/input/touch_dispatcher.h"

#include "engine/containers/array.h"
#include "engine/containers/set.h"
#include "math/contract.h"

namespace engine {

namespace {

// The engine object behind a delegate, when it is one.
Object* objectOf(TouchDelegate* pDelegate) { return dynamic_cast<Object*>(pDelegate); }

// Unchecked cast: the handler arrays here hold only TouchHandler objects.
TouchHandler* handlerAt(Array* pArray, unsigned i) { return static_cast<TouchHandler*>(pArray->objectAtIndex(i)); }

}  // namespace

TouchHandler::~TouchHandler() {
    if (Object* object = objectOf(m_pDelegate)) object->release();
}

// Precondition: a non-null delegate. Retain-before-release as in KeypadHandler; the enabled
// selectors restart at zero.
bool TouchHandler::initWithDelegate(TouchDelegate* pDelegate, std::int32_t nPriority) {
    ENGINE_CONTRACT(pDelegate != nullptr, "pDelegate != __null", "initWithDelegate");
    if (Object* object = objectOf(pDelegate)) object->retain();
    if (Object* old = objectOf(m_pDelegate)) old->release();
    m_pDelegate = pDelegate;
    m_nPriority = nPriority;
    m_nEnabledSelectors = 0;
    return true;
}

StandardTouchHandler* StandardTouchHandler::handlerWithDelegate(TouchDelegate* pDelegate, std::int32_t nPriority) {
    StandardTouchHandler* handler = new StandardTouchHandler();
    handler->initWithDelegate(pDelegate, nPriority);
    handler->autorelease();
    return handler;
}

// The arrays stay null until init, and the other methods use them without checks, so init must run
// first.
TouchDispatcher::TouchDispatcher()
    : m_pTargetedHandlers(nullptr),
      m_pStandardHandlers(nullptr),
      m_bLocked(false),
      m_bToAdd(false),
      m_bToRemove(false),
      m_pHandlersToAdd(nullptr),
      m_pHandlersToRemove(nullptr),
      m_bToQuit(false),
      m_bDispatchEvents(false),
      m_sHandlerHelperData{0, 1, 2, 3} {}

// m_pHandlersToRemove is a plain value array, so it is freed rather than released.
TouchDispatcher::~TouchDispatcher() {
    if (m_pTargetedHandlers) m_pTargetedHandlers->release();
    if (m_pStandardHandlers) m_pStandardHandlers->release();
    if (m_pHandlersToAdd) m_pHandlersToAdd->release();
    if (m_pHandlersToRemove) valueArrayFree(m_pHandlersToRemove);
}

bool TouchDispatcher::init() {
    if (!m_pTargetedHandlers) m_pTargetedHandlers = new Array(8);
    if (!m_pStandardHandlers) m_pStandardHandlers = new Array(4);
    if (!m_pHandlersToAdd) m_pHandlersToAdd = new Array(8);
    if (!m_pHandlersToRemove) m_pHandlersToRemove = valueArrayNew(8);
    m_bDispatchEvents = true;
    m_bLocked = false;
    m_bToAdd = false;
    m_bToRemove = false;
    m_bToQuit = false;
    // Index i selects event kind i: 0 began, 1 moved, 2 ended, 3 cancelled.
    for (int i = 0; i < 4; ++i) m_sHandlerHelperData[i] = i;
    return true;
}

// Inserts after every handler with a lower priority value, so lower values come first and a
// newcomer goes before existing equal ones: for priorities {0, 5, 5} and a new 5, u = 1. The
// contract checks the delegate is not already in this array.
void TouchDispatcher::forceAddHandler(TouchHandler* pHandler, Array* pArray) {
    unsigned u = 0;
    for (unsigned i = 0; i < pArray->count(); ++i) {
        TouchHandler* h = handlerAt(pArray, i);
        if (h == nullptr) break;
        if (h->getPriority() < pHandler->getPriority()) ++u;
        ENGINE_CONTRACT(h->getDelegate() != pHandler->getDelegate(), "0", "forceAddHandler");
    }
    pArray->insertObject(pHandler, u);
}

void TouchDispatcher::addStandardDelegate(TouchDelegate* pDelegate, std::int32_t nPriority) {
    // The handler is built before the lock check, so one made needlessly when the removal list is
    // edited is simply left to its autorelease.
    TouchHandler* handler = StandardTouchHandler::handlerWithDelegate(pDelegate, nPriority);
    if (!m_bLocked) {
        forceAddHandler(handler, m_pStandardHandlers);
        return;
    }
    if (valueArrayContainsValue(m_pHandlersToRemove, pDelegate)) {
        // Still registered: taking it off the removal list keeps the old handler.
        valueArrayRemoveValue(m_pHandlersToRemove, pDelegate);
        return;
    }
    m_pHandlersToAdd->addObject(handler);
    m_bToAdd = true;
}

// Searches both arrays and takes at most one handler from each.
void TouchDispatcher::forceRemoveDelegate(TouchDelegate* pDelegate) {
    for (unsigned i = 0; i < m_pStandardHandlers->count(); ++i) {
        TouchHandler* h = handlerAt(m_pStandardHandlers, i);
        if (h && h->getDelegate() == pDelegate) {
            m_pStandardHandlers->removeObjectAtIndex(i);
            break;
        }
    }
    for (unsigned i = 0; i < m_pTargetedHandlers->count(); ++i) {
        TouchHandler* h = handlerAt(m_pTargetedHandlers, i);
        if (h && h->getDelegate() == pDelegate) {
            m_pTargetedHandlers->removeObjectAtIndex(i);
            break;
        }
    }
}

// While locked, a delegate still waiting in the add queue is dropped from it instead of being
// queued for removal.
void TouchDispatcher::removeDelegate(TouchDelegate* pDelegate) {
    if (pDelegate == nullptr) return;
    if (!m_bLocked) {
        forceRemoveDelegate(pDelegate);
        return;
    }
    if (TouchHandler* pending = findHandler(m_pHandlersToAdd, pDelegate)) {
        m_pHandlersToAdd->removeObject(pending);
        return;
    }
    valueArrayAppendValue(m_pHandlersToRemove, pDelegate);
    m_bToRemove = true;
}

void TouchDispatcher::forceRemoveAllDelegates() {
    m_pStandardHandlers->removeAllObjects();
    m_pTargetedHandlers->removeAllObjects();
}

// Deferred during a dispatch; the full clear runs after the queued additions, so handlers added
// during that dispatch are removed too.
void TouchDispatcher::removeAllDelegates() {
    if (!m_bLocked)
        forceRemoveAllDelegates();
    else
        m_bToQuit = true;
}

// Precondition: both arguments non-null. Returns the first matching handler, or null.
TouchHandler* TouchDispatcher::findHandler(Array* pArray, TouchDelegate* pDelegate) {
    ENGINE_CONTRACT(pArray != nullptr && pDelegate != nullptr, "pArray != __null && pDelegate != __null",
                    "findHandler");
    for (unsigned i = 0; i < pArray->count(); ++i) {
        TouchHandler* h = handlerAt(pArray, i);
        if (h && h->getDelegate() == pDelegate) return h;
    }
    return nullptr;
}

// The index must be 0..3. For a non-empty touch set, every standard handler gets the call in array
// order; the loop stops at the first null slot.
void TouchDispatcher::touches(Set* pTouches, Event* pEvent, unsigned uIndex) {
    ENGINE_CONTRACT(uIndex < 4, "uIndex >= 0 && uIndex < 4", "touches");
    m_bLocked = true;
    ++m_nDispatchDepth;
    if (m_pStandardHandlers->count() > 0 && pTouches && pTouches->count() > 0) {
        for (unsigned i = 0; i < m_pStandardHandlers->count(); ++i) {
            TouchHandler* h = handlerAt(m_pStandardHandlers, i);
            if (h == nullptr) break;
            TouchDelegate* d = h->getDelegate();
            switch (m_sHandlerHelperData[uIndex]) {
            case 0:
                d->touchesBegan(pTouches, pEvent);
                break;
            case 1:
                d->touchesMoved(pTouches, pEvent);
                break;
            case 2:
                d->touchesEnded(pTouches, pEvent);
                break;
            case 3:
                d->touchesCancelled(pTouches, pEvent);
                break;
            }
        }
    }
    // A nested dispatch, started from a delegate's callback, returns here; only the outermost one
    // unlocks and applies the queues.
    if (--m_nDispatchDepth > 0) return;
    m_bLocked = false;
    if (m_bToRemove) {
        m_bToRemove = false;
        // A removal queued for a delegate that was never registered finds nothing and changes
        // nothing.
        for (std::uint32_t i = 0; i < m_pHandlersToRemove->num; ++i)
            forceRemoveDelegate(static_cast<TouchDelegate*>(m_pHandlersToRemove->arr[i]));
        valueArrayRemoveAllValues(m_pHandlersToRemove);
    }
    if (m_bToAdd) {
        m_bToAdd = false;
        for (unsigned i = 0; i < m_pHandlersToAdd->count(); ++i) {
            TouchHandler* h = handlerAt(m_pHandlersToAdd, i);
            if (h == nullptr) break;
            // Only standard handlers are ever made on this platform.
            forceAddHandler(h, m_pStandardHandlers);
        }
        m_pHandlersToAdd->removeAllObjects();
    }
    if (m_bToQuit) {
        m_bToQuit = false;
        forceRemoveAllDelegates();
    }
}

// Ignored while event dispatch is off; init and setOpenGLView turn it on.
void TouchDispatcher::touchesBegan(Set* pTouches, void* pEvent) {
    if (m_bDispatchEvents) touches(pTouches, static_cast<Event*>(pEvent), 0);
}

void TouchDispatcher::touchesMoved(Set* pTouches, void* pEvent) {
    if (m_bDispatchEvents) touches(pTouches, static_cast<Event*>(pEvent), 1);
}

void TouchDispatcher::touchesEnded(Set* pTouches, void* pEvent) {
    if (m_bDispatchEvents) touches(pTouches, static_cast<Event*>(pEvent), 2);
}

void TouchDispatcher::touchesCancelled(Set* pTouches, void* pEvent) {
    if (m_bDispatchEvents) touches(pTouches, static_cast<Event*>(pEvent), 3);
}

}  // namespace engine
