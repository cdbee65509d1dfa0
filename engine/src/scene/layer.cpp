/*
 * A scene node that places itself by a top-left position. While on stage, it registers as a touch,
 * accelerometer and keypad delegate according to its enabled flags. onEnter registers touch before
 * the children enter and the others after, and onExit removes all three before the node exits.
 */
#include "engine/scene/layer.h"

#include "math/contract.h"
#include "scene/node_director.h"

namespace engine {

Layer::Layer() {
    setAnchorPoint(Point(0.5f, 0.5f));
    setIgnoreAnchorPointForPosition(true);
}

Layer* Layer::create() {
    Layer* layer = new Layer();
    layer->autorelease();
    return layer;
}

bool Layer::updateTopLeftLayout() {
    if (m_pParent == nullptr) return false;
    // A layer is placed by its bottom-left corner.
    const Point target(m_obTopLeftPosition.x,
                       m_pParent->getContentSize().height - m_obContentSize.height - m_obTopLeftPosition.y);
    if (target.equals(m_obPosition)) return false;
    setPosition(target);
    return true;
}

void Layer::onEnter() {
    if (m_bTouchEnabled) registerWithTouchDispatcher();
    Node::onEnter();
    if (m_bAccelerometerEnabled) layerSetAccelerometerDelegate(this);
    if (m_bKeypadEnabled) layerAddKeypadDelegate(this);
}

void Layer::onEnterTransitionDidFinish() {
    if (m_bAccelerometerEnabled) layerSetAccelerometerDelegate(this);
    Node::onEnterTransitionDidFinish();
}

void Layer::onExit() {
    if (m_bTouchEnabled) layerRemoveTouchDelegate(this);
    if (m_bAccelerometerEnabled) layerSetAccelerometerDelegate(nullptr);
    if (m_bKeypadEnabled) layerRemoveKeypadDelegate(this);
    Node::onExit();
}

bool Layer::touchBegan(Touch*, Event*) {
    // Reaching this default touch handler fails the contract, so it only returns if that check
    // does not stop the program.
    ENGINE_CONTRACT(false, "false", "touchBegan");
    return true;
}

void Layer::registerWithTouchDispatcher() { layerAddStandardTouchDelegate(this, 0); }

}  // namespace engine
