/*
 * Ties the one process-wide GL view to the shared RenderView. The view's screen size is copied
 * from the RenderView whenever the RenderView's generation differs from the one last followed,
 * both at construction and on each sharedOpenGLView call. Ending, buffer swaps and content scale
 * are forwarded to the RenderView when one exists, and the IME state goes to the shared text
 * responder.
 */
#include "engine/platform/gl_view.h"

#include "engine/base/assert.h"
#include "engine/platform/director_caller.h"
#include "engine/platform/render_view.h"
#include "engine/platform/text_responder.h"

namespace engine {

// The view is a function-local static, so every caller gets the same object; calling followView
// here picks up a RenderView that was replaced since the last call.
GLView* GLView::sharedOpenGLView() {
    static GLView view;
    view.followView();
    return &view;
}

// A followed generation of 0 means no RenderView has been adopted yet.
GLView::GLView() : m_uFollowedView(0), m_bIMEKeyboardOpen(false) { followView(); }

GLView::~GLView() = default;

// Nothing changes while no RenderView exists or its generation is unchanged. When it changes,
// setFrameSize also resets the design size to the screen size, so a design resolution has to be
// set again.
void GLView::followView() {
    RenderView* view = RenderView::sharedView();
    if (view && RenderView::generation() != m_uFollowedView) {
        m_uFollowedView = RenderView::generation();
        setFrameSize(static_cast<float>(view->getWidth()), static_cast<float>(view->getHeight()));
    }
}

// The director caller is destroyed before the view is taken off its superview.
void GLView::end() {
    DirectorCaller::destroy();
    if (RenderView* view = RenderView::sharedView()) view->removeFromSuperview();
}

// Readiness here means only that a shared RenderView exists.
bool GLView::isOpenGLReady() { return RenderView::sharedView() != nullptr; }

void GLView::swapBuffers() {
    if (RenderView* view = RenderView::sharedView()) view->swapBuffers();
}

void GLView::setIMEKeyboardState(bool bOpen) {
    m_bIMEKeyboardOpen = bOpen;
    // Opens or closes text input and posts the keyboard notifications.
    if (bOpen)
        platform::TextResponder::shared().becomeFirstResponder();
    else
        platform::TextResponder::shared().resignFirstResponder();
}

// Only valid before any design resolution is set, because setDesignResolutionSize recomputes both
// scales and would override this factor. Both axes get the same factor, and the result is always
// true.
bool GLView::setContentScaleFactor(float contentScaleFactor) {
    ENGINE_ASSERT(m_eResolutionPolicy == kResolutionUnKnown);
    m_fScaleX = m_fScaleY = contentScaleFactor;
    if (RenderView* view = RenderView::sharedView()) {
        view->setContentScaleFactor(contentScaleFactor);
        view->layoutSubviews();
    }
    return true;
}

}  // namespace engine
