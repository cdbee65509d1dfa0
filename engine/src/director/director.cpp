/*
 * Runs the frame loop: one shared director, created lazily as a DisplayLinkDirector, owns the
 * scheduler, the touch and keypad dispatchers and the accelerometer. Each frame it measures
 * elapsed time, ticks the scheduler, switches to a pending scene and draws the running one. A
 * scene becomes running only at the start of a drawn frame, so pushScene and runWithScene just
 * mark it as next. end() only sets a flag; the next mainLoop call purges engine state and releases
 * the director. Pausing slows the frame interval to a quarter second, and the first frame after
 * resuming reports zero elapsed time.
 */
#include "engine/director/director.h"

#include <GLES2/gl2.h>

#include <vector>

#include "engine/base/assert.h"
#include "engine/base/autorelease_pool.h"
#include "engine/base/scheduler.h"
#include "engine/containers/array.h"
#include "engine/input/keypad_dispatcher.h"
#include "engine/input/touch_dispatcher.h"
#include "engine/math/matrix_stack.h"
#include "engine/platform/accelerometer.h"
#include "engine/platform/application.h"
#include "engine/platform/director_caller.h"
#include "engine/platform/file_utils.h"
#include "engine/platform/gl_view.h"
#include "engine/scene/scene.h"
#include "engine/shaders/gl_calls.h"
#include "engine/shaders/gl_state_cache.h"
#include "engine/shaders/shader_cache.h"
#include "engine/sprites/sprite_batch.h"
#include "engine/support/configuration.h"

namespace engine {

namespace {

// Assigned before init runs and cleared by the destructor only when it is the director being
// destroyed.
Director* s_sharedDirector = nullptr;

// A function-local static, so the list exists whenever a purger registers, whatever the order of
// static initialisation.
std::vector<void (*)()>& cachePurgers() {
    static std::vector<void (*)()> purgers;
    return purgers;
}

}  // namespace

// Registers a purge callback once; a null or repeated pointer is ignored. purgeDirector calls them
// in registration order, and they stay registered afterwards.
void Director::addSharedCachePurger(void (*purger)()) {
    if (!purger) return;
    for (auto existing : cachePurgers())
        if (existing == purger) return;
    cachePurgers().push_back(purger);
}

// The pointer is stored before init, so a call to sharedDirector reached from inside init returns
// this director instead of building a second one.
Director* Director::sharedDirector() {
    if (!s_sharedDirector) {
        DisplayLinkDirector* director = new DisplayLinkDirector();
        s_sharedDirector = director;
        director->init();
    }
    return s_sharedDirector;
}

// Unlike sharedDirector this never creates one: it is null before the first sharedDirector call
// and after the director is destroyed.
Director* Director::currentDirector() { return s_sharedDirector; }

Director::Director()
    : m_pScheduler(nullptr),
      m_pTouchDispatcher(nullptr),
      m_pKeypadDispatcher(nullptr),
      m_pAccelerometer(nullptr),
      m_bPurgeDirecotorInNextLoop(false),
      m_pobOpenGLView(nullptr),
      m_dAnimationInterval(1.0 / 60),
      m_dOldAnimationInterval(1.0 / 60),
      m_bDisplayStats(false),
      m_bPaused(false),
      m_pRunningScene(nullptr),
      m_pNextScene(nullptr),
      m_pobScenesStack(nullptr),
      m_pLastUpdate(nullptr),
      m_fDeltaTime(0.0f),
      m_bNextDeltaTimeZero(false),
      m_eProjection(kDirectorProjectionDefault),
      m_fContentScaleFactor(1.0f),
      m_pProjectionDelegate(nullptr) {}

// Builds the owned objects, each released or deleted by the destructor; the autorelease pool
// pushed here is popped there.
bool Director::init() {
    m_pRunningScene = nullptr;
    m_pNextScene = nullptr;
    m_dAnimationInterval = 1.0 / 60;
    m_dOldAnimationInterval = m_dAnimationInterval;
    m_pobScenesStack = new Array();
    m_eProjection = kDirectorProjectionDefault;
    m_bDisplayStats = false;
    m_bPaused = false;
    m_bPurgeDirecotorInNextLoop = false;
    m_pLastUpdate = new platform::TimeValue();
    m_obWinSizeInPoints = Size(0, 0);
    m_pobOpenGLView = nullptr;
    m_fContentScaleFactor = 1.0f;
    m_pScheduler = new Scheduler();
    m_pTouchDispatcher = new TouchDispatcher();
    m_pTouchDispatcher->init();
    m_pKeypadDispatcher = new KeypadDispatcher();
    m_pAccelerometer = new Accelerometer();
    PoolManager::sharedPoolManager()->push();
    return true;
}

// The touch dispatcher is unhooked from the view only if the view still points at it, so a view
// given another delegate keeps that one. The accelerometer is deleted rather than released,
// matching the outright ownership taken by setAccelerometer.
Director::~Director() {
    if (m_pRunningScene) m_pRunningScene->release();
    if (m_pobScenesStack) m_pobScenesStack->release();
    if (m_pScheduler) m_pScheduler->release();
    if (m_pTouchDispatcher) {
        if (m_pobOpenGLView && m_pobOpenGLView->getTouchDelegate() == m_pTouchDispatcher)
            m_pobOpenGLView->setTouchDelegate(nullptr);
        m_pTouchDispatcher->release();
    }
    if (m_pKeypadDispatcher) m_pKeypadDispatcher->release();
    delete m_pAccelerometer;
    if (m_pProjectionDelegate) m_pProjectionDelegate->release();
    PoolManager::sharedPoolManager()->pop();
    PoolManager::purgePoolManager();
    delete m_pLastUpdate;
    if (s_sharedDirector == this) s_sharedDirector = nullptr;
}

// Retains the new scheduler before releasing the old one, so the new one survives even if the old
// one held the last reference to it.
void Director::setScheduler(Scheduler* pScheduler) {
    if (m_pScheduler == pScheduler) return;
    if (pScheduler) pScheduler->retain();
    if (m_pScheduler) m_pScheduler->release();
    m_pScheduler = pScheduler;
}

// Takes ownership: the previous accelerometer is deleted, and this one will be deleted by the
// destructor or by a later call.
void Director::setAccelerometer(Accelerometer* pAccelerometer) {
    if (m_pAccelerometer == pAccelerometer) return;
    delete m_pAccelerometer;
    m_pAccelerometer = pAccelerometer;
}

// Precondition: a non-null view. The window size comes from the view's design resolution, and the
// GL defaults, the projection included, are applied at once, so GL calls are issued from here.
void Director::setOpenGLView(GLView* pobOpenGLView) {
    ENGINE_ASSERT(pobOpenGLView);
    if (m_pobOpenGLView == pobOpenGLView) return;
    // The view belongs to the platform layer (a process-wide object): it is
    // only kept here, never deleted.
    m_pobOpenGLView = pobOpenGLView;
    m_obWinSizeInPoints = m_pobOpenGLView->getDesignResolutionSize();
    setGLDefaultValues();
    if (m_pTouchDispatcher) {
        m_pobOpenGLView->setTouchDelegate(m_pTouchDispatcher);
        m_pTouchDispatcher->setDispatchEvents(true);
    }
}

// Premultiplied-alpha blending (source weighted by one), no depth test, the stored projection
// reapplied and an opaque black clear colour.
void Director::setGLDefaultValues() {
    ENGINE_ASSERT(m_pobOpenGLView);
    glStateEnable(kGLServerState_AlphaBlend);
    glStateBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_DEPTH_TEST);
    setProjection(m_eProjection);
    glCalls().clearColor(0.0f, 0.0f, 0.0f, 1.0f);
}

// Resets the viewport to the whole window before rebuilding the matrices. The mode is stored and
// the projection marked dirty even for a custom mode with no delegate.
void Director::setProjection(DirectorProjection kProjection) {
    const Size size = m_obWinSizeInPoints;
    if (m_pobOpenGLView) m_pobOpenGLView->setViewPortInPoints(0, 0, size.width, size.height);
    switch (kProjection) {
    case kDirectorProjection2D: {
        matrixStackMatrixMode(MATRIX_PROJECTION);
        matrixStackLoadIdentity();
        Mat4 ortho;
        // Maps x 0..width and y 0..height straight onto the viewport, so one unit is one point;
        // depth runs from -1024 to 1024.
        mat4OrthographicProjection(&ortho, 0, size.width, 0, size.height, -1024, 1024);
        matrixStackMultMatrix(&ortho);
        matrixStackMatrixMode(MATRIX_MODELVIEW);
        matrixStackLoadIdentity();
        break;
    }
    case kDirectorProjection3D: {
        // For a window 768 points tall, zeye is about 664 and the far plane about 1328, so the z=0
        // plane sits midway in depth.
        const float zeye = size.height / 1.1566f;
        matrixStackMatrixMode(MATRIX_PROJECTION);
        matrixStackLoadIdentity();
        Mat4 perspective;
        // A zero-sized window has no frustum: the projection stays the identity.
        if (mat4PerspectiveProjection(&perspective, 60, size.height != 0 ? size.width / size.height : 0, 0.1f,
                                      zeye * 2))
            matrixStackMultMatrix(&perspective);
        matrixStackMatrixMode(MATRIX_MODELVIEW);
        matrixStackLoadIdentity();
        // The camera sits above the window's centre looking down -z, with y up, so z=0 content
        // appears at its point size.
        Vec3 eye, center, up;
        vec3Fill(&eye, size.width / 2, size.height / 2, zeye);
        vec3Fill(&center, size.width / 2, size.height / 2, 0);
        vec3Fill(&up, 0, 1, 0);
        Mat4 lookAt;
        mat4LookAt(&lookAt, &eye, &center, &up);
        matrixStackMultMatrix(&lookAt);
        break;
    }
    // Custom leaves both matrices untouched unless a delegate rebuilds them; no identity is loaded
    // here.
    case kDirectorProjectionCustom:
        if (m_pProjectionDelegate) m_pProjectionDelegate->updateProjection();
        break;
    }
    m_eProjection = kProjection;
    setProjectionMatrixDirty();
}

// Same retain-before-release order as setScheduler, so an unchanged or chained delegate is not
// destroyed.
void Director::setDelegate(DirectorDelegate* pDelegate) {
    if (pDelegate == m_pProjectionDelegate) return;
    if (pDelegate) pDelegate->retain();
    if (m_pProjectionDelegate) m_pProjectionDelegate->release();
    m_pProjectionDelegate = pDelegate;
}

void Director::calculateDeltaTime() {
    platform::TimeValue now;
    platform::getTime(&now);
    // Set by resume so the paused period is not counted as frame time.
    if (m_bNextDeltaTimeZero) {
        m_fDeltaTime = 0;
        m_bNextDeltaTimeZero = false;
    } else {
        // Monotonic clock: no jumps with the wall clock. No upper clamp: after
        // a stall the first frame gets the whole elapsed time.
        m_fDeltaTime = static_cast<float>(platform::secondsBetween(*m_pLastUpdate, now));
        if (m_fDeltaTime < 0) m_fDeltaTime = 0;
    }
    *m_pLastUpdate = now;
}

// One frame: timing and scheduler tick, clear, pending scene switch, draw, sprite-batch flush,
// buffer swap. Time still advances while paused though the scheduler is not ticked. The switch
// comes after the tick, so a scene pushed from a scheduled callback shows in this same frame.
void Director::drawScene() {
    calculateDeltaTime();
    if (!m_bPaused) m_pScheduler->update(m_fDeltaTime);
    glCalls().clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (m_pNextScene) setNextScene();
    // The push and pop keep the scene's transforms off the modelview matrix that the next frame
    // starts from.
    matrixStackPushMatrix();
    if (m_pRunningScene) m_pRunningScene->visit();
    matrixStackPopMatrix();
    // Flushed before the swap so batched sprites land in this frame.
    flushSpriteBatch();
    if (m_pobOpenGLView) m_pobOpenGLView->swapBuffers();
}

// The old scene exits and loses the director's reference before the new one enters. m_pNextScene
// must be non-null; drawScene checks it before calling.
void Director::setNextScene() {
    if (m_pRunningScene) {
        m_pRunningScene->onExit();
        m_pRunningScene->release();
    }
    m_pRunningScene = m_pNextScene;
    m_pRunningScene->retain();
    m_pNextScene = nullptr;
    m_pRunningScene->onEnter();
    m_pRunningScene->onEnterTransitionDidFinish();
}

// Precondition: no scene running yet. The scene becomes running on the first drawn frame after
// startAnimation.
void Director::runWithScene(Scene* pScene) {
    ENGINE_ASSERT(pScene != nullptr);
    ENGINE_ASSERT(m_pRunningScene == nullptr);
    pushScene(pScene);
    startAnimation();
}

// The switch happens in the next drawScene; the previous running scene then gets onExit but stays
// on the stack.
void Director::pushScene(Scene* pScene) {
    ENGINE_ASSERT(pScene);
    m_pobScenesStack->addObject(pScene);
    m_pNextScene = pScene;
}

// The purge happens at the start of the next mainLoop call, not during the current frame.
void Director::end() { m_bPurgeDirecotorInNextLoop = true; }

// Saves the current interval for resume; repeated calls keep the first saved value because of the
// early return.
void Director::pause() {
    if (m_bPaused) return;
    m_dOldAnimationInterval = m_dAnimationInterval;
    setAnimationInterval(1 / 4.0);
    m_bPaused = true;
}

// Restarts the frame clock, and flags the next delta as zero, so the pause is not reported as
// elapsed time.
void Director::resume() {
    if (!m_bPaused) return;
    setAnimationInterval(m_dOldAnimationInterval);
    platform::getTime(m_pLastUpdate);
    m_bPaused = false;
    m_fDeltaTime = 0;
    m_bNextDeltaTimeZero = true;
}

void Director::setContentScaleFactor(float scaleFactor) {
    if (scaleFactor != m_fContentScaleFactor) m_fContentScaleFactor = scaleFactor;
}

// For example 480×320 points at a scale of 2 gives 960×640 pixels.
Size Director::getWinSizeInPixels() const {
    return Size(m_obWinSizeInPoints.width * m_fContentScaleFactor, m_obWinSizeInPoints.height * m_fContentScaleFactor);
}

// Tears down in order: input delegates, timers, the running scene (onExit, then cleanup), the
// stack, animation, the projection delegate, registered shared caches, the engine's own caches,
// then the view. The scheduler and dispatchers themselves live until the destructor.
void Director::purgeDirector() {
    if (m_pTouchDispatcher) m_pTouchDispatcher->removeAllDelegates();
    m_pScheduler->unscheduleAll();
    if (m_pRunningScene) {
        m_pRunningScene->onExit();
        m_pRunningScene->cleanup();
        m_pRunningScene->release();
    }
    m_pRunningScene = nullptr;
    m_pNextScene = nullptr;
    m_pobScenesStack->removeAllObjects();
    stopAnimation();
    if (m_pProjectionDelegate) {
        m_pProjectionDelegate->release();
        m_pProjectionDelegate = nullptr;
    }
    // Shared caches of other engine parts (textures, sprite frames), then ours.
    for (auto purge : cachePurgers()) purge();
    ShaderCache::purgeSharedShaderCache();
    FileUtils::purgeFileUtils();
    Configuration::purgeConfiguration();
    glStateInvalidateStateCache();
    if (m_pobOpenGLView && m_pobOpenGLView->getTouchDelegate() == m_pTouchDispatcher)
        m_pobOpenGLView->setTouchDelegate(nullptr);
    // The view is ended after its touch delegate is cleared; the pointer is then dropped but the
    // view is not deleted.
    if (m_pobOpenGLView) m_pobOpenGLView->end();
    m_pobOpenGLView = nullptr;
}

// Called once per display tick. A pending end() takes precedence over drawing, and a stopped
// director draws nothing.
void DisplayLinkDirector::mainLoop() {
    if (m_bPurgeDirecotorInNextLoop) {
        m_bPurgeDirecotorInNextLoop = false;
        if (Application* application = Application::currentApplication()) application->onBeforePurge();
        purgeDirector();
        release();  // the last reference: the director is gone after this
    } else if (!m_bInvalid) {
        drawScene();
        // The pool is popped only after frames that were actually drawn.
        PoolManager::sharedPoolManager()->pop();
    }
}

// Restarts the frame clock so the first frame measures from now, and hands the interval to the
// application, or to the platform caller when there is no application.
void DisplayLinkDirector::startAnimation() {
    platform::getTime(m_pLastUpdate);
    m_bInvalid = false;
    if (Application* application = Application::currentApplication())
        application->setAnimationInterval(m_dAnimationInterval);
    else
        DirectorCaller::sharedDirectorCaller()->setAnimationInterval(m_dAnimationInterval);
}

// Only marks the director stopped; mainLoop then skips drawing.
void DisplayLinkDirector::stopAnimation() { m_bInvalid = true; }

// The interval is always stored but reaches the frame driver only while running, through a
// stop/start cycle that also restarts the frame clock.
void DisplayLinkDirector::setAnimationInterval(double dValue) {
    m_dAnimationInterval = dValue;
    if (!m_bInvalid) {
        stopAnimation();
        startAnimation();
    }
}

}  // namespace engine
