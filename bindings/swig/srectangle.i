// srectangle: a rectangle of the widget's size filled with one colour; its
// border colour and width are kept for the scripts. Colours are 0xAARRGGBB.
%module srectangle
%include "binding.swg"
%include "sui_widget.swg"
%import "sabstract.i"
%import "sbase.i"

%{
#include "bindings/lua_binding.h"
#include "sui/widgets/sshape.h"
#include "sui_push.h"
%}

%sui_push(srectangle)
%sui_create(srectangle, (sui::sui_type_rectangle))

namespace sui {

%nodefaultctor srectangle;
%nodefaultdtor srectangle;
class srectangle : public sbase {
public:
    void set_border_width(float width);
    void set_border_color(unsigned int argb);
    void set_fill_color(unsigned int argb);
    float get_border_width();
    unsigned int get_border_color();
    unsigned int get_fill_color();
};

}  // namespace sui
