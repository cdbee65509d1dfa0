#include "clib/net/sample_handle.h"

#include "clib/net/npackage.h"
#include "clib/net/session.h"

namespace clib {

sample_handle::~sample_handle() { release_modules(); }

void sample_handle::on_connect(session*) {}
void sample_handle::on_close(session*) {}
void sample_handle::on_error(session*, std::uint32_t) {}
void sample_handle::on_send_empty(session*) {}

void sample_handle::on_timeout(session* s) {
    if (s) s->close();
}

void sample_handle::on_package(session* s, npackage* package) {
    if (!package) return;
    npackage_header* header = package->get_header();
    if (!header) return;
    nmodule* module = find_module(header->get_message_id());
    if (module) module->on_package(s, package);
}

int sample_handle::init() { return 1; }

void sample_handle::release_modules() {
    // Swap the map out first: a module's destructor may call back into the
    // handle.
    std::map<section, nmodule*> modules;
    modules.swap(modules_);
    for (auto& entry : modules)
        if (entry.second) entry.second->del_ref();
}

int sample_handle::add_module(nmodule* module) {
    if (!module) return 0;
    const section key = module->get_section();
    if (!key.is_valid()) return 0;
    // The registered sections never overlap one another, so the ones that
    // overlap the new section form one contiguous run of the map.
    auto range = modules_.equal_range(key);
    for (auto it = range.first; it != range.second;) {
        nmodule* old = it->second;
        it = modules_.erase(it);
        if (old) old->del_ref();
    }
    modules_.emplace(key, module);
    return 1;
}

nmodule* sample_handle::find_module(std::uint32_t id) const {
    auto it = modules_.find(section(id));
    return it == modules_.end() ? nullptr : it->second;
}

}  // namespace clib
