// sflop: a component showing a window of its inserted widgets side by
// side, the front one at full size and the others scaled by their depth
// behind it, paged by dragging.
%module sflop
%include "binding.swg"
%include "sui_widget.swg"
%import "sabstract.i"
%import "sbase.i"
%import "scomponent.i"

%{
#include "bindings/lua_binding.h"
#include "sui/widgets/sflop.h"
#include "sui_nesting.h"
#include "sui_push.h"
%}

%sui_push(sflop)
%sui_create(sflop, (sui::sui_type_flop))

namespace sui {

// remove with one argument: a widget or nil first, then an index.
%nodefaultctor sflop;
%nodefaultdtor sflop;
class sflop : public scomponent {
public:
    bool insert(sui::sbase* nested);
    bool insert(sui::sbase* nested, unsigned int index);
    bool remove(sui::sbase* item);
    bool remove(unsigned int index);
    bool remove_all();
    int get_interval_x();
    int get_interval_y();
    void set_interval_x(int value);
    void set_interval_y(int value);
    float get_interval_scale_x();
    float get_interval_scale_y();
    void set_interval_scale_x(float value);
    void set_interval_scale_y(float value);
    void set_interval_scale(float x, float y);
};

}  // namespace sui
