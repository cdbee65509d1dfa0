#pragma once
// The platform-independent part of the GL view: frame size in pixels, the
// design resolution with its scale and viewport, and the entry points that
// platform touches come through.
#include <cstdint>

#include "engine/math/geometry.h"

namespace engine {

class Set;

enum ResolutionPolicy {
    kResolutionExactFit = 0,
    kResolutionNoBorder = 1,
    kResolutionShowAll = 2,
    kResolutionUnKnown = 3,
};

// What the view hands its touch sets to (the director's touch dispatcher).
class EGLTouchDelegate {
public:
    virtual ~EGLTouchDelegate() = default;
    virtual void touchesBegan(Set* touches, void* event) = 0;
    virtual void touchesMoved(Set* touches, void* event) = 0;
    virtual void touchesEnded(Set* touches, void* event) = 0;
    virtual void touchesCancelled(Set* touches, void* event) = 0;
};

class GLViewProtocol {
public:
    GLViewProtocol();
    virtual ~GLViewProtocol();
    GLViewProtocol(const GLViewProtocol&) = delete;
    GLViewProtocol& operator=(const GLViewProtocol&) = delete;

    virtual void end() = 0;
    virtual bool isOpenGLReady() = 0;
    virtual void swapBuffers() = 0;
    virtual void setIMEKeyboardState(bool bOpen) = 0;

    virtual const Size& getFrameSize() const { return m_obScreenSize; }
    // Sets the frame size and makes the design resolution equal to it.
    virtual void setFrameSize(float width, float height);
    virtual Size getVisibleSize() const;
    virtual Point getVisibleOrigin() const;
    // Policy 0 exact fit, 1 no border, 2 show all; 3 is a contract violation;
    // a zero width or height changes nothing. Updates the director's window
    // size and re-applies its GL defaults.
    virtual void setDesignResolutionSize(float width, float height, ResolutionPolicy resolutionPolicy);
    virtual const Size& getDesignResolutionSize() const { return m_obDesignResolutionSize; }
    virtual void setTouchDelegate(EGLTouchDelegate* pDelegate) { m_pDelegate = pDelegate; }
    virtual void setViewPortInPoints(float x, float y, float w, float h);
    virtual void setScissorInPoints(float x, float y, float w, float h);
    virtual void setViewName(const char* pszViewName);
    // Touches in pixels; delivered to the touch delegate by the touch input code.
    virtual void handleTouchesBegin(int num, int ids[], float xs[], float ys[]);
    virtual void handleTouchesMove(int num, int ids[], float xs[], float ys[]);
    virtual void handleTouchesEnd(int num, int ids[], float xs[], float ys[]);
    virtual void handleTouchesCancel(int num, int ids[], float xs[], float ys[]);

    const Rect& getViewPortRect() const { return m_obViewPortRect; }
    float getScaleX() const { return m_fScaleX; }
    float getScaleY() const { return m_fScaleY; }
    ResolutionPolicy getResolutionPolicy() const { return m_eResolutionPolicy; }
    const char* getViewName() const { return m_szViewName; }
    EGLTouchDelegate* getTouchDelegate() const { return m_pDelegate; }

protected:
    EGLTouchDelegate* m_pDelegate;
    Size m_obScreenSize;
    Size m_obDesignResolutionSize;
    Rect m_obViewPortRect;
    char m_szViewName[50];
    float m_fScaleX;
    float m_fScaleY;
    ResolutionPolicy m_eResolutionPolicy;
};

}  // namespace engine
