// sline: an open polyline of one colour and width. Colours are 0xAARRGGBB;
// the native set_points(line, table) takes the points as x, y numbers.
%module sline
%include "binding.swg"
%include "sui_widget.swg"
%import "sabstract.i"
%import "sbase.i"

%{
#include <vector>

#include "bindings/lua_binding.h"
#include "sui/widgets/sline.h"
#include "sui_push.h"
%}

%sui_push(sline)
%sui_create(sline, (sui::sui_type_line))

namespace sui {

%nodefaultctor sline;
%nodefaultdtor sline;
class sline : public sbase {
public:
    void set_color(unsigned int argb);
    unsigned int get_line_color();
    void set_line_width(float width);
    float get_line_width();
};

}  // namespace sui

%wrapper %{
// sline.set_points(line, numbers): the values of the table (keys ignored,
// in the order the table gives them; anything but a number or a numeric
// text counts as 0) as x, y pairs. Fewer than 4 numbers or an odd count
// leave the line without points. A nil line does nothing.
static int sline_native_set_points(lua_State *L) {
  static const char *const name = "sui::sline.set_points";
  bindings::check_arg_count(L, name, 2, 2);
  sui::sline *line = 0;
  if (!lua_isuserdata(L, 1) && !lua_isnil(L, 1))
    bindings::raise_error(L, "Error in %s (arg %d), expected '%s' got '%s'", name, 1, "sui::sline *",
                          bindings::type_name(L, 1));
  if (!lua_isnil(L, 1) && !SWIG_IsOK(SWIG_ConvertPtr(L, 1, (void **)&line, SWIGTYPE_p_sui__sline, 0)))
    bindings::raise_error(L, "Error in %s (arg %d), expected '%s' got '%s'", name, 1, "sui::sline *",
                          bindings::type_name(L, 1));
  if (!lua_istable(L, 2))
    bindings::raise_error(L, "Error in %s (arg %d), expected '%s' got '%s'", name, 2, "table",
                          bindings::type_name(L, 2));
  if (!line) return 0;
  std::vector<float> numbers;
  lua_pushnil(L);
  while (lua_next(L, 2)) {
    numbers.push_back(bindings::to_float(lua_tonumber(L, -1)));
    lua_pop(L, 1);
  }
  line->set_points(numbers);
  return 0;
}
%}

%init %{
  bindings::set_native(L, "set_points", sline_native_set_points);
%}
