#pragma once
// The process-wide registry of structure descriptions, by name. Main thread
// only: background loads parse into private tables and register them on the
// main thread (see nmodule_manager.h).
#include <cstdint>

#include <boost/unordered_map.hpp>

#include "clib/memory/memory_allocator.h"
#include "clib/object/refobject.h"
#include "clib/snet/nfunction.h"

namespace clib {

class sistream;

namespace snet {

class nstruct_manager {
public:
    // The one registry, made on first use and destroyed at exit.
    static nstruct_manager& get_instance();

    // The structure of that name (lent), or null.
    nstruct* get_struct(const char* name) const;
    nstruct* get_struct(const clib::string& name) const;
    // Registers a structure under its name, taking a reference; a structure
    // of the same name is released. 0 for null or an empty name.
    int add_struct(nstruct* s);
    // Drops every structure.
    void clear();
    std::size_t size() const { return structs_.size(); }

    using struct_map = boost::unordered_map<clib::string, nstruct*, boost::hash<clib::string>>;
    // Every registered structure (lent).
    const struct_map& get_structs() const { return structs_; }

    // Reads a structure table (records: the record form, else the sio form)
    // and registers its structures. 0 when the table cannot be read to its
    // end; nothing is registered then.
    int load(sistream* in, bool records);

    // Parses a structure table without registering anything: each structure
    // read is appended to out with one reference. The table's count only
    // bounds the loop: the first structure that fails to read ends the
    // table, and the result is 0 (the structures before it stay in out).
    static int read_table(sistream* in, bool records, clib::vector<ref_ptr<nstruct>>& out);

    nstruct_manager(const nstruct_manager&) = delete;
    nstruct_manager& operator=(const nstruct_manager&) = delete;

private:
    nstruct_manager();
    ~nstruct_manager();

    struct_map structs_;
};

}  // namespace snet
}  // namespace clib
