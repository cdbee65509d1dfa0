/*
 * Shows a single modal notice over the running scene: a dimmed window, a box with a title and
 * message, and an optional button. show reuses or creates the one shared layer, moves it onto the
 * current scene, fills its labels, lays it out and installs notice_touch_gate. A notice without a
 * button closes itself after auto_close_seconds through a scheduled update; one with a button
 * closes when a touch that began on the button ends on it. layout works in window points with y up
 * and is redone by visit when the window size changes, while touch points arrive with y down.
 */
#include "app/notice_layer.h"

#include <GLES2/gl2.h>

#include <algorithm>

#include "engine/base/scheduler.h"
#include "engine/director/director.h"
#include "engine/draw/primitives.h"
#include "engine/label/label_ttf.h"
#include "engine/platform/clock.h"
#include "engine/scene/scene.h"
#include "engine/shaders/gl_state_cache.h"
#include "notice_touch_gate.h"

namespace {

const char* const font_name = "WenQuanYi Micro Hei";
const char* const button_text = "确定";

// The box at full size, in points; it shrinks to fit a small window.
constexpr float title_size = 20.0f;
constexpr float message_size = 16.0f;
constexpr float button_text_size = 18.0f;
constexpr float box_width = 280.0f;
constexpr float padding = 16.0f;
constexpr float gap = 8.0f;
constexpr float button_band = 52.0f;  // the button and the space around it
constexpr float button_inset = 8.0f;
constexpr float window_margin = 8.0f;

// RGBA in 0 to 1: the dim overlay is black at 40% opacity, and the box is nearly opaque.
const float dim_rgba[4] = {0.0f, 0.0f, 0.0f, 0.4f};
const float box_rgba[4] = {0.13f, 0.15f, 0.21f, 0.96f};
const float button_rgba[4] = {0.24f, 0.32f, 0.50f, 1.0f};
const float pressed_rgba[4] = {0.36f, 0.46f, 0.68f, 1.0f};

// The one shared notice. The destructor clears it, so current() does not return a destroyed layer.
notice_layer* s_layer = nullptr;

// Creates a label centred on its anchor and adds it to parent. Returns null if creation fails,
// which is why every later use checks the label.
engine::LabelTTF* make_label(engine::Node* parent, float size, float width) {
    engine::LabelTTF* label = engine::LabelTTF::create("", font_name, size, engine::Size(width, 0), 1, 0);
    if (!label) return nullptr;
    label->setAnchorPoint(engine::Point(0.5f, 0.5f));
    parent->addChild(label);
    return label;
}

float label_height(engine::LabelTTF* label) { return label ? label->getContentSize().height : 0.0f; }

// Centre of a label at (x, y up) of a layer of height h.
void place(engine::LabelTTF* label, float x, float y, float h, float scale) {
    if (!label) return;
    label->setScale(scale);
    label->setTopLeftPosition(engine::Point(x, h - y));
}

}  // namespace

notice_layer* notice_layer::current() { return s_layer; }

// Starts hidden. The title and message labels get the box's inner width at full size, 280 - 2 * 16
// = 248.
notice_layer::notice_layer() {
    setVisible(false);
    const float text_width = box_width - 2 * padding;
    title_label_ = make_label(this, title_size, text_width);
    message_label_ = make_label(this, message_size, text_width);
    button_label_ = make_label(this, button_text_size, 0);
    if (button_label_) button_label_->setString(button_text);
}

notice_layer::~notice_layer() {
    if (s_layer == this) s_layer = nullptr;
}

// Returns false only when there is no director or no scene, running or next, to show on. Calling
// it while a notice is shown replaces the text and the mode.
bool notice_layer::show(const char* title, const char* message, bool with_button) {
    engine::Director* director = engine::Director::currentDirector();
    engine::Scene* scene = director ? director->getRunningScene() : nullptr;
    if (!scene && director) scene = director->getNextScene();
    if (!scene) return false;

    notice_layer* layer = s_layer;
    if (layer) {
        // A reused layer is retained so removing it from its old parent can't free it. The release
        // after addChild balances this retain, or for a new layer gives up its creation reference,
        // leaving the scene holding it.
        layer->retain();
    } else {
        layer = new notice_layer();
        s_layer = layer;
    }
    // The topmost child of the scene that runs now.
    if (layer->getParent() != scene) {
        if (engine::Node* old = layer->getParent()) old->removeChild(layer, false);
        scene->addChild(layer, z_order);
    }
    layer->release();

    // Null texts become empty, and the texts are kept in members for the labels.
    layer->title_ = title ? title : "";
    layer->message_ = message ? message : "";
    if (layer->title_label_) layer->title_label_->setString(layer->title_.c_str());
    if (layer->message_label_) layer->message_label_->setString(layer->message_.c_str());
    if (layer->button_label_) layer->button_label_->setVisible(with_button);
    layer->with_button_ = with_button;
    layer->armed_ = layer->pressed_ = false;
    layer->shown_ = true;
    layer->setVisible(true);
    // The deadline is set on every show, but update acts on it only when there is no button.
    layer->close_at_ = engine::platform::monotonicMicros() + static_cast<std::int64_t>(auto_close_seconds * 1e6);
    // The update is registered paused while the layer isn't running yet. With a button, any
    // earlier registration is removed so that only a tap closes the notice.
    if (!with_button && !layer->scheduled_) {
        layer->getScheduler()->scheduleUpdateForTarget(layer, 0, !layer->isRunning());
        layer->scheduled_ = true;
    } else if (with_button && layer->scheduled_) {
        layer->getScheduler()->unscheduleUpdateForTarget(layer);
        layer->scheduled_ = false;
    }
    layer->layout();
    notice_touch_gate::get_instance().install();
    return true;
}

// Hides the notice but leaves the layer on its scene and in s_layer, ready for the next show.
void notice_layer::close() {
    shown_ = false;
    armed_ = pressed_ = false;
    setVisible(false);
    if (scheduled_) {
        getScheduler()->unscheduleUpdateForTarget(this);
        scheduled_ = false;
    }
}

void notice_layer::layout() {
    engine::Director* director = engine::Director::currentDirector();
    if (!director) return;
    const engine::Size win = director->getWinSize();
    // Recorded first: visit compares against it to spot a resize, and draw and on_button use it as
    // the window size.
    laid_out_for_ = win;
    setContentSize(win);

    const float title_h = label_height(title_label_);
    const float message_h = label_height(message_label_);
    const float band = with_button_ ? button_band : 0.0f;
    // For example, a 24-point title and a 40-point message with a button give a height of
    // 16+24+8+40+16+52 = 156.
    const float box_h = padding + title_h + gap + message_h + padding + band;
    // Takes the smallest of 1 and the width and height fits. A 200-wide window gives (200-16)/280
    // ≈ 0.66, so the box is about 184 wide. The next line keeps the scale at 0.1 or more.
    float scale = std::min({1.0f, (win.width - 2 * window_margin) / box_width, (win.height - 2 * window_margin) / box_h});
    scale = std::max(scale, 0.1f);

    const float w = box_width * scale, h = box_h * scale;
    box_ = engine::Rect((win.width - w) / 2, (win.height - h) / 2, w, h);
    const float cx = box_.getMinX() + w / 2;
    const float top = box_.getMaxY();
    place(title_label_, cx, top - (padding + title_h / 2) * scale, win.height, scale);
    place(message_label_, cx, top - (padding + title_h + gap + message_h / 2) * scale, win.height, scale);
    if (with_button_) {
        const float inset = button_inset * scale;
        // The button sits inset 8 points from the box's left, right and bottom edges and is 36
        // points tall at full scale.
        button_ = engine::Rect(box_.getMinX() + inset, box_.getMinY() + inset, w - 2 * inset,
                               (button_band - 2 * button_inset) * scale);
        // The button label is centred on the button, in the y-up space place expects.
        place(button_label_, cx, button_.getMinY() + button_.size.height / 2, win.height, scale);
    } else {
        button_ = engine::Rect();
    }
}

// Runs each frame only while scheduled. A button-less notice closes once the monotonic clock
// reaches close_at_.
void notice_layer::update(float) {
    if (shown_ && !with_button_ && engine::platform::monotonicMicros() >= close_at_) close();
}

void notice_layer::visit() {
    // A hidden notice skips layout and drawing entirely, children included.
    if (!shown_) return;
    // A window that changed size since the notice was laid out.
    if (engine::Director* director = engine::Director::currentDirector())
        if (!director->getWinSize().equals(laid_out_for_)) layout();
    engine::Layer::visit();
}

// The parent's world-to-node transform cancels the scene's own transform, so the layer's
// coordinates are window points whatever the scene's position or scale.
engine::AffineTransform notice_layer::nodeToParentTransform() {
    return m_pParent ? m_pParent->worldToNodeTransform() : engine::AffineTransformIdentity;
}

void notice_layer::draw_rect(const engine::Rect& r, const float* rgba) {
    const engine::Point corners[4] = {engine::Point(r.getMinX(), r.getMinY()), engine::Point(r.getMaxX(), r.getMinY()),
                                      engine::Point(r.getMaxX(), r.getMaxY()), engine::Point(r.getMinX(), r.getMaxY())};
    engine::drawSolidPoly(corners, 4, rgba[0], rgba[1], rgba[2], rgba[3], nullptr);
}

// Draws in order: the dim over the whole window, then the box, then the button, lighter while
// pressed.
void notice_layer::draw() {
    engine::glStateBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    draw_rect(engine::Rect(0, 0, laid_out_for_.width, laid_out_for_.height), dim_rgba);
    draw_rect(box_, box_rgba);
    if (with_button_) draw_rect(button_, pressed_ ? pressed_rgba : button_rgba);
}

// Touch points have y down, and the window height flips them; for example, y 400 in a 480-high
// window is 80 from the bottom.
bool notice_layer::on_button(const engine::Point& at_y_down) const {
    return with_button_ && button_.containsPoint(engine::Point(at_y_down.x, laid_out_for_.height - at_y_down.y));
}

// A touch arms the button only if it starts on it. While armed, further touches are ignored.
void notice_layer::touch_began(const engine::Point& at) {
    if (!shown_ || armed_) return;
    armed_ = pressed_ = on_button(at);
}

// pressed_ follows the finger on and off the button, which changes its colour.
void notice_layer::touch_moved(const engine::Point& at) {
    if (armed_) pressed_ = on_button(at);
}

// Closes only for a touch that began on the button and ends there without being cancelled;
// otherwise it just disarms.
void notice_layer::touch_ended(const engine::Point& at, bool cancelled) {
    if (!armed_) return;
    const bool tapped = !cancelled && on_button(at);
    armed_ = pressed_ = false;
    if (tapped) close();
}
