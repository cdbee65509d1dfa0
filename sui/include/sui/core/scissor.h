#pragma once
// Clipping drawing to a widget's rectangle with the GL scissor test, nested
// inside whatever clip is already active. Every clipping widget (labels,
// progress bars, lists, rich text, conveyors) goes through here, so all of
// them agree on where a widget is on the window, and the active clips are
// known without asking GL: nothing else turns the scissor test on.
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
// y down): through the content scale to points, flipped against the design
// height, then where the projection and the viewport in force put them (the
// engine's window pixels, as the sprite batch sees them).
_srect window_rect_of(float x, float y, float width, float height);
// The whole GL view.
_srect window_frame();

// The window-pixel bounds of a box (left, bottom, right, top) in the space
// of the node being drawn: through the current model-view and projection to
// the viewport in force. False when a corner has no place on the window.
bool window_rect_of_node_box(const float box[4], _srect* out);

// How many times clips have set the scissor box so far (for measurements).
std::uint64_t scissor_box_calls();

// Whether a clip has the scissor test on, and its box.
bool active_scissor_box(GLint box[4]);

// Clips to `box` intersected with the active scissor box (when the scissor
// test is on) for its life, then restores the previous state. When the two
// do not overlap nothing is changed and visible() is false: draw nothing.
// Given the window-pixel bounds of everything that will be drawn inside it,
// a clip that would cut none of it changes nothing either (no GL call, and
// queued sprites stay queued), nor does one whose box is the active one.
class scissor_clip {
public:
    explicit scissor_clip(const _srect& box) : scissor_clip(box, nullptr) {}
    scissor_clip(const _srect& box, const _srect* drawn);
    ~scissor_clip();
    scissor_clip(const scissor_clip&) = delete;
    scissor_clip& operator=(const scissor_clip&) = delete;

    bool visible() const { return visible_; }

private:
    friend bool active_scissor_box(GLint box[4]);

    bool visible_ = false;
    bool changed_ = false;  // set the box: restores the outer one at its end
    GLint box_[4] = {0, 0, 0, 0};
    scissor_clip* outer_ = nullptr;  // the clip active before this one set its box
};

}  // namespace sui
