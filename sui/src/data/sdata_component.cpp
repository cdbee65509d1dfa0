// Component records and the kinds built on them: frames of painters, the
// progress track, list indicators, and the flop's own values.
#include "clib/sio/sdata_map.h"
#include "clib/sio/sio_data.h"
#include "sio_util.h"
#include "sui/data/sdata.h"
#include "sui/data/spainter.h"

namespace sui {

using detail::payload;
using detail::payload_bool;
using detail::payload_byte;
using detail::payload_float;
using detail::payload_int;

namespace {

// A painter from a map-form painter map (type code under key 4).
spainter* painter_from_map(const clib::sdata_map* map, sdata_library* library) {
    // Key 4 of the painter map holds its type code; when the key is missing, 0 is passed to
    // create_painter.
    const clib::sio_data* code = detail::find_id(map, 4);
    spainter* painter = create_painter(code ? payload_byte(*code) : 0, library);
    if (!painter) return nullptr;
    // A failed read deletes the half-built painter, so callers see only nullptr.
    if (!painter->read_map(map)) {
        delete painter;
        return nullptr;
    }
    return painter;
}

// A painter from a pair-form (type code, pair map) couple.
spainter* painter_from_pairs(const clib::sio_data& code, const clib::sio_data& map, sdata_library* library,
                             bool& failed) {
    failed = false;
    // Only the low byte of the code counts: for example, 0x105 selects painter type 5.
    spainter* painter = create_painter(payload(code) & 0xFF, library);
    if (!painter) {
        failed = true;
        return nullptr;
    }
    // pair_reader wraps the map so that load_sio can walk it as key-value pairs.
    clib::ref_ptr<clib::sdata_map_reader> reader = detail::pair_reader(map);
    if (!painter->load_sio(reader.get())) {
        delete painter;
        failed = true;
        return nullptr;
    }
    return painter;
}

}  // namespace

// ---- frames ------------------------------------------------------------------

sdata_component_frame::~sdata_component_frame() {
    for (spainter* p : painters) delete p;
}

// Pairs are skipped until key 25 is found; a reader with no key 25 fails the frame. A value under
// 25 that is not a list gives an empty frame that still succeeds.
bool sdata_component_frame::load_sio(clib::sdata_map_reader* reader) {
    if (!reader) return false;
    clib::sio_data key;
    clib::sio_data_buf value;
    bool found = false;
    while (reader->get_index() < reader->get_count() && reader->next(key, value)) {
        if (detail::is_integer(key) && key.to_int64() == 25) {
            found = true;
            break;
        }
    }
    if (!found) return false;
    if (!detail::is_list(value)) return true;
    const std::vector<clib::sio_data_buf> items = detail::list_items(value);
    // The list alternates type code and painter map: items 0 and 1 make the first painter, 2 and 3
    // the next. A trailing odd item is ignored, and a pair whose second item is not a map is
    // skipped.
    for (std::size_t i = 0; i + 1 < items.size(); i += 2) {
        if (!detail::is_map(items[i + 1])) continue;
        bool failed = false;
        spainter* painter = painter_from_pairs(items[i], items[i + 1], library, failed);
        // Painters pushed before the failure stay in painters, and the destructor frees them.
        if (failed) return false;
        painters.push_back(painter);
    }
    return true;
}

bool sdata_component_frame::read_map(const clib::sdata_map* map) {
    const clib::sio_data* list = detail::find_id(map, 25);
    // Unlike load_sio, the map form fails when key 25 is missing or does not hold a list.
    if (!list || !detail::is_list(*list)) return false;
    for (const clib::sio_data_buf& item : detail::list_items(*list)) {
        if (!detail::is_map(item)) continue;
        spainter* painter = painter_from_map(item.get_map(), library);
        // One unreadable painter fails the whole frame.
        if (!painter) return false;
        painters.push_back(painter);
    }
    return true;
}

// ---- component ---------------------------------------------------------------

sdata_component::~sdata_component() {
    for (sdata_component_frame* f : frames) delete f;
}

bool sdata_component::set_value(unsigned id, const clib::sio_data& value) {
    if (sdata::set_value(id, value)) return true;
    switch (id) {
    case 18: frame_delay = payload_int(value); return true;
    case 19: loop = payload_bool(value); return true;
    case 20: start_frame = payload_int(value); return true;
    case 21: start_at_start = payload_bool(value); return true;
    case 22: repeat_count = payload_int(value); return true;
    case 23: {
        // A value that is not a list is accepted and adds no frames. Frames are appended without
        // clearing, so repeated calls add to the list.
        if (!detail::is_list(value)) return true;
        for (const clib::sio_data_buf& item : detail::list_items(value)) {
            if (!detail::is_map(item)) continue;
            auto* frame = new sdata_component_frame(library);
            clib::ref_ptr<clib::sdata_map_reader> reader = detail::pair_reader(item);
            // The failed frame is deleted and the id fails; frames read before it stay in the
            // list.
            if (!frame->load_sio(reader.get())) {
                delete frame;
                return false;
            }
            frames.push_back(frame);
        }
        return true;
    }
    default: return false;
    }
}

bool sdata_component::read_component_map(const clib::sdata_map* map) {
    // Ids 18 to 22 are read by lookup; 23 is read by hand because its frames must be read in map
    // form.
    if (!read_map_ids(map, {18, 19, 20, 21, 22})) return false;
    const clib::sio_data* list = detail::find_id(map, 23);
    if (!list || !detail::is_list(*list)) return false;
    // 23 is marked before its frames are read, so it stays marked even when a frame fails.
    present.mark(23);
    for (const clib::sio_data_buf& item : detail::list_items(*list)) {
        if (!detail::is_map(item)) continue;
        auto* frame = new sdata_component_frame(library);
        if (!frame->read_map(item.get_map())) {
            delete frame;
            return false;
        }
        frames.push_back(frame);
    }
    return true;
}

bool sdata_component::read_map(const clib::sdata_map* map) {
    return sdata::read_map(map) && read_component_map(map);
}

// ---- progress and track bar --------------------------------------------------

sdata_process::~sdata_process() { delete track_painter; }

bool sdata_process::set_value(unsigned id, const clib::sio_data& value) {
    // Component ids come first, so the progress ids start at 25; 24 and 27 belong to neither.
    if (sdata_component::set_value(id, value)) return true;
    switch (id) {
    case 25: track_x = payload_int(value); return true;
    case 26: track_y = payload_int(value); return true;
    case 28: {
        // Any earlier track painter is freed first. A list shorter than two, a second item that is
        // not a map, or a painter that fails all leave track_painter null, yet the id still counts
        // as taken.
        delete track_painter;
        track_painter = nullptr;
        const std::vector<clib::sio_data_buf> items = detail::list_items(value);
        if (items.size() < 2 || !detail::is_map(items[1])) return true;
        bool failed = false;
        track_painter = painter_from_pairs(items[0], items[1], library, failed);
        return true;
    }
    default: return false;
    }
}

bool sdata_process::read_map(const clib::sdata_map* map) {
    if (!sdata_component::read_map(map) || !read_map_ids(map, {25, 26})) return false;
    const clib::sio_data* track = detail::find_id(map, 28);
    // Key 28 is required. A map value is read in map form; any other value goes through the pair
    // form in set_value.
    if (!track) return false;
    if (detail::is_map(*track)) {
        delete track_painter;
        // painter_from_map may return nullptr, and 28 is still marked present.
        track_painter = painter_from_map(track->get_map(), library);
        present.mark(28);
        return true;
    }
    if (set_value(28, *track)) present.mark(28);
    return true;
}

bool sdata_trackbar::set_value(unsigned id, const clib::sio_data& value) {
    if (sdata_process::set_value(id, value)) return true;
    if (id != 30) return false;
    value30 = payload_int(value);
    return true;
}

bool sdata_trackbar::read_map(const clib::sdata_map* map) {
    if (!sdata_process::read_map(map)) return false;
    const clib::sio_data* v = detail::find_id(map, 30);
    if (!v) return false;
    // Read directly from the map rather than through apply, then marked present; a missing key 30
    // fails the whole read.
    value30 = payload_byte(*v);
    present.mark(30);
    return true;
}

// ---- list and list view ------------------------------------------------------

sdata_list::~sdata_list() {
    // Indicators are reference-counted, so they are released rather than deleted.
    for (spainter_indicate*& indicator : indicators)
        if (indicator) indicator->del_ref();
}

bool sdata_list::set_value(unsigned id, const clib::sio_data& value) {
    if (sdata_component::set_value(id, value)) return true;
    switch (id) {
    case 25: direction = payload_byte(value); return true;
    case 26: gap_x = payload_int(value); return true;
    case 27: gap_y = payload_int(value); return true;
    // Ids 28 to 32 fill the five indicator slots in order, indicators[0] to indicators[4]; a value
    // that is not a map leaves the existing slot untouched.
    case 28: case 29: case 30: case 31: case 32: {
        if (!detail::is_map(value)) return true;
        spainter_indicate*& slot = indicators[id - 28];
        if (slot) slot->del_ref();
        slot = new spainter_indicate(library);
        clib::ref_ptr<clib::sdata_map_reader> reader = detail::pair_reader(value);
        // A failed load empties the slot rather than keep a half-read indicator.
        if (!slot->load_sio(reader.get())) {
            slot->del_ref();
            slot = nullptr;
        }
        return true;
    }
    case 33: value33 = payload_float(value); return true;
    case 34: value34 = payload_bool(value); return true;
    case 35: value35 = payload(value); return true;
    case 36: value36 = payload_bool(value); return true;
    case 37: page_size = payload(value); return true;
    case 38: max_overshoot = payload_int(value); return true;
    case 39: action_boundary = payload_int(value); return true;
    case 40: action_length = payload(value); return true;
    case 41: return_time = payload(value); return true;
    case 42: fling_time = payload(value); return true;
    case 43: bounded = payload_bool(value); return true;
    case 44: fling_factor = payload_float(value); return true;
    default: return false;
    }
}

bool sdata_list::read_list_map(const clib::sdata_map* map) {
    if (!read_map_ids(map, {25, 26, 27})) return false;
    // All five ids must be present. A value that is not a map empties its slot and is not marked;
    // a map that fails to read also empties the slot, but is still marked.
    for (unsigned id = 28; id <= 32; ++id) {
        const clib::sio_data* v = detail::find_id(map, id);
        if (!v) return false;
        spainter_indicate*& slot = indicators[id - 28];
        if (slot) slot->del_ref();
        slot = nullptr;
        if (!detail::is_map(*v)) continue;
        slot = new spainter_indicate(library);
        if (!slot->read_map(v->get_map())) {
            slot->del_ref();
            slot = nullptr;
        }
        present.mark(id);
    }
    // The twelve scalar list ids follow the indicators; their result is the result of the whole
    // list read.
    return read_map_ids(map, {33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44});
}

bool sdata_list::read_map(const clib::sdata_map* map) {
    return sdata_component::read_map(map) && read_list_map(map);
}

bool sdata_listview::set_value(unsigned id, const clib::sio_data& value) {
    if (sdata_list::set_value(id, value)) return true;
    switch (id) {
    case 46: rows = payload_int(value); return true;
    case 47: columns = payload_int(value); return true;
    default: return false;
    }
}

bool sdata_listview::read_map(const clib::sdata_map* map) {
    return sdata_list::read_map(map) && read_map_ids(map, {46, 47});
}

// ---- flop --------------------------------------------------------------------

bool sdata_flop::set_value(unsigned id, const clib::sio_data& value) {
    // The component's set_value runs first for every id, even the ones the flop then stores
    // itself, and its answer is kept in taken.
    const bool taken = sdata_component::set_value(id, value);
    // Ids 18 to 23 are the component's too; the flop keeps its own copy so a
    // file can set them.
    switch (id) {
    case 18: flop_a = payload_int(value); return true;
    case 19: flop_b = payload_int(value); return true;
    case 20: flop_c = payload_int(value); return true;
    case 21: flop_d = payload_int(value); return true;
    case 22: flop_e = payload_float(value); return true;
    // For 23 the component's answer is passed on, since its frame list can fail; the flop's copy
    // is stored either way.
    case 23: flop_f = payload_float(value); return taken;
    default: break;
    }
    // Other ids the component takes stop here, so 24 to 26 reach the flop's own switch only when
    // the component rejects them.
    if (taken) return true;
    switch (id) {
    case 24: value24 = payload_byte(value); return true;
    case 25: value25 = payload_byte(value); return true;
    case 26: value26 = payload_float(value); return true;
    default: return false;
    }
}

bool sdata_flop::read_map(const clib::sdata_map* map) {
    if (!sdata_component::read_map(map)) return false;
    // The map form requires every one of 18 to 23 and fills the flop's copies directly, after the
    // component read has stored its own.
    for (unsigned id = 18; id <= 23; ++id) {
        const clib::sio_data* v = detail::find_id(map, id);
        if (!v) return false;
        switch (id) {
        case 18: flop_a = payload_int(*v); break;
        case 19: flop_b = payload_int(*v); break;
        case 20: flop_c = payload_int(*v); break;
        case 21: flop_d = payload_int(*v); break;
        case 22: flop_e = payload_float(*v); break;
        case 23: flop_f = payload_float(*v); break;
        }
    }
    // The flop's three own ids come last.
    return read_map_ids(map, {24, 25, 26});
}

}  // namespace sui
