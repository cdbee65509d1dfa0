// slist: the scrolling list. It lays its children out in a row or a
// column with a spacing, scrolls them along one axis by drags or by timed
// movements, and may count pages of a fixed number of children. A list is
// a component: its frames are kept apart from the list children. The
// layout directions are sbase's constants.
%module slist
%include "binding.swg"
%include "sui_widget.swg"
%import "sabstract.i"
%import "sbase.i"
%import "scomponent.i"

%{
#include "bindings/lua_binding.h"
#include "clib/base/saturate.h"
#include "sui/widgets/slist.h"
#include "sui_nesting.h"
#include "sui_push.h"

// The direction's type as the scripts' messages name it.
typedef sui::sui_direction_style sui_direction_style;

namespace {
// Pages and lengths past the largest int stay the largest int, so that
// they keep meaning "the last page" and "further than any drag".
int to_int_saturated(unsigned int v) { return clib::saturate_cast<int>(v); }
}  // namespace
%}

%sui_push(slist)
%sui_create(slist, (sui::sui_type_list))

%enum_range(sui_direction_style, sui::sui_direction_horz, sui::sui_direction_vert)

// Known as a type only: its values are sbase's constants.
%ignore sui_direction_horz;
%ignore sui_direction_vert;
enum sui_direction_style { sui_direction_horz = 0, sui_direction_vert = 1 };

// The child handed out holds a reference of its own.
%apply SWIGTYPE *ADD_REF { sui::sbase* get_at, sui::scomponent* get_component };

namespace sui {

// remove with one argument: a widget or nil first, then an object id.
// move_effect: five arguments give the form with a speed, four the form
// without.
%nodefaultctor slist;
%nodefaultdtor slist;
class slist : public scomponent {
public:
    int get_count();
    %extend {
        // An index past the count, however large, appends.
        bool add_at(sui::sbase* nested, unsigned int index) {
            return $self->add_at(nested, to_int_saturated(index)) != 0;
        }
    }
    bool add_at_end(sui::sbase* nested);
    bool remove(sui::sbase* item);
    bool remove(unsigned int id);
    %extend {
        bool remove_at(unsigned int index) { return $self->remove_at(to_int_saturated(index)) != 0; }
    }
    bool remove_all();
    void set_offset(int x, int y);
    int get_offsetx();
    int get_offsety();
    void set_width_height(int width, int height);
    int get_direction_style();
    %extend {
        void set_direction_style(sui_direction_style direction) {
            $self->set_direction_style(static_cast<int>(direction));
        }
    }
    void move_effect(int from, int to, unsigned int time, float speed);
    void move_effect(int from, int to, unsigned int time);
    void move_svt(int from, int to, float velocity, unsigned int time);
    void move_sat(int from, int to, float acceleration, unsigned int time);
    void move_sva(int from, int to, float velocity, float acceleration);
    void move_vat(float velocity, float acceleration, unsigned int time);
    void move_vvt(float start_velocity, float end_velocity, unsigned int time);
    void move_vva(float start_velocity, float end_velocity, float acceleration);
    void set_need_boundary(bool on);
    bool need_boundary_detection();
    void stop_move();
    bool is_move();
    int get_real_distance();
    void set_real_distance(int distance);
    int get_action_boundary();
    int get_all_element_w();
    int get_all_element_h();
    void set_move_end_script(char const* name);
    int get_cur_page();
    %extend {
        void set_cur_page(unsigned int page) { $self->set_cur_page(to_int_saturated(page)); }
    }
    void child_layout();
    %extend {
        void move_page_effect(unsigned int page, unsigned int time) {
            $self->move_page_effect(to_int_saturated(page), time);
        }
        void move_page_svt(unsigned int page, float velocity, unsigned int time) {
            $self->move_page_svt(to_int_saturated(page), velocity, time);
        }
        void move_page_sva(unsigned int page, float velocity, float acceleration) {
            $self->move_page_sva(to_int_saturated(page), velocity, acceleration);
        }
        void move_page_sat(unsigned int page, float acceleration, unsigned int time) {
            $self->move_page_sat(to_int_saturated(page), acceleration, time);
        }
        void set_move_action_length(unsigned int length) { $self->set_move_action_length(to_int_saturated(length)); }
    }
    int get_move_return_time();
    %extend {
        sui::sbase* get_at(unsigned int index) { return $self->get_at(to_int_saturated(index)); }
        // Nil for a child that is not a component.
        sui::scomponent* get_component(unsigned int index) {
            return dynamic_cast<sui::scomponent*>($self->get_at(to_int_saturated(index)));
        }
    }
};

}  // namespace sui
