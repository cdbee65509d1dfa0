/*
 * Passes the scene graph's requests through to the shared director. The node default scheduler and
 * the content scale factor are read straight from the director. Layers register and unregister
 * with its touch dispatcher, its keypad dispatcher and its accelerometer.
 */
#include "scene/node_director.h"

#include "engine/director/director.h"
#include "engine/input/keypad_dispatcher.h"
#include "engine/input/touch_dispatcher.h"
#include "engine/platform/accelerometer.h"
#include "engine/scene/layer.h"

namespace engine {

Scheduler* nodeDefaultScheduler() { return Director::sharedDirector()->getScheduler(); }

float nodeContentScaleFactor() { return Director::sharedDirector()->getContentScaleFactor(); }

// Each layer helper does nothing when the director returns a null dispatcher or accelerometer, so
// callers need not check for one.
void layerAddStandardTouchDelegate(Layer* layer, std::int32_t priority) {
    TouchDispatcher* dispatcher = Director::sharedDirector()->getTouchDispatcher();
    if (dispatcher != nullptr) dispatcher->addStandardDelegate(layer, priority);
}

void layerRemoveTouchDelegate(Layer* layer) {
    TouchDispatcher* dispatcher = Director::sharedDirector()->getTouchDispatcher();
    if (dispatcher != nullptr) dispatcher->removeDelegate(layer);
}

void layerAddKeypadDelegate(Layer* layer) {
    KeypadDispatcher* dispatcher = Director::sharedDirector()->getKeypadDispatcher();
    if (dispatcher != nullptr) dispatcher->addDelegate(layer);
}

void layerRemoveKeypadDelegate(Layer* layer) {
    KeypadDispatcher* dispatcher = Director::sharedDirector()->getKeypadDispatcher();
    if (dispatcher != nullptr) dispatcher->removeDelegate(layer);
}

void layerSetAccelerometerDelegate(Layer* layer) {
    Accelerometer* accelerometer = Director::sharedDirector()->getAccelerometer();
    if (accelerometer != nullptr) accelerometer->setDelegate(layer);
}

}  // namespace engine
