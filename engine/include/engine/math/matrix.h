#pragma once
// Three-component vectors and column-major 4x4 matrices.
//
// Every function takes its output first and returns it (unless stated), so
// calls can be chained; outputs may alias inputs unless noted.
#include <cstdint>

namespace engine {

struct Vec3 {
    float x, y, z;
};

// Sixteen floats in column-major order: elements 12, 13 and 14 hold the
// translation, element 15 the homogeneous term.
struct alignas(16) Mat4 {
    float mat[16];
};

Vec3* vec3Fill(Vec3* out, float x, float y, float z);
float vec3Length(const Vec3* v);
// Multiplies each component by 1 / length.
Vec3* vec3Normalize(Vec3* out, const Vec3* v);
Vec3* vec3Cross(Vec3* out, const Vec3* a, const Vec3* b);
// out = a - b
Vec3* vec3Subtract(Vec3* out, const Vec3* a, const Vec3* b);
// Copies; does nothing when out and in are the same vector.
Vec3* vec3Assign(Vec3* out, const Vec3* in);

Mat4* mat4Identity(Mat4* out);
// Copies sixteen floats; assigning a matrix to itself is a contract violation.
Mat4* mat4Assign(Mat4* out, const Mat4* in);
// out = m1 x m2; out may be either input.
Mat4* mat4Multiply(Mat4* out, const Mat4* m1, const Mat4* m2);
Mat4* mat4Scaling(Mat4* out, float x, float y, float z);
Mat4* mat4Translation(Mat4* out, float x, float y, float z);
// The gluPerspective matrix; fovY in degrees. Returns null and leaves out
// untouched for a degenerate frustum (zFar == zNear, aspect 0, sin(fovY/2) 0).
Mat4* mat4PerspectiveProjection(Mat4* out, float fovY, float aspect, float zNear, float zFar);
// The glOrtho matrix.
Mat4* mat4OrthographicProjection(Mat4* out, float left, float right, float bottom, float top, float nearVal,
                                 float farVal);
// The gluLookAt matrix.
Mat4* mat4LookAt(Mat4* out, const Vec3* eye, const Vec3* center, const Vec3* up);

}  // namespace engine
