#include "scene/node_director.h"

#include "engine/director/director.h"

namespace engine {

Scheduler* nodeDefaultScheduler() { return Director::sharedDirector()->getScheduler(); }

float nodeContentScaleFactor() { return Director::sharedDirector()->getContentScaleFactor(); }

}  // namespace engine

namespace engine {

// Until the director's dispatchers exist, a layer's roles register nowhere.
void layerAddStandardTouchDelegate(Layer*, std::int32_t) {}
void layerRemoveTouchDelegate(Layer*) {}
void layerAddKeypadDelegate(Layer*) {}
void layerRemoveKeypadDelegate(Layer*) {}
void layerSetAccelerometerDelegate(Layer*) {}

}  // namespace engine
