/*
 * Registry of struct descriptions by name, where the map owns one reference to each struct. A
 * struct added under an existing name replaces the old one and releases it. load reads a whole
 * table with the shared reader before adding any of it.
 */
#include "clib/snet/nstruct_manager.h"

#include <cstring>

#include "clib/sio/sdata_map.h"
#include "clib/sio/sio_list.h"
#include "clib/stream/sstream.h"
#include "sio_walk.h"

namespace clib {
namespace snet {

nstruct_manager& nstruct_manager::get_instance() {
    static nstruct_manager instance;
    return instance;
}

nstruct_manager::nstruct_manager() : structs_(11) {}

nstruct_manager::~nstruct_manager() { clear(); }

nstruct* nstruct_manager::get_struct(const clib::string& name) const {
    auto it = structs_.find(name);
    return it == structs_.end() ? nullptr : it->second;
}

nstruct* nstruct_manager::get_struct(const char* name) const {
    if (!name) return nullptr;
    return get_struct(clib::string(name));
}

// An empty name is refused. The new struct is referenced before the old one is released, so
// re-adding the same pointer keeps it alive.
int nstruct_manager::add_struct(nstruct* s) {
    if (!s || s->get_name().empty()) return 0;
    s->add_ref();
    auto it = structs_.find(s->get_name());
    if (it != structs_.end()) {
        nstruct* old = it->second;
        it->second = s;
        old->del_ref();
    } else {
        structs_.emplace(s->get_name(), s);
    }
    return 1;
}

void nstruct_manager::clear() {
    // The swap empties structs_ before any del_ref runs.
    struct_map structs;
    structs.swap(structs_);
    for (auto& entry : structs) entry.second->del_ref();
}

int nstruct_manager::load(sistream* in, bool records) {
    clib::vector<ref_ptr<nstruct>> table;
    // All or nothing: a table that fails partway adds none of its structs.
    if (!read_table(in, records, table)) return 0;
    for (auto& s : table) add_struct(s.get());
    return 1;
}

int nstruct_manager::read_table(sistream* in, bool records, clib::vector<ref_ptr<nstruct>>& out) {
    return detail::read_table(in, records, out);
}

}  // namespace snet
}  // namespace clib
