#pragma once
// The root node that the director runs: anchored at its centre, positioned
// by its bottom-left corner.
#include "engine/scene/node.h"

namespace engine {

class Scene : public Node {
public:
    Scene();
    // A new scene, autoreleased.
    static Scene* create();
};

}  // namespace engine
