/*
 * A text box built on the label: it keeps the real text in edit_text_, shows it or a password mask
 * through the label, and draws a blinking caret after the text. Focusing attaches the IME, makes
 * the box the root's focused box and registers it for updates that drive the blink. Only the
 * focused box answers keyboard notifications, moving the root so the caret stays clear of the
 * keyboard. Script names set on the box are called on change, insert, delete, enter, focus and
 * keyboard events.
 */
#include "sui/widgets/stextbox.h"

#include "clib/base/saturate.h"
#include "engine/director/director.h"
#include "engine/draw/primitives.h"
#include "engine/platform/gl_view.h"
#include "engine/scene/scene.h"
#include "sui/font/text_measure.h"
#include "sui/font/utf8_walk.h"
#include "sui/core/script_bridge.h"
#include "sui/core/smanager.h"

namespace sui {

// Shared by every text box; set on show and hide even when no box here has focus.
bool stextbox::keyboard_shown_ = false;

namespace {

float content_scale() {
    const float cs = engine::Director::sharedDirector()->getContentScaleFactor();
    // A non-positive content scale falls back to 1.
    return cs > 0.0f ? cs : 1.0f;
}

// Lengths come from get_character_len, the measure max_length_ is compared with.
int display_length(const std::string& text) { return static_cast<int>(get_character_len(text.c_str())); }

std::uint32_t duration_ms(const engine::IMEKeyboardNotificationInfo& info) {
    // Seconds to milliseconds, saturated.
    return clib::saturate_cast<std::uint32_t>(info.duration * 1000.0f);
}

}  // namespace

stextbox::stextbox(std::uint32_t type) : slabel(type) {
    set_touch_event(true);
    layout_ = sui_text_layout_left + sui_text_layout_top;
    update_render_list();
    update_font_color();
}

stextbox::~stextbox() = default;

bool stextbox::is_root_focus() const { return smanager::get_instance().get_focus_textbox() == this; }

// Text -----------------------------------------------------------------------

void stextbox::set_text_utf8(const char* text) {
    // Null clears the text.
    edit_text_ = text ? text : "";
    if (display_length(edit_text_) > max_length_) {
        // The longest prefix of whole characters within the limit.
        const char* begin = edit_text_.data();
        const char* end = begin + edit_text_.size();
        int length = 0;
        const char* p = begin;
        while (p < end) {
            // The loop counts 1 for an ASCII lead byte and 2 for any other: with limit 5, "ab"
            // followed by two 3-byte characters keeps "ab" and the first one, since the second
            // would make 6.
            const int unit = static_cast<unsigned char>(*p) < 0x80 ? 1 : 2;
            if (length + unit > max_length_) break;
            length += unit;
            p += utf8_char_length(p, end);
        }
        edit_text_.resize(static_cast<std::size_t>(p - begin));
    }
    update_text();
}

void stextbox::set_text_gbk(const char* text) {
    std::string utf8;
    // A failed conversion, like null text, sets empty text.
    if (text && convert_charset(text, utf8, "GBK", "UTF-8") != 0) utf8.clear();
    set_text_utf8(utf8.c_str());
}

// A password box returns the real text, not the mask the label shows.
const char* stextbox::get_text_utf8() { return is_password_ ? edit_text_.c_str() : slabel::get_text_utf8(); }

void stextbox::set_is_password(bool on, const char* mask) {
    is_password_ = on;
    // Takes effect on the next update_text.
    password_mask_ = mask ? mask : "";
}

void stextbox::update_text() {
    std::string shown;
    if (is_password_) {
        const std::uint32_t chars = get_font_item_len(edit_text_.c_str());
        // One mask per counted character: "abc" with mask "*" shows "***".
        for (std::uint32_t i = 0; i < chars; ++i) shown += password_mask_;
    } else {
        shown = edit_text_;
    }
    set_display_text(shown.c_str());
    // The end of a long text stays in view.
    set_layout((layout_ & 0xF0u) | (text_width_ < width_ ? sui_text_layout_left : sui_text_layout_right));
    cur_length_ = display_length(shown);
    // The change script runs on every update, set_text included.
    if (!script_onchange_.empty()) bridge::call_script_onchange(this, script_onchange_.c_str());
}

void stextbox::insertText(const char* text, int length) {
    if (!text || length < 1) return;
    // A lone newline in a single-line box only fires the enter script.
    if (length == 1 && text[0] == '\n' && !is_multiline_) {
        if (!script_onenter_.empty()) bridge::call_script_onenter(this, script_onenter_.c_str());
        return;
    }
    std::string piece(text, static_cast<std::size_t>(length));
    bool enter = false;
    if (!is_multiline_) {
        // Up to the first newline, walking whole characters.
        const char* begin = piece.data();
        const char* end = begin + piece.size();
        for (const char* p = begin; p < end;) {
            const std::size_t n = utf8_char_length(p, end);
            if (n == 1 && *p == '\n') {
                // Anything after the first newline is dropped; enter fires once the piece is in.
                piece.resize(static_cast<std::size_t>(p - begin));
                enter = true;
                break;
            }
            p += n;
        }
    }
    // The limit counts the real text, not the mask a password box shows.
    if (display_length(piece) + display_length(edit_text_) > max_length_) {
        // An over-long piece is refused whole: the insert script gets null, the text stays and
        // enter does not fire.
        if (!script_oninsert_.empty()) bridge::call_script_oninsert(this, script_oninsert_.c_str(), nullptr);
        return;
    }
    edit_text_ += piece;
    // The insert script runs before the shown text is refreshed.
    if (!script_oninsert_.empty()) bridge::call_script_oninsert(this, script_oninsert_.c_str(), piece.c_str());
    update_text();
    if (enter && !script_onenter_.empty()) bridge::call_script_onenter(this, script_onenter_.c_str());
}

void stextbox::deleteBackward() {
    if (edit_text_.empty()) return;
    std::size_t start = edit_text_.size() - 1;
    while (start > 0 && (static_cast<unsigned char>(edit_text_[start]) & 0xC0) == 0x80) --start;
    if (!script_ondelete_.empty())
        bridge::call_script_ondelete(this, script_ondelete_.c_str(), edit_text_.substr(start).c_str());
    edit_text_.resize(start);
    update_text();
}

// Layout and drawing ---------------------------------------------------------

void stextbox::update_render_list() {
    slabel::update_render_list();
    const float cs = content_scale();
    // A single-line caret sits after the text, a multi-line one at the left edge, one unit further
    // right either way, in content-scaled units.
    const float x = (is_multiline_ ? 0.0f : static_cast<float>(text_width_)) + offset_x_ + 1.0f;
    const float old_y = caret_[1];
    caret_[0] = x / cs;
    caret_[1] = offset_y_ / cs;
    caret_[2] = x / cs;
    caret_[3] = (offset_y_ + static_cast<float>(line_height_) * getScaleY()) / cs;
    // A caret that moved vertically while the keyboard is up shifts the root again, but only for
    // the focused box.
    if (caret_[1] != old_y && keyboard_top_ != 0.0f && is_root_focus()) shift_for_keyboard(keyboard_top_, 0);
}

void stextbox::update_font_color() {
    slabel::update_font_color();
    caret_color_[0] = static_cast<float>((font_color_ >> 16) & 0xFF) / 255.0f;
    caret_color_[1] = static_cast<float>((font_color_ >> 8) & 0xFF) / 255.0f;
    caret_color_[2] = static_cast<float>(font_color_ & 0xFF) / 255.0f;
    // The caret takes the font's colour, always opaque.
    caret_color_[3] = 1.0f;
}

// An 800 ms cycle, shown while (ms % 800) / 16 is at most 24: 390 ms shows, 400 hides. At 0, just
// after focus or unfocus, it is hidden until the first update.
bool stextbox::caret_visible() const { return blink_ms_ != 0 && (blink_ms_ % 800) / 16 <= 24; }

void stextbox::draw() {
    slabel::draw();
    if (!caret_visible()) return;
    glLineWidth(1.0f);
    engine::drawColor4F(caret_color_[0], caret_color_[1], caret_color_[2], caret_color_[3]);
    engine::drawLine(engine::Point(caret_[0], caret_[1]), engine::Point(caret_[2], caret_[3]));
}

// Called by the root while the box is registered for updates.
void stextbox::update(std::uint32_t ms) { blink_ms_ += ms; }

// Focus ----------------------------------------------------------------------

int stextbox::focus() {
    // A focused box returns 1 at once, without the focus script.
    if (is_focus_) return 1;
    const int attached = attachWithIME() ? 1 : 0;
    engine::GLView* view = engine::Director::sharedDirector()->getOpenGLView();
    // Focus state changes only when the IME attached and a view exists; the focus script runs
    // either way and the attach result is returned.
    if (attached && view) {
        smanager& root = smanager::get_instance();
        root.set_focus_textbox(this);
        root.register_update(this);
        blink_ms_ = 0;
        is_focus_ = true;
        view->setIMEKeyboardState(true);
    }
    if (!script_focus_.empty()) bridge::call_script_focus(this, script_focus_.c_str());
    return attached;
}

int stextbox::unfocus() {
    if (!is_focus_) return 0;
    // Cleared even when detaching fails, though the box then stays registered and focused at the
    // root.
    is_focus_ = false;
    engine::GLView* view = engine::Director::sharedDirector()->getOpenGLView();
    if (detachWithIME() && view) {
        // Kept alive while the root lets go of it.
        auto self = clib::keep_alive(this);
        view->setIMEKeyboardState(false);
        smanager& root = smanager::get_instance();
        root.unregister_update(this);
        root.set_focus_textbox(nullptr);
        blink_ms_ = 0;
    }
    if (!script_unfocus_.empty()) bridge::call_script_unfocus(this, script_unfocus_.c_str());
    return 0;
}

bool stextbox::lose_focus() {
    unfocus();
    return true;
}

bool stextbox::on_touch_begin(const stouch_list& touches) {
    if (!hit_test_touches(touches)) return false;
    bool out = false;
    // A begin script can decide whether the touch is taken.
    if (call_script_begin(touches, &out)) return out;
    return true;
}

bool stextbox::on_touch_end(const stouch_list& touches) {
    if (!hit_test_touches(touches)) return on_touch_cancel(touches);
    auto self = clib::keep_alive(this);
    const bool result = sbase::on_touch_end(touches);
    // Focus comes after the base end handling has run.
    focus();
    return result;
}

bool stextbox::on_touch_cancel(const stouch_list&) {
    unfocus();
    return true;
}

// Keyboard -------------------------------------------------------------------

void stextbox::shift_for_keyboard(float keyboard_top, std::uint32_t duration) {
    const float cs = content_scale();
    engine::Scene* scene = engine::Director::sharedDirector()->getRunningScene();
    const float scene_scale = scene && scene->getScaleY() != 0.0f ? scene->getScaleY() : 1.0f;
    const float target = cs * keyboard_top / scene_scale;
    smanager& root = smanager::get_instance();
    // The caret's world y plus the root's y, with a margin of 40 below.
    const float y = nodeToWorldTransform().ty + static_cast<float>(root.get_y()) + cs * caret_[1] - 40.0f;
    // No shift while the caret is above the keyboard top: with scales 1, top 300 and caret y 200,
    // y is 160, shift 140 and root y -140.
    const float shift = y > target ? 0.0f : target - (y > 0.0f ? y : 0.0f);
    const int root_y = clib::saturate_int(-shift);
    root.move_to(0, 0, root_y, clib::saturate_cast<int>(duration));
    if (!script_keyboard_will_show_.empty())
        bridge::call_script_keyboard_will_show(this, script_keyboard_will_show_.c_str(), root_y, duration);
}

void stextbox::keyboardWillShow(engine::IMEKeyboardNotificationInfo& info) {
    keyboard_shown_ = true;
    if (!is_root_focus()) return;
    // The keyboard's top edge is its origin plus its height.
    keyboard_top_ = info.end.origin.y + info.end.size.height;
    shift_for_keyboard(keyboard_top_, duration_ms(info));
}

void stextbox::keyboardDidShow(engine::IMEKeyboardNotificationInfo& info) {
    if (!is_root_focus() || script_keyboard_did_show_.empty()) return;
    bridge::call_script_keyboard_did_show(this, script_keyboard_did_show_.c_str(), 0, duration_ms(info));
}

void stextbox::keyboardWillHide(engine::IMEKeyboardNotificationInfo& info) {
    keyboard_shown_ = false;
    if (!is_root_focus()) return;
    keyboard_top_ = 0.0f;
    const std::uint32_t ms = duration_ms(info);
    // Hiding moves the root back to 0 over the same duration.
    smanager::get_instance().move_to(0, 0, 0, clib::saturate_cast<int>(ms));
    if (!script_keyboard_will_hide_.empty())
        bridge::call_script_keyboard_will_hide(this, script_keyboard_will_hide_.c_str(), 0, ms);
}

void stextbox::keyboardDidHide(engine::IMEKeyboardNotificationInfo& info) {
    if (!is_root_focus() || script_keyboard_did_hide_.empty()) return;
    bridge::call_script_keyboard_did_hide(this, script_keyboard_did_hide_.c_str(), 0, duration_ms(info));
}

}  // namespace sui
