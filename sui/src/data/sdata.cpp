/*
 * Loads element records for each widget kind from three sources: a key-value reader, an sdata_map
 * looked up by numeric id, and a stream of fields in a fixed order. Values are handed to
 * detail::apply with a numeric id. Each set_value override tries its base's ids first and handles
 * its own only when the base returns false, so ids 1 to 16 are common to every kind and ids from
 * 18 up differ by kind. create_element maps a type code to the matching record class.
 */
#include "sui/data/sdata.h"

#include "clib/sio/sdata_map.h"
#include "clib/sio/sio_data.h"
#include "clib/stream/sstream.h"
#include "sio_util.h"
#include "sui/data/sdata_library.h"
#include "sui/data/spainter.h"
#include "sui/texture/stexture.h"

namespace sui {

using detail::apply;
using detail::payload;
using detail::payload_bool;
using detail::payload_byte;
using detail::payload_float;
using detail::payload_int;

namespace {

// Ids 8 to 16 name the nine common script strings; any other id gives nullptr, which set_value
// takes to mean the id is not one of its own.
std::string* common_script(sdata& r, unsigned id) {
    switch (id) {
    case 8: return &r.script_begin;
    case 9: return &r.script_cancel;
    case 10: return &r.script_move;
    case 11: return &r.script_end;
    case 12: return &r.script_drag_start;
    case 13: return &r.script_drag_cancel;
    case 14: return &r.script_drag_enter;
    case 15: return &r.script_drag_out;
    case 16: return &r.script_drag_end;
    default: return nullptr;
    }
}

}  // namespace

// ---- sdata -------------------------------------------------------------------

sdata::sdata(std::uint32_t type, sdata_library* library) : type(type), library(library) {}

sdata::~sdata() = default;

void sdata::set_name(const char* text) {
    if (text) name = text;
}

// Returns false for any id that is not common to all kinds, which is how each subclass override
// learns to try its own ids.
bool sdata::set_value(unsigned id, const clib::sio_data& value) {
    switch (id) {
    case 1: name = value.get_string(); return true;
    case 2: width = payload_int(value); return true;
    case 3: height = payload_int(value); return true;
    case 4: offset_x = payload_int(value); return true;
    case 5: offset_y = payload_int(value); return true;
    case 6: touch_event = payload_bool(value); return true;
    case 7: drag_event = payload_bool(value); return true;
    default:
        if (std::string* script = common_script(*this, id)) {
            *script = value.get_string();
            return true;
        }
        return false;
    }
}

bool sdata::load_sio(clib::sdata_map_reader* reader) {
    if (!reader) return false;
    // Every pair goes to apply whatever apply returns, so any non-null reader loads successfully,
    // even one full of unknown ids.
    detail::for_each_pair(reader, [this](unsigned id, const clib::sio_data& value) { apply(*this, id, value); });
    return true;
}

bool sdata::read_map_ids(const clib::sdata_map* map, std::initializer_list<unsigned> ids) {
    return detail::for_each_id(map, ids, [this](unsigned id, const clib::sio_data& value) { apply(*this, id, value); });
}

bool sdata::read_map(const clib::sdata_map* map) {
    // Id 17 is absent from the common ids, and every kind's own ids start at 18.
    return read_map_ids(map, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
}

// The stream carries no ids: the name comes first, then four 32-bit ints for ids 2 to 5, two bools
// for 6 and 7, and nine strings for the scripts. The first failed read or rejected apply returns
// false, and fields set before it stay set.
bool sdata::read(clib::sistream* s) {
    if (!s) return false;
    std::string text;
    auto read_text = [&](unsigned id) {
        // text is reused for every string and cleared first, so a failed read cannot carry the
        // previous string into the next apply.
        text.clear();
        if (!s->read_string(text)) return false;
        return apply(*this, id, clib::sio_data(text));
    };
    auto read_i32 = [&](unsigned id) {
        std::int32_t v = 0;
        return s->read_int(&v) && apply(*this, id, clib::sio_data(v));
    };
    auto read_flag = [&](unsigned id) {
        bool v = false;
        return s->read_bool(&v) && apply(*this, id, clib::sio_data(v));
    };
    if (!read_text(1)) return false;
    for (unsigned id = 2; id <= 5; ++id)
        if (!read_i32(id)) return false;
    if (!read_flag(6) || !read_flag(7)) return false;
    for (unsigned id = 8; id <= 16; ++id)
        if (!read_text(id)) return false;
    return true;
}

// ---- image -------------------------------------------------------------------

sdata_image::~sdata_image() {
    // Releases the reference that set_value took on the library's texture.
    if (texture) texture->del_ref();
}

bool sdata_image::set_value(unsigned id, const clib::sio_data& value) {
    if (sdata::set_value(id, value)) return true;
    switch (id) {
    case 18: {
        // The library's texture must exist already (RESS before ELEM).
        const std::uint16_t index = value.get_ushort();
        // With no library, or an index the library lacks, texture and texture_index stay
        // unchanged, but the id still counts as taken.
        stexture* found = library ? library->get_texture_at(index) : nullptr;
        if (found) {
            // add_ref comes before del_ref, so setting the same texture again never drops its
            // count to zero.
            found->add_ref();
            if (texture) texture->del_ref();
            texture = found;
            texture_index = index;
        }
        return true;
    }
    case 19: src_x = payload_int(value); return true;
    case 20: src_y = payload_int(value); return true;
    case 21: src_width = payload_int(value); return true;
    case 22: src_height = payload_int(value); return true;
    default: return false;
    }
}

bool sdata_image::read_map(const clib::sdata_map* map) {
    // Short-circuits: when the common read fails, ids 18 to 22 are not read at all.
    return sdata::read_map(map) && read_map_ids(map, {18, 19, 20, 21, 22});
}

// ---- label -------------------------------------------------------------------

bool sdata_label::set_value(unsigned id, const clib::sio_data& value) {
    if (sdata::set_value(id, value)) return true;
    switch (id) {
    case 18: font_name = value.get_string(); return true;
    case 19: font_size = payload_float(value); return true;
    case 20: value20 = payload_bool(value); return true;
    case 21: font_color = payload(value); return true;
    case 22: layout = payload_byte(value); return true;
    case 23: value23 = payload(value); return true;
    case 24: multi_line = payload_bool(value); return true;
    case 25: border_color = payload(value); return true;
    case 26: border_weight = payload_float(value); return true;
    default: return false;
    }
}

bool sdata_label::read_map(const clib::sdata_map* map) {
    return sdata::read_map(map) && read_map_ids(map, {18, 19, 20, 21, 22, 23, 24, 25, 26});
}

bool sdata_textbox::set_value(unsigned id, const clib::sio_data& value) {
    // Label ids 1 to 26 are tried first; the textbox's own ids start at 28, so 27 is skipped.
    if (sdata_label::set_value(id, value)) return true;
    switch (id) {
    case 28: max_length = value.get_ushort(); return true;
    // Any nonzero byte turns password mode on.
    case 29: password = payload_byte(value) != 0; return true;
    case 30: multi_line_input = payload_bool(value); return true;
    case 31: value31 = payload_byte(value); return true;
    default: return false;
    }
}

bool sdata_textbox::read_map(const clib::sdata_map* map) {
    return sdata_label::read_map(map) && read_map_ids(map, {28, 29, 30, 31});
}

// ---- animation ---------------------------------------------------------------

bool sdata_animation::set_value(unsigned id, const clib::sio_data& value) {
    if (sdata::set_value(id, value)) return true;
    switch (id) {
    case 18: value18 = value.get_ushort(); return true;
    case 19: value19 = value.get_string(); return true;
    default: return false;
    }
}

bool sdata_animation::read_map(const clib::sdata_map* map) {
    return sdata::read_map(map) && read_map_ids(map, {18, 19});
}

bool sdata_animation::read(clib::sistream* s) {
    if (!sdata::read(s)) return false;
    std::uint16_t a = 0;
    std::string b;
    // Both extra fields are read before either one is applied, so a stream cut short sets neither.
    if (!s->read_ushort(&a) || !s->read_string(b)) return false;
    apply(*this, 18, clib::sio_data(a));
    apply(*this, 19, clib::sio_data(b));
    return true;
}

// ---- conveyor ----------------------------------------------------------------

bool sdata_conveyor::set_value(unsigned id, const clib::sio_data& value) {
    if (sdata::set_value(id, value)) return true;
    switch (id) {
    case 18: speed = payload_int(value); return true;
    case 19: value19 = value.get_char(); return true;
    default: return false;
    }
}

bool sdata_conveyor::read_map(const clib::sdata_map* map) {
    return sdata::read_map(map) && read_map_ids(map, {18, 19});
}

bool sdata_conveyor::read(clib::sistream* s) {
    if (!sdata::read(s)) return false;
    std::int32_t a = 0;
    char b = 0;
    // As with animation, both trailing fields must be read before either is applied.
    if (!s->read_int(&a) || !s->read_char(&b)) return false;
    apply(*this, 18, clib::sio_data(a));
    apply(*this, 19, clib::sio_data(b));
    return true;
}

// ---- factory -----------------------------------------------------------------

sdata* create_element(std::uint32_t type, sdata_library* library) {
    // sui_type_progress builds an sdata_process; a type with no record class gives nullptr.
    switch (type) {
    case sui_type_image: return new sdata_image(library);
    case sui_type_label: return new sdata_label(library);
    case sui_type_line: return new sdata_line(library);
    case sui_type_progress: return new sdata_process(library);
    case sui_type_animation: return new sdata_animation(library);
    case sui_type_component: return new sdata_component(library);
    case sui_type_list: return new sdata_list(library);
    case sui_type_listview: return new sdata_listview(library);
    case sui_type_button: return new sdata_button(library);
    case sui_type_textbox: return new sdata_textbox(library);
    case sui_type_circle: return new sdata_circle(library);
    case sui_type_rectangle: return new sdata_rectangle(library);
    case sui_type_checkbox: return new sdata_checkbox(library);
    case sui_type_trackbar: return new sdata_trackbar(library);
    case sui_type_richbox: return new sdata_richbox(library);
    case sui_type_flop: return new sdata_flop(library);
    case sui_type_conveyor: return new sdata_conveyor(library);
    default: return nullptr;
    }
}

}  // namespace sui
