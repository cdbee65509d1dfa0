#pragma once
// Touch delegates and the dispatcher that hands each set of touches from the
// GL view to them, in ascending priority (the newest first among equal
// priorities). Changes made while a set is being dispatched are applied once
// the dispatch is over. Main thread only.
#include <cstdint>

#include "engine/base/object.h"
#include "engine/containers/carray.h"
#include "engine/input/touch.h"
#include "engine/platform/gl_view_protocol.h"

namespace engine {

class Array;
class Set;

// What receives touches. The single-touch operations exist for layers that
// take touches one by one; the dispatcher calls only the set operations.
class TouchDelegate {
public:
    virtual ~TouchDelegate() = default;
    virtual bool touchBegan(Touch* pTouch, Event* pEvent) { return false; }
    virtual void touchMoved(Touch* pTouch, Event* pEvent) {}
    virtual void touchEnded(Touch* pTouch, Event* pEvent) {}
    virtual void touchCancelled(Touch* pTouch, Event* pEvent) {}
    virtual void touchesBegan(Set* pTouches, Event* pEvent) {}
    virtual void touchesMoved(Set* pTouches, Event* pEvent) {}
    virtual void touchesEnded(Set* pTouches, Event* pEvent) {}
    virtual void touchesCancelled(Set* pTouches, Event* pEvent) {}
};

// A delegate that takes whole sets of touches.
class StandardTouchDelegate : public TouchDelegate {};

// One registration: the delegate (its engine object part, when it has one,
// is retained while registered) and its priority.
class TouchHandler : public Object {
public:
    TouchHandler() : m_pDelegate(nullptr), m_nPriority(0), m_nEnabledSelectors(0) {}
    ~TouchHandler() override;

    virtual bool initWithDelegate(TouchDelegate* pDelegate, std::int32_t nPriority);

    TouchDelegate* getDelegate() const { return m_pDelegate; }
    std::int32_t getPriority() const { return m_nPriority; }
    std::int32_t getEnabledSelectors() const { return m_nEnabledSelectors; }

protected:
    TouchDelegate* m_pDelegate;
    std::int32_t m_nPriority;
    std::int32_t m_nEnabledSelectors;
};

class StandardTouchHandler : public TouchHandler {
public:
    // A new initialised handler, autoreleased.
    static StandardTouchHandler* handlerWithDelegate(TouchDelegate* pDelegate, std::int32_t nPriority);
};

class TouchDispatcher : public Object, public EGLTouchDelegate {
public:
    TouchDispatcher();
    ~TouchDispatcher() override;

    bool init();
    bool isDispatchEvents() const { return m_bDispatchEvents; }
    void setDispatchEvents(bool bDispatchEvents) { m_bDispatchEvents = bDispatchEvents; }

    // Registering the same delegate twice is a broken invariant.
    void addStandardDelegate(TouchDelegate* pDelegate, std::int32_t nPriority);
    void removeDelegate(TouchDelegate* pDelegate);
    void removeAllDelegates();

    // Hands the set to every standard handler (index 0 began, 1 moved,
    // 2 ended, 3 cancelled), then applies the changes queued meanwhile. A
    // set dispatched from inside a handler (a cancel, say) leaves the
    // changes to the outermost dispatch, whose walk is still going on.
    void touches(Set* pTouches, Event* pEvent, unsigned uIndex);

    void touchesBegan(Set* touches, void* event) override;
    void touchesMoved(Set* touches, void* event) override;
    void touchesEnded(Set* touches, void* event) override;
    void touchesCancelled(Set* touches, void* event) override;

    // Inserts after every handler of strictly lower priority.
    void forceAddHandler(TouchHandler* pHandler, Array* pArray);
    void forceRemoveDelegate(TouchDelegate* pDelegate);
    void forceRemoveAllDelegates();
    TouchHandler* findHandler(Array* pArray, TouchDelegate* pDelegate);

    Array* getStandardHandlers() const { return m_pStandardHandlers; }
    Array* getTargetedHandlers() const { return m_pTargetedHandlers; }
    bool isLocked() const { return m_bLocked; }

private:
    Array* m_pTargetedHandlers;
    Array* m_pStandardHandlers;
    bool m_bLocked;
    bool m_bToAdd;
    bool m_bToRemove;
    Array* m_pHandlersToAdd;
    ValueArray* m_pHandlersToRemove;
    bool m_bToQuit;
    bool m_bDispatchEvents;
    std::int32_t m_sHandlerHelperData[4];
    int m_nDispatchDepth = 0;
};

}  // namespace engine
