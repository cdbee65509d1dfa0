/*
 * Provides vector and 4x4 matrix helpers over column-major float arrays. Each one writes through
 * an output pointer and returns it, so calls can nest. The projection builders fill perspective
 * and orthographic matrices, and mat4LookAt builds a camera basis from eye, center and up, then
 * multiplies it by a translation to the eye. mat4Multiply has an SSE path and a scalar path that
 * compute the same product, and both allow out to alias an input, while mat4Assign rejects out
 * equal to in.
 */
#include "engine/math/matrix.h"

#include <cmath>
#include <cstring>

#include "math/contract.h"

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace engine {

Vec3* vec3Fill(Vec3* out, float x, float y, float z) {
    out->x = x;
    out->y = y;
    out->z = z;
    return out;
}

float vec3Length(const Vec3* v) { return std::sqrt(v->x * v->x + v->y * v->y + v->z * v->z); }

Vec3* vec3Normalize(Vec3* out, const Vec3* v) {
    // A zero-length vector makes l infinite, so the components come out infinite or NaN.
    const float l = 1.0f / vec3Length(v);
    const Vec3 r{v->x * l, v->y * l, v->z * l};
    *out = r;
    return out;
}

Vec3* vec3Cross(Vec3* out, const Vec3* a, const Vec3* b) {
    const Vec3 r{a->y * b->z - a->z * b->y, a->z * b->x - a->x * b->z, a->x * b->y - a->y * b->x};
    *out = r;
    return out;
}

Vec3* vec3Subtract(Vec3* out, const Vec3* a, const Vec3* b) {
    const Vec3 r{a->x - b->x, a->y - b->y, a->z - b->z};
    *out = r;
    return out;
}

Vec3* vec3Assign(Vec3* out, const Vec3* in) {
    // Self-assignment is a no-op here, unlike mat4Assign, which fails the contract on it.
    if (out != in) *out = *in;
    return out;
}

Mat4* mat4Identity(Mat4* out) {
    std::memset(out->mat, 0, sizeof(out->mat));
    // Indices 0, 5, 10 and 15 are the diagonal of the column-major 4x4 array.
    out->mat[0] = out->mat[5] = out->mat[10] = out->mat[15] = 1.0f;
    return out;
}

Mat4* mat4Assign(Mat4* out, const Mat4* in) {
    ENGINE_CONTRACT(out != in, "pOut != pIn && \"You have tried to self-assign!!\"", "mat4Assign");
    std::memcpy(out->mat, in->mat, sizeof(out->mat));
    return out;
}

Mat4* mat4Multiply(Mat4* out, const Mat4* m1, const Mat4* m2) {
    // Column j of the product is m1 times column j of m2: a sum of m1's four
    // columns weighted by that column's four elements. The result goes to a
    // temporary first so that out may be m1 or m2.
#if defined(__SSE__)
    const __m128 c0 = _mm_loadu_ps(m1->mat + 0);
    const __m128 c1 = _mm_loadu_ps(m1->mat + 4);
    const __m128 c2 = _mm_loadu_ps(m1->mat + 8);
    const __m128 c3 = _mm_loadu_ps(m1->mat + 12);
    const __m128 b0 = _mm_loadu_ps(m2->mat + 0);
    const __m128 b1 = _mm_loadu_ps(m2->mat + 4);
    const __m128 b2 = _mm_loadu_ps(m2->mat + 8);
    const __m128 b3 = _mm_loadu_ps(m2->mat + 12);
    // Both operands are in registers before anything is stored, so out may
    // alias either of them.
    const auto column = [&](__m128 b) {
        // Each shuffle copies one element of b to all four lanes, so each m1 column is scaled by
        // that element.
        __m128 acc = _mm_mul_ps(c0, _mm_shuffle_ps(b, b, _MM_SHUFFLE(0, 0, 0, 0)));
        acc = _mm_add_ps(acc, _mm_mul_ps(c1, _mm_shuffle_ps(b, b, _MM_SHUFFLE(1, 1, 1, 1))));
        acc = _mm_add_ps(acc, _mm_mul_ps(c2, _mm_shuffle_ps(b, b, _MM_SHUFFLE(2, 2, 2, 2))));
        return _mm_add_ps(acc, _mm_mul_ps(c3, _mm_shuffle_ps(b, b, _MM_SHUFFLE(3, 3, 3, 3))));
    };
    const __m128 r0 = column(b0);
    const __m128 r1 = column(b1);
    const __m128 r2 = column(b2);
    const __m128 r3 = column(b3);
    _mm_storeu_ps(out->mat + 0, r0);
    _mm_storeu_ps(out->mat + 4, r1);
    _mm_storeu_ps(out->mat + 8, r2);
    _mm_storeu_ps(out->mat + 12, r3);
#else
    float r[16];
    for (int j = 0; j < 4; ++j) {
        const float* col = m2->mat + 4 * j;
        for (int i = 0; i < 4; ++i) {
            // Element i of column j is row i of m1, read with stride 4, dotted with column j of
            // m2.
            r[4 * j + i] = m1->mat[i] * col[0] + m1->mat[4 + i] * col[1] + m1->mat[8 + i] * col[2] +
                           m1->mat[12 + i] * col[3];
        }
    }
    std::memcpy(out->mat, r, sizeof(r));
#endif
    return out;
}

Mat4* mat4Scaling(Mat4* out, float x, float y, float z) {
    std::memset(out->mat, 0, sizeof(out->mat));
    out->mat[0] = x;
    out->mat[5] = y;
    out->mat[10] = z;
    out->mat[15] = 1.0f;
    return out;
}

Mat4* mat4Translation(Mat4* out, float x, float y, float z) {
    mat4Identity(out);
    out->mat[12] = x;
    out->mat[13] = y;
    out->mat[14] = z;
    return out;
}

Mat4* mat4PerspectiveProjection(Mat4* out, float fovY, float aspect, float zNear, float zFar) {
    // Degrees to radians with the short factor this projection has always used.
    const float r = (fovY / 2.0f) * 0.017453f;
    const float deltaZ = zFar - zNear;
    const float s = std::sin(r);
    // Returns null and leaves out untouched when the depth range, the sine of the half angle or
    // the aspect is zero.
    if (deltaZ == 0.0f || s == 0.0f || aspect == 0.0f) return nullptr;
    const float cot = std::cos(r) / s;
    std::memset(out->mat, 0, sizeof(out->mat));
    out->mat[0] = cot / aspect;
    out->mat[5] = cot;
    out->mat[10] = -(zFar + zNear) / deltaZ;
    // The -1 at column 2, row 3 copies -z into w for the perspective divide.
    out->mat[11] = -1.0f;
    out->mat[14] = -2.0f * zNear * zFar / deltaZ;
    return out;
}

Mat4* mat4OrthographicProjection(Mat4* out, float left, float right, float bottom, float top, float nearVal,
                                 float farVal) {
    // Maps left..right, bottom..top and near..far onto -1..1; e.g. left 0 and right 480 give scale
    // 2/480 and tx -1.
    const float tx = -((right + left) / (right - left));
    const float ty = -((top + bottom) / (top - bottom));
    const float tz = -((farVal + nearVal) / (farVal - nearVal));
    mat4Identity(out);
    out->mat[0] = 2.0f / (right - left);
    out->mat[5] = 2.0f / (top - bottom);
    out->mat[10] = -2.0f / (farVal - nearVal);
    out->mat[12] = tx;
    out->mat[13] = ty;
    out->mat[14] = tz;
    return out;
}

Mat4* mat4LookAt(Mat4* out, const Vec3* eye, const Vec3* center, const Vec3* up) {
    Vec3 f, u0, s, u;
    vec3Subtract(&f, center, eye);
    vec3Normalize(&f, &f);
    vec3Assign(&u0, up);
    vec3Normalize(&u0, &u0);
    // s is the side axis, and u is recomputed as s cross f, so the three axes are orthogonal even
    // when up was not perpendicular to f.
    vec3Cross(&s, &f, &u0);
    vec3Normalize(&s, &s);
    vec3Cross(&u, &s, &f);
    vec3Normalize(&u, &u);

    Mat4 view;
    mat4Identity(&view);
    // s, u and -f go in as rows, the transpose of the camera's rotation, so the matrix turns world
    // space into camera space.
    view.mat[0] = s.x;
    view.mat[4] = s.y;
    view.mat[8] = s.z;
    view.mat[1] = u.x;
    view.mat[5] = u.y;
    view.mat[9] = u.z;
    view.mat[2] = -f.x;
    view.mat[6] = -f.y;
    view.mat[10] = -f.z;

    Mat4 translate;
    mat4Translation(&translate, -eye->x, -eye->y, -eye->z);
    // view times translate: points are first moved by minus the eye position, then rotated.
    return mat4Multiply(out, &view, &translate);
}

}  // namespace engine
