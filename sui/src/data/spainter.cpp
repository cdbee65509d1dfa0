/*
 * Builds painters from sio property data. Each painter type extends spainter::set_value with its
 * own ids from 25 up and falls back to the base for the shared ids, and sdata_ref takes ids 0–2,
 * which point a painter at another element. load_sio applies every pair from a reader and marks
 * each accepted id as present. read_map instead needs fixed groups of ids and fails at the first
 * one missing. An sdata_ref naming an element by path holds a reference on that element's library
 * unless it is the owning library, and create_painter maps a type code to its painter class.
 */
#include "sui/data/spainter.h"

#include "clib/sio/sdata_map.h"
#include "clib/sio/sio_data.h"
#include "sio_util.h"
#include "sui/data/sdata_library.h"

namespace sui {

using detail::apply;
using detail::payload;
using detail::payload_bool;
using detail::payload_byte;
using detail::payload_float;
using detail::payload_int;

namespace {

// Ids 15–23 select the nine script strings; any other id gives null.
std::string* painter_script(spainter& p, unsigned id) {
    switch (id) {
    case 15: return &p.script_begin;
    case 16: return &p.script_move;
    case 17: return &p.script_end;
    case 18: return &p.script_cancel;
    case 19: return &p.script_drag_start;
    case 20: return &p.script_drag_cancel;
    case 21: return &p.script_drag_enter;
    case 22: return &p.script_drag_out;
    case 23: return &p.script_drag_end;
    default: return nullptr;
    }
}

}  // namespace

// ---- element reference -------------------------------------------------------

sdata_ref::~sdata_ref() {
    if (held) held->del_ref();
}

// The previous hold is released before the new lookup. The library comes from the part of path
// before the colon and is null when it is not registered yet.
void sdata_ref::hold_path_library() {
    if (held) held->del_ref();
    held = sdata_manager::get_instance().get_library(path.c_str());
    // A library never holds itself: a painter naming an element of its own
    // library by path would otherwise keep that library alive for ever.
    if (held == owner) held = nullptr;
    if (held) held->add_ref();
}

// Each id 2 stores the path and takes the library hold again.
bool sdata_ref::set_value(unsigned id, const clib::sio_data& value) {
    switch (id) {
    case 0: mode = payload_byte(value); return true;
    case 1: index = value.get_ushort(); return true;
    case 2:
        path = value.get_string();
        hold_path_library();
        return true;
    default: return false;
    }
}

// Mode (id 0) is always required, and then only the field that mode uses. Other modes need nothing
// more. Present flags are not marked here; spainter::read_map marks them.
bool sdata_ref::read_map(const clib::sdata_map* map) {
    const clib::sio_data* m = detail::find_id(map, 0);
    if (!m) return false;
    mode = payload_byte(*m);
    if (mode == by_path) {
        const clib::sio_data* p = detail::find_id(map, 2);
        if (!p) return false;
        set_value(2, *p);
    } else if (mode == by_index) {
        const clib::sio_data* i = detail::find_id(map, 1);
        if (!i) return false;
        set_value(1, *i);
    }
    return true;
}

// By index, the lookup uses the library passed in, not owner. By path, the hold is taken again
// first, since the library may have been registered after this was read.
sdata* sdata_ref::resolve(sdata_library* library) {
    switch (mode) {
    case by_index: return library ? library->get_element_at(index) : nullptr;
    case by_path:
        hold_path_library();
        return sdata_manager::get_instance().get_element(path.c_str());
    default: return nullptr;
    }
}

// ---- painter -----------------------------------------------------------------

spainter::spainter(std::uint32_t type, sdata_library* library) : type(type), library(library), ref(library) {}

spainter::~spainter() = default;

// Ref ids 0–2 are tried first, so no subclass sees them.
bool spainter::set_value(unsigned id, const clib::sio_data& value) {
    if (ref.set_value(id, value)) return true;
    switch (id) {
    case 5: name = value.get_string(); return true;
    case 6: x = payload_int(value); return true;
    case 7: y = payload_int(value); return true;
    case 8: scale_x = payload_float(value); return true;
    case 9: scale_y = payload_float(value); return true;
    case 10: touch_event = payload_bool(value); return true;
    case 11: drag_event = payload_bool(value); return true;
    case 12: alpha = payload_byte(value); return true;
    case 13: value13 = payload_byte(value); return true;
    case 14: value14 = payload_byte(value); return true;
    default:
        if (std::string* script = painter_script(*this, id)) {
            *script = value.get_string();
            return true;
        }
        return false;
    }
}

bool spainter::load_sio(clib::sdata_map_reader* reader) {
    if (!reader) return false;
    // Only accepted ids are marked present, and unknown ids are ignored, so any non-null reader
    // returns true.
    detail::for_each_pair(reader, [this](unsigned id, const clib::sio_data& value) { apply(*this, id, value); });
    return true;
}

bool spainter::read_map_ids(const clib::sdata_map* map, std::initializer_list<unsigned> ids) {
    return detail::for_each_id(map, ids, [this](unsigned id, const clib::sio_data& value) { apply(*this, id, value); });
}

// Ids 5–13 and 15–23 are required, and id 14 must exist but is applied last. When the ref fields
// fail, this still returns true, with id 14 unapplied and ids 0–2 unmarked.
bool spainter::read_map(const clib::sdata_map* map) {
    if (!read_map_ids(map, {5, 6, 7, 8, 9, 10, 11, 12, 13})) return false;
    const clib::sio_data* v14 = detail::find_id(map, 14);
    if (!v14) return false;
    if (!read_map_ids(map, {15, 16, 17, 18, 19, 20, 21, 22, 23})) return false;
    // ref.read_map goes through ref.set_value rather than apply, so the ids it found are marked
    // here. An id the mode did not use is marked too.
    if (ref.read_map(map)) {
        for (unsigned id = 0; id <= 2; ++id)
            if (detail::find_id(map, id)) present.mark(id);
        apply(*this, 14, *v14);
    }
    return true;
}

bool spainter_image::set_value(unsigned id, const clib::sio_data& value) {
    if (spainter::set_value(id, value)) return true;
    switch (id) {
    case 25: flip_x = payload_bool(value); return true;
    case 26: flip_y = payload_bool(value); return true;
    default: return false;
    }
}

bool spainter_image::read_map(const clib::sdata_map* map) {
    // The base fields are read first, and the short-circuit stops before the subclass ids if any
    // base id is missing.
    return spainter::read_map(map) && read_map_ids(map, {25, 26});
}

bool spainter_label::set_value(unsigned id, const clib::sio_data& value) {
    if (spainter::set_value(id, value)) return true;
    switch (id) {
    case 25: text = value.get_string(); return true;
    case 26: width = payload_int(value); return true;
    case 27: height = payload_int(value); return true;
    default: return false;
    }
}

bool spainter_label::read_map(const clib::sdata_map* map) {
    return spainter::read_map(map) && read_map_ids(map, {25, 26, 27});
}

bool spainter_line::set_value(unsigned id, const clib::sio_data& value) {
    if (spainter::set_value(id, value)) return true;
    switch (id) {
    case 25: start_x = payload_int(value); return true;
    case 26: start_y = payload_int(value); return true;
    case 27: end_x = payload_int(value); return true;
    case 28: end_y = payload_int(value); return true;
    case 29: line_width = payload_int(value); return true;
    case 30: value30 = payload_byte(value); return true;
    case 31: color = payload(value); return true;
    default: return false;
    }
}

bool spainter_line::read_map(const clib::sdata_map* map) {
    return spainter::read_map(map) && read_map_ids(map, {25, 26, 27, 28, 29, 30, 31});
}

bool spainter_animation::set_value(unsigned id, const clib::sio_data& value) {
    if (spainter::set_value(id, value)) return true;
    switch (id) {
    case 25: value25 = payload_int(value); return true;
    case 26: value26 = payload_int(value); return true;
    default: return false;
    }
}

bool spainter_animation::read_map(const clib::sdata_map* map) {
    return spainter::read_map(map) && read_map_ids(map, {25, 26});
}

bool spainter_component::set_value(unsigned id, const clib::sio_data& value) {
    if (spainter::set_value(id, value)) return true;
    switch (id) {
    case 25: loop = payload_bool(value); return true;
    case 26: start_frame = payload_int(value); return true;
    case 27: start_at_start = payload_bool(value); return true;
    case 28: repeat_count = payload_int(value); return true;
    default: return false;
    }
}

// Kept separate so the progress and richbox painters reuse ids 25–28 through
// spainter_component::read_map.
bool spainter_component::read_component_map(const clib::sdata_map* map) {
    return read_map_ids(map, {25, 26, 27, 28});
}

bool spainter_component::read_map(const clib::sdata_map* map) {
    return spainter::read_map(map) && read_component_map(map);
}

bool spainter_progress::set_value(unsigned id, const clib::sio_data& value) {
    // Inherits the component ids 25–28 and adds 30 and 31.
    if (spainter_component::set_value(id, value)) return true;
    switch (id) {
    case 30: value30 = payload_int(value); return true;
    case 31: value31 = payload_int(value); return true;
    default: return false;
    }
}

bool spainter_progress::read_map(const clib::sdata_map* map) {
    return spainter_component::read_map(map) && read_map_ids(map, {30, 31});
}

bool spainter_richbox::set_value(unsigned id, const clib::sio_data& value) {
    if (spainter_component::set_value(id, value)) return true;
    switch (id) {
    case 30: value30 = payload_int(value); return true;
    case 31: value31 = payload_int(value); return true;
    default: return false;
    }
}

bool spainter_richbox::read_map(const clib::sdata_map* map) {
    return spainter_component::read_map(map) && read_map_ids(map, {30, 31});
}

bool spainter_rectangle::set_value(unsigned id, const clib::sio_data& value) {
    if (spainter::set_value(id, value)) return true;
    switch (id) {
    case 25: fill_color = payload(value); return true;
    case 26: border_color = payload(value); return true;
    case 27: width = payload_int(value); return true;
    case 28: height = payload_int(value); return true;
    default: return false;
    }
}

bool spainter_rectangle::read_map(const clib::sdata_map* map) {
    return spainter::read_map(map) && read_map_ids(map, {25, 26, 27, 28});
}

// Returns a new painter that the caller owns, or null for a type code not listed.
spainter* create_painter(std::uint32_t type, sdata_library* library) {
    switch (type) {
    case sui_type_image: return new spainter_image(library);
    case sui_type_label: return new spainter_label(library);
    case sui_type_line: return new spainter_line(library);
    case sui_type_progress: return new spainter_progress(library);
    case sui_type_animation: return new spainter_animation(library);
    case sui_type_component: return new spainter_component(library);
    case sui_type_list: return new spainter_list(library);
    case sui_type_listview: return new spainter_listview(library);
    case sui_type_button: return new spainter_button(library);
    case sui_type_textbox: return new spainter_textbox(library);
    case sui_type_circle: return new spainter_circle(library);
    case sui_type_rectangle: return new spainter_rectangle(library);
    case sui_type_checkbox: return new spainter_checkbox(library);
    case sui_type_trackbar: return new spainter_trackbar(library);
    case sui_type_richbox: return new spainter_richbox(library);
    case sui_type_flop: return new spainter_flop(library);
    case sui_type_conveyor: return new spainter_conveyor(library);
    default: return nullptr;
    }
}

}  // namespace sui
