#pragma once
// The engine's geometry: points, sizes and rectangles in points (floats).
//
// These are plain values: they are made and copied on every layout and draw,
// so they carry no object identity or reference count.
#include "engine/math/affine_transform.h"

namespace engine {

struct Point {
    float x = 0.0f;
    float y = 0.0f;

    Point() = default;
    Point(float px, float py) : x(px), y(py) {}

    // Exact comparison of both coordinates.
    bool equals(const Point& other) const { return x == other.x && y == other.y; }
    bool operator==(const Point& other) const { return equals(other); }
    bool operator!=(const Point& other) const { return !equals(other); }
};

struct Size {
    float width = 0.0f;
    float height = 0.0f;

    Size() = default;
    Size(float w, float h) : width(w), height(h) {}

    void setSize(float w, float h) {
        width = w;
        height = h;
    }
    bool equals(const Size& other) const { return width == other.width && height == other.height; }
    bool operator==(const Size& other) const { return equals(other); }
    bool operator!=(const Size& other) const { return !equals(other); }
};

// A rectangle's width and height are never negative or NaN. The constructor
// and setRect treat a bad size as a broken invariant of the engine's own code
// and stop the process; sizes that come from UI data or scripts go through
// clamped / setRectClamped instead, which log the bad value and use 0.
struct Rect {
    Point origin;
    Size size;

    Rect() = default;
    Rect(float x, float y, float width, float height);
    Rect(const Rect& other);
    Rect& operator=(const Rect& other);

    void setRect(float x, float y, float width, float height);

    // For sizes from outside the engine: a negative or NaN width or height
    // becomes 0 and is written to the log.
    static Rect clamped(float x, float y, float width, float height);
    void setRectClamped(float x, float y, float width, float height);

    float getMinX() const { return origin.x; }
    float getMaxX() const { return origin.x + size.width; }
    float getMinY() const { return origin.y; }
    float getMaxY() const { return origin.y + size.height; }
    bool containsPoint(const Point& p) const {
        return p.x >= getMinX() && p.x <= getMaxX() && p.y >= getMinY() && p.y <= getMaxY();
    }

    // Exact comparison of all four numbers.
    bool equals(const Rect& other) const { return origin.equals(other.origin) && size.equals(other.size); }
    bool operator==(const Rect& other) const { return equals(other); }
    bool operator!=(const Rect& other) const { return !equals(other); }
};

extern const Point PointZero;
extern const Size SizeZero;
extern const Rect RectZero;

inline Point PointApplyAffineTransform(const Point& p, const AffineTransform& t) {
    return Point(t.a * p.x + t.c * p.y + t.tx, t.b * p.x + t.d * p.y + t.ty);
}

}  // namespace engine
