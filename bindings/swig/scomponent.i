// scomponent: the frame-based composite widget. Its children stand in
// numbered frames; one frame is shown at a time, and a running component
// steps through them on its frame interval. Buttons, check boxes, lists,
// bars, rich boxes and flops are components and offer these methods too.
%module scomponent
%include "binding.swg"
%import "sabstract.i"
%import "sbase.i"

%include "sui_widget.swg"

%{
#include "bindings/lua_binding.h"
#include "sui/widgets/scomponent.h"
#include "sui_nesting.h"
#include "sui_push.h"
%}

%sui_push(scomponent)
%sui_create(scomponent, (sui::sui_type_component, true))

namespace sui {

// The overloads stand in the order of their prototypes in the overload
// message; the scripts' choice among those of one count goes by argument
// kind (a widget or nil, then a number, then a text).
%nodefaultctor scomponent;
%nodefaultdtor scomponent;
class scomponent : public sbase {
public:
    bool add(unsigned int frame, sui::sbase* nested);
    bool add(unsigned int frame, unsigned int position, sui::sbase* nested);
    bool add(unsigned int frame, char const* nested_path, sui::sbase* nested_shown, bool download);
    %extend {
        bool add(unsigned int frame, char const* nested_path, sui::sbase* nested_shown) {
            return $self->add(frame, nested_path, nested_shown, true);
        }
        bool add(unsigned int frame, char const* nested_path) {
            return $self->add(frame, nested_path, (sui::sbase*)0, true);
        }
    }
    bool add(unsigned int frame, char const* nested_path, char const* placeholder_name);
    bool add(unsigned int frame, unsigned int position, char const* nested_path, sui::sbase* nested_shown,
             bool download);
    %extend {
        bool add(unsigned int frame, unsigned int position, char const* nested_path, sui::sbase* nested_shown) {
            return $self->add(frame, position, nested_path, nested_shown, true);
        }
        bool add(unsigned int frame, unsigned int position, char const* nested_path) {
            return $self->add(frame, position, nested_path, (sui::sbase*)0, true);
        }
    }
    bool add(unsigned int frame, unsigned int position, char const* nested_path, char const* placeholder_name);
    bool remove_child(unsigned int frame, unsigned int index);
    void remove_child(sui::sbase* child);
    int get_frame_element(unsigned int frame);
    bool clear_frame(unsigned int frame);
    int get_delay();
    void set_delay(int ms);
    int get_frame_count();
    unsigned int get_cur_frame();
    int get_rep_count();
    bool is_run();
    bool next_frame();
    bool next_frame(unsigned int steps);
    bool frame(unsigned int index);
    bool start_run();
    bool stop_run();
    void set_loop(bool loop);
};

}  // namespace sui
