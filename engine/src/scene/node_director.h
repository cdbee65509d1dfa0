#pragma once
// What the scene graph takes from the director: the scheduler every new node
// starts with (constructing a node creates the director), the content scale
// factor that divides node translations, and the touch dispatcher, keypad
// dispatcher and accelerometer that layers register with.
#include <cstdint>

namespace engine {

class Layer;
class Scheduler;

Scheduler* nodeDefaultScheduler();
float nodeContentScaleFactor();

void layerAddStandardTouchDelegate(Layer* layer, std::int32_t priority);
void layerRemoveTouchDelegate(Layer* layer);
void layerAddKeypadDelegate(Layer* layer);
void layerRemoveKeypadDelegate(Layer* layer);
// Null clears the delegate.
void layerSetAccelerometerDelegate(Layer* layer);

}  // namespace engine
