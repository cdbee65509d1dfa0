#pragma once
// The widget factory: a new widget of a type code (count 1), or one built
// from an element record or a painter record.
//
// Building is guarded against records that contain themselves (a painter
// naming its own component, directly, through other elements or by path):
// an element already being built, or a build deeper than max_build_depth,
// builds nothing and logs "[UI ERROR] recursive element: %s".
#include <cstdint>

namespace sui {

class sbase;
class sdata;
class spainter;

constexpr int max_build_depth = 32;

// Null for 16, 19 and codes outside 1 to 18, and for kinds not built yet.
sbase* create_widget(int type);

// Makes a new widget of the type code it is given (count 1).
using widget_maker = sbase* (*)(int type);
// Replaces the maker of one kind (1 to 18); null restores the built-in one.
// Tests stand a drawing widget in for a kind.
void set_widget_maker(int type, widget_maker maker);
// create_widget of the record's type, then init_from_data; null (the widget
// released) when that fails.
sbase* create_from_data(sdata* data);
// The same with the painter's type and init_from_lib.
sbase* create_from_lib(spainter* painter);

}  // namespace sui
