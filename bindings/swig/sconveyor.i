// sconveyor: a clipped strip carrying a row of widgets at a set speed, each
// for a number of passes (-1: for ever), with a script function called when
// a pass leaves the row empty. The model constants live in sbase.
%module sconveyor
%include "binding.swg"
%include "sui_widget.swg"
%import "sabstract.i"
%import "sbase.i"

%{
#include "bindings/lua_binding.h"
#include "sui/widgets/sconveyor.h"
#include "sui_nesting.h"
#include "sui_push.h"

// The model's type as the scripts' messages name it.
typedef sui::sui_convey_model sui_convey_model;
%}

%sui_push(sconveyor)
%sui_create(sconveyor, (sui::sui_type_conveyor))

%enum_range(sui_convey_model, sui::sui_convey_model_roll, sui::sui_convey_model_loop)

// Known as a type only: its values are sbase's constants.
%ignore sui_convey_model_roll;
%ignore sui_convey_model_loop;
enum sui_convey_model { sui_convey_model_roll = 0, sui_convey_model_loop = 1 };

namespace sui {

%nodefaultctor sconveyor;
%nodefaultdtor sconveyor;
class sconveyor : public sbase {
public:
    void set_speed(int speed);
    void add(sui::sbase* nested_in_row, int gap, int passes);
    bool remove(sui::sbase* widget);
    %extend {
        void set_convey_model(sui_convey_model model) { $self->set_convey_model(static_cast<int>(model)); }
    }
    void set_script_conveyed(char const* name);
};

}  // namespace sui
