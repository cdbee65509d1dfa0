/*
 * Projects rectangles to window pixel bounds: corners go through a clip matrix, the perspective
 * divide and the current GL viewport, and the result is the axis-aligned box around them. Node
 * boxes use projection times modelview, world boxes the projection alone, both read from the
 * current tops of the matrix stacks.
 */
#include "engine/draw/window_pixels.h"

#include <algorithm>
#include <cmath>

#include "engine/math/matrix_stack.h"

namespace engine {

namespace {

// box is {x0, y0, x1, y1}; its four corners all lie on the z=0 plane.
bool boxToWindow(const Mat4& toClip, const float box[4], WindowRect* out) {
    GLint viewport[4];
    currentViewport(viewport);
    const Vec3 corners[4] = {
        {box[0], box[1], 0.0f}, {box[2], box[1], 0.0f}, {box[0], box[3], 0.0f}, {box[2], box[3], 0.0f}};
    return windowBoundsOf(toClip, viewport, corners, 4, out);
}

}  // namespace

void currentViewport(GLint viewport[4]) {
    // Zeroed first so a failed query leaves an empty viewport instead of indeterminate values.
    viewport[0] = viewport[1] = viewport[2] = viewport[3] = 0;
    glGetIntegerv(GL_VIEWPORT, viewport);
}

bool windowBoundsOf(const Mat4& toClip, const GLint viewport[4], const Vec3* points, int count, WindowRect* out) {
    if (count <= 0) return false;
    const float* m = toClip.mat;
    const float vx = float(viewport[0]), vy = float(viewport[1]);
    const float vw = float(viewport[2]), vh = float(viewport[3]);
    float left = 0, right = 0, bottom = 0, top = 0;
    for (int i = 0; i < count; ++i) {
        const float x = points[i].x, y = points[i].y, z = points[i].z;
        const float w = m[3] * x + m[7] * y + m[11] * z + m[15];
        // Fails for a point on or behind the eye plane, or for a NaN w, where the divide would
        // flip or blow up the coordinates.
        if (!(w > 1e-6f)) return false;
        // Normalised device coordinates, then the viewport transform.
        const float wx = vx + ((m[0] * x + m[4] * y + m[8] * z + m[12]) / w + 1.0f) * 0.5f * vw;
        const float wy = vy + ((m[1] * x + m[5] * y + m[9] * z + m[13]) / w + 1.0f) * 0.5f * vh;
        // The first point seeds all four bounds; later points only widen them.
        left = i ? std::min(left, wx) : wx;
        right = i ? std::max(right, wx) : wx;
        bottom = i ? std::min(bottom, wy) : wy;
        top = i ? std::max(top, wy) : wy;
    }
    // Rejects infinities from huge coordinates and NaNs coming from the matrix.
    if (!std::isfinite(left) || !std::isfinite(right) || !std::isfinite(bottom) || !std::isfinite(top)) return false;
    out->left = left;
    out->bottom = bottom;
    out->right = right;
    out->top = top;
    return true;
}

bool nodeBoxToWindow(const float box[4], WindowRect* out) {
    Mat4 projection, modelView, mvp;
    matrixStackGetMatrix(MATRIX_PROJECTION, &projection);
    matrixStackGetMatrix(MATRIX_MODELVIEW, &modelView);
    mat4Multiply(&mvp, &projection, &modelView);
    return boxToWindow(mvp, box, out);
}

bool worldBoxToWindow(const float box[4], WindowRect* out) {
    Mat4 projection;
    matrixStackGetMatrix(MATRIX_PROJECTION, &projection);
    return boxToWindow(projection, box, out);
}

}  // namespace engine
