#pragma once
// Widget type codes, shared by element records, painter records, widgets and
// the script bindings.
#include <cstdint>

namespace sui {

enum : std::uint32_t {
    sui_type_image = 1,
    sui_type_label = 2,
    sui_type_line = 3,
    sui_type_progress = 4,
    sui_type_animation = 5,
    sui_type_component = 6,
    sui_type_list = 7,
    sui_type_listview = 8,
    sui_type_button = 9,
    sui_type_textbox = 10,
    sui_type_circle = 11,
    sui_type_rectangle = 12,
    sui_type_checkbox = 13,
    sui_type_trackbar = 14,
    sui_type_richbox = 15,
    sui_type_custom = 16,  // no record, painter or widget class
    sui_type_flop = 17,
    sui_type_conveyor = 18,
    sui_type_placeholder = 19,  // a library still downloading
    sui_type_end = 20,
};

}  // namespace sui
