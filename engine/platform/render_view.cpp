/*
 * Owns the one shared render view, which wraps a platform GL surface and is built from a surface
 * config scaled by the content-scale setting. create sizes and opens the surface.
 * createWithSurface replaces any previous shared view and bumps a generation counter, so holders
 * can tell a new view from an old one. It also routes surface resize callbacks into
 * layoutSubviews, which redraws the current director's scene.
 */
#include "engine/platform/render_view.h"

#include "clib/base/log.h"
#include "engine/director/director.h"
#include "engine/platform/system.h"

namespace engine {

namespace {
RenderView* s_sharedView = nullptr;
// Counts how many views createWithSurface has installed. Nothing here resets it, destroySharedView
// included.
unsigned s_generation = 0;
}

RenderView::RenderView(std::unique_ptr<platform::GLSurface> surface, float contentScale)
    : surface_(std::move(surface)), contentScale_(contentScale) {}

RenderView::~RenderView() {
    // Clears the shared pointer only when this object is the shared view, so deleting any other
    // view leaves it alone.
    if (s_sharedView == this) s_sharedView = nullptr;
}

RenderView* RenderView::create(const platform::SurfaceConfig& config, platform::VideoMode mode, std::string* error) {
    const float scale = platform::contentScaleSetting();
    platform::SurfaceConfig scaled = config;
    // The requested size is in points and multiplying by the scale gives pixels. For example,
    // 480x320 at scale 2 opens a 960x640 surface; fractions are truncated toward zero.
    scaled.width = static_cast<int>(config.width * scale);
    scaled.height = static_cast<int>(config.height * scale);
    std::string reason;
    std::unique_ptr<platform::GLSurface> surface = platform::createSurface(scaled, mode, &reason);
    if (!surface) {
        // The surface factory may fail without giving a reason. A default message keeps the log
        // line and the error string non-empty.
        if (reason.empty()) reason = "no GL ES 2.0 context";
        clib::debug_log("cannot create the GL view: %s", reason.c_str());
        if (error) *error = reason;
        return nullptr;
    }
    return createWithSurface(std::move(surface), scale);
}

RenderView* RenderView::create(const platform::SurfaceConfig& config, std::string* error) {
    return create(config, platform::videoModeFromSetting(platform::getSetting("GAMECLIENT_VIDEO")), error);
}

RenderView* RenderView::createWithSurface(std::unique_ptr<platform::GLSurface> surface, float contentScale) {
    if (!surface) return nullptr;
    // The previous view, and the surface it owns, is destroyed before the new one is installed.
    delete s_sharedView;
    s_sharedView = new RenderView(std::move(surface), contentScale > 0 ? contentScale : 1.0f);
    ++s_generation;
    RenderView* view = s_sharedView;
    // Surface resize events lay out this view again, and the scene is redrawn when the new size is
    // accepted.
    view->surface_->setResizeHandler([view](int w, int h) { view->layoutSubviews(w, h); });
    return view;
}

RenderView* RenderView::sharedView() { return s_sharedView; }

unsigned RenderView::generation() { return s_generation; }

void RenderView::destroySharedView() {
    delete s_sharedView;
    s_sharedView = nullptr;
}

int RenderView::getWidth() const { return surface_->width(); }
int RenderView::getHeight() const { return surface_->height(); }

void RenderView::setContentScaleFactor(float scale) {
    if (scale > 0) contentScale_ = scale;
}

void RenderView::swapBuffers() {
    // Nothing is presented until attached_ is set.
    if (attached_) surface_->present();
}

bool RenderView::layoutSubviews(int widthInPixels, int heightInPixels) {
    // The surface decides whether the size is usable. The scene is redrawn only in that case, and
    // only if a director is current.
    const bool complete = surface_->resize(widthInPixels, heightInPixels);
    if (complete) {
        if (Director* director = Director::currentDirector()) director->drawScene();
    }
    return complete;
}

bool RenderView::pumpEvents() { return surface_->pumpEvents(); }

}  // namespace engine
