/*
 * Defines the zero point, size and rect constants, the identity affine transform, Rect
 * construction and the 2D affine helpers. Every Rect constructor and assignment goes through
 * setRect, which fails the contract on a negative or NaN width or height. setRectClamped and
 * clamped instead log a bad size and clamp it to zero first. CGAffineToGL spreads an affine
 * transform into a 4x4 column-major float array.
 */
#include "engine/math/geometry.h"

#include <cmath>
#include <cstring>

#include "clib/base/log.h"
#include "math/contract.h"

namespace engine {

const Point PointZero(0.0f, 0.0f);
const Size SizeZero(0.0f, 0.0f);
const Rect RectZero(0.0f, 0.0f, 0.0f, 0.0f);
const AffineTransform AffineTransformIdentity = {1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f};

namespace {

// NaN fails both comparisons.
void checkRectSize(float width, float height) {
    ENGINE_CONTRACT(width >= 0.0f && height >= 0.0f, "width >= 0.0f && height >= 0.0f", "setRect");
}

// Negatives and NaN become 0: -3 gives 0, NaN fails the comparison and gives 0, and 5 stays 5.
float clampDimension(float v) { return v >= 0.0f ? v : 0.0f; }

}  // namespace

Rect::Rect(float x, float y, float width, float height) { setRect(x, y, width, height); }

Rect::Rect(const Rect& other) { setRect(other.origin.x, other.origin.y, other.size.width, other.size.height); }

Rect& Rect::operator=(const Rect& other) {
    setRect(other.origin.x, other.origin.y, other.size.width, other.size.height);
    return *this;
}

void Rect::setRect(float x, float y, float width, float height) {
    checkRectSize(width, height);
    origin.x = x;
    origin.y = y;
    size.width = width;
    size.height = height;
}

Rect Rect::clamped(float x, float y, float width, float height) {
    Rect r;
    r.setRectClamped(x, y, width, height);
    return r;
}

void Rect::setRectClamped(float x, float y, float width, float height) {
    // The negated test also catches NaN, e.g. width -2 and height 4 is logged and becomes 0 x 4.
    if (!(width >= 0.0f && height >= 0.0f)) {
        clib::debug_log("[engine] rect (%g, %g) size %g x %g is invalid, clamped to %g x %g", x, y, width, height,
                        clampDimension(width), clampDimension(height));
        width = clampDimension(width);
        height = clampDimension(height);
    }
    setRect(x, y, width, height);
}

AffineTransform AffineTransformMake(float a, float b, float c, float d, float tx, float ty) {
    return AffineTransform{a, b, c, d, tx, ty};
}

AffineTransform AffineTransformTranslate(const AffineTransform& t, float tx, float ty) {
    // The offset is first mapped through a, b, c, d and then added to tx and ty, so it applies in
    // the transform's own space before t.
    return AffineTransform{t.a, t.b, t.c, t.d, t.a * tx + t.c * ty + t.tx, t.b * tx + t.d * ty + t.ty};
}

AffineTransform AffineTransformConcat(const AffineTransform& t1, const AffineTransform& t2) {
    // The result applies t1 first and then t2, in the row-vector convention these fields use.
    return AffineTransform{t1.a * t2.a + t1.b * t2.c,
                           t1.a * t2.b + t1.b * t2.d,
                           t1.c * t2.a + t1.d * t2.c,
                           t1.c * t2.b + t1.d * t2.d,
                           t1.tx * t2.a + t1.ty * t2.c + t2.tx,
                           t1.tx * t2.b + t1.ty * t2.d + t2.ty};
}

AffineTransform AffineTransformInvert(const AffineTransform& t) {
    // k is 1 over the determinant of the 2x2 part; when that determinant is zero, k is infinite.
    const float k = 1.0f / (t.a * t.d - t.b * t.c);
    return AffineTransform{k * t.d, -k * t.b, -k * t.c, k * t.a, k * (t.c * t.ty - t.d * t.tx),
                           k * (t.b * t.tx - t.a * t.ty)};
}

// a and b fill the first column, c and d the second, and tx and ty the fourth; z keeps the
// identity.
void CGAffineToGL(const AffineTransform* t, float* m) {
    std::memset(m, 0, sizeof(float) * 16);
    m[0] = t->a;
    m[1] = t->b;
    m[4] = t->c;
    m[5] = t->d;
    m[10] = 1.0f;
    m[12] = t->tx;
    m[13] = t->ty;
    m[15] = 1.0f;
}

}  // namespace engine
