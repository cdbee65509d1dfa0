/*
 * Creates scenes that ignore their anchor point for positioning, centre it anyway, and hand them
 * out autoreleased.
 */
#include "engine/scene/scene.h"

namespace engine {

Scene::Scene() {
    m_bIgnoreAnchorPointForPosition = true;
    setAnchorPoint(Point(0.5f, 0.5f));
}

Scene* Scene::create() {
    Scene* scene = new Scene();
    scene->autorelease();
    return scene;
}

}  // namespace engine
