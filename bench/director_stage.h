#pragma once
// A director running an empty scene on the shared headless view, its frames
// stepped by hand: for benchmarks of whole frames, under the client's heap
// policy.
#include <memory>
#include <string>

#include "app/heap_policy.h"
#include "engine/director/director.h"
#include "engine/platform/director_caller.h"
#include "engine/platform/frame_driver.h"
#include "engine/platform/gl_surface.h"
#include "engine/platform/gl_view.h"
#include "engine/platform/render_view.h"
#include "engine/scene/scene.h"

namespace bench {

// Sets up the shared view and a director running an empty scene; false
// without headless GL.
inline bool start_director(int width, int height, std::shared_ptr<engine::platform::ManualFrameDriver>& driver) {
    engine::platform::SurfaceConfig config;
    config.width = width;
    config.height = height;
    std::string error;
    apply_heap_policy();
    auto surface = engine::platform::createHeadlessSurface(config, &error);
    if (!surface) return false;
    engine::RenderView::createWithSurface(std::move(surface));
    driver = std::make_shared<engine::platform::ManualFrameDriver>();
    engine::DirectorCaller::setFrameDriver(driver);
    engine::Director* director = engine::Director::sharedDirector();
    director->setOpenGLView(engine::GLView::sharedOpenGLView());
    director->setAnimationInterval(1.0 / 60);
    director->setProjection(engine::kDirectorProjection2D);
    director->runWithScene(engine::Scene::create());
    return true;
}

// Ends the director (purged at the next step) and drops the view.
inline void stop_director(engine::platform::ManualFrameDriver& driver) {
    if (engine::Director* director = engine::Director::currentDirector()) director->end();
    driver.step(1);
    engine::DirectorCaller::setFrameDriver(nullptr);
    engine::RenderView::destroySharedView();
}

}  // namespace bench
