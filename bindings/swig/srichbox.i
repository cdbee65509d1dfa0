// srichbox: the rich text box. Text runs and widgets are laid out in lines
// that fill the box's width; the content scrolls vertically by timed
// movements. Colours cross as numbers (double_to_color).
%module srichbox
%include "binding.swg"
%import "sabstract.i"
%import "sbase.i"
%import "scomponent.i"

%include "sui_widget.swg"

%{
#include "bindings/lua_binding.h"
#include "clib/base/saturate.h"
#include "sui/widgets/srichbox.h"
#include "sui_nesting.h"
#include "sui_push.h"
%}

%sui_push(srichbox)
%sui_create(srichbox, ())

namespace sui {

%nodefaultctor srichbox;
%nodefaultdtor srichbox;
class srichbox : public scomponent {
public:
    void child_layout();
    int get_all_height();
    int get_line_size();
    int get_line_space();
    void set_line_space(int space);
};

}  // namespace sui

// The overloads stand in the order of their prototypes in the overload
// messages.
%extend sui::srichbox {
    // A widget that holds the box (the box itself or one of its ancestors)
    // is refused: the box would contain itself.
    bool insert(sui::sbase* nested, bool new_line) { return $self->insert(nested, new_line) != 0; }
    bool insert(sui::sbase* nested) { return $self->insert(nested, false) != 0; }
    int insert_gbk(char const* text, char const* font, int size, double color, int spacing, bool new_line) {
        return $self->insert_gbk(text, font, size, color, spacing, new_line);
    }
    int insert_gbk(char const* text, char const* font, int size, double color, int spacing) {
        return $self->insert_gbk(text, font, size, color, spacing, false);
    }
    int insert_gbk(char const* text, char const* font, int size, double color, int spacing, double border_color,
                   float border_weight, bool new_line) {
        return $self->insert_gbk(text, font, size, color, spacing, border_color, border_weight, new_line);
    }
    int insert_gbk(char const* text, char const* font, int size, double color, int spacing, double border_color,
                   float border_weight) {
        return $self->insert_gbk(text, font, size, color, spacing, border_color, border_weight, false);
    }
    int insert_utf8(char const* text, char const* font, int size, double color, int spacing, bool new_line) {
        return $self->insert_utf8(text, font, size, color, spacing, new_line);
    }
    int insert_utf8(char const* text, char const* font, int size, double color, int spacing) {
        return $self->insert_utf8(text, font, size, color, spacing, false);
    }
    int insert_utf8(char const* text, char const* font, int size, double color, int spacing, double border_color,
                    float border_weight, bool new_line) {
        return $self->insert_utf8(text, font, size, color, spacing, border_color, border_weight, new_line);
    }
    int insert_utf8(char const* text, char const* font, int size, double color, int spacing, double border_color,
                    float border_weight) {
        return $self->insert_utf8(text, font, size, color, spacing, border_color, border_weight, false);
    }
    bool remove_all() {
        $self->remove_all();
        return true;
    }
    void move_effect(int from, int to, unsigned int time, float speed) { $self->move_effect(from, to, time, speed); }
    void move_effect(int from, int to, unsigned int time) { $self->move_effect(from, to, time, 0.0f); }
    void move_svt(int start, int target, float speed, unsigned int time) { $self->move_svt(start, target, speed, time); }
    void move_sat(int start, int target, float acceleration, unsigned int time) {
        $self->move_sat(start, target, acceleration, time);
    }
    void move_sva(int start, int target, float speed, float acceleration) {
        $self->move_sva(start, target, speed, acceleration);
    }
    void move_vat(float speed, float acceleration, unsigned int time) { $self->move_vat(speed, acceleration, time); }
    void move_vvt(float start_speed, float end_speed, unsigned int time) { $self->move_vvt(start_speed, end_speed, time); }
    void move_vva(float start_speed, float end_speed, float acceleration) {
        $self->move_vva(start_speed, end_speed, acceleration);
    }
    void stop_move() { $self->stop_move(); }
    void set_need_boundary(bool on) { $self->smove_effect::set_need_boundary(on); }
    bool is_move() { return $self->is_move(); }
    int get_real_distance() { return $self->get_real_distance(); }
    void set_real_distance(int distance) { $self->set_real_distance(distance); }
    void set_move_end_script(char const* name) { $self->set_move_end_script(name); }
    void set_move_action_length(unsigned int length) {
        $self->set_move_action_length(clib::saturate_cast<int>(length));
    }
    unsigned int get_move_return_time() { return (unsigned int)$self->get_move_return_time(); }
}
