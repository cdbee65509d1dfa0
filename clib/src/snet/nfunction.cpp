/*
 * Implements the message, struct and module definitions that drive body encoding. Each can be
 * stored either as an sio map with integer keys (save_sio and set_value) or as a fixed-order
 * stream (write and read). nfunction and nstruct handle their own keys and fields and pass the
 * rest to nparam_container. nmodule keeps counted references to its nfunctions, one per name,
 * finds them by message id or name, and hands matching incoming packages to a receiver.
 */
#include "clib/snet/nfunction.h"

#include <cstring>

#include "clib/net/npackage.h"
#include "clib/sio/sdata_map.h"
#include "clib/sio/sio_list.h"
#include "clib/snet/niprocess.h"
#include "clib/stream/sstream.h"
#include "sio_walk.h"

namespace clib {
namespace snet {

namespace {

// Compares by length, then by bytes. b must not be null because strlen reads it.
bool same_name(const clib::string& a, const char* b) {
    const std::size_t n = std::strlen(b);
    return a.size() == n && std::memcmp(a.data(), b, n) == 0;
}

}  // namespace

// ---- nfunction ---------------------------------------------------------------

int nfunction::set_value(std::uint32_t key, const sio_data& value) {
    // Keys 2 to 4 match those written by save_sio, and any other key goes to nparam_container.
    switch (key) {
        case 2: name_ = detail::to_clib(value.get_string()); return 1;
        case 3: message_id_ = value.get_int(); return 1;
        case 4: flag_ = value.get_bool(); return 1;
        default: return nparam_container::set_value(key, value);
    }
}

int nfunction::save_sio(sdata_map_writer* out) const {
    if (!out || !nparam_container::save_sio(out)) return 0;
    return out->add(sio_data(2), sio_data(name_)) && out->add(sio_data(3), sio_data(message_id_)) &&
                   out->add(sio_data(4), sio_data(flag_))
               ? 1
               : 0;
}

// Field order here must match read exactly.
int nfunction::write(sostream* out) const {
    return nparam_container::write(out) && out->write_string(name_) && out->write_int(message_id_) &&
                   out->write_bool(flag_)
               ? 1
               : 0;
}

// The fields are read into locals so a failed read leaves name, id and flag untouched, though the
// base part may already have changed.
int nfunction::read(sistream* in) {
    if (!nparam_container::read(in)) return 0;
    clib::string name;
    std::int32_t id = 0;
    bool flag = false;
    if (!in->read_string(name) || !in->read_int(&id) || !in->read_bool(&flag)) return 0;
    name_ = std::move(name);
    message_id_ = id;
    flag_ = flag;
    return 1;
}

// ---- nstruct -----------------------------------------------------------------

int nstruct::save_sio(sdata_map_writer* out) const {
    if (!out || !nparam_container::save_sio(out)) return 0;
    return out->add(sio_data(2), sio_data(name_)) && out->add(sio_data(3), sio_data(note_)) ? 1 : 0;
}

int nstruct::set_value(std::uint32_t key, const sio_data& value) {
    switch (key) {
        case 2: name_ = detail::to_clib(value.get_string()); return 1;
        case 3: note_ = detail::to_clib(value.get_string()); return 1;
        default: return nparam_container::set_value(key, value);
    }
}

int nstruct::write(sostream* out) const {
    return nparam_container::write(out) && out->write_string(name_) && out->write_string(note_) ? 1 : 0;
}

// Reads into locals for the same reason as nfunction::read, so name and note change only after
// both strings are read.
int nstruct::read(sistream* in) {
    if (!nparam_container::read(in)) return 0;
    clib::string name, note;
    if (!in->read_string(name) || !in->read_string(note)) return 0;
    name_ = std::move(name);
    note_ = std::move(note);
    return 1;
}

// ---- nmodule -----------------------------------------------------------------

nmodule::~nmodule() {
    // Releases the references taken in add_function.
    for (nfunction* f : functions_) f->del_ref();
}

// A linear scan where the first function with that id wins.
nfunction* nmodule::find_function(std::uint32_t message_id) const {
    for (nfunction* f : functions_)
        if (static_cast<std::uint32_t>(f->get_message_id()) == message_id) return f;
    return nullptr;
}

nfunction* nmodule::find_function(const char* name) const {
    if (!name) return nullptr;
    for (nfunction* f : functions_)
        if (same_name(f->get_name(), name)) return f;
    return nullptr;
}

// The new reference is taken before any release, so re-adding the same object cannot free it. Only
// the first function with the same name is removed, and the newcomer goes to the end of the list.
int nmodule::add_function(nfunction* message) {
    if (!message) return 0;
    message->add_ref();
    for (auto it = functions_.begin(); it != functions_.end(); ++it) {
        if ((*it)->get_name() == message->get_name()) {
            nfunction* old = *it;
            functions_.erase(it);
            old->del_ref();
            break;
        }
    }
    functions_.push_back(message);
    return 1;
}

// Packages whose id matches no function are dropped without calling the receiver.
void nmodule::on_package(session* s, npackage* package, std::uint32_t message_id, niprocess* receiver) {
    if (!receiver) return;
    nfunction* message = find_function(message_id);
    if (message) receiver->on_message(s, package, message_id, this, message);
}

// The function count is written before the functions so read knows how many follow.
int nmodule::write(sostream* out) const {
    if (!out || !out->write_string(name_) || !out->write_uint(lower_id_) || !out->write_uint(upper_id_) ||
        !out->write_uint(static_cast<std::uint32_t>(functions_.size())))
        return 0;
    for (const nfunction* f : functions_)
        if (!f->write(out)) return 0;
    return 1;
}

// Name and id range are assigned before functions are read, so a failure partway keeps them and
// any functions already added.
int nmodule::read(sistream* in) {
    clib::string name;
    std::uint32_t lower = 0, upper = 0, count = 0;
    if (!in || !in->read_string(name) || !in->read_uint(&lower) || !in->read_uint(&upper) ||
        !in->read_uint(&count))
        return 0;
    name_ = std::move(name);
    lower_id_ = lower;
    upper_id_ = upper;
    // The count only bounds the loop; the first message that fails ends it.
    for (std::uint32_t i = 0; i < count; ++i) {
        // adopt takes over the reference from create, and add_function takes the module's own.
        ref_ptr<nfunction> f = ref_ptr<nfunction>::adopt(nfunction::create());
        if (!f->read(in)) return 0;
        add_function(f.get());
    }
    return 1;
}

// Functions go as a list of maps under key 3, beside keys 0 to 2, matching set_value's keys.
int nmodule::save_sio(sdata_map_writer* out) const {
    if (!out) return 0;
    ref_ptr<sio_list_writer> list = ref_ptr<sio_list_writer>::adopt(sio_list_writer::create());
    for (const nfunction* f : functions_) {
        ref_ptr<sdata_map_writer> m = ref_ptr<sdata_map_writer>::adopt(sdata_map_writer::create());
        if (!f->save_sio(m.get()) || !list->add(sio_data(static_cast<sdata_map*>(m.get())))) return 0;
    }
    return out->add(sio_data(0), sio_data(name_)) && out->add(sio_data(1), sio_data(lower_id_)) &&
                   out->add(sio_data(2), sio_data(upper_id_)) &&
                   out->add(sio_data(3), sio_data(static_cast<sio_list*>(list.get())))
               ? 1
               : 0;
}

int nmodule::load_sio(sdata_map_reader* in) {
    if (!in) return 0;
    sio_data_buf map;
    map = static_cast<sdata_map*>(in);
    // Non-integer keys are skipped, and the walk stops at the first key that set_value rejects.
    return detail::for_each_pair(map, [this](const sio_data& key, const sio_data& value) {
        if (!detail::is_integer_tag(key.get_tag())) return true;
        return set_value(key.get_uint(), value) != 0;
    });
}

int nmodule::set_value(std::uint32_t key, const sio_data& value) {
    switch (key) {
        case 0: name_ = detail::to_clib(value.get_string()); return 1;
        case 1: lower_id_ = value.get_uint(); return 1;
        case 2: upper_id_ = value.get_uint(); return 1;
        // Each element is a map of nfunction keys. A failing element ends the list, and functions
        // added before it remain.
        case 3:
            return detail::for_each_element(value, [this](const sio_data& element) {
                ref_ptr<nfunction> f = ref_ptr<nfunction>::adopt(nfunction::create());
                const int ok = detail::for_each_pair(element, [&f](const sio_data& k, const sio_data& v) {
                    if (!detail::is_integer_tag(k.get_tag())) return true;
                    return f->set_value(k.get_uint(), v) != 0;
                });
                if (!ok) return false;
                add_function(f.get());
                return true;
            });
        // Unknown keys are accepted and ignored.
        default: return 1;
    }
}

}  // namespace snet
}  // namespace clib
