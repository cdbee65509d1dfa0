// scircle: a circle around the widget's position, a polygon of a number of
// segments, filled and outlined. Colours are 0xAARRGGBB.
%module scircle
%include "binding.swg"
%include "sui_widget.swg"
%import "sabstract.i"
%import "sbase.i"

%{
#include "bindings/lua_binding.h"
#include "sui/widgets/sshape.h"
#include "sui_push.h"
%}

%sui_push(scircle)
%sui_create(scircle, (sui::sui_type_circle))

namespace sui {

%nodefaultctor scircle;
%nodefaultdtor scircle;
class scircle : public sbase {
public:
    void set_border_color(unsigned int argb);
    unsigned int get_border_color();
    void set_border_width(float width);
    float get_border_width();
    void set_fill_color(unsigned int argb);
    unsigned int get_fill_color();
    void set_segment(int segments);
    int get_segment();
    void set_radius(unsigned int radius);
    unsigned int get_radius();
};

}  // namespace sui
