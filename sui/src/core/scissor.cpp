#include "sui/core/scissor.h"

#include <algorithm>
#include <cmath>

#include "clib/base/saturate.h"
#include "engine/director/director.h"
#include "engine/draw/window_pixels.h"
#include "engine/platform/gl_view.h"
#include "engine/sprites/sprite_batch.h"

namespace sui {

namespace {

std::uint64_t g_box_calls = 0;
// The innermost clip that set the scissor box; null while the test is off.
scissor_clip* g_active = nullptr;

// How far drawing may reach past a box's edge and still count as inside:
// far less than any sample's distance from a pixel's edge, far more than
// the GPU's rounding of a corner.
constexpr float kTolerance = 1.0f / 64.0f;

// Points this far out lie far past the edge of any window, and stay finite
// under the scale of any view.
constexpr float kFar = 1e9f;

void set_box(const GLint box[4]) {
    ++g_box_calls;
    glScissor(box[0], box[1], box[2], box[3]);
}

// Whether clipping to the box leaves every pixel of `drawn` (the part on the
// window) as it is.
bool holds(const GLint box[4], const _srect& drawn) {
    const _srect on_window = _srect::get_intersect(drawn, window_frame());
    if (!(on_window.width > 0.0f && on_window.height > 0.0f)) return true;
    return on_window.x >= float(box[0]) - kTolerance && on_window.y >= float(box[1]) - kTolerance &&
           on_window.x + on_window.width <= float(box[0]) + float(box[2]) + kTolerance &&
           on_window.y + on_window.height <= float(box[1]) + float(box[3]) + kTolerance;
}

// The pixels whose centres lie in the rectangle, as GL fills a quad of it:
// an edge a rounding error short of a pixel's edge still takes that pixel
// whole. Saturated: a scale from a script or a library may put the box past
// any int; a NaN size is no box.
void pixel_box(const _srect& r, GLint box[4]) {
    const float left = std::ceil(r.x - 0.5f), right = std::ceil(r.x + r.width - 0.5f);
    const float bottom = std::ceil(r.y - 0.5f), top = std::ceil(r.y + r.height - 0.5f);
    box[0] = clib::saturate_cast<GLint>(left);
    box[1] = clib::saturate_cast<GLint>(bottom);
    box[2] = clib::saturate_cast<GLsizei>(std::max(0.0f, right - left));
    box[3] = clib::saturate_cast<GLsizei>(std::max(0.0f, top - bottom));
}

_srect from_window(const engine::WindowRect& w) {
    _srect r;
    r.x = w.left;
    r.y = w.bottom;
    r.width = w.right - w.left;
    r.height = w.top - w.bottom;
    return r;
}

}  // namespace

std::uint64_t scissor_box_calls() { return g_box_calls; }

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

_srect window_rect_of(float x, float y, float width, float height) {
    engine::Director* director = engine::Director::sharedDirector();
    const float cs = director->getContentScaleFactor();
    const float unit = cs > 0.0f ? 1.0f / cs : 1.0f;
    const float design_height = director->getWinSize().height;
    // In points, y up from the bottom of the director's window. A number
    // from a script may put an edge out of float range: it is held far out
    // of the window instead (a NaN stays no box).
    const auto far = [](float v) { return v < -kFar ? -kFar : (v > kFar ? kFar : v); };
    const float box[4] = {far(x * unit), far(design_height - (y + height) * unit), far((x + width) * unit),
                          far(design_height - y * unit)};
    engine::WindowRect window;
    if (!engine::worldBoxToWindow(box, &window)) return _srect();
    return from_window(window);
}

_srect window_frame() {
    const engine::Size frame = engine::GLView::sharedOpenGLView()->getFrameSize();
    _srect r;
    r.width = frame.width;
    r.height = frame.height;
    return r;
}

bool window_rect_of_node_box(const float box[4], _srect* out) {
    engine::WindowRect window;
    if (!engine::nodeBoxToWindow(box, &window)) return false;
    *out = from_window(window);
    return true;
}

bool active_scissor_box(GLint box[4]) {
    if (!g_active) return false;
    std::copy(g_active->box_, g_active->box_ + 4, box);
    return true;
}

scissor_clip::scissor_clip(const _srect& box, const _srect* drawn) {
    _srect clip = box;
    if (g_active) {
        const GLint* a = g_active->box_;
        const _srect active{float(a[0]), float(a[1]), float(a[2]), float(a[3])};
        if (!_srect::is_intersect(clip, active)) return;
        clip = _srect::get_intersect(clip, active);
    }
    visible_ = true;
    pixel_box(clip, box_);
    if (g_active && std::equal(box_, box_ + 4, g_active->box_)) return;  // the box in force already
    if (drawn && holds(box_, *drawn) && (!g_active || holds(g_active->box_, *drawn))) return;
    engine::flushSpriteBatch();  // what is pending was queued under the old clip
    if (!g_active) glEnable(GL_SCISSOR_TEST);
    set_box(box_);
    changed_ = true;
    outer_ = g_active;
    g_active = this;
}

scissor_clip::~scissor_clip() {
    if (!changed_) return;
    engine::flushSpriteBatch();
    g_active = outer_;
    if (outer_)
        set_box(outer_->box_);
    else
        glDisable(GL_SCISSOR_TEST);
}

}  // namespace sui
