#pragma once
// The GL view's scale factors, which size the glyph atlases and turn glyph
// pixels into points.
#include "engine/platform/gl_view.h"

namespace sui {
namespace font_detail {

inline float view_scale_x() {
    const float s = engine::GLView::sharedOpenGLView()->getScaleX();
    return s > 0.0f ? s : 1.0f;
}

inline float view_scale_y() {
    const float s = engine::GLView::sharedOpenGLView()->getScaleY();
    return s > 0.0f ? s : 1.0f;
}

}  // namespace font_detail
}  // namespace sui
