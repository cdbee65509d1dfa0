// slistview: a list that lays its children out in a grid, pages of a fixed
// number of columns and rows. It adds no methods: the list's methods answer
// with the list view's own layout and pages.
%module slistview
%include "binding.swg"
%include "sui_widget.swg"
%import "sabstract.i"
%import "sbase.i"
%import "scomponent.i"
%import "slist.i"

%{
#include "bindings/lua_binding.h"
#include "sui/widgets/slist.h"
#include "sui_push.h"
%}

%sui_push(slistview)
%sui_create(slistview, ())

namespace sui {

%nodefaultctor slistview;
%nodefaultdtor slistview;
class slistview : public slist {
};

}  // namespace sui
