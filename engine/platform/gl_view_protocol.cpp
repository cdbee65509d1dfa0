/*
 * Maps between screen pixels and design points for the GL view. setFrameSize records the screen
 * size, and setDesignResolutionSize then derives per-axis scales and a centred viewport rectangle
 * from it under a resolution policy. The visible size and origin, the viewport and scissor
 * conversions and the touch handlers all read those scales and that rectangle, so the frame size
 * has to be set before the design resolution.
 */
#include "engine/platform/gl_view_protocol.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <cstring>

#include "clib/base/saturate.h"
#include "engine/base/assert.h"
#include "engine/director/director.h"
#include "engine/shaders/gl_calls.h"
#include "engine/sprites/sprite_batch.h"

namespace engine {

// Starts at scale 1 with no policy and an empty view name.
GLViewProtocol::GLViewProtocol()
    : m_pDelegate(nullptr), m_fScaleX(1.0f), m_fScaleY(1.0f), m_eResolutionPolicy(kResolutionUnKnown) {
    std::memset(m_szViewName, 0, sizeof m_szViewName);
}

GLViewProtocol::~GLViewProtocol() = default;

// The design size follows the screen size, while the scales and policy keep their old values.
void GLViewProtocol::setFrameSize(float width, float height) {
    m_obScreenSize.setSize(width, height);
    m_obDesignResolutionSize.setSize(width, height);
}

// Under NoBorder the scaled design overflows one axis, so only part of it shows: screen 1024x768
// at scale 2.4 gives 426.67x320 visible points. Every other policy reports the whole design size.
Size GLViewProtocol::getVisibleSize() const {
    if (m_eResolutionPolicy == kResolutionNoBorder)
        return Size(m_obScreenSize.width / m_fScaleX, m_obScreenSize.height / m_fScaleY);
    return m_obDesignResolutionSize;
}

// Centres the visible part within the design: with design 480x320 and 426.67x320 visible, the
// origin is (26.67, 0).
Point GLViewProtocol::getVisibleOrigin() const {
    if (m_eResolutionPolicy == kResolutionNoBorder)
        return Point((m_obDesignResolutionSize.width - m_obScreenSize.width / m_fScaleX) / 2,
                     (m_obDesignResolutionSize.height - m_obScreenSize.height / m_fScaleY) / 2);
    return Point(0, 0);
}

// A zero width or height is ignored, which also keeps the divisions below from dividing by zero.
// Example: screen 1024x768 and design 480x320 give scales 2.133 and 2.4. ShowAll takes the
// smaller, giving a 1024x682.67 viewport at (0, 42.67); NoBorder takes the larger, giving 1152x768
// at (-64, 0). Any other policy keeps the two scales apart.
void GLViewProtocol::setDesignResolutionSize(float width, float height, ResolutionPolicy resolutionPolicy) {
    ENGINE_ASSERT(resolutionPolicy != kResolutionUnKnown);
    if (width == 0.0f || height == 0.0f) return;
    m_obDesignResolutionSize.setSize(width, height);
    m_fScaleX = m_obScreenSize.width / width;
    m_fScaleY = m_obScreenSize.height / height;
    if (resolutionPolicy == kResolutionNoBorder) m_fScaleX = m_fScaleY = std::max(m_fScaleX, m_fScaleY);
    if (resolutionPolicy == kResolutionShowAll) m_fScaleX = m_fScaleY = std::min(m_fScaleX, m_fScaleY);
    const float viewW = width * m_fScaleX;
    const float viewH = height * m_fScaleY;
    m_obViewPortRect.setRectClamped((m_obScreenSize.width - viewW) / 2, (m_obScreenSize.height - viewH) / 2, viewW,
                                    viewH);
    m_eResolutionPolicy = resolutionPolicy;
    // The director's window size becomes the design size, and GL defaults are reapplied only once
    // the director has a GL view.
    if (Director* director = Director::currentDirector()) {
        director->setWinSizeInPoints(m_obDesignResolutionSize);
        if (director->getOpenGLView()) director->setGLDefaultValues();
    }
}

// Points map to pixels by scaling each axis and adding the viewport origin: with scale 2 and
// origin (0, 42.67), point (10, 10) becomes pixel (20, 62). The sprite batch is flushed first.
void GLViewProtocol::setViewPortInPoints(float x, float y, float w, float h) {
    flushSpriteBatch();
    // Saturated: the design size that sets the scales comes from scripts.
    glCalls().viewport(clib::saturate_cast<GLint>(x * m_fScaleX + m_obViewPortRect.origin.x),
                       clib::saturate_cast<GLint>(y * m_fScaleY + m_obViewPortRect.origin.y),
                       clib::saturate_cast<GLsizei>(w * m_fScaleX), clib::saturate_cast<GLsizei>(h * m_fScaleY));
}

// Uses the same point-to-pixel conversion as setViewPortInPoints, but calls glScissor directly.
void GLViewProtocol::setScissorInPoints(float x, float y, float w, float h) {
    flushSpriteBatch();
    glScissor(clib::saturate_cast<GLint>(x * m_fScaleX + m_obViewPortRect.origin.x),
              clib::saturate_cast<GLint>(y * m_fScaleY + m_obViewPortRect.origin.y),
              clib::saturate_cast<GLsizei>(w * m_fScaleX), clib::saturate_cast<GLsizei>(h * m_fScaleY));
}

// A null or empty name keeps the current one; longer names are cut to fit and always end with a
// terminator.
void GLViewProtocol::setViewName(const char* pszViewName) {
    if (pszViewName && *pszViewName) {
        std::strncpy(m_szViewName, pszViewName, sizeof m_szViewName - 1);
        m_szViewName[sizeof m_szViewName - 1] = '\0';
    }
}

// The touch entry points are in gl_view_touches.cpp.

}  // namespace engine
