// scheckbox: a component that steps to its next frame when a tap ends on
// it. Only create_scheckbox hands out handles of this class: a check box
// reached by path or through an event comes as an scomponent handle, with
// the same methods.
%module scheckbox
%include "binding.swg"
%include "sui_widget.swg"
%import "sabstract.i"
%import "sbase.i"
%import "scomponent.i"

%{
#include "bindings/lua_binding.h"
#include "sui/widgets/sbutton.h"
%}

%sui_create(scheckbox, (sui::sui_type_checkbox))

namespace sui {

%nodefaultctor scheckbox;
%nodefaultdtor scheckbox;
class scheckbox : public scomponent {};

}  // namespace sui
