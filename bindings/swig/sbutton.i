// sbutton: a component that grows while a touch presses it and ignores
// touches while it shows its disabled frame (3). Every method is the
// component's.
%module sbutton
%include "binding.swg"
%include "sui_widget.swg"
%import "sabstract.i"
%import "sbase.i"
%import "scomponent.i"

%{
#include "bindings/lua_binding.h"
#include "sui/widgets/sbutton.h"
#include "sui_push.h"
%}

%sui_push(sbutton)
%sui_create(sbutton, ())

namespace sui {

%nodefaultctor sbutton;
%nodefaultdtor sbutton;
class sbutton : public scomponent {};

}  // namespace sui
