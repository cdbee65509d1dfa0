#pragma once
// The line widget: an open polyline of one colour and width through points
// given in the widget's space (UI pixels, y down from its top-left). It
// draws with the plain-colour program (its gray form while drawn gray),
// the colour 0xAARRGGBB premultiplied by its alpha times the draw alpha.
// Main thread only.
#include <cstdint>
#include <vector>

#include "sui/core/sbase.h"

namespace sui {

class sline : public sbase {
public:
    struct point {
        float x = 0.0f;
        float y = 0.0f;
    };

    explicit sline(std::uint32_t type = sui_type_line);

    using sbase::draw;

    // An equal colour does nothing.
    void set_color(std::uint32_t argb);
    std::uint32_t get_line_color() const { return line_color_; }
    void set_line_width(float width) { line_width_ = width; }
    float get_line_width() const { return line_width_; }
    // x1, y1, x2, y2, ...: fewer than 4 numbers or an odd count leaves the
    // line without points (nothing drawn).
    void set_points(const std::vector<float>& numbers);
    // Fewer than 2 points leaves the line without points.
    void set_point_list(const std::vector<point>& points);

    int get_point_count() const { return point_count_; }
    // The stored points (x, y pairs in GL units of the node, y up).
    const std::vector<float>& get_points() const { return points_; }
    // r, g, b premultiplied by a; a = colour alpha times the draw alpha.
    const float* get_draw_color() const { return draw_color_; }

    void set_draw_alpha(float alpha) override;
    int init_from_lib(spainter* painter) override;
    void draw(float x, float y, float alpha, float scale_x, float scale_y, bool gray) override;
    virtual void draw_line();

private:
    void refresh_color();

    std::uint32_t line_color_ = 0;
    float line_width_ = 1.0f;
    std::vector<float> points_;
    int point_count_ = 0;
    float draw_color_[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};

}  // namespace sui
