// The director's touch and keypad dispatchers.
#include "engine/director/director.h"
#include "engine/input/keypad_dispatcher.h"
#include "engine/input/touch_dispatcher.h"

namespace engine {

// Retain-before-release like the other setters; unlike setOpenGLView, this does not install the
// new dispatcher as the view's touch delegate.
void Director::setTouchDispatcher(TouchDispatcher* pTouchDispatcher) {
    if (m_pTouchDispatcher == pTouchDispatcher) return;
    if (pTouchDispatcher) pTouchDispatcher->retain();
    if (m_pTouchDispatcher) m_pTouchDispatcher->release();
    m_pTouchDispatcher = pTouchDispatcher;
}

// Without a same-pointer check, retaining before releasing still keeps an unchanged dispatcher
// alive.
void Director::setKeypadDispatcher(KeypadDispatcher* pKeypadDispatcher) {
    if (pKeypadDispatcher) pKeypadDispatcher->retain();
    if (m_pKeypadDispatcher) m_pKeypadDispatcher->release();
    m_pKeypadDispatcher = pKeypadDispatcher;
}

}  // namespace engine
