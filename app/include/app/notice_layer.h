#pragma once
// The on-screen notice: a box with a title, a message and, when asked for,
// one "确定" button, drawn above the running scene over a dimmed window. A
// notice without a button closes itself after 2 seconds of frames; one with
// a button stays until the button is tapped. The 2 seconds are read on the
// engine's frame clock, at the frames' updates. While it is up it takes every
// new touch, so nothing under it is tapped by mistake; touches that began
// before it finish where they began. Frames go on as before: the scene keeps
// running under it.
//
// There is one layer for the process, made by the first notice and reused
// by every later one (a second notice replaces the first). It lives as the
// topmost child of the running scene and draws in window points whatever
// the scene's own scale and position. Text uses the CJK font "WenQuanYi
// Micro Hei" (Debian's fonts-wqy-microhei, found through fontconfig;
// characters it lacks come from the text renderer's fallback font).
//
// Main thread only; needs the director and a GL view.
#include <cstdint>
#include <string>

#include "engine/math/geometry.h"
#include "engine/scene/layer.h"

namespace engine {
class LabelTTF;
class Touch;
}  // namespace engine

class notice_layer : public engine::Layer {
public:
    // Shows the notice over the running scene (the scene about to run when
    // none runs yet); false, showing nothing, without a scene.
    static bool show(const char* title, const char* message, bool with_button);
    // The layer when one was made (and is still alive), else null.
    static notice_layer* current();

    // Seconds an unbuttoned notice stays up.
    static constexpr float auto_close_seconds = 2.0f;
    // The z order of the layer among the scene's children.
    static constexpr int z_order = 0x7fffffff;

    bool is_shown() const { return shown_; }
    bool has_button() const { return with_button_; }
    const std::string& title() const { return title_; }
    const std::string& message() const { return message_; }
    // Closes the notice (the layer stays for the next one).
    void close();

    // Where the box and its button are, in window points (y up).
    const engine::Rect& box_rect() const { return box_; }
    const engine::Rect& button_rect() const { return button_; }

    // Touches in window points (y down, as the view gives them), the notice's
    // own: a touch that begins and ends on the button closes a notice that
    // has one.
    void touch_began(const engine::Point& at);
    void touch_moved(const engine::Point& at);
    void touch_ended(const engine::Point& at, bool cancelled);

    void update(float dt) override;
    void visit() override;
    void draw() override;
    // Window points: the inverse of the parent's place in the window.
    engine::AffineTransform nodeToParentTransform() override;

    ~notice_layer() override;

private:
    notice_layer();
    bool attach();
    void layout();
    void draw_rect(const engine::Rect& r, const float* rgba);
    bool on_button(const engine::Point& at_y_down) const;

    engine::LabelTTF* title_label_ = nullptr;
    engine::LabelTTF* message_label_ = nullptr;
    engine::LabelTTF* button_label_ = nullptr;
    std::string title_, message_;
    bool shown_ = false;
    bool with_button_ = false;
    bool armed_ = false;         // a touch that began on the button is down
    bool pressed_ = false;       // ... and is on the button now
    bool scheduled_ = false;     // the auto-close update is scheduled
    std::int64_t close_at_ = 0;  // when an unbuttoned notice closes (engine clock, µs)
    engine::Size laid_out_for_;  // window size of the last layout
    engine::Rect box_, button_;
};
