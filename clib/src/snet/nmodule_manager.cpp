/*
 * Keeps the registry of loaded message modules, keyed by id section, and passes session events on
 * to one reference-counted receiver. A description is read whole: the disk file if one is found,
 * else the entry in the resource database. It is unpacked and parsed into a struct table and a
 * module table, then registered. Structs go to nstruct_manager, and modules go into the section
 * map, where each one replaces any it overlaps. Background loads are queued under a mutex and run
 * one at a time: a worker parses, then the finish callback registers on the main thread and starts
 * the next request. on_package finds the function for a message id and hands it to the receiver
 * while holding references to everything it passes.
 */
#include "clib/snet/nmodule_manager.h"

#include <atomic>
#include <cstring>
#include <utility>

#include "clib/base/log.h"
#include "clib/file/file_header.h"
#include "clib/filedb/file_db.h"
#include "clib/net/npackage.h"
#include "clib/net/peer_warnings.h"
#include "clib/net/session.h"
#include "clib/sio/sdata_map.h"
#include "clib/sio/sio_list.h"
#include "clib/snet/niprocess.h"
#include "clib/snet/nstruct_manager.h"
#include "clib/stream/file_stream.h"
#include "clib/stream/mem_stream.h"
#include "clib/task/task.h"
#include "sio_walk.h"

namespace clib {
namespace snet {

// Requests of background loads: the one running and the ones waiting.
struct nmodule_manager::load_queue {
    // Guards both fields below; every access to them in this file holds it.
    std::mutex lock;
    std::deque<std::pair<std::string, bool>> waiting;
    // Set from the moment a request is taken until its finish callback, the fallback path or the
    // job's destructor clears it; while it is set, start_next_load starts nothing.
    bool running = false;
};

namespace {

// One background load: parsed on the worker, registered on the main thread.
struct load_job {
    // Holds the queue through its own shared_ptr, so the destructor can clear the running flag
    // without reaching the manager.
    load_job(std::shared_ptr<nmodule_manager::load_queue> q, std::string n, bool r)
        : queue(std::move(q)), name(std::move(n)), records(r) {}

    // A task released without its completion (the task manager stopped):
    // the queue must not stay marked as running.
    ~load_job() {
        // Every path that clears running for this job also sets finished under the same lock, so
        // this clears the flag only for a job whose completion never ran.
        if (!finished.load(std::memory_order_acquire)) {
            std::lock_guard<std::mutex> guard(queue->lock);
            queue->running = false;
        }
    }

    std::shared_ptr<nmodule_manager::load_queue> queue;
    std::string name;
    bool records;
    des_tables tables;  // written by the worker, read after the hand-over
    std::atomic<bool> finished{false};
};

}  // namespace

// Function-local static built on first call; the finish callback reaches the manager through it
// rather than through a captured pointer.
nmodule_manager& nmodule_manager::get_instance() {
    static nmodule_manager instance;
    return instance;
}

// The queue lives on the heap and is shared, so each load_job keeps its own reference to it.
nmodule_manager::nmodule_manager() : loads_(std::make_shared<load_queue>()) {}

// Drops the map's module references first, then the receiver's.
nmodule_manager::~nmodule_manager() {
    release_modules();
    if (receiver_) receiver_->del_ref();
    receiver_ = nullptr;
}

// The new receiver is referenced before the old one is released, so setting the same receiver
// again never drops its last reference.
void nmodule_manager::set_process(niprocess* receiver) {
    if (receiver) receiver->add_ref();
    niprocess* old = receiver_;
    receiver_ = receiver;
    if (old) old->del_ref();
}

nmodule* nmodule_manager::find_module(std::uint32_t message_id) const {
    // A key built from one id compares equal to the registered section that covers it, which is
    // the same overlap ordering add_module relies on. The lookup therefore yields that module or
    // end.
    auto it = modules_.find(section(message_id));
    return it == modules_.end() ? nullptr : it->second;
}

nfunction* nmodule_manager::find_function(std::uint32_t message_id, nmodule** module) const {
    nmodule* m = find_module(message_id);
    nfunction* f = m ? m->find_function(message_id) : nullptr;
    // *module is set only when a function is found, so a caller never gets a module without a
    // function.
    if (module) *module = f ? m : nullptr;
    return f;
}

// Returns 1 once the module is registered, and 0 for null or an invalid section. Every registered
// module that overlaps the new section is removed. For example, a new module covering ids 100 to
// 199 evicts both a 100–149 entry and a 150–249 entry.
int nmodule_manager::add_module(nmodule* module) {
    if (!module) return 0;
    const section key = module->get_section();
    if (!key.is_valid()) return 0;
    module->add_ref();
    // Registered sections never overlap, so those overlapping the new one
    // are one contiguous run of the map.
    auto range = modules_.equal_range(key);
    for (auto it = range.first; it != range.second;) {
        nmodule* old = it->second;
        // Erased before del_ref, so the map never holds a pointer whose reference is gone.
        it = modules_.erase(it);
        old->del_ref();
    }
    modules_.emplace(key, module);
    return 1;
}

// Swapping first leaves modules_ empty before any del_ref runs, so anything reached from a release
// sees an empty registry.
void nmodule_manager::release_modules() {
    std::map<section, nmodule*> modules;
    modules.swap(modules_);
    for (auto& entry : modules) entry.second->del_ref();
}

// Returns 0 and registers nothing if the struct table was not read. Otherwise all read structs are
// registered before any module. A refused module is only logged. The result reports whether the
// module table was read whole, so a partly read module table still registers its modules but
// returns 0.
int nmodule_manager::register_tables(des_tables& tables) {
    if (!tables.structs_ok) return 0;
    nstruct_manager& registry = nstruct_manager::get_instance();
    for (auto& s : tables.structs) registry.add_struct(s.get());
    for (auto& m : tables.modules) {
        if (!add_module(m.get()))
            debug_log("[snet] module %s refused: ids %u to %u", m->get_name().c_str(), m->get_lower_id(),
                      m->get_upper_id());
    }
    return tables.modules_ok ? 1 : 0;
}

// ---- reading files -------------------------------------------------------------

namespace {

// The whole file into an owned, writable block: the located file, else the
// entry of that name in "res.dat".
bool read_whole(const char* name, simem_stream& out) {
    {
        sifmem_stream file;
        // A disk file found by name takes precedence over the resource database entry.
        if (file.open(name)) {
            const std::uint32_t n = file.get_length();
            if (n == 0) return true;  // an empty description: fails to parse
            if (!out.resize(n)) return false;
            return file.read(out.get_buffer(), n) == 1;
        }
    }
    // The entry is returned referenced; it is released below on every path after a successful
    // find.
    file_chunk_wrap* entry = file_db_manager::get_mutable_instance().find(resource_db_name, name);
    if (!entry) return false;
    const std::uint64_t size = entry->get_record().size;
    // Sizes of 0 or past 32 bits are refused because the stream's size is 32-bit, and the read
    // must return exactly n bytes.
    bool ok = size > 0 && size <= 0xFFFFFFFFu;
    if (ok) {
        const std::uint32_t n = static_cast<std::uint32_t>(size);
        ok = out.resize(n) == 1 && entry->read(0, n, out.get_buffer()) == n;
    }
    entry->del_ref();
    return ok;
}

}  // namespace

// The same templated reader serves nstruct_manager::read_table.
int nmodule_manager::read_module_table(sistream* in, bool records, clib::vector<ref_ptr<nmodule>>& out) {
    return detail::read_table(in, records, out);
}

namespace {

// Reads the struct table, then the module table, from the same stream position. The module table
// is attempted only if the structs were read, and the two flags tell register_tables which stage
// failed.
int parse_stream(simem_stream& stream, bool records, des_tables& out) {
    file_util::unpack_script_container(stream);
    out.structs_ok = nstruct_manager::read_table(&stream, records, out.structs) != 0;
    if (!out.structs_ok) return 0;
    out.modules_ok = nmodule_manager::read_module_table(&stream, records, out.modules) != 0;
    return out.modules_ok ? 1 : 0;
}

}  // namespace

// Returns 0 for an empty name, a missing file or damaged content, logging the last two. out may
// keep what was read before a failure.
int nmodule_manager::parse_des(const char* name, bool records, des_tables& out) {
    if (!name || !*name) return 0;
    simem_stream stream;
    if (!read_whole(name, stream)) {
        warning_log("description file %s not found", name);
        return 0;
    }
    const int ok = parse_stream(stream, records, out);
    if (!ok) warning_log("description file %s is damaged", name);
    return ok;
}

int nmodule_manager::parse_des_data(const std::uint8_t* data, std::size_t size, bool records, des_tables& out) {
    // Sizes of 0 or past 32 bits return 0 without logging; the bytes are copied into an owned
    // stream before parsing.
    if (!data || size == 0 || size > 0xFFFFFFFFu) return 0;
    simem_stream stream;
    if (!stream.resize(static_cast<std::uint32_t>(size))) return 0;
    std::memcpy(stream.get_buffer(), data, size);
    return parse_stream(stream, records, out);
}

int nmodule_manager::load_des(const char* name, bool records) {
    des_tables tables;
    // The parse result is not checked: register_tables decides from the flags, so structs parsed
    // before a module failure still register.
    parse_des(name, records, tables);
    return register_tables(tables);
}

// ---- background loads ----------------------------------------------------------

int nmodule_manager::asyc_load_des(const char* name, bool records) {
    // Always returns 0, even when the request is queued; progress is seen through is_loading.
    if (!name || !*name) return 0;
    {
        std::lock_guard<std::mutex> guard(loads_->lock);
        loads_->waiting.emplace_back(name, records);
    }
    start_next_load();
    return 0;
}

bool nmodule_manager::is_loading() const {
    std::lock_guard<std::mutex> guard(loads_->lock);
    // True from the moment a request is queued until the last finish callback clears running with
    // nothing left waiting.
    return loads_->running || !loads_->waiting.empty();
}

// Each pass takes the front request under the lock and marks it running. A queued task ends the
// loop, and its finish callback starts the next request. If the task is not queued, the load runs
// here and the loop takes the next request.
void nmodule_manager::start_next_load() {
    for (;;) {
        std::pair<std::string, bool> request;
        {
            std::lock_guard<std::mutex> guard(loads_->lock);
            if (loads_->running || loads_->waiting.empty()) return;
            request = std::move(loads_->waiting.front());
            loads_->waiting.pop_front();
            loads_->running = true;
        }
        // The job is shared by both callbacks, so it lives as long as the last holder of either;
        // its destructor then covers a finish that never ran.
        auto job = std::make_shared<load_job>(loads_, request.first, request.second);
        auto work = [job](task*) {
            // The worker only writes job->tables; finish reads them after the task hands over.
            parse_des(job->name.c_str(), job->records, job->tables);
            return true;
        };
        // Main thread (taskmanager::update): register, then start the next
        // waiting request.
        auto finish = [job](task*) {
            nmodule_manager& manager = nmodule_manager::get_instance();
            manager.register_tables(job->tables);
            // Drops the parsed tables' references now, rather than when the last copy of the job
            // goes away.
            job->tables = des_tables();
            {
                std::lock_guard<std::mutex> guard(job->queue->lock);
                job->queue->running = false;
                // Without this flag, this job's later destruction would clear the running flag
                // that start_next_load sets for the next request.
                job->finished.store(true, std::memory_order_release);
            }
            manager.start_next_load();
            return true;
        };
        task* t = new task(0, work, finish, finish);
        const int queued = taskmanager::get_instance().add_task(t);
        t->del_ref();
        if (queued) return;
        // No thread to run it: load on this thread instead, then go on with
        // the next request.
        {
            std::lock_guard<std::mutex> guard(loads_->lock);
            loads_->running = false;
            // Marked finished so this job's destructor cannot clear running once a later request
            // has set it.
            job->finished.store(true, std::memory_order_release);
        }
        // Parses the file again from scratch on this thread; the job's empty tables are not used.
        load_des(request.first.c_str(), request.second);
    }
}

// ---- session events ------------------------------------------------------------

void nmodule_manager::on_connect(session* s) {
    // share takes its own reference, so the receiver survives a set_process made during the call.
    ref_ptr<niprocess> receiver = ref_ptr<niprocess>::share(receiver_);
    if (receiver) receiver->on_connect(s);
}

void nmodule_manager::on_close(session* s) {
    ref_ptr<niprocess> receiver = ref_ptr<niprocess>::share(receiver_);
    if (receiver) receiver->on_close(s);
}

void nmodule_manager::on_error(session* s, std::uint32_t bits) {
    ref_ptr<niprocess> receiver = ref_ptr<niprocess>::share(receiver_);
    if (receiver) receiver->on_error(s, bits);
}

// Nothing is forwarded for an empty send queue.
void nmodule_manager::on_send_empty(session*) {}

void nmodule_manager::on_timeout(session* s) {
    ref_ptr<niprocess> receiver = ref_ptr<niprocess>::share(receiver_);
    if (receiver) receiver->on_timeout(s);
}

void nmodule_manager::on_package(session* s, npackage* package) {
    // With no receiver set, packages are dropped without a report.
    if (!s || !package || !receiver_) return;
    npackage_header* header = package->get_header();
    if (!header) return;
    const std::uint32_t id = header->get_message_id();
    nmodule* module = nullptr;
    nfunction* message = find_function(id, &module);
    // Ids outside every loaded description are reported through peer_warnings and never reach the
    // receiver.
    if (!message) {
        peer_warnings::shared().report(s, "message id " + std::to_string(id) +
                                              " is in no loaded description; the message was dropped");
        return;
    }
    // The receiver may load descriptions or change the receiver while it
    // handles the message: keep everything it was given alive meanwhile.
    ref_ptr<niprocess> receiver = ref_ptr<niprocess>::share(receiver_);
    ref_ptr<nmodule> hold_module = ref_ptr<nmodule>::share(module);
    ref_ptr<nfunction> hold_message = ref_ptr<nfunction>::share(message);
    receiver->on_message(s, package, id, module, message);
}

}  // namespace snet
}  // namespace clib
