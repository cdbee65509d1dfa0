#pragma once
// The text entry field: a label that takes typed text from the engine's
// text input while it holds the focus. The length is limited in display
// units (1 a single-byte character, 2 a longer one), a password box shows a
// mask per character, a caret blinks after the text, the UI root is moved up
// so the caret stays above the keyboard, and every step is reported to the
// script functions named on the box. Main thread only.
//
// Typed text reaches scripts through the insert and delete events by
// design; nothing here logs a box's contents.
#include <cstdint>
#include <string>

#include "engine/input/ime_dispatcher.h"
#include "sui/widgets/slabel.h"

namespace sui {

class stextbox : public slabel, public engine::IMEDelegate {
public:
    explicit stextbox(std::uint32_t type = sui_type_textbox);
    ~stextbox() override;

    using slabel::draw;

    // Text input (the engine's delegate).
    void insertText(const char* text, int length) override;
    void deleteBackward() override;
    const char* getContentText() override { return get_text_utf8(); }
    bool canAttachWithIME() override { return true; }
    bool canDetachWithIME() override { return true; }
    void keyboardWillShow(engine::IMEKeyboardNotificationInfo& info) override;
    void keyboardDidShow(engine::IMEKeyboardNotificationInfo& info) override;
    void keyboardWillHide(engine::IMEKeyboardNotificationInfo& info) override;
    void keyboardDidHide(engine::IMEKeyboardNotificationInfo& info) override;

    // The mask is shown once per character from the next change on.
    virtual void set_is_password(bool on, const char* mask);
    virtual bool get_is_password() const { return is_password_; }
    // The limit in display units; setting it does not cut the text.
    virtual void set_max_length(int length) { max_length_ = length; }
    virtual int get_max_length() const { return max_length_; }
    // Moves the UI root so the caret is above a keyboard whose top is at
    // keyboard_top (points from the bottom), over duration_ms.
    virtual void shift_for_keyboard(float keyboard_top, std::uint32_t duration_ms);
    // 1 when the box holds the keyboard (also when it already did).
    virtual int focus();
    // Always 0.
    virtual int unfocus();

    void update(std::uint32_t ms) override;
    int init_from_data(sdata* data) override;
    int init_from_lib(spainter* painter) override;
    bool on_touch_begin(const stouch_list& touches) override;
    bool on_touch_cancel(const stouch_list& touches) override;
    bool on_touch_end(const stouch_list& touches) override;
    bool lose_focus() override;
    // Keeps whole characters up to the limit; then the change event.
    void set_text_utf8(const char* text) override;
    void set_text_gbk(const char* text) override;
    // The real text, also in password mode.
    const char* get_text_utf8() override;
    void draw() override;
    void update_render_list() override;
    void update_font_color() override;

    void set_script_focus(const char* name) { set_name_field(script_focus_, name); }
    void set_script_unfocus(const char* name) { set_name_field(script_unfocus_, name); }
    void set_script_onenter(const char* name) { set_name_field(script_onenter_, name); }
    void set_script_oninsert(const char* name) { set_name_field(script_oninsert_, name); }
    void set_script_ondelete(const char* name) { set_name_field(script_ondelete_, name); }
    void set_script_onchange(const char* name) { set_name_field(script_onchange_, name); }
    void set_script_keyboard_will_show(const char* name) { set_name_field(script_keyboard_will_show_, name); }
    void set_script_keyboard_did_show(const char* name) { set_name_field(script_keyboard_did_show_, name); }
    void set_script_keyboard_will_hide(const char* name) { set_name_field(script_keyboard_will_hide_, name); }
    void set_script_keyboard_did_hide(const char* name) { set_name_field(script_keyboard_did_hide_, name); }

    bool is_focus() const { return is_focus_; }
    const char* get_password_mask() const { return password_mask_.c_str(); }
    int get_cur_length() const { return cur_length_; }
    float get_keyboard_top() const { return keyboard_top_; }
    std::uint32_t get_blink_ms() const { return blink_ms_; }
    // Whether the caret shows in this frame.
    bool caret_visible() const;
    // Caret line: lower end x, y, upper end x, y (points, node space).
    const float* get_caret() const { return caret_; }
    // Set while any box was last told the keyboard will show.
    static bool keyboard_is_show() { return keyboard_shown_; }

protected:
    void update_text();
    bool is_root_focus() const;
    // The caret is drawn too, as a line: the box is always clipped.
    bool get_drawn_box(float box[4]) override { return false; }

    std::string edit_text_;
    bool is_password_ = false;
    std::int32_t max_length_ = 20;
    std::int32_t cur_length_ = 0;
    std::string password_mask_ = "*";
    float caret_[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float caret_color_[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    bool is_focus_ = false;
    float keyboard_top_ = 0.0f;
    std::uint32_t blink_ms_ = 0;
    std::string script_focus_;
    std::string script_unfocus_;
    std::string script_onenter_;
    std::string script_ondelete_;
    std::string script_onchange_;
    std::string script_oninsert_;
    std::string script_keyboard_will_show_;
    std::string script_keyboard_did_show_;
    std::string script_keyboard_will_hide_;
    std::string script_keyboard_did_hide_;

    static bool keyboard_shown_;
};

}  // namespace sui
