/*
 * Draws filled rectangles and filled or outlined circles with a flat colour shader, using the gray
 * program while the node is gray. shape_paint keeps each colour as packed ARGB and as floats whose
 * alpha is scaled by the draw alpha; a new draw alpha recomputes the floats. Geometry is rebuilt
 * when size, radius or segment count change, and for the rectangle on every draw as well. Painter
 * records fill these values only from the fields they mark as set.
 */
#include "sui/widgets/sshape.h"

#include <algorithm>
#include <cmath>

#include "engine/draw/primitives.h"
#include "engine/shaders/gl_state_cache.h"
#include "engine/shaders/shader_cache.h"
#include "sui/data/spainter.h"

namespace sui {

namespace {

// Both programs are set so setGray can switch between them at draw time.
void use_color_programs(engine::Node& node) {
    engine::ShaderCache* shaders = engine::ShaderCache::sharedShaderCache();
    node.setShaderProgram(shaders->programForKey(kShader_Position_uColor));
    node.setGrayShaderProgram(shaders->programForKey(kShader_Position_uColorGray));
}

engine::GLProgram* program_of(engine::Node& node) {
    return node.isGray() ? node.getGrayShaderProgram() : node.getShaderProgram();
}

// A painter colour whose alpha byte is set takes the painter's alpha instead.
std::uint32_t with_painter_alpha(std::uint32_t argb, const spainter& painter) {
    // A colour with alpha byte 0 stays fully transparent; only a painter with field 12 set
    // replaces the alpha: 0x80FF0000 with painter alpha 0x40 gives 0x40FF0000.
    if ((argb >> 24) == 0 || !painter.is_set(12)) return argb;
    return (argb & 0x00FFFFFFu) | (std::uint32_t(painter.alpha) << 24);
}

}  // namespace

shape_color shape_color::of(std::uint32_t argb, float alpha) {
    shape_color c;
    c.r = float((argb >> 16) & 255) / 255.0f;
    c.g = float((argb >> 8) & 255) / 255.0f;
    c.b = float(argb & 255) / 255.0f;
    // Alpha is scaled by the draw alpha: byte 128 at alpha 0.5 gives about 0.25.
    c.a = float(argb >> 24) / 255.0f * alpha;
    return c;
}

void shape_paint::set_border(std::uint32_t argb, float alpha) {
    // The same packed colour keeps its floats; refresh recomputes them when only the draw alpha
    // changes.
    if (argb == border_color) return;
    border_color = argb;
    border_rgba = shape_color::of(argb, alpha);
}

void shape_paint::set_fill(std::uint32_t argb, float alpha) {
    if (argb == fill_color) return;
    fill_color = argb;
    fill_rgba = shape_color::of(argb, alpha);
}

void shape_paint::refresh(float alpha) {
    border_rgba = shape_color::of(border_color, alpha);
    fill_rgba = shape_color::of(fill_color, alpha);
}

// Rectangle ---------------------------------------------------------------

srectangle::srectangle(std::uint32_t type) : sbase(type) { use_color_programs(*this); }

void srectangle::set_draw_alpha(float alpha) {
    // An unchanged alpha skips the refresh.
    if (alpha == draw_alpha_) return;
    sbase::set_draw_alpha(alpha);
    paint_.refresh(alpha);
}

void srectangle::set_width_height(int width, int height) {
    width_ = width;
    height_ = height;
    rebuild_geometry();
}

void srectangle::rebuild_geometry() {
    // Size is scaled by draw_unit into drawing units.
    const float u = draw_unit();
    const float w = float(width_) * u, h = float(height_) * u;
    // The y values run from 0 down to -h, so the rectangle lies below its origin.
    const float corners[8] = {0.0f, 0.0f, 0.0f, -h, w, -h, w, 0.0f};
    for (int i = 0; i < 8; ++i) corners_[i] = corners[i];
}

int srectangle::init_from_lib(spainter* painter) {
    auto* record = dynamic_cast<spainter_rectangle*>(painter);
    // Only rectangle painters of the rectangle type are taken; anything else returns 0 before the
    // base reads it.
    if (!record || record->get_type() != sui_type_rectangle || !sbase::init_from_lib(painter)) return 0;
    if (record->is_set(27) || record->is_set(28))
        set_width_height(record->is_set(27) ? record->width : width_, record->is_set(28) ? record->height : height_);
    if (record->is_set(25)) set_fill_color(with_painter_alpha(record->fill_color, *record));
    if (record->is_set(26)) set_border_color(with_painter_alpha(record->border_color, *record));
    return 1;
}

void srectangle::draw(float x, float y, float alpha, float scale_x, float scale_y, bool gray) {
    // A rectangle with no width or height draws nothing.
    if (width_ == 0 || height_ == 0) return;
    bool g = false;
    if (!begin_draw(x, y, alpha, scale_x, scale_y, gray, &g)) return;
    setGray(g);
    push_transform();
    draw_shape();
    pop_transform();
}

void srectangle::draw_shape() {
    // The outline stays off: the rectangle only fills.
    engine::glStateBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    if (paint_.fill_rgba.a <= 0.0f) return;
    // Corners rebuilt here too: the content scale may have changed since.
    rebuild_geometry();
    const engine::Point points[4] = {engine::Point(corners_[0], corners_[1]), engine::Point(corners_[2], corners_[3]),
                                     engine::Point(corners_[4], corners_[5]), engine::Point(corners_[6], corners_[7])};
    engine::drawSolidPoly(points, 4, paint_.fill_rgba.r, paint_.fill_rgba.g, paint_.fill_rgba.b, paint_.fill_rgba.a, program_of(*this));
}

// Circle -------------------------------------------------------------------

scircle::scircle(std::uint32_t type) : sbase(type) {
    use_color_programs(*this);
    rebuild_geometry();
}

void scircle::set_radius(std::uint32_t radius) {
    if (radius == radius_) return;
    radius_ = radius;
    rebuild_geometry();
}

void scircle::set_segment(std::int32_t segments) {
    // Counts above max_segments are clamped; zero or negative counts leave no points.
    segments = std::min(segments, max_segments);
    if (segments == segments_) return;
    segments_ = segments;
    rebuild_geometry();
}

void scircle::rebuild_geometry() {
    points_.clear();
    // Below one segment there is no polygon (and no division by zero).
    if (radius_ == 0 || segments_ < 1) return;
    // One more point than segments, the last equal to the first, closes the outline: 4 segments
    // give 5 points, 10 floats, a step of a quarter turn.
    points_.resize((std::size_t(segments_) + 1) * 2);
    const double step = 2.0 * M_PI / double(segments_);
    for (std::int32_t i = 0; i <= segments_; ++i) {
        points_[std::size_t(i) * 2] = float(double(radius_) * std::cos(step * i));
        points_[std::size_t(i) * 2 + 1] = float(double(radius_) * std::sin(step * i));
    }
}

void scircle::set_draw_alpha(float alpha) {
    if (alpha == draw_alpha_) return;
    sbase::set_draw_alpha(alpha);
    paint_.refresh(alpha);
}

void scircle::draw(float x, float y, float alpha, float scale_x, float scale_y, bool gray) {
    bool g = false;
    if (!begin_draw(x, y, alpha, scale_x, scale_y, gray, &g)) return;
    setGray(g);
    push_transform();
    draw_shape();
    pop_transform();
}

void scircle::draw_shape() {
    engine::glStateBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    if (points_.empty()) return;
    const unsigned count = unsigned(points_.size() / 2);
    if (paint_.fill_rgba.a > 0.0f) {
        const float fill[4] = {paint_.fill_rgba.r, paint_.fill_rgba.g, paint_.fill_rgba.b, paint_.fill_rgba.a};
        // As a fan from the first point, the closed ring fills the convex polygon.
        engine::drawTriangleFanWithColor(fill, points_.data(), count, program_of(*this));
    }
    // The outline needs both a positive border width and a visible border alpha.
    if (paint_.border_width > 0.0f && paint_.border_rgba.a > 0.0f) {
        const float border[4] = {paint_.border_rgba.r, paint_.border_rgba.g, paint_.border_rgba.b, paint_.border_rgba.a};
        engine::drawLineStripWithColor(border, points_.data(), count, program_of(*this));
    }
}

}  // namespace sui
