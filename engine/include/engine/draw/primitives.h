#pragma once
// Immediate-mode drawing of lines, line strips and filled polygons with an
// explicit colour, in the current model-view and projection. A null program
// means the shared "ShaderPosition_uColor" program; a program of the
// caller's choice must have the attribute a_position and the uniform
// u_color. Main thread only.
#include "engine/math/geometry.h"

namespace engine {

class GLProgram;

// The colour of drawLine and drawLineStrip (initially opaque white).
void drawColor4F(float r, float g, float b, float a);
// One line in the current colour with the default program.
void drawLine(const Point& from, const Point& to);
// xy holds count pairs of floats.
void drawLineStrip(const float* xy, unsigned count, GLProgram* program);
// A filled convex polygon (triangle fan) in the given colour.
void drawSolidPoly(const Point* points, unsigned count, float r, float g, float b, float a, GLProgram* program);
// rgba holds four floats; the current colour is neither used nor changed.
void drawLineStripWithColor(const float* rgba, const float* xy, unsigned count, GLProgram* program);
void drawTriangleFanWithColor(const float* rgba, const float* xy, unsigned count, GLProgram* program);

}  // namespace engine
