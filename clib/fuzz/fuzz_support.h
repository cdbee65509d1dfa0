#pragma once
// Helpers shared by the fuzz targets of every library.
#include "clib/snet/nparam.h"
#include "clib/snet/nstruct_manager.h"

namespace fuzz {

// A property that does not hold stops the run; libFuzzer keeps the input.
inline void check(bool ok) {
    if (!ok) __builtin_trap();
}

// Registers the structure `name` { v: int, kids: list of `name`,
// next: `name`, s: string }, which contains itself both ways, so a message
// holding it nests as deep as its input asks.
inline void add_self_containing_struct(const char* name) {
    using namespace clib::snet;
    nstruct* node = nstruct::create();
    node->set_name(name);
    node->add_param(nparam::make("v", ntype_int, 1, false));
    node->add_param(nparam::make("kids", ntype_struct, 2, true, name));
    node->add_param(nparam::make("next", ntype_struct, 3, false, name));
    node->add_param(nparam::make("s", ntype_string, 4, false));
    nstruct_manager::get_instance().add_struct(node);
    node->del_ref();
}

}  // namespace fuzz
