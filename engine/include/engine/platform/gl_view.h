#pragma once
// The engine-side view object the director draws through; it forwards to the
// shared RenderView.
#include "engine/platform/gl_view_protocol.h"

namespace engine {

class RenderView;

class GLView : public GLViewProtocol {
public:
    // The one view object (built on first use). Its frame size follows the
    // shared RenderView: when that view is (re)created the frame size and the
    // design resolution are taken from it again.
    static GLView* sharedOpenGLView();

    GLView();
    ~GLView() override;

    // Stops the frame driver (destroys the caller) and detaches the RenderView.
    void end() override;
    bool isOpenGLReady() override;
    void swapBuffers() override;
    // Opens or closes text input through the text responder, which stands
    // in for the on-screen keyboard (text_responder.h).
    void setIMEKeyboardState(bool bOpen) override;
    bool isIMEKeyboardOpen() const { return m_bIMEKeyboardOpen; }
    // Fails its assertion once a design resolution policy is set.
    bool setContentScaleFactor(float contentScaleFactor);

private:
    void followView();
    unsigned m_uFollowedView;  // generation of the RenderView the frame size came from
    bool m_bIMEKeyboardOpen;
};

}  // namespace engine
