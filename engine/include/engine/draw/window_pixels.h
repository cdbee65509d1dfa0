#pragma once
// Where drawing lands on the window. Points go through a model-view-
// projection to clip space and through the viewport GL draws in to window
// pixels (x right, y up from the bottom of the drawable), as the GPU maps
// them. The UI's scissor boxes and the sprite batch's overlap test both come
// from here, so the box a widget clips to and the pixels the batch believes
// a quad covers agree, whatever the view's scale, origin and content scale.
// Main thread, with the GL context current.
#include <GLES2/gl2.h>

#include "engine/math/matrix.h"

namespace engine {

// A rectangle in window pixels, by its edges.
struct WindowRect {
    float left = 0.0f;
    float bottom = 0.0f;
    float right = 0.0f;
    float top = 0.0f;
};

// The viewport in force (x, y, width, height in window pixels), as GL has
// it: whoever set it, the director or code calling glViewport itself.
void currentViewport(GLint viewport[4]);

// The bounds of `count` points under `toClip` (model-view-projection, or the
// projection for points already in world space) in `viewport`. False when a
// point has no place on the window: on or behind the eye, or out of float
// range.
bool windowBoundsOf(const Mat4& toClip, const GLint viewport[4], const Vec3* points, int count, WindowRect* out);

// A box (left, bottom, right, top) in the space of the node being drawn:
// under the current model-view and projection, in the current viewport.
bool nodeBoxToWindow(const float box[4], WindowRect* out);

// A box (left, bottom, right, top) in world space (the points of the
// director's window): under the current projection alone.
bool worldBoxToWindow(const float box[4], WindowRect* out);

}  // namespace engine
