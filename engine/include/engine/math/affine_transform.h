#pragma once
// 2D affine transforms: a point (x, y) maps to (a*x + c*y + tx, b*x + d*y + ty).

namespace engine {

struct AffineTransform {
    float a, b, c, d;
    float tx, ty;
};

extern const AffineTransform AffineTransformIdentity;

AffineTransform AffineTransformMake(float a, float b, float c, float d, float tx, float ty);
// Translates in the transform's own space: (tx, ty) goes through a, b, c, d.
AffineTransform AffineTransformTranslate(const AffineTransform& t, float tx, float ty);
// t1 followed by t2.
AffineTransform AffineTransformConcat(const AffineTransform& t1, const AffineTransform& t2);
AffineTransform AffineTransformInvert(const AffineTransform& t);
// The 4x4 column-major GL matrix of the transform.
void CGAffineToGL(const AffineTransform* t, float* m);

}  // namespace engine
