// Initialisation of widgets from element and painter records. Only the
// properties the file gave are applied, so a property a file leaves out
// keeps the widget's own value; script names apply only when not empty.
#include "sui/data/sdata.h"
#include "sui/data/sdata_library.h"
#include "sui/data/spainter.h"
#include "sui/core/sbase.h"

namespace sui {

namespace {

// An empty value never clears a script already set, so a later record cannot remove a name that an
// earlier one gave.
void copy_script(std::string& field, const std::string& value) {
    if (!value.empty()) field = value;
}

}  // namespace

int sbase::init_from_data(sdata* data) {
    // A record of another widget type is refused with 0 and changes nothing.
    if (!data || data->get_type() != type_) return 0;
    // The old library is let go before any field changes, and the record's library is taken at the
    // end.
    hold_library(nullptr);
    // When only one dimension is set, the other keeps the widget's current value.
    if (data->is_set(2) || data->is_set(3))
        set_width_height(data->is_set(2) ? data->width : width_, data->is_set(3) ? data->height : height_);
    // A non-empty name is taken even when its flag is unset, and a set flag lets an empty name
    // clear the current one.
    if (data->is_set(1) || !data->name.empty()) name_ = data->name;
    if (data->is_set(4)) offset_x_ = data->offset_x;
    if (data->is_set(5)) offset_y_ = data->offset_y;
    copy_script(script_begin_, data->script_begin);
    copy_script(script_canel_, data->script_cancel);
    copy_script(script_move_, data->script_move);
    copy_script(script_end_, data->script_end);
    copy_script(script_drag_start_, data->script_drag_start);
    copy_script(script_drag_cancel_, data->script_drag_cancel);
    copy_script(script_drag_enter_, data->script_drag_enter);
    copy_script(script_drag_out_, data->script_drag_out);
    copy_script(script_drag_end_, data->script_drag_end);
    if (data->is_set(7)) drag_events_ = data->drag_event;
    if (data->is_set(6)) touch_events_ = data->touch_event;
    hold_library(data->get_library());
    return 1;
}

// The painter's element is applied first, so painter values set afterwards override it; each
// position axis that is not set keeps its current value.
int sbase::init_from_lib(spainter* painter) {
    if (!painter || painter->get_type() != type_) return 0;
    sdata* element = painter->get_element();
    if (element) init_from_data(element);
    set_position(painter->is_set(6) ? painter->x : x_, painter->is_set(7) ? painter->y : y_);
    if (painter->is_set(8)) scale_x_ = painter->scale_x;
    if (painter->is_set(9)) scale_y_ = painter->scale_y;
    if (painter->is_set(12)) alpha_ = painter->alpha;
    // Unlike the element's name, the painter's name applies only when it is not empty.
    copy_script(name_, painter->name);
    copy_script(script_begin_, painter->script_begin);
    copy_script(script_canel_, painter->script_cancel);
    copy_script(script_end_, painter->script_end);
    copy_script(script_move_, painter->script_move);
    copy_script(script_drag_start_, painter->script_drag_start);
    copy_script(script_drag_cancel_, painter->script_drag_cancel);
    copy_script(script_drag_enter_, painter->script_drag_enter);
    copy_script(script_drag_out_, painter->script_drag_out);
    copy_script(script_drag_end_, painter->script_drag_end);
    if (painter->is_set(11)) drag_events_ = painter->drag_event;
    if (painter->is_set(10)) touch_events_ = painter->touch_event;
    return 1;
}

// The held object is cast without a check, so this is valid only when whatever hold_library was
// given is an sdata_library.
sdata_library* sbase::get_library() const { return static_cast<sdata_library*>(library_); }

}  // namespace sui
