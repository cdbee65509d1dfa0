/*
 * Keeps four lists of script function names (creation, exit, event and per-frame) and calls them
 * through the script engine found by the current engine name. add_script and remove_script only
 * queue heap requests. apply_queues moves those requests into the lists at the start of update and
 * create_script, so a request made while the lists are being called takes effect at the next pass.
 * The single instance is a boost singleton that holds the engine manager's singleton from
 * construction. clear frees every pending request and empties all lists, and the destructor runs
 * it.
 */
#include "clib/script/script_manager.h"

#include <algorithm>
#include <boost/serialization/singleton.hpp>
#include <new>

#include "clib/script/script_engine.h"
#include "clib/script/script_errors.h"

namespace clib {

using script_manager_singleton = boost::serialization::singleton<script_manager>;

script_manager& script_manager::get_instance() { return script_manager_singleton::get_mutable_instance(); }

script_manager::script_manager() : engines_(&script_engine_manager::get_instance()) {}

script_manager::~script_manager() { clear(); }

// Any type other than the three named ones falls to the per-frame list, so an unknown value adds
// to, and is called by, update.
std::vector<std::string>& script_manager::list_for(SCRIPT_FUNCTION_TYPE type) {
    switch (type) {
    case FUNCTION_ONCREATE: return create_list_;
    case FUNCTION_ONEXIT: return exit_list_;
    case FUNCTION_EVENT: return event_list_;
    default: return update_list_;
    }
}

const std::vector<std::string>& script_manager::get_list(SCRIPT_FUNCTION_TYPE type) const {
    // The const_cast only lets list_for choose a member; nothing is modified through it.
    return const_cast<script_manager*>(this)->list_for(type);
}

int script_manager::add_script(SCRIPT_FUNCTION_TYPE type, const char* name) {
    // A null name is ignored but still returns 1; the request belongs to the queue until
    // apply_queues or clear deletes it.
    if (name) pending_add_.push_back(new temp_struct(type, name));
    return 1;
}

int script_manager::remove_script(SCRIPT_FUNCTION_TYPE type, const char* name) {
    if (name) pending_remove_.push_back(new temp_struct(type, name));
    return 1;
}

int script_manager::set_engine_name(const char* name) {
    if (!name) return 0;
    engine_name_ = name;
    return 1;
}

void script_manager::apply_queues() {
    // Taken out first: nothing below runs script code, but the queues must be
    // empty again whatever happens.
    std::vector<temp_struct*> adds, removes;
    adds.swap(pending_add_);
    removes.swap(pending_remove_);
    try {
        // Adds run before removes, and duplicates are kept: adding a name twice gives two entries,
        // and one removal erases only the first match.
        for (temp_struct*& req : adds) {
            list_for(req->type).push_back(req->name);
            delete req;
            // Nulling each applied request keeps the catch block from deleting it a second time.
            req = nullptr;
        }
    } catch (...) {
        // Out of memory for a name: the requests not applied go with it.
        for (temp_struct* req : adds) delete req;
        for (temp_struct* req : removes) delete req;
        throw;
    }
    for (temp_struct* req : removes) {
        std::vector<std::string>& list = list_for(req->type);
        auto it = std::find(list.begin(), list.end(), req->name);
        if (it != list.end()) list.erase(it);
        delete req;
    }
}

void script_manager::call_all(const std::vector<std::string>& names, bool with_dt, float dt) {
    script_engine* engine = engines_->find_engine(engine_name_.c_str());
    for (const std::string& name : names) {
        if (with_dt)
            engine->call_func<float>(name.c_str(), 0, dt, false);
        else
            engine->call_func(name.c_str(), 0);
        engine->clear_call(true);
    }
}

int script_manager::update(float dt) {
    try {
        apply_queues();
        if (update_list_.empty()) {
            engines_->find_engine(engine_name_.c_str());
            return 1;
        }
        // The calls run over a copy, so a change to update_list_ while they run does not disturb
        // the loop; a bad_alloc from the copy is caught below.
        const std::vector<std::string> snapshot = update_list_;
        call_all(snapshot, true, dt);
    } catch (const std::bad_alloc&) {
        // Each call reports its own failures; this is the list's (its copy,
        // a queued name), and the frame goes on.
        report_script_memory_error("per-frame functions", nullptr);
    }
    // The result is 1 even after a memory error.
    return 1;
}

int script_manager::create_script() {
    try {
        apply_queues();
        const std::vector<std::string> snapshot = create_list_;
        call_all(snapshot, false, 0);
    } catch (const std::bad_alloc&) {
        report_script_memory_error("creation functions", nullptr);
    }
    return 1;
}

void script_manager::clear() {
    for (temp_struct* req : pending_add_) delete req;
    for (temp_struct* req : pending_remove_) delete req;
    pending_add_.clear();
    pending_remove_.clear();
    update_list_.clear();
    exit_list_.clear();
    create_list_.clear();
    event_list_.clear();
}

}  // namespace clib
