// strackbar: a progress bar whose track the user drags along the bar to
// change the value. Every method is the progress bar's.
%module strackbar
%include "binding.swg"
%include "sui_widget.swg"
%import "sabstract.i"
%import "sbase.i"
%import "scomponent.i"
%import "sprogress.i"

%{
#include "bindings/lua_binding.h"
#include "sui/widgets/sprogress.h"
#include "sui_push.h"
%}

%sui_push(strackbar)
%sui_create(strackbar, (sui::sui_type_trackbar))

namespace sui {

%nodefaultctor strackbar;
%nodefaultdtor strackbar;
class strackbar : public sprogress {};

}  // namespace sui
