/*
 * Holds an indicator's thirteen numeric settings and fills them from sio data, and
 * spainter_indicate adds a nested painter under id 15. Settings start from a default table, and
 * ids 1–13 map to slots 0–12. Each slot takes a single byte or a full 32-bit value, as its width
 * entry says. load_sio applies whatever pairs a reader yields, while read_map needs all thirteen
 * ids and stops at the first one missing.
 */
#include "clib/sio/sdata_map.h"
#include "clib/sio/sio_data.h"
#include "sio_util.h"
#include "sui/data/spainter.h"

namespace sui {
namespace {

// Width of each setting in the map form: 1 byte (u8 / bool) or 4.
constexpr bool setting_is_byte[sindicate::setting_count] = {true,  true, true,  true,  false, false, true,
                                                            true,  false, false, true,  false, false};
constexpr std::uint32_t setting_default[sindicate::setting_count] = {2, 0, 180, 255, 400, 0, 255,
                                                                     180, 400, 0, 1, 10, 0};

}  // namespace

sindicate::sindicate() {
    for (unsigned i = 0; i < setting_count; ++i) settings[i] = setting_default[i];
}

// Id 13 maps to slot 12. Ids 0 and 14 or more are refused, which leaves them for
// spainter_indicate.
bool sindicate::set_value(unsigned id, const clib::sio_data& value) {
    if (id < 1 || id > setting_count) return false;
    settings[id - 1] = setting_is_byte[id - 1] ? detail::payload_byte(value) : detail::payload(value);
    return true;
}

bool sindicate::load_sio(clib::sdata_map_reader* reader) {
    if (!reader) return false;
    // Unknown ids are ignored, so this returns true for any non-null reader.
    detail::for_each_pair(reader, [this](unsigned id, const clib::sio_data& value) { set_value(id, value); });
    return true;
}

bool sindicate::read_map(const clib::sdata_map* map) {
    // The qualified call skips any override, so only the thirteen base settings are read here.
    return detail::for_each_id(map, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13},
                               [this](unsigned id, const clib::sio_data& value) { sindicate::set_value(id, value); });
}

void sindicate::copy_settings(const sindicate& other) {
    for (unsigned i = 0; i < setting_count; ++i) settings[i] = other.settings[i];
}

spainter_indicate::~spainter_indicate() { delete painter; }

// For id 15 the old painter is deleted first, so any failure leaves painter null. The value must
// be a list whose first item is the type code and whose second is the property map.
bool spainter_indicate::set_value(unsigned id, const clib::sio_data& value) {
    if (sindicate::set_value(id, value)) return true;
    if (id != 15) return false;
    delete painter;
    painter = nullptr;
    const std::vector<clib::sio_data_buf> items = detail::list_items(value);
    if (items.size() < 2) return false;
    painter = create_painter(detail::payload(items[0]) & 0xFF, library);
    if (!painter) return false;
    clib::ref_ptr<clib::sdata_map_reader> reader = detail::pair_reader(items[1]);
    if (!painter->load_sio(reader.get())) {
        delete painter;
        painter = nullptr;
        return false;
    }
    return true;
}

// The painter's type comes from id 4 inside the id-15 map, and that same map then supplies the
// painter's properties.
bool spainter_indicate::read_map(const clib::sdata_map* map) {
    if (!sindicate::read_map(map)) return false;
    const clib::sio_data* v = detail::find_id(map, 15);
    if (!v || !detail::is_map(*v)) return false;
    const clib::sio_data* code = detail::find_id(v->get_map(), 4);
    delete painter;
    painter = create_painter(code ? detail::payload_byte(*code) : 0, library);
    if (!painter) return false;
    if (!painter->read_map(v->get_map())) {
        delete painter;
        painter = nullptr;
        return false;
    }
    return true;
}

}  // namespace sui
