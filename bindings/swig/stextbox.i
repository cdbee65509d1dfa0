// stextbox: the text entry box (a label taking typed text): its length
// limit in display units, focus, the process-wide keyboard flag, and the
// names of the script functions its ten events call (nil stores "").
%module stextbox
%include "binding.swg"
%import "sabstract.i"
%import "sbase.i"
%import "slabel.i"

%include "sui_widget.swg"

%{
#include "bindings/lua_binding.h"
#include "clib/base/saturate.h"
#include "sui/widgets/stextbox.h"
#include "sui_push.h"

namespace {
bool keyboard_is_show() { return sui::stextbox::keyboard_is_show(); }
}  // namespace
%}

%sui_push(stextbox)
%sui_create(stextbox, ())
bool keyboard_is_show();

namespace sui {

%nodefaultctor stextbox;
%nodefaultdtor stextbox;
class stextbox : public slabel {
public:
    unsigned int get_max_length();
    bool focus();
    bool unfocus();
};

}  // namespace sui

%extend sui::stextbox {
    // nil stores the empty name, which silences the event.
    void set_script_focus(const char* name) { $self->set_script_focus(name ? name : ""); }
    void set_script_unfocus(const char* name) { $self->set_script_unfocus(name ? name : ""); }
    void set_script_onenter(const char* name) { $self->set_script_onenter(name ? name : ""); }
    void set_script_oninsert(const char* name) { $self->set_script_oninsert(name ? name : ""); }
    void set_script_ondelete(const char* name) { $self->set_script_ondelete(name ? name : ""); }
    void set_script_onchange(const char* name) { $self->set_script_onchange(name ? name : ""); }
    void set_script_keyboard_will_show(const char* name) { $self->set_script_keyboard_will_show(name ? name : ""); }
    void set_script_keyboard_did_show(const char* name) { $self->set_script_keyboard_did_show(name ? name : ""); }
    void set_script_keyboard_will_hide(const char* name) { $self->set_script_keyboard_will_hide(name ? name : ""); }
    void set_script_keyboard_did_hide(const char* name) { $self->set_script_keyboard_did_hide(name ? name : ""); }
    // The box keeps its limit as a signed number: larger limits are as good
    // as no limit.
    void set_max_length(unsigned int length) { $self->set_max_length(clib::saturate_cast<int>(length)); }
}
