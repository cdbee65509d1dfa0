#pragma once
// Routing of received packages by message id. The id space is cut into
// sections (inclusive ranges of ids); each section is served by one module,
// and a package goes to the module whose section holds its id.
//
//   clib::sample_handle handle;
//   handle.add_module(new my_module(970, 999));  // the handle takes the reference
//   ... sessions made with &handle deliver their packages to my_module
//
// Everything here runs on the main thread (sessions call their handler from
// their process()); nothing is locked.
#include <cstdint>
#include <map>

#include "clib/net/ihandle.h"
#include "clib/object/refobject.h"

namespace clib {

class session;
class npackage;

// An inclusive range of message ids, stored as upper bound then lower bound.
// Ordering: x comes before y when x's upper bound is below y's lower bound,
// so overlapping sections are equivalent and the one-id section {id, id}
// finds the registered section that holds id. A section whose upper bound is
// below its lower bound is malformed: it is equivalent to every section, and
// the registries refuse it (it would break the map's ordering).
struct section {
    std::uint32_t upper = 0;
    std::uint32_t lower = 0;

    section() = default;
    section(std::uint32_t lower_id, std::uint32_t upper_id) : upper(upper_id), lower(lower_id) {}
    // The one-id section {id, id}.
    explicit section(std::uint32_t id) : upper(id), lower(id) {}

    bool is_valid() const { return upper >= lower; }
    bool contains(std::uint32_t id) const { return lower <= id && id <= upper; }
    bool overlaps(const section& o) const { return lower <= o.upper && o.lower <= upper; }

    bool operator<(const section& o) const { return is_valid() && o.is_valid() && upper < o.lower; }
};

// A module of a sample_handle: serves the ids of its section.
class nmodule : public refobject {
public:
    nmodule(std::uint32_t lower_id, std::uint32_t upper_id) : lower_id_(lower_id), upper_id_(upper_id) {}

    std::uint32_t get_lower_id() const { return lower_id_; }
    std::uint32_t get_upper_id() const { return upper_id_; }
    section get_section() const { return section(lower_id_, upper_id_); }

    // One received package whose id lies in the section (main thread). The
    // caller keeps its references on session and package.
    virtual void on_package(session* s, npackage* package) = 0;

protected:
    ~nmodule() override = default;

    std::uint32_t lower_id_;
    std::uint32_t upper_id_;
};

// A session handler that routes packages to modules by id. Other events do
// nothing, except a time-out, which closes the session. Derived handlers
// (such as the updater's) override the events they care about.
class sample_handle : public ihandle {
public:
    sample_handle() = default;
    ~sample_handle() override;  // release_modules()

    sample_handle(const sample_handle&) = delete;
    sample_handle& operator=(const sample_handle&) = delete;

    void on_connect(session* s) override;
    void on_close(session* s) override;
    // Looks up the section {id, id} of the header's message id and hands the
    // package to that module; packages of other ids (or without header) are
    // ignored.
    void on_package(session* s, npackage* package) override;
    void on_error(session* s, std::uint32_t bits) override;
    void on_send_empty(session* s) override;
    // Closes the session; its close event follows.
    void on_timeout(session* s) override;

    // Derived handlers register their modules here; 1.
    virtual int init();
    // Drops the reference of every registered module and empties the map.
    virtual void release_modules();

    // Registers module under its section, taking over the caller's reference
    // (no new one is taken). Every registered module whose section overlaps
    // the new one is removed and released first. 0 for null, or for a module
    // whose upper id is below its lower id (the caller keeps its reference
    // then); 1 otherwise.
    int add_module(nmodule* module);

    // The module whose section holds id (lent, no reference), or null.
    nmodule* find_module(std::uint32_t id) const;
    std::size_t get_module_count() const { return modules_.size(); }

private:
    std::map<section, nmodule*> modules_;
};

}  // namespace clib
