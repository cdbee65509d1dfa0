#pragma once
// A node with the touch, accelerometer and keypad delegate roles. A layer is
// anchored at its centre and positioned by its bottom-left corner, so its
// top-left layout subtracts its own height as well.
#include "engine/input/keypad_dispatcher.h"
#include "engine/input/touch_dispatcher.h"
#include "engine/platform/accelerometer.h"
#include "engine/scene/node.h"

namespace engine {

class Layer : public Node, public TouchDelegate, public AccelerometerDelegate, public KeypadDelegate {
public:
    Layer();
    // A new layer, autoreleased.
    static Layer* create();

    // (top-left x, parent height - own height - top-left y).
    bool updateTopLeftLayout() override;
    // Registers the enabled roles, then enters as a node.
    void onEnter() override;
    void onEnterTransitionDidFinish() override;
    // Unregisters the roles, then exits as a node.
    void onExit() override;

    // A layer that takes single touches must override this.
    bool touchBegan(Touch* pTouch, Event* pEvent) override;
    void touchMoved(Touch* pTouch, Event* pEvent) override {}
    void touchEnded(Touch* pTouch, Event* pEvent) override {}
    void touchCancelled(Touch* pTouch, Event* pEvent) override {}
    void touchesBegan(Set* pTouches, Event* pEvent) override {}
    void touchesMoved(Set* pTouches, Event* pEvent) override {}
    void touchesEnded(Set* pTouches, Event* pEvent) override {}
    void touchesCancelled(Set* pTouches, Event* pEvent) override {}
    void didAccelerate(Acceleration* pAccelerationValue) override {}
    // Adds the layer as a standard touch delegate with priority 0.
    virtual void registerWithTouchDispatcher();
    void keyBackClicked() override {}
    void keyMenuClicked() override {}

    bool isTouchEnabled() const { return m_bTouchEnabled; }
    void setTouchEnabled(bool enabled) { m_bTouchEnabled = enabled; }
    bool isAccelerometerEnabled() const { return m_bAccelerometerEnabled; }
    void setAccelerometerEnabled(bool enabled) { m_bAccelerometerEnabled = enabled; }
    bool isKeypadEnabled() const { return m_bKeypadEnabled; }
    void setKeypadEnabled(bool enabled) { m_bKeypadEnabled = enabled; }

protected:
    bool m_bTouchEnabled = false;
    bool m_bAccelerometerEnabled = false;
    bool m_bKeypadEnabled = false;
};

}  // namespace engine
