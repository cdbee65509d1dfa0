/*
 * Builds and tears down the engine setup each UI test runs in, and drives it by hand. A fake tick
 * source returns a global millisecond counter that tick_control sets. frame advances that counter,
 * stores the frame length where ui_updater reads it, and steps the manual frame driver once, so
 * the scheduled updater runs the UI root's update before the scene draws. The touch helpers feed
 * single touches through the shared GL view and remember which touches are still down, so TearDown
 * can cancel them. at reads one pixel back with y counted from the top.
 */
#include "ui_fixture.h"

#include <GLES2/gl2.h>

#include <cstdlib>
#include <string>

#include "clib/base/tick.h"
#include "engine/base/scheduler.h"
#include "engine/director/director.h"
#include "engine/platform/director_caller.h"
#include "engine/platform/frame_driver.h"
#include "engine/platform/gl_surface.h"
#include "engine/platform/gl_view.h"
#include "engine/platform/render_view.h"
#include "engine/scene/scene.h"
#include "sui/core/script_bridge.h"

namespace sui_test {

namespace {

// The one fake clock: every tick_control instance reads and writes this same value.
std::int64_t g_now = 0;
std::int64_t fake_tick() { return g_now; }

// frame sets this before stepping, so the root's update gets the same milliseconds the clock moved
// by. update_only leaves it as it is.
std::uint32_t g_frame_ms = 16;

// Stands in for the application's per-frame update: the UI root's part.
class ui_updater : public engine::Object {
public:
    // Runs on each scheduled director update and ignores the engine's float delta in favour of
    // g_frame_ms.
    void update(float) override { sui::smanager::get_instance().update(g_frame_ms); }
};

}  // namespace

tick_control::tick_control(std::int64_t start_ms) {
    g_now = start_ms;
    // The destructor hands nullptr back to set_tick_source when this object goes.
    clib::set_tick_source(&fake_tick);
}

tick_control::~tick_control() { clib::set_tick_source(nullptr); }

void tick_control::set(std::int64_t ms) { g_now = ms; }
void tick_control::advance(std::int64_t ms) { g_now += ms; }
std::int64_t tick_control::now() const { return g_now; }

void ui_fixture::SetUp() {
    namespace pf = engine::platform;
    const float cs = content_scale();
    pf::SurfaceConfig config;
    // The surface size is the design size times the content scale, truncated: 64x64 at 1.5 gives
    // 96x96, and the text box fixture's 120x160 at scale 1 stays 120x160.
    config.width = static_cast<int>(design_width() * cs);
    config.height = static_cast<int>(design_height() * cs);
    std::string error;
    std::unique_ptr<pf::GLSurface> surface = pf::createHeadlessSurface(config, &error);
    // A failed ASSERT returns from SetUp here, leaving the rest of the setup undone.
    ASSERT_NE(surface, nullptr) << error;
    engine::RenderView::createWithSurface(std::move(surface), cs);
    // With a manual driver, frames run only when frame() steps it.
    driver_ = std::make_shared<pf::ManualFrameDriver>();
    engine::DirectorCaller::setFrameDriver(driver_);

    engine::Director* director = engine::Director::sharedDirector();
    engine::GLView* view = engine::GLView::sharedOpenGLView();
    director->setOpenGLView(view);
    view->setDesignResolutionSize(static_cast<float>(design_width()), static_cast<float>(design_height()),
                                  engine::kResolutionExactFit);
    director->setContentScaleFactor(cs);
    director->setAnimationInterval(1.0 / 60);
    director->setProjection(engine::kDirectorProjection2D);

    scene_ = new engine::Scene();
    // Node positions are pixels (the engine divides translations by the
    // content scale), so the scene's size, from which the root's top-left
    // layout is measured, is in pixels too.
    scene_->setContentSize(engine::Size(static_cast<float>(config.width), static_cast<float>(config.height)));
    scene_->setAnchorPoint(engine::Point(0, 1));
    director->runWithScene(scene_);
    scene_->addChild(&root());
    root().register_touch_delegate();
    // Installed globally, so every script call from a widget during the test lands in this
    // fixture's recording_bridge.
    sui::set_script_bridge(&bridge);

    updater_ = new ui_updater();
    // The updater is scheduled at priority 1 and not paused.
    director->getScheduler()->scheduleUpdateForTarget(updater_, 1, false);
}

void ui_fixture::TearDown() {
    engine::GLView* view = engine::GLView::sharedOpenGLView();
    // Iterates a copy because touch_cancel erases ids from active_touches_.
    for (int id : std::set<int>(active_touches_)) touch_cancel(id, 0, 0);
    sui::smanager& r = root();
    // The root is a process-wide instance that outlives the fixture, so every property a test may
    // change is reset before the next test.
    r.release_all();
    r.clear_effect();
    r.set_position(0, 0);
    r.set_scale(1.0f, 1.0f);
    r.set_alpha(255);
    r.set_rotation(0);
    r.set_enable_gray(false);
    r.set_filter_by_screen(false);
    r.set_filter_by_scene(true);
    if (scene_) {
        // The root is detached from the scene, and the scene's own reference is released.
        scene_->removeChild(&r, false);
        scene_->release();
        scene_ = nullptr;
    }
    if (engine::Director* director = engine::Director::currentDirector()) {
        // The updater is unscheduled before end, and mainLoop runs one more pass after end.
        if (updater_) director->getScheduler()->unscheduleUpdateForTarget(updater_);
        director->end();
        director->mainLoop();
    }
    if (updater_) {
        // The updater is released only after the scheduler no longer holds it.
        updater_->release();
        updater_ = nullptr;
    }
    (void)view;
    // The global bridge and frame driver are cleared before the shared view is destroyed.
    sui::set_script_bridge(nullptr);
    engine::DirectorCaller::setFrameDriver(nullptr);
    engine::RenderView::destroySharedView();
}

void ui_fixture::frame(std::uint32_t ms) {
    clock.advance(ms);
    g_frame_ms = ms;
    driver_->step(1);
    // After the step, the surface's framebuffer is bound again so that at() reads this frame.
    if (engine::RenderView* v = engine::RenderView::sharedView()) v->surface()->bindFramebuffer();
}

void ui_fixture::update_only(std::uint32_t ms) {
    clock.advance(ms);
    // Calls the root directly, skipping the scheduler and the draw; g_frame_ms is not changed.
    root().update(ms);
}

namespace {

// Wraps one touch in the one-element arrays the GL view's touch handlers take, and calls the
// chosen handler through the member pointer.
void send(void (engine::GLViewProtocol::*handler)(int, int[], float[], float[]), int id, float x, float y) {
    int ids[1] = {id};
    float xs[1] = {x}, ys[1] = {y};
    (engine::GLView::sharedOpenGLView()->*handler)(1, ids, xs, ys);
}

}  // namespace

void ui_fixture::touch_begin(int id, float x, float y) {
    // The id is recorded before dispatch; touch_end and touch_cancel erase it before dispatch.
    // touch_move does not track ids.
    active_touches_.insert(id);
    send(&engine::GLViewProtocol::handleTouchesBegin, id, x, y);
}

void ui_fixture::touch_move(int id, float x, float y) { send(&engine::GLViewProtocol::handleTouchesMove, id, x, y); }

void ui_fixture::touch_end(int id, float x, float y) {
    active_touches_.erase(id);
    send(&engine::GLViewProtocol::handleTouchesEnd, id, x, y);
}

void ui_fixture::touch_cancel(int id, float x, float y) {
    active_touches_.erase(id);
    send(&engine::GLViewProtocol::handleTouchesCancel, id, x, y);
}

rgba ui_fixture::at(int x, int y) const {
    std::uint8_t p[4] = {0, 0, 0, 0};
    // Pack alignment 1 lets a single RGBA pixel land in the 4-byte buffer, which starts zeroed.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // GL rows count from the bottom, so y is flipped: with a height of 160, y 0 reads row 159.
    glReadPixels(x, pixel_height() - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return rgba{p[0], p[1], p[2], p[3]};
}

// Uses the same truncation as SetUp, so these match the surface size.
int ui_fixture::pixel_width() const { return static_cast<int>(design_width() * content_scale()); }
int ui_fixture::pixel_height() const { return static_cast<int>(design_height() * content_scale()); }

::testing::AssertionResult pixel_near(const rgba& actual, const rgba& expected, int tolerance) {
    for (int i = 0; i < 4; ++i) {
        // Fails on the first channel, alpha included, that is off by more than the tolerance. For
        // example, (250,0,0,255) against (255,0,0,255) fails at tolerance 2 and passes at 8.
        if (std::abs(actual[i] - expected[i]) > tolerance) {
            return ::testing::AssertionFailure() << "pixel (" << actual[0] << ", " << actual[1] << ", " << actual[2]
                                                 << ", " << actual[3] << ") expected (" << expected[0] << ", "
                                                 << expected[1] << ", " << expected[2] << ", " << expected[3] << ")";
        }
    }
    return ::testing::AssertionSuccess();
}

}  // namespace sui_test
