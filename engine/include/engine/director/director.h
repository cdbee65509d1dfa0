#pragma once
// The engine's one global controller: it owns the scheduler, holds the GL
// view and the running scene, sets up the projection and runs one frame each
// time the frame driver calls its main loop: time step, scheduler, clear,
// draw, swap, autorelease drain. Main thread only.
#include <cstdint>

#include "engine/base/object.h"
#include "engine/math/geometry.h"
#include "engine/platform/clock.h"

namespace engine {

class Accelerometer;
class Array;
class GLView;
class KeypadDispatcher;
class TouchDispatcher;
class Scene;
class Scheduler;

enum DirectorProjection {
    kDirectorProjection2D = 0,
    kDirectorProjection3D = 1,
    kDirectorProjectionCustom = 2,
    kDirectorProjectionDefault = kDirectorProjection3D,
};

// Sets a custom projection (kind 2).
class DirectorDelegate : public Object {
public:
    virtual void updateProjection() = 0;
};

class Director : public Object {
public:
    // The shared director, a DisplayLinkDirector built on first use.
    static Director* sharedDirector();
    // The shared director when one exists; never builds one.
    static Director* currentDirector();

    Director();
    ~Director() override;

    virtual bool init();
    virtual void setAnimationInterval(double dValue) = 0;
    virtual void stopAnimation() = 0;
    virtual void startAnimation() = 0;
    virtual void mainLoop() = 0;
    virtual Scheduler* getScheduler() { return m_pScheduler; }
    virtual void setScheduler(Scheduler* pScheduler);
    // The touch and keypad dispatchers (made by init; director_input.cpp).
    virtual TouchDispatcher* getTouchDispatcher() { return m_pTouchDispatcher; }
    virtual void setTouchDispatcher(TouchDispatcher* pTouchDispatcher);
    virtual KeypadDispatcher* getKeypadDispatcher() { return m_pKeypadDispatcher; }
    virtual void setKeypadDispatcher(KeypadDispatcher* pKeypadDispatcher);
    // The director owns its accelerometer; a different one replaces (deletes) it.
    virtual Accelerometer* getAccelerometer() { return m_pAccelerometer; }
    virtual void setAccelerometer(Accelerometer* pAccelerometer);

    // Keeps the view (never deletes one: the view is the platform's), takes
    // the window size from its design resolution and applies the GL defaults.
    void setOpenGLView(GLView* pobOpenGLView);
    GLView* getOpenGLView() const { return m_pobOpenGLView; }
    void setGLDefaultValues();
    void setProjection(DirectorProjection kProjection);
    DirectorProjection getProjection() const { return m_eProjection; }
    void setDelegate(DirectorDelegate* pDelegate);

    // One frame.
    void drawScene();
    void runWithScene(Scene* pScene);
    void pushScene(Scene* pScene);
    // The director is purged at the next main-loop tick.
    void end();
    void pause();
    void resume();
    bool isPaused() const { return m_bPaused; }
    bool isPurgePending() const { return m_bPurgeDirecotorInNextLoop; }

    double getAnimationInterval() const { return m_dAnimationInterval; }
    float getDeltaTime() const { return m_fDeltaTime; }
    float getContentScaleFactor() const { return m_fContentScaleFactor; }
    void setContentScaleFactor(float scaleFactor);
    Scene* getRunningScene() const { return m_pRunningScene; }
    Scene* getNextScene() const { return m_pNextScene; }
    const Size& getWinSize() const { return m_obWinSizeInPoints; }
    Size getWinSizeInPixels() const;
    void setWinSizeInPoints(const Size& size) { m_obWinSizeInPoints = size; }
    bool isDisplayStats() const { return m_bDisplayStats; }
    void setDisplayStats(bool bDisplayStats) { m_bDisplayStats = bDisplayStats; }

    void purgeDirector();
    // Registers a purge function of a shared cache (texture cache, sprite-frame
    // cache, ...); purgeDirector calls them in order of registration before it
    // purges the shader cache, the file utilities and the configuration.
    static void addSharedCachePurger(void (*purger)());

protected:
    void calculateDeltaTime();
    void setNextScene();

    Scheduler* m_pScheduler;
    TouchDispatcher* m_pTouchDispatcher;
    KeypadDispatcher* m_pKeypadDispatcher;
    Accelerometer* m_pAccelerometer;
    bool m_bPurgeDirecotorInNextLoop;
    GLView* m_pobOpenGLView;
    double m_dAnimationInterval;
    double m_dOldAnimationInterval;
    bool m_bDisplayStats;
    bool m_bPaused;
    Scene* m_pRunningScene;
    Scene* m_pNextScene;
    Array* m_pobScenesStack;
    platform::TimeValue* m_pLastUpdate;
    float m_fDeltaTime;
    bool m_bNextDeltaTimeZero;
    DirectorProjection m_eProjection;
    Size m_obWinSizeInPoints;
    float m_fContentScaleFactor;
    DirectorDelegate* m_pProjectionDelegate;
};

class DisplayLinkDirector : public Director {
public:
    DisplayLinkDirector() : m_bInvalid(false) {}
    void mainLoop() override;
    void setAnimationInterval(double dValue) override;
    void startAnimation() override;
    void stopAnimation() override;
    bool isAnimationStopped() const { return m_bInvalid; }

protected:
    bool m_bInvalid;
};

}  // namespace engine
