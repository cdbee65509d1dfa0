#pragma once
// The shape widgets: a filled rectangle of the widget's size hanging down
// from its top-left corner, and a circle centred on its origin approximated
// by a polygon, filled and outlined. Both draw with the plain-colour program
// (its gray form while drawn gray); colours are 0xAARRGGBB, their alpha
// multiplied by the draw alpha. Main thread only.
#include <cstdint>
#include <vector>

#include "sui/core/sbase.h"

namespace sui {

// A colour as the four floats the primitives take.
struct shape_color {
    float r = 0.0f, g = 0.0f, b = 0.0f, a = 0.0f;
    static shape_color of(std::uint32_t argb, float alpha);
};

// The border and fill colours of a shape and their drawing colours.
struct shape_paint {
    std::uint32_t border_color = 0;
    std::uint32_t fill_color = 0;
    float border_width = 1.0f;
    shape_color border_rgba;
    shape_color fill_rgba;
    void set_border(std::uint32_t argb, float alpha);
    void set_fill(std::uint32_t argb, float alpha);
    // Derives both drawing colours again for a new draw alpha.
    void refresh(float alpha);
};

class srectangle : public sbase {
public:
    explicit srectangle(std::uint32_t type = sui_type_rectangle);

    using sbase::draw;

    void set_border_color(std::uint32_t argb) { paint_.set_border(argb, draw_alpha_); }
    void set_fill_color(std::uint32_t argb) { paint_.set_fill(argb, draw_alpha_); }
    void set_border_width(float width) { paint_.border_width = width; }
    std::uint32_t get_border_color() const { return paint_.border_color; }
    std::uint32_t get_fill_color() const { return paint_.fill_color; }
    float get_border_width() const { return paint_.border_width; }
    const shape_color& get_fill_rgba() const { return paint_.fill_rgba; }
    // The corners (x, y pairs, node space), rebuilt when the size changes.
    const float* get_corners() const { return corners_; }

    void set_draw_alpha(float alpha) override;
    int init_from_lib(spainter* painter) override;
    void draw(float x, float y, float alpha, float scale_x, float scale_y, bool gray) override;
    void set_width_height(int width, int height) override;
    void set_width(int width) override { set_width_height(width, height_); }
    void set_height(int height) override { set_width_height(width_, height); }

protected:
    virtual void draw_shape();
    void rebuild_geometry();

    shape_paint paint_;
    float corners_[8] = {};
};

class scircle : public sbase {
public:
    explicit scircle(std::uint32_t type = sui_type_circle);

    using sbase::draw;

    void set_radius(std::uint32_t radius);
    // Below 1 the circle has no points and draws nothing; above
    // max_segments it is held to max_segments (the points are allocated
    // per segment, and no circle on a screen needs more).
    void set_segment(std::int32_t segments);
    static constexpr std::int32_t max_segments = 4096;
    void set_border_color(std::uint32_t argb) { paint_.set_border(argb, draw_alpha_); }
    void set_fill_color(std::uint32_t argb) { paint_.set_fill(argb, draw_alpha_); }
    void set_border_width(float width) { paint_.border_width = width; }
    std::uint32_t get_radius() const { return radius_; }
    std::int32_t get_segment() const { return segments_; }
    std::uint32_t get_border_color() const { return paint_.border_color; }
    std::uint32_t get_fill_color() const { return paint_.fill_color; }
    float get_border_width() const { return paint_.border_width; }
    // segments + 1 points (x, y pairs; the last repeats the first), or none.
    const std::vector<float>& get_points() const { return points_; }

    void set_draw_alpha(float alpha) override;
    void draw(float x, float y, float alpha, float scale_x, float scale_y, bool gray) override;

protected:
    virtual void draw_shape();
    void rebuild_geometry();

    std::uint32_t radius_ = 0;
    shape_paint paint_;
    std::vector<float> points_;
    std::int32_t segments_ = 36;
};

}  // namespace sui
