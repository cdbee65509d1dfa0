#pragma once
// The message schema's manager: loads message-description files, keeps the
// modules by their section of message ids, and is the session handler of
// every game session: it finds the module and message of each received
// package and hands them to the application's receiver (niprocess).
//
// Description file: optionally a 44-byte container header (version 1,
// kind 3, body size = the bytes after it; mode 2 scrambles the body), then
// the structure table and the module table, in one of two forms (see
// nparam.h and nfunction.h for the records):
//   records  u32 structure count, the structures; u32 module count, the
//            modules
//   sio      an sio list of structure maps, then an sio list of module maps
// Counts only bound the reading loops: the first record that fails to read
// ends its table, so a damaged file fails quickly whatever its counts say.
//
// Threads: everything runs on the main thread. A background load
// (asyc_load_des) reads and parses the file on the task worker into private
// tables; the task's completion registers them on the main thread, so the
// maps are never touched by two threads.
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "clib/memory/memory_allocator.h"
#include "clib/net/ihandle.h"
#include "clib/net/sample_handle.h"
#include "clib/object/refobject.h"
#include "clib/snet/nfunction.h"

namespace clib {

class sistream;

namespace snet {

class niprocess;

// The tables of one description file, parsed and not yet registered. Each
// entry holds one reference.
struct des_tables {
    clib::vector<ref_ptr<nstruct>> structs;
    clib::vector<ref_ptr<nmodule>> modules;
    bool structs_ok = false;  // the structure table was read to its end
    bool modules_ok = false;  // the module table was read to its end
};

class nmodule_manager : public ihandle {
public:
    // The one manager, made on first use and destroyed at exit.
    static nmodule_manager& get_instance();

    // The receiver of messages and events; takes a reference on the new one
    // (null allowed) and drops the previous one.
    void set_process(niprocess* receiver);
    niprocess* get_process() const { return receiver_; }

    // The module whose section holds the id (lent), or null.
    nmodule* find_module(std::uint32_t message_id) const;
    // The module and message of an id together; null when either is missing.
    nfunction* find_function(std::uint32_t message_id, nmodule** module = nullptr) const;
    std::size_t get_module_count() const { return modules_.size(); }
    const std::map<section, nmodule*>& get_modules() const { return modules_; }

    // Loads one description file now (main thread): the file of that name
    // (write path, then read path), else the entry of that name in "res.dat".
    // records selects the record form, false the sio form. Structures are
    // registered when their table reads whole; then the modules read before
    // any failure. 1 when both tables were read whole, else 0 (also for a
    // null name or a missing file).
    int load_des(const char* name, bool records);

    // Starts a background load; returns 0 in every case. A null or empty
    // name does nothing. While a load runs, further requests wait in a queue
    // and start one after another, in order; each file's tables are
    // registered on the main thread by taskmanager::update. When no worker
    // thread can be had, the file is loaded at once instead.
    int asyc_load_des(const char* name, bool records);
    // A background load is running or waiting.
    bool is_loading() const;

    // Registers a module under its section, taking a reference; every module
    // whose section overlaps it is removed and released. 0 for null or for a
    // section whose upper id is below its lower id.
    int add_module(nmodule* module);
    // Registers parsed tables: the structures when their table was read
    // whole, then the modules. The result of load_des for these tables.
    int register_tables(des_tables& tables);
    // Drops every module.
    void release_modules();

    // Reads a file's tables without registering anything (any thread).
    // 0 when the file is missing or a table could not be read whole.
    static int parse_des(const char* name, bool records, des_tables& out);
    // The same over the bytes of a file (a container header is checked and
    // a scrambled body restored in a private copy).
    static int parse_des_data(const std::uint8_t* data, std::size_t size, bool records, des_tables& out);
    // Reads a module table (records or sio form) into out; the first module
    // that fails ends the table (0).
    static int read_module_table(sistream* in, bool records, clib::vector<ref_ptr<nmodule>>& out);

    // Session events, forwarded to the receiver when one is set (a time-out
    // does not close the session).
    void on_connect(session* s) override;
    void on_close(session* s) override;
    // Routes the package: module by the header's id, then the message by id,
    // then the receiver's on_message. Dropped silently when the session, the
    // package, its header, the receiver, the module or the message is
    // missing.
    void on_package(session* s, npackage* package) override;
    void on_error(session* s, std::uint32_t bits) override;
    void on_send_empty(session* s) override;
    void on_timeout(session* s) override;

    nmodule_manager(const nmodule_manager&) = delete;
    nmodule_manager& operator=(const nmodule_manager&) = delete;

    // Shared with the background load tasks, which may outlive a call.
    struct load_queue;

private:
    nmodule_manager();
    ~nmodule_manager() override;

    void start_next_load();

    std::map<section, nmodule*> modules_;
    niprocess* receiver_ = nullptr;
    std::shared_ptr<load_queue> loads_;
};

}  // namespace snet
}  // namespace clib
