// The director's frame loop, driven frame by frame with a manual driver and
// a fake clock, on a real headless GL surface.
#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/base/autorelease_pool.h"
#include "engine/base/scheduler.h"
#include "engine/director/director.h"
#include "engine/platform/accelerometer.h"
#include "engine/platform/application.h"
#include "engine/platform/clock.h"
#include "engine/platform/director_caller.h"
#include "engine/platform/frame_driver.h"
#include "engine/platform/gl_view.h"
#include "engine/platform/render_view.h"
#include "engine/scene/scene.h"
#include "engine/shaders/gl_calls.h"
#include "engine/shaders/gl_program.h"
#include "engine/shaders/gl_state_cache.h"
#include "engine/shaders/shader_cache.h"
#include "gl_fixture.h"
#include "test_support.h"

namespace pf = engine::platform;
using engine_test::pixelNear;
using engine_test::readPixel;
using engine_test::Rgba;

namespace {

// The shared event log. The clear hook, the surface's present, the scenes' visit/enter/exit, the
// ticker's update and the marker's destructor all append to it, so a test can compare the order of
// one frame's steps. SetUp clears it.
std::vector<std::string> g_events;
// Fake time in microseconds, returned by the clock source SetUp installs. frame() advances it, and
// a negative step moves it backwards.
std::int64_t g_now = 0;
// A copy of the GL call table taken before clear is hooked, so recordClear can still reach the
// real glClear.
engine::GLCalls g_real;

// Installed as glCalls().clear. It logs "clear" and forwards, so the director's clear appears in
// the event order while the drawable is still really cleared.
void recordClear(GLbitfield mask) {
    g_events.push_back("clear");
    g_real.clear(mask);
}

// A headless surface that records its presents.
class RecordingSurface : public pf::GLSurface {
public:
    // The base is built from inner->config() before inner_ takes ownership, because base classes
    // are initialized before members, so inner is still valid at that point.
    explicit RecordingSurface(std::unique_ptr<pf::GLSurface> inner)
        : GLSurface(inner->config()), inner_(std::move(inner)) {}
    const char* backendName() const override { return inner_->backendName(); }
    bool isHeadless() const override { return true; }
    bool makeCurrent() override { return inner_->makeCurrent(); }
    int width() const override { return inner_->width(); }
    int height() const override { return inner_->height(); }
    bool resize(int w, int h) override { return inner_->resize(w, h); }
    void bindFramebuffer() override { inner_->bindFramebuffer(); }
    // Logs "swap" and counts the present before forwarding it to the wrapped surface.
    void present() override {
        g_events.push_back("swap");
        ++presents_;
        inner_->present();
    }

private:
    std::unique_ptr<pf::GLSurface> inner_;
};

class RecordingScene : public engine::Scene {
public:
    explicit RecordingScene(const char* name) : name_(name) {}
    void visit() override {
        g_events.push_back(std::string("visit ") + name_);
        engine::Scene::visit();
    }
    void onEnter() override {
        g_events.push_back(std::string("enter ") + name_);
        engine::Scene::onEnter();
    }
    void onExit() override {
        g_events.push_back(std::string("exit ") + name_);
        engine::Scene::onExit();
    }

private:
    const char* name_;
};

// Dropped by the autorelease pool at the end of the frame.
class PooledMarker : public engine::Object {
public:
    // Logs "drain" when the autorelease pool frees the object, which shows where in the frame the
    // pool is emptied.
    ~PooledMarker() override { g_events.push_back("drain"); }
};

// A scheduled object that records each update and pools a marker.
class Ticker : public engine::Object {
public:
    // Records every dt the scheduler passes in, and pools one marker per update, so each updating
    // frame should end with "drain".
    void update(float dt) override {
        g_events.push_back("update");
        deltas.push_back(dt);
        (new PooledMarker())->autorelease();
    }
    std::vector<float> deltas;
};

class DirectorTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_events.clear();
        g_now = 1'000'000;
        // The clock source is installed before the director exists, so every time the director
        // reads comes from g_now.
        pf::setClockSource([] { return g_now; });
        std::string error;
        auto surface = engine_test::makeHeadlessSurface(64, 48, &error);
        ASSERT_NE(surface, nullptr) << error;
        view_ = engine::RenderView::createWithSurface(std::make_unique<RecordingSurface>(std::move(surface)));
        driver_ = std::make_shared<pf::ManualFrameDriver>();
        // The manual driver is installed before the director is created, so frame() is what
        // advances the director's loop.
        engine::DirectorCaller::setFrameDriver(driver_);
        // Resetting first makes g_real copy the real entries rather than a hook left behind by an
        // earlier test.
        engine::resetGLCalls();
        g_real = engine::glCalls();
        engine::glCalls().clear = recordClear;

        director_ = engine::Director::sharedDirector();
        director_->setOpenGLView(engine::GLView::sharedOpenGLView());
        director_->setAnimationInterval(1.0 / 60);
        director_->setProjection(engine::kDirectorProjection2D);
        ticker_ = new Ticker();
        // Scheduled on the director's scheduler with priority 1 and not paused, so every unpaused
        // frame starts with "update".
        director_->getScheduler()->scheduleUpdateForTarget(ticker_, 1, false);
    }

    // end() only marks the director. The following mainLoop() call runs the purge at once, so the
    // next test starts without a director before the driver, view and clock are taken away.
    void TearDown() override {
        if (engine::Director* director = engine::Director::currentDirector()) {
            director->end();
            director->mainLoop();
        }
        if (ticker_) ticker_->release();
        engine::resetGLCalls();
        engine::DirectorCaller::setFrameDriver(nullptr);
        engine::RenderView::destroySharedView();
        pf::setClockSource(nullptr);
    }

    // One display-link call, 1/60 s after the last.
    void frame(std::int64_t micros = 16667) {
        g_now += micros;
        ASSERT_EQ(driver_->step(1), 1);
    }

    engine::RenderView* view_ = nullptr;
    std::shared_ptr<pf::ManualFrameDriver> driver_;
    engine::Director* director_ = nullptr;
    Ticker* ticker_ = nullptr;
};

TEST_F(DirectorTest, EmptySceneClearsToOpaqueBlack) {
    director_->runWithScene(engine::Scene::create());
    // The surface is first cleared to red, so black after the frame proves the director cleared
    // it.
    glClearColor(1, 0, 0, 1);  // a red frame before the director's first
    glClear(GL_COLOR_BUFFER_BIT);
    // The clear colour goes through the call table, which is the same path the director's clear
    // uses.
    engine::glCalls().clearColor(0, 0, 0, 1);
    frame();
    view_->surface()->bindFramebuffer();
    EXPECT_TRUE(pixelNear(readPixel(32, 24), Rgba{0, 0, 0, 255}));
    EXPECT_TRUE(pixelNear(readPixel(1, 1), Rgba{0, 0, 0, 255}));
    EXPECT_EQ(view_->surface()->presentCount(), 1u);
}

TEST_F(DirectorTest, FrameRunsUpdateClearVisitSwapThenDrain) {
    RecordingScene* scene = new RecordingScene("A");
    director_->runWithScene(scene);
    scene->release();
    // runWithScene only queues the scene. The frame is what makes it the running scene, and the
    // director keeps its own reference after the test releases it.
    EXPECT_EQ(director_->getRunningScene(), nullptr);  // switched in by the next frame
    frame();
    // Within one frame: update, then clear, then the new scene's onEnter and visit, then the
    // present, and the pool drains after the swap.
    const std::vector<std::string> first = {"update", "clear", "enter A", "visit A", "swap", "drain"};
    EXPECT_EQ(g_events, first);
    EXPECT_EQ(director_->getRunningScene(), scene);

    // A pushed scene runs from the next frame on.
    g_events.clear();
    RecordingScene* next = new RecordingScene("B");
    director_->pushScene(next);
    next->release();
    EXPECT_EQ(director_->getRunningScene(), scene);
    frame();
    // On a push, the old scene's onExit and the new one's onEnter both happen inside the next
    // frame, after the clear.
    const std::vector<std::string> second = {"update", "clear", "exit A", "enter B", "visit B", "swap", "drain"};
    EXPECT_EQ(g_events, second);
    EXPECT_EQ(director_->getRunningScene(), next);
}

TEST_F(DirectorTest, DeltaTimeComesFromTheClock) {
    director_->runWithScene(engine::Scene::create());
    // 20000 µs gives a delta of 0.020 s.
    frame(20000);
    EXPECT_NEAR(director_->getDeltaTime(), 0.020f, 1e-5);
    frame(16667);
    EXPECT_NEAR(director_->getDeltaTime(), 0.016667f, 1e-5);
    // No upper clamp: a five-second stall arrives whole.
    frame(5'000'000);
    EXPECT_NEAR(director_->getDeltaTime(), 5.0f, 1e-4);
    // A clock that steps backwards gives 0, never a negative delta.
    frame(-3'000'000);
    EXPECT_EQ(director_->getDeltaTime(), 0.0f);
    frame(10000);
    EXPECT_NEAR(director_->getDeltaTime(), 0.010f, 1e-5);
    EXPECT_NEAR(ticker_->deltas.back(), 0.010f, 1e-5);

    // The first frame after resume has 0, whatever passed while paused.
    director_->pause();
    // The clock moves 0.25 s while the director is paused, but the resume frame still reports 0.
    frame(250000);
    director_->resume();
    frame(30000);
    EXPECT_EQ(director_->getDeltaTime(), 0.0f);
    frame(16667);
    EXPECT_NEAR(director_->getDeltaTime(), 0.016667f, 1e-5);
}

TEST_F(DirectorTest, PauseSlowsTheDriverAndSkipsTheScheduler) {
    // Each row maps an animation interval in seconds to display frames at 60 Hz. For example, 0.25
    // s gives 15 and 0.5 s gives 30, while 0.03 s (1.8 frames) gives 1.
    const std::pair<double, int> intervals[] = {{1.0 / 60, 1}, {0.25, 15}, {0.03, 1}, {1.0 / 30, 2}, {0.5, 30}};
    for (const auto& row : intervals)
        EXPECT_EQ(engine::DirectorCaller::framesForInterval(row.first), row.second) << row.first;

    director_->runWithScene(engine::Scene::create());
    director_->setAnimationInterval(1.0 / 30);
    // 1/30 s becomes a driver interval of 2 display frames.
    EXPECT_EQ(driver_->interval(), 2);
    director_->pause();
    director_->pause();  // the second pause keeps the interval saved by the first
    EXPECT_TRUE(director_->isPaused());
    // While paused, the driver ticks every 15 display frames, so 30 display frames give the 2
    // ticks checked next.
    EXPECT_EQ(driver_->interval(), 15);
    EXPECT_EQ(driver_->advanceDisplayFrames(30), 2);
    g_events.clear();
    // This scene is a plain Scene, so no visit is logged. No update means no pooled marker, so
    // there is no "drain" either.
    frame();
    // Paused: still cleared, drawn and swapped, but no update.
    const std::vector<std::string> paused = {"clear", "swap"};
    EXPECT_EQ(g_events, paused);
    director_->resume();
    EXPECT_FALSE(director_->isPaused());
    // Resume restores the interval saved by the first pause, not the slowed one.
    EXPECT_DOUBLE_EQ(director_->getAnimationInterval(), 1.0 / 30);
    EXPECT_EQ(driver_->interval(), 2);
    g_events.clear();
    frame();
    EXPECT_EQ(g_events.front(), "update");
}

TEST_F(DirectorTest, StoppedAnimationDrawsNothingUntilStarted) {
    director_->runWithScene(engine::Scene::create());
    frame();
    director_->stopAnimation();
    g_events.clear();
    // The driver still ticks, since frame() asserts one step, but a stopped animation logs
    // nothing.
    frame();
    EXPECT_TRUE(g_events.empty());
    director_->startAnimation();
    frame();
    EXPECT_FALSE(g_events.empty());
}

TEST_F(DirectorTest, EndPurgesAtTheNextTickAndLaterTicksBuildNothing) {
    // Constructing this local Application makes it the shared application, whose onBeforePurge the
    // director calls during the purge.
    struct PurgeWatcher : engine::Application {
        bool applicationDidFinishLaunching() override { return true; }
        void applicationDidEnterBackground() override {}
        void applicationWillEnterForeground() override {}
        void onBeforePurge() override { ++purges; }
        int purges = 0;
    } app;
    RecordingScene* scene = new RecordingScene("A");
    director_->runWithScene(scene);
    scene->release();
    frame();
    engine::ShaderCache* cache = engine::ShaderCache::sharedShaderCache();
    // After one frame the shader cache holds 12 programs. One program's GL name is kept so its
    // deletion can be checked after the purge.
    ASSERT_EQ(cache->count(), 12u);
    const GLuint oldProgram = cache->programForKey("ShaderPositionTextureColor")->getProgram();

    director_->end();
    g_events.clear();
    // This tick after end() is the purge: the application hook runs once, the scene exits, nothing
    // is cleared or swapped, the director is gone, the driver stops, the view detaches and the GL
    // program is deleted.
    frame();
    EXPECT_EQ(app.purges, 1);
    const std::vector<std::string> purge = {"exit A"};  // nothing drawn
    EXPECT_EQ(g_events, purge);
    EXPECT_EQ(engine::Director::currentDirector(), nullptr);
    EXPECT_FALSE(driver_->isRunning());
    EXPECT_FALSE(view_->isAttached());
    EXPECT_EQ(glIsProgram(oldProgram), GL_FALSE);

    // A late call of the frame caller does not bring a director back.
    engine::DirectorCaller::doCaller();
    // The stopped driver runs no ticks, even after a direct frame-caller call.
    EXPECT_EQ(driver_->step(3), 0);
    EXPECT_EQ(engine::Director::currentDirector(), nullptr);

    // The shared view survived (the director never deletes it): a new
    // director runs on it, with caches built again.
    director_ = engine::Director::sharedDirector();
    director_->setOpenGLView(engine::GLView::sharedOpenGLView());
    director_->setProjection(engine::kDirectorProjection2D);
    director_->getScheduler()->scheduleUpdateForTarget(ticker_, 1, false);
    director_->runWithScene(engine::Scene::create());
    EXPECT_TRUE(driver_->isRunning());
    EXPECT_EQ(engine::ShaderCache::sharedShaderCache()->count(), 12u);
    g_events.clear();
    frame();
    EXPECT_EQ(g_events.front(), "update");
    // 64 is the shared surface's original width, which shows the same view is reused.
    EXPECT_EQ(engine::GLView::sharedOpenGLView()->getFrameSize().width, 64);
}

// A square drawn in points lands on the same pixels with the 2D and the
// default 3D projection (the 3D eye sits where the z = 0 plane fills the view).
TEST_F(DirectorTest, ProjectionsMapPointsToPixels) {
    // Draws directly, outside any frame, with the matrices of the projection just set. The white
    // square must cover the same pixels under both projections.
    for (engine::DirectorProjection kind : {engine::kDirectorProjection2D, engine::kDirectorProjection3D}) {
        SCOPED_TRACE(kind);
        director_->setProjection(kind);
        view_->surface()->bindFramebuffer();
        glClear(GL_COLOR_BUFFER_BIT);
        engine::GLProgram* program =
            engine::ShaderCache::sharedShaderCache()->programForKey(kShader_PositionColor);
        ASSERT_NE(program, nullptr);
        program->use();
        program->setUniformsForBuiltins();
        // The strip order (8,8), (24,8), (8,24), (24,24) makes two triangles covering the square.
        // Pixels 10 and 22 fall inside it; 5, 27 and 50 fall outside.
        const GLfloat square[] = {8, 8, 24, 8, 8, 24, 24, 24};  // points, y up
        const GLfloat colors[16] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
        engine::glStateEnableVertexAttribs(engine::kVertexAttribFlag_Position | engine::kVertexAttribFlag_Color);
        glVertexAttribPointer(engine::kVertexAttrib_Position, 2, GL_FLOAT, GL_FALSE, 0, square);
        glVertexAttribPointer(engine::kVertexAttrib_Color, 4, GL_FLOAT, GL_FALSE, 0, colors);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        EXPECT_TRUE(pixelNear(readPixel(10, 10), Rgba{255, 255, 255, 255}));
        EXPECT_TRUE(pixelNear(readPixel(22, 22), Rgba{255, 255, 255, 255}));
        EXPECT_TRUE(pixelNear(readPixel(5, 5), Rgba{0, 0, 0, 255}));
        EXPECT_TRUE(pixelNear(readPixel(27, 16), Rgba{0, 0, 0, 255}));
        EXPECT_TRUE(pixelNear(readPixel(50, 40), Rgba{0, 0, 0, 255}));
    }
}

TEST_F(DirectorTest, LayoutRecreatesTheDrawableAndDrawsAtOnce) {
    director_->runWithScene(engine::Scene::create());
    frame();
    g_events.clear();
    // Resizing to 80x60 draws and presents at once, without a frame. That adds a second present
    // after the one from the earlier frame.
    ASSERT_TRUE(view_->layoutSubviews(80, 60));
    EXPECT_EQ(view_->getWidth(), 80);
    EXPECT_EQ(view_->getHeight(), 60);
    ASSERT_FALSE(g_events.empty());
    EXPECT_EQ(g_events.back(), "swap");
    EXPECT_EQ(view_->surface()->presentCount(), 2u);
    // A 0x0 layout is refused.
    EXPECT_FALSE(view_->layoutSubviews(0, 0));
}

TEST_F(DirectorTest, AccelerometerTurnsReadingsForTheOrientation) {
    struct Recorder : engine::AccelerometerDelegate {
        // The comma operator stores a copy of the reading and counts the call in one statement.
        void didAccelerate(engine::Acceleration* a) override { last = *a, ++calls; }
        engine::Acceleration last;
        int calls = 0;
    } recorder;
    engine::Accelerometer* accelerometer = director_->getAccelerometer();
    ASSERT_NE(accelerometer, nullptr);
    engine::Acceleration reading;
    reading.x = 0.25;
    reading.y = -0.5;
    reading.z = 1;
    reading.timestamp = 3;
    // With no delegate set, the reading is dropped.
    accelerometer->deliver(reading, engine::kOrientationPortrait);  // no delegate yet
    EXPECT_EQ(recorder.calls, 0);
    accelerometer->setDelegate(&recorder);
    struct Case {
        int orientation;
        double x, y;
    };
    // With x = 0.25 and y = -0.5: portrait keeps them; upside down gives (-y, -x) = (0.5, -0.25);
    // landscape right gives (-y, x) = (0.5, 0.25); landscape left gives (y, -x) = (-0.5, -0.25). z
    // and timestamp pass through unchanged.
    const Case cases[] = {{engine::kOrientationPortrait, 0.25, -0.5},
                          {engine::kOrientationPortraitUpsideDown, 0.5, -0.25},
                          {engine::kOrientationLandscapeRight, 0.5, 0.25},
                          {engine::kOrientationLandscapeLeft, -0.5, -0.25}};
    for (const Case& c : cases) {
        accelerometer->deliver(reading, c.orientation);
        EXPECT_EQ(recorder.last.x, c.x) << c.orientation;
        EXPECT_EQ(recorder.last.y, c.y) << c.orientation;
        EXPECT_EQ(recorder.last.z, 1);
        EXPECT_EQ(recorder.last.timestamp, 3);
    }
    EXPECT_EQ(recorder.calls, 4);
    accelerometer->setDelegate(nullptr);
}

TEST_F(DirectorTest, ReplacingTheViewKeepsTheSharedOneAlive) {
    engine::GLView other;
    other.setFrameSize(32, 16);
    // The director's window size follows whichever view is set. The shared view is set back before
    // the local view is destroyed, and the later frame presents on the shared surface only.
    director_->setOpenGLView(&other);
    EXPECT_EQ(director_->getWinSize().width, 32);
    director_->setOpenGLView(engine::GLView::sharedOpenGLView());
    EXPECT_EQ(director_->getWinSize().width, 64);
    EXPECT_EQ(director_->getWinSize().height, 48);
    director_->runWithScene(engine::Scene::create());
    frame();
    EXPECT_EQ(view_->surface()->presentCount(), 1u);
}

TEST_F(DirectorTest, DesignResolutionPoliciesSetScaleAndViewport) {
    struct Case {
        engine::ResolutionPolicy policy;
        float scaleX, scaleY;
        float vx, vy, vw, vh;
    };
    // Frame 64x48 pixels, design 32x32 units.
    const Case cases[] = {
        {engine::kResolutionExactFit, 2.0f, 1.5f, 0, 0, 64, 48},
        {engine::kResolutionNoBorder, 2.0f, 2.0f, 0, -8, 64, 64},
        {engine::kResolutionShowAll, 1.5f, 1.5f, 8, 0, 48, 48},
    };
    for (const Case& c : cases) {
        engine::GLView view;
        view.setFrameSize(64, 48);
        view.setDesignResolutionSize(0, 10, c.policy);  // a zero size changes nothing
        EXPECT_EQ(view.getResolutionPolicy(), engine::kResolutionUnKnown);
        view.setDesignResolutionSize(32, 32, c.policy);
        EXPECT_FLOAT_EQ(view.getScaleX(), c.scaleX);
        EXPECT_FLOAT_EQ(view.getScaleY(), c.scaleY);
        const engine::Rect& r = view.getViewPortRect();
        EXPECT_FLOAT_EQ(r.origin.x, c.vx);
        EXPECT_FLOAT_EQ(r.origin.y, c.vy);
        EXPECT_FLOAT_EQ(r.size.width, c.vw);
        EXPECT_FLOAT_EQ(r.size.height, c.vh);
        EXPECT_EQ(director_->getWinSize().width, 32);  // the director follows the design size
    }
}

TEST(DirectorDeathTest, SecondApplicationAndLateContentScaleFail) {
    // The threadsafe style runs each death statement in a freshly started run of the test binary
    // instead of a plain fork of this process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct App : engine::Application {
        bool applicationDidFinishLaunching() override { return true; }
        void applicationDidEnterBackground() override {}
        void applicationWillEnterForeground() override {}
    };
    // A second Application asserts on the shared-application pointer. Setting the content scale
    // after a design resolution policy has been chosen asserts too.
    EXPECT_DEATH(
        {
            App first;
            App second;
        },
        "sm_pSharedApplication");
    EXPECT_DEATH(
        {
            engine::GLView view;
            view.setFrameSize(10, 10);
            view.setDesignResolutionSize(5, 5, engine::kResolutionShowAll);
            view.setContentScaleFactor(2);
        },
        "kResolutionUnKnown");
}

// An application whose launch records what it did.
class LaunchApp : public engine::Application {
public:
    // result decides whether the launch sets up the director and a scene, and is what
    // applicationDidFinishLaunching returns.
    explicit LaunchApp(bool result) : result_(result) {}
    bool applicationDidFinishLaunching() override {
        ++launches;
        if (result_) {
            engine::Director* director = engine::Director::sharedDirector();
            director->setOpenGLView(engine::GLView::sharedOpenGLView());
            director->setAnimationInterval(1.0 / 60);
            director->runWithScene(engine::Scene::create());
        }
        return result_;
    }
    void applicationDidEnterBackground() override {}
    void applicationWillEnterForeground() override {}
    int launches = 0;

private:
    bool result_;
};

TEST(ApplicationRun, StartsTheLoopOnlyWhenLaunchingSucceeds) {
    auto driver = std::make_shared<pf::ManualFrameDriver>();
    engine::DirectorCaller::setFrameDriver(driver);
    auto surface = engine_test::makeHeadlessSurface(16, 16);
    ASSERT_NE(surface, nullptr);
    engine::RenderView::createWithSurface(std::move(surface));
    {
        LaunchApp app(false);
        // A failed launch still makes run() return 0, but the driver never starts.
        EXPECT_EQ(app.run(), 0);
        EXPECT_EQ(app.launches, 1);
        EXPECT_FALSE(driver->isRunning());
    }
    {
        LaunchApp app(true);
        EXPECT_EQ(app.run(), 0);
        EXPECT_TRUE(driver->isRunning());
        EXPECT_EQ(driver->interval(), 1);
        // Both display frames run, and end() is followed by one more tick that performs the purge
        // and stops the driver.
        EXPECT_EQ(driver->step(2), 2);
        EXPECT_NE(engine::Director::sharedDirector()->getRunningScene(), nullptr);
        engine::Director::sharedDirector()->end();
        EXPECT_EQ(driver->step(1), 1);  // the purge
        EXPECT_FALSE(driver->isRunning());
    }
    // With the shared view destroyed, the next run() has no view and returns 1 with the logged
    // reason.
    engine::RenderView::destroySharedView();
    // No view could be made: start-up stops with a reason instead of a 0x0 view.
    {
        test_support::log_capture log;
        struct Launch : engine::Application {
            bool applicationDidFinishLaunching() override { return true; }
            void applicationDidEnterBackground() override {}
            void applicationWillEnterForeground() override {}
        } app;
        EXPECT_EQ(app.run(), 1);
        EXPECT_TRUE(log.contains("cannot start: there is no GL view"));
        EXPECT_FALSE(driver->isRunning());
    }
    engine::DirectorCaller::setFrameDriver(nullptr);
}

// The real-time driver: run() blocks until the director has ended and been purged.
TEST(ApplicationRun, RealTimeLoopReturnsAfterTheDirectorEnds) {
    auto driver = std::make_shared<pf::RealTimeFrameDriver>();
    // Uncapped and limited to 1000 ticks, so the real-time loop cannot hang the test if the game
    // never ends itself.
    driver->setUncapped(true);
    driver->setTickLimit(1000);  // a safety net; the game ends itself long before
    engine::DirectorCaller::setFrameDriver(driver);
    auto surface = engine_test::makeHeadlessSurface(16, 16);
    ASSERT_NE(surface, nullptr);
    engine::RenderView::createWithSurface(std::move(surface));
    struct Ender : engine::Object {
        void update(float) override {
            // end() is called during the fifth update, so the sixth tick is the purge and run()
            // then returns.
            if (++frames == 5) engine::Director::sharedDirector()->end();
        }
        int frames = 0;
    };
    Ender* ender = new Ender();
    struct Game : engine::Application {
        explicit Game(Ender* e) : ender(e) {}
        bool applicationDidFinishLaunching() override {
            engine::Director* director = engine::Director::sharedDirector();
            director->setOpenGLView(engine::GLView::sharedOpenGLView());
            director->setAnimationInterval(1.0 / 60);
            director->getScheduler()->scheduleUpdateForTarget(ender, 1, false);
            director->runWithScene(engine::Scene::create());
            return true;
        }
        void applicationDidEnterBackground() override {}
        void applicationWillEnterForeground() override {}
        void onBeforePurge() override { purged = true; }
        Ender* ender;
        bool purged = false;
    } game(ender);
    EXPECT_EQ(game.run(), 0);
    EXPECT_TRUE(game.purged);
    EXPECT_EQ(ender->frames, 5);
    EXPECT_EQ(driver->ticks(), 6u);  // five frames and the purge
    EXPECT_EQ(engine::Director::currentDirector(), nullptr);
    ender->release();
    engine::DirectorCaller::setFrameDriver(nullptr);
    engine::RenderView::destroySharedView();
}

TEST(ApplicationServices, HeadlessOpenURLOnlyLogsAndSettingsAnswer) {
    auto surface = engine_test::makeHeadlessSurface(8, 8);
    ASSERT_NE(surface, nullptr);
    engine::RenderView::createWithSurface(std::move(surface));
    struct App : engine::Application {
        bool applicationDidFinishLaunching() override { return true; }
        void applicationDidEnterBackground() override {}
        void applicationWillEnterForeground() override {}
    } app;
    test_support::log_capture log;
    // Without a display, an https address is only logged, and a non-https scheme such as ftp is
    // refused.
    app.openURL("https://example.com/news");
    EXPECT_TRUE(log.contains("openURL: https://example.com/news"));
    app.openURL("ftp://example.com/");
    EXPECT_TRUE(log.contains("refused ftp://example.com/"));
    pf::setSettingReader([](const char* name) -> const char* {
        // The settings reader answers "5" for the target platform, which maps to kTargetIpad, and
        // the LANG value ru_RU.UTF-8 maps to Russian.
        if (std::string(name) == "GAMECLIENT_TARGET_PLATFORM") return "5";
        if (std::string(name) == "LANG") return "ru_RU.UTF-8";
        return nullptr;
    });
    EXPECT_EQ(app.getTargetPlatform(), engine::kTargetIpad);
    EXPECT_EQ(app.getCurrentLanguage(), engine::kLanguageRussian);
    pf::setSettingReader(nullptr);
    engine::RenderView::destroySharedView();
}

TEST(RenderViewCreate, FailedContextGivesNullAndAReason) {
    test_support::log_capture log;
    pf::SurfaceConfig config;
    config.width = 0;  // no drawable of that size can be made
    config.height = 0;
    std::string error;
    // A 0x0 config cannot get a drawable: create returns null, fills error, logs the reason and
    // leaves no shared view.
    EXPECT_EQ(engine::RenderView::create(config, pf::VideoMode::Headless, &error), nullptr);
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(log.contains("cannot create the GL view: "));
    EXPECT_EQ(engine::RenderView::sharedView(), nullptr);
}

TEST(RenderViewCreate, ContentScaleSettingSizesTheDrawable) {
    pf::setSettingReader([](const char* name) -> const char* {
        return std::string(name) == "GAMECLIENT_CONTENT_SCALE" ? "2" : nullptr;
    });
    pf::SurfaceConfig config;
    // With a content scale of 2, the 20x10 points become a 40x20-pixel drawable.
    config.width = 20;  // points
    config.height = 10;
    engine::RenderView* view = engine::RenderView::create(config, pf::VideoMode::Headless);
    pf::setSettingReader(nullptr);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->getWidth(), 40);  // pixels
    EXPECT_EQ(view->getHeight(), 20);
    EXPECT_EQ(view->getContentScaleFactor(), 2.0f);
    EXPECT_TRUE(view->isHeadless());
    engine::RenderView::destroySharedView();
}

}  // namespace
