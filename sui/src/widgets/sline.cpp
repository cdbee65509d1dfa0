/*
 * Draws a line strip in a solid colour. set_points and set_point_list store the vertices scaled by
 * draw_unit() with y negated, and set_color and set_draw_alpha keep a premultiplied colour up to
 * date. draw wraps draw_line in begin_draw and a transform push and pop. draw_line picks the gray
 * or the normal program from isGray(). init_from_lib fills the points, colour and width from a
 * line record, but only from the fields whose flags are set.
 */
#include "sui/widgets/sline.h"

#include <GLES2/gl2.h>

#include "engine/draw/primitives.h"
#include "engine/shaders/gl_state_cache.h"
#include "engine/shaders/shader_cache.h"
#include "sui/data/spainter.h"

namespace sui {

// Both programs are fetched once here; draw_line picks between them on each draw.
sline::sline(std::uint32_t type) : sbase(type) {
    engine::ShaderCache* shaders = engine::ShaderCache::sharedShaderCache();
    setShaderProgram(shaders->programForKey(kShader_Position_uColor));
    setGrayShaderProgram(shaders->programForKey(kShader_Position_uColorGray));
}

void sline::refresh_color() {
    // Drawn with (one, one - source alpha): the colour goes premultiplied.
    const float a = float(line_color_ >> 24) / 255.0f * draw_alpha_;
    // Example: line_color_ 0x80FF0000 with draw_alpha_ 1 gives a = 128/255 ≈ 0.502, so red ≈ 0.502
    // and green and blue are 0.
    draw_color_[0] = float((line_color_ >> 16) & 255) / 255.0f * a;
    draw_color_[1] = float((line_color_ >> 8) & 255) / 255.0f * a;
    draw_color_[2] = float(line_color_ & 255) / 255.0f * a;
    draw_color_[3] = a;
}

void sline::set_color(std::uint32_t argb) {
    // An unchanged colour returns early, leaving draw_color_ as it was computed.
    if (argb == line_color_) return;
    line_color_ = argb;
    refresh_color();
}

void sline::set_draw_alpha(float alpha) {
    if (alpha == draw_alpha_) return;
    // refresh_color reads draw_alpha_, so it has to run after the base call.
    sbase::set_draw_alpha(alpha);
    refresh_color();
}

void sline::set_points(const std::vector<float>& numbers) {
    // An odd count or fewer than two points sets point_count_ to 0, which makes draw_line skip;
    // the old contents of points_ stay but are no longer used.
    if (numbers.size() < 4 || numbers.size() % 2 != 0) {
        point_count_ = 0;
        return;
    }
    const float u = draw_unit();
    points_.resize(numbers.size());
    for (std::size_t i = 0; i < numbers.size(); i += 2) {
        points_[i] = numbers[i] * u;
        // Example: with a unit of 2, the pair (3, 5) is stored as (6, -10).
        points_[i + 1] = -numbers[i + 1] * u;
    }
    point_count_ = int(numbers.size() / 2);
}

void sline::set_point_list(const std::vector<point>& points) {
    if (points.size() < 2) {
        point_count_ = 0;
        return;
    }
    std::vector<float> numbers;
    numbers.reserve(points.size() * 2);
    for (const point& p : points) {
        numbers.push_back(p.x);
        numbers.push_back(p.y);
    }
    set_points(numbers);
}

int sline::init_from_lib(spainter* painter) {
    auto* record = dynamic_cast<spainter_line*>(painter);
    // Returns 0 when the painter is not a line record or the base init fails, and then nothing
    // here is changed.
    if (!record || !sbase::init_from_lib(painter)) return 0;
    // Any one of these four flags replaces the points with the two-point line from start to end.
    if (record->is_set(25) || record->is_set(26) || record->is_set(27) || record->is_set(28)) {
        set_point_list({point{float(record->start_x), float(record->start_y)},
                        point{float(record->end_x), float(record->end_y)}});
    }
    if (record->is_set(31)) set_color(record->color);
    // The width is only stored here; it is applied at the next draw_line.
    if (record->is_set(29)) line_width_ = float(record->line_width);
    return 1;
}

void sline::draw(float x, float y, float alpha, float scale_x, float scale_y, bool gray) {
    bool g = false;
    // A refused begin_draw skips the transform and the drawing; g receives the gray state to use.
    if (!begin_draw(x, y, alpha, scale_x, scale_y, gray, &g)) return;
    setGray(g);
    push_transform();
    draw_line();
    pop_transform();
}

void sline::draw_line() {
    // A fully transparent colour or no points draws nothing and also leaves the GL line width
    // alone.
    if (draw_color_[3] == 0.0f || point_count_ < 1) return;
    engine::glStateBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    // GL refuses widths below or at 0; such a line draws 1 pixel wide.
    if (line_width_ > 0.0f) glLineWidth(line_width_);
    engine::drawColor4F(draw_color_[0], draw_color_[1], draw_color_[2], draw_color_[3]);
    // point_count_ vertices are read from points_ as x, y pairs.
    engine::drawLineStrip(points_.data(), unsigned(point_count_), isGray() ? getGrayShaderProgram() : getShaderProgram());
    // Other outlines (a circle's) draw at the default width.
    glLineWidth(1.0f);
}

}  // namespace sui
