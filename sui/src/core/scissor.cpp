#include "sui/core/scissor.h"

#include <algorithm>
#include <cmath>

#include "clib/base/saturate.h"
#include "engine/director/director.h"
#include "engine/math/matrix.h"
#include "engine/math/matrix_stack.h"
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
    engine::GLView* view = engine::GLView::sharedOpenGLView();
    const float cs = director->getContentScaleFactor();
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

bool window_rect_of_node_box(const float box[4], _srect* out) {
    engine::Mat4 projection, model_view, mvp;
    engine::matrixStackGetMatrix(engine::MATRIX_PROJECTION, &projection);
    engine::matrixStackGetMatrix(engine::MATRIX_MODELVIEW, &model_view);
    engine::mat4Multiply(&mvp, &projection, &model_view);
    // The viewport the director sets: the design size in points from the
    // view's origin.
    engine::GLView* view = engine::GLView::sharedOpenGLView();
    const engine::Size design = engine::Director::sharedDirector()->getWinSize();
    const engine::Point origin = view->getViewPortRect().origin;
    const float vx = float(clib::saturate_cast<GLint>(origin.x)), vy = float(clib::saturate_cast<GLint>(origin.y));
    const float vw = float(clib::saturate_cast<GLsizei>(design.width * view->getScaleX()));
    const float vh = float(clib::saturate_cast<GLsizei>(design.height * view->getScaleY()));
    const float* m = mvp.mat;
    float left = 0, right = 0, bottom = 0, top = 0;
    for (int i = 0; i < 4; ++i) {
        const float x = box[(i & 1) ? 2 : 0], y = box[(i & 2) ? 3 : 1];
        const float w = m[3] * x + m[7] * y + m[15];
        if (!(w > 1e-6f)) return false;
        const float wx = vx + ((m[0] * x + m[4] * y + m[12]) / w + 1.0f) * 0.5f * vw;
        const float wy = vy + ((m[1] * x + m[5] * y + m[13]) / w + 1.0f) * 0.5f * vh;
        left = i ? std::min(left, wx) : wx;
        right = i ? std::max(right, wx) : wx;
        bottom = i ? std::min(bottom, wy) : wy;
        top = i ? std::max(top, wy) : wy;
    }
    if (!std::isfinite(left) || !std::isfinite(right) || !std::isfinite(bottom) || !std::isfinite(top)) return false;
    out->x = left;
    out->y = bottom;
    out->width = right - left;
    out->height = top - bottom;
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
    // Saturated: a scale from a script or a library may put the box past
    // any int; a NaN size is no box.
    box_[0] = clib::saturate_cast<GLint>(clip.x);
    box_[1] = clib::saturate_cast<GLint>(clip.y);
    box_[2] = clib::saturate_cast<GLsizei>(std::max(0.0f, clip.width));
    box_[3] = clib::saturate_cast<GLsizei>(std::max(0.0f, clip.height));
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
