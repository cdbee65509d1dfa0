#include "scene/node_director.h"

#include "engine/director/director.h"
#include "engine/platform/accelerometer.h"
#include "engine/scene/layer.h"

namespace engine {

Scheduler* nodeDefaultScheduler() { return Director::sharedDirector()->getScheduler(); }

float nodeContentScaleFactor() { return Director::sharedDirector()->getContentScaleFactor(); }

}  // namespace engine

namespace engine {

// The engine has no touch or keypad dispatcher yet: until it does, a layer's
// touch and keypad roles register nowhere.
void layerAddStandardTouchDelegate(Layer*, std::int32_t) {}
void layerRemoveTouchDelegate(Layer*) {}
void layerAddKeypadDelegate(Layer*) {}
void layerRemoveKeypadDelegate(Layer*) {}

void layerSetAccelerometerDelegate(Layer* layer) {
    Accelerometer* accelerometer = Director::sharedDirector()->getAccelerometer();
    if (accelerometer != nullptr) accelerometer->setDelegate(layer);
}

}  // namespace engine
