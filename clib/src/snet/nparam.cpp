/*
 * Describes one parameter and an ordered list of them, each readable and writable in two forms.
 * One form is a fixed binary record: name, type name, type and array as 16-bit values, id, and
 * flag. The other is an sio map keyed 0 to 5. The container stores its list as a list of such maps
 * under key 0 of its own map, and finds parameters by name or id with a linear scan that returns
 * the first match.
 */
#include "clib/snet/nparam.h"

#include <cstring>

#include "clib/sio/sdata_map.h"
#include "clib/sio/sio_list.h"
#include "clib/stream/sstream.h"
#include "sio_walk.h"

namespace clib {
namespace snet {

// ---- nparam ------------------------------------------------------------------

nparam nparam::make(const char* name, std::uint32_t type, std::int32_t id, bool array, const char* type_name) {
    nparam p;
    p.name = name;
    p.type = type;
    p.id = id;
    // Stores narray_mode for true and 0 for false; flag keeps its default.
    p.array = array ? narray_mode : 0;
    p.type_name = type_name;
    return p;
}

int nparam::read(sistream* in) {
    if (!in) return 0;
    // Reads into a temporary, so *this is unchanged when any field fails.
    nparam p;
    std::uint16_t t = 0, a = 0;
    if (!in->read_string(p.name) || !in->read_string(p.type_name) || !in->read_ushort(&t) ||
        !in->read_ushort(&a) || !in->read_int(&p.id) || !in->read_bool(&p.flag))
        return 0;
    // Only 16 bits are read, so type and array range from 0 to 65535.
    p.type = t;
    p.array = a;
    *this = std::move(p);
    return 1;
}

int nparam::write(sostream* out) const {
    if (!out) return 0;
    // type and array are cut to 16 bits, matching read; a type of 70000 reads back as 4464.
    return out->write_string(name) && out->write_string(type_name) &&
                   out->write_ushort(static_cast<std::uint16_t>(type)) &&
                   out->write_ushort(static_cast<std::uint16_t>(array)) && out->write_int(id) &&
                   out->write_bool(flag)
               ? 1
               : 0;
}

void nparam::set_value(std::uint32_t key, const sio_data& value) {
    // Keys match save_sio's numbering; unknown keys are ignored.
    switch (key) {
        case 0: name = detail::to_clib(value.get_string()); break;
        case 1: type_name = detail::to_clib(value.get_string()); break;
        case 2: type = value.get_uint(); break;
        case 3: array = value.get_uint(); break;
        case 4: id = value.get_int(); break;
        case 5: flag = value.get_bool(); break;
        default: break;
    }
}

int nparam::save_sio(sdata_map_writer* out) const {
    if (!out) return 0;
    // Stops at the first failed add, returning 0 with earlier pairs already in out.
    return out->add(sio_data(0), sio_data(name)) && out->add(sio_data(1), sio_data(type_name)) &&
                   out->add(sio_data(2), sio_data(static_cast<int>(type))) &&
                   out->add(sio_data(3), sio_data(static_cast<int>(array))) && out->add(sio_data(4), sio_data(id)) &&
                   out->add(sio_data(5), sio_data(flag))
               ? 1
               : 0;
}

// ---- nparam_container --------------------------------------------------------------

int nparam_container::save_sio(sdata_map_writer* out) const {
    if (!out) return 0;
    // Each parameter is saved as its own map in a list stored under key 0, which is the only key
    // set_value reads.
    ref_ptr<sio_list_writer> list = ref_ptr<sio_list_writer>::adopt(sio_list_writer::create());
    for (const nparam& p : params_) {
        ref_ptr<sdata_map_writer> field = ref_ptr<sdata_map_writer>::adopt(sdata_map_writer::create());
        if (!p.save_sio(field.get()) || !list->add(sio_data(static_cast<sdata_map*>(field.get())))) return 0;
    }
    return out->add(sio_data(0), sio_data(static_cast<sio_list*>(list.get())));
}

int nparam_container::load_sio(sdata_map_reader* in) {
    if (!in) return 0;
    sio_data_buf map;
    map = static_cast<sdata_map*>(in);
    return detail::for_each_pair(map, [this](const sio_data& key, const sio_data& value) {
        // Integer keys other than 0 are accepted and ignored, since set_value returns 1 for them.
        if (!detail::is_integer_tag(key.get_tag())) return true;  // not a key of ours
        return set_value(key.get_uint(), value) != 0;
    });
}

int nparam_container::write(sostream* out) const {
    // Writes the count first, then that many records in list order.
    if (!out || !out->write_uint(static_cast<std::uint32_t>(params_.size()))) return 0;
    for (const nparam& p : params_)
        if (!p.write(out)) return 0;
    return 1;
}

int nparam_container::read(sistream* in) {
    // Cleared first, so a failed read leaves only the parameters read before the failure.
    params_.clear();
    std::uint32_t count = 0;
    if (!in || !in->read_uint(&count)) return 0;
    // The count is not trusted for a reservation: every field read consumes
    // bytes, so a damaged count ends at the first field that fails.
    for (std::uint32_t i = 0; i < count; ++i) {
        nparam p;
        if (!p.read(in)) return 0;
        params_.push_back(std::move(p));
    }
    return 1;
}

int nparam_container::set_value(std::uint32_t key, const sio_data& value) {
    // Every key other than 0 is accepted and ignored.
    if (key != 0) return 1;
    return load_param_list(value);
}

// Each element must be a map. Its integer keys are passed to nparam::set_value, which drops
// unknown ones. An element that is not a map stops the walk with 0, keeping the parameters already
// added.
int nparam_container::load_param_list(const sio_data& list) {
    params_.clear();
    return detail::for_each_element(list, [this](const sio_data& element) {
        nparam p;
        const int ok = detail::for_each_pair(element, [&p](const sio_data& key, const sio_data& value) {
            if (detail::is_integer_tag(key.get_tag())) p.set_value(key.get_uint(), value);
            return true;
        });
        if (!ok) return false;
        params_.push_back(std::move(p));
        return true;
    });
}

// Copies the first parameter with that name; out is untouched when there is none.
int nparam_container::get_param(const char* name, nparam& out) const {
    const nparam* p = find_param(name);
    if (!p) return 0;
    out = *p;
    return 1;
}

int nparam_container::get_param(std::int32_t id, nparam& out) const {
    const nparam* p = find_param(id);
    if (!p) return 0;
    out = *p;
    return 1;
}

const nparam* nparam_container::find_param(const char* name) const {
    // Null yields nullptr. Otherwise it finds the first parameter whose name has the same length
    // and bytes as name.
    if (!name) return nullptr;
    const std::size_t n = std::strlen(name);
    for (const nparam& p : params_)
        if (p.name.size() == n && std::memcmp(p.name.data(), name, n) == 0) return &p;
    return nullptr;
}

const nparam* nparam_container::find_param(std::int32_t id) const {
    // Returns the first parameter with that id, or nullptr.
    for (const nparam& p : params_)
        if (p.id == id) return &p;
    return nullptr;
}

}  // namespace snet
}  // namespace clib
