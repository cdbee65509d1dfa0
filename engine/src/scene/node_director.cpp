#include "scene/node_director.h"

#include "engine/base/scheduler.h"

namespace engine {

// Until the director exists: one scheduler for every node, scale 1.
Scheduler* nodeDefaultScheduler() {
    static Scheduler* scheduler = new Scheduler();
    return scheduler;
}

float nodeContentScaleFactor() { return 1.0f; }

}  // namespace engine

namespace engine {

// Until the director's dispatchers exist, a layer's roles register nowhere.
void layerAddStandardTouchDelegate(Layer*, std::int32_t) {}
void layerRemoveTouchDelegate(Layer*) {}
void layerAddKeypadDelegate(Layer*) {}
void layerRemoveKeypadDelegate(Layer*) {}
void layerSetAccelerometerDelegate(Layer*) {}

}  // namespace engine
