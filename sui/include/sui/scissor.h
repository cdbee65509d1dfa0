#pragma once
// Clipping drawing to a widget's rectangle with the GL scissor test, nested
// inside whatever clip is already active. Every clipping widget (labels,
// progress bars, lists, rich text, conveyors) goes through here, so all of
// them agree on where a widget is on the window.
#include <GLES2/gl2.h>

#include <cstdint>

namespace sui {

// A rectangle. In window pixels for the scissor box: x right, y up from the
// bottom of the GL surface.
struct _srect {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;

    // Touching edges count as overlap.
    static bool is_intersect(const _srect& a, const _srect& b);
    // The zero rectangle when they do not overlap.
    static _srect get_intersect(const _srect& a, const _srect& b);
};

// The window-pixel box of a screen rectangle in UI pixels (top-left origin,
// y down): through the content scale to points, then the view's scale and
// viewport, flipped against the design height.
_srect window_rect_of(float x, float y, float width, float height);
// The whole GL view.
_srect window_frame();

// How many times clips have set the scissor box so far (for measurements).
std::uint64_t scissor_box_calls();

// Clips to `box` intersected with the active scissor box (when the scissor
// test is on) for its life, then restores the previous state. When the two
// do not overlap nothing is changed and visible() is false: draw nothing.
class scissor_clip {
public:
    explicit scissor_clip(const _srect& box);
    ~scissor_clip();
    scissor_clip(const scissor_clip&) = delete;
    scissor_clip& operator=(const scissor_clip&) = delete;

    bool visible() const { return visible_; }

private:
    bool visible_ = false;
    bool was_enabled_ = false;
    GLint previous_[4] = {0, 0, 0, 0};
};

}  // namespace sui
