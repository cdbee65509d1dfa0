// slabel: the text label. Colours cross as numbers (double_to_color), read
// back unsigned; the border weight is a float.
%module slabel
%include "binding.swg"
%import "sabstract.i"
%import "sbase.i"

%include "sui_widget.swg"

%{
#include "bindings/lua_binding.h"
#include "sui/widgets/slabel.h"
#include "sui/util/color_util.h"
#include "sui_push.h"
%}

%sui_push(slabel)
%sui_create(slabel, ())

namespace sui {

%nodefaultctor slabel;
%nodefaultdtor slabel;
class slabel : public sbase {
public:
    void set_font_name(const char* name);
    const char* get_font_name();
    void set_font_size(int size);
    int get_font_size();
    void set_text_gbk(const char* text);
    void set_text_utf8(const char* text);
    const char* get_text_gbk();
    const char* get_text_utf8();
    int get_character_len();
    int get_text_len();
    unsigned int get_font_color();
    unsigned int get_border_color();
    void set_border_weight(float weight);
    float get_border_weight();
    void set_layout(int layout);
    int get_layout();
    void set_is_multiline(bool on);
    bool get_is_multiline();
    void set_is_need_scissor(bool on);
};

}  // namespace sui

%extend sui::slabel {
    void set_font_color(double color) { $self->set_font_color(sui::double_to_color(color)); }
    void set_border_color(double color) { $self->set_border_color(sui::double_to_color(color)); }
}
