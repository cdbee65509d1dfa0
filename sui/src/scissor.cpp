/*
 * Clips drawing to a window-space rectangle with the GL scissor test. window_rect_of turns a
 * design-space box, measured from the top left, into window pixels. scissor_clip is a scope guard:
 * it flushes pending sprites, intersects the box with any active scissor and sets it. On
 * destruction it flushes again and restores the previous box, or disables the test. g_box_calls
 * counts glScissor calls for scissor_box_calls.
 */
#include "sui/scissor.h"

#include <algorithm>

#include "clib/base/saturate.h"
#include "engine/director/director.h"
#include "engine/platform/gl_view.h"
#include "engine/sprites/sprite_batch.h"

namespace sui {

namespace {

std::uint64_t g_box_calls = 0;

void set_box(GLint x, GLint y, GLsizei width, GLsizei height) {
    ++g_box_calls;
    glScissor(x, y, width, height);
}

}  // namespace

std::uint64_t scissor_box_calls() { return g_box_calls; }

// Edges that only touch count as intersecting, so get_intersect may return a box of zero width or
// height.
bool _srect::is_intersect(const _srect& a, const _srect& b) {
    return !(a.x + a.width < b.x || b.x + b.width < a.x || a.y + a.height < b.y || b.y + b.height < a.y);
}

_srect _srect::get_intersect(const _srect& a, const _srect& b) {
    if (!is_intersect(a, b)) return _srect();
    _srect r;
    r.x = std::max(a.x, b.x);
    r.y = std::max(a.y, b.y);
    r.width = std::min(a.x + a.width, b.x + b.width) - r.x;
    r.height = std::min(a.y + a.height, b.y + b.height) - r.y;
    return r;
}

// For example, with content scale 2, view scale 1.5, origin (0,0) and design height 640, the box
// (10, 20, 100, 50) becomes x 7.5, y (640-35)*1.5 = 907.5, width 75 and height 37.5.
_srect window_rect_of(float x, float y, float width, float height) {
    engine::Director* director = engine::Director::sharedDirector();
    engine::GLView* view = engine::GLView::sharedOpenGLView();
    const float cs = director->getContentScaleFactor();
    // A content scale of zero or below counts as 1.
    const float unit = cs > 0.0f ? 1.0f / cs : 1.0f;
    const float kx = view->getScaleX(), ky = view->getScaleY();
    const engine::Point origin = view->getViewPortRect().origin;
    const float design_height = director->getWinSize().height;
    _srect r;
    r.x = x * unit * kx + origin.x;
    r.y = (design_height - (y + height) * unit) * ky + origin.y;
    r.width = width * unit * kx;
    r.height = height * unit * ky;
    return r;
}

_srect window_frame() {
    const engine::Size frame = engine::GLView::sharedOpenGLView()->getFrameSize();
    _srect r;
    r.width = frame.width;
    r.height = frame.height;
    return r;
}

scissor_clip::scissor_clip(const _srect& box) {
    engine::flushSpriteBatch();  // what is pending was drawn under the old clip
    _srect clip = box;
    was_enabled_ = glIsEnabled(GL_SCISSOR_TEST) == GL_TRUE;
    if (was_enabled_) {
        glGetIntegerv(GL_SCISSOR_BOX, previous_);
        const _srect active{float(previous_[0]), float(previous_[1]), float(previous_[2]), float(previous_[3])};
        // With no overlap, visible_ stays false and nothing is set, and the destructor does
        // nothing, so the old scissor box stays as it was.
        if (!_srect::is_intersect(clip, active)) return;
        clip = _srect::get_intersect(clip, active);
    } else {
        glEnable(GL_SCISSOR_TEST);
    }
    visible_ = true;
    // Saturated: a scale from a script or a library may put the box past
    // any int; a NaN size is no box.
    set_box(clib::saturate_cast<GLint>(clip.x), clib::saturate_cast<GLint>(clip.y),
            clib::saturate_cast<GLsizei>(std::max(0.0f, clip.width)),
            clib::saturate_cast<GLsizei>(std::max(0.0f, clip.height)));
}

// Flushes before restoring, so sprites batched under this clip are drawn with it.
scissor_clip::~scissor_clip() {
    if (!visible_) return;
    engine::flushSpriteBatch();
    if (was_enabled_)
        set_box(previous_[0], previous_[1], previous_[2], previous_[3]);
    else
        glDisable(GL_SCISSOR_TEST);
}

}  // namespace sui
