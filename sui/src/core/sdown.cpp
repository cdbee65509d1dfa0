/*
 * Tracks UI library files being downloaded and the placeholder widgets waiting for them.
 * sdown_manager is a process-wide singleton that keeps one sdown_lib per file name. request
 * creates that entry, asks the installed sdown handler to download the file, and hands the entry
 * to the placeholder through set_down_entry. The sdown hook passes completion and progress reports
 * to the manager. On completion the manager takes the entry out of its map and either fills it,
 * loading each waiting element and putting it in place, or fails it. Each sdown_lib holds one
 * reference per waiting placeholder until it is filled, failed or abandoned.
 */
#include "sui/core/sdown.h"

#include <algorithm>

#include "core/held.h"

#include "sui/core/smanager.h"
#include "sui/core/stemp.h"

namespace sui {

// The hook -------------------------------------------------------------------

sdown::sdown() : manager_(&sdown_manager::get_instance()) {}

// Returns 0 when there is no file name or no manager, and 1 once the report is passed on. The
// manager ignores files it has no entry for.
std::uint32_t sdown::on_complete(const char* file, bool success) {
    if (!file || !manager_) return 0;
    manager_->complete(file, success);
    return 1;
}

std::uint32_t sdown::on_progress(const char* file, std::uint32_t total, std::uint32_t received) {
    if (!file || !manager_) return 0;
    manager_->progress(file, total, received);
    return 1;
}

// One library being fetched --------------------------------------------------

sdown_lib::sdown_lib(const char* library, const char* file) : library_(library ? library : ""), file_(file ? file : "") {}

// Placeholders still waiting each carry the reference taken in add_waiting; that reference is
// dropped here.
sdown_lib::~sdown_lib() {
    for (stemp* t : waiting_) t->del_ref();
}

void sdown_lib::add_waiting(stemp* t) {
    // Null and already-waiting placeholders are ignored, so each placeholder is held at most once.
    if (!t || std::find(waiting_.begin(), waiting_.end(), t) != waiting_.end()) return;
    t->add_ref();
    waiting_.push_back(t);
}

void sdown_lib::remove_waiting(stemp* t) {
    // While fill or release_waiting runs, waiting_ has been swapped out and the loop releases
    // those placeholders itself, so a removal from inside it is ignored.
    if (filling_ || !t) return;
    auto it = std::find(waiting_.begin(), waiting_.end(), t);
    if (it == waiting_.end()) return;
    waiting_.erase(it);
    t->del_ref();
}

void sdown_lib::fill() {
    // The entry holds itself for the loop, because loading and read callbacks may run scripts that
    // drop other references to it.
    auto self = clib::keep_alive(this);
    filling_ = true;
    std::vector<stemp*> waiting;
    // The list is taken whole: the loop walks a fixed set, and waiting_ is empty from here on.
    waiting.swap(waiting_);
    for (stemp* t : waiting) {
        // Loads the element named by the placeholder from the file that has just arrived; w is
        // null if loading fails.
        sbase* w = smanager::get_instance().load_lib(file_.c_str(), t->get_ele_name().c_str());
        // A placeholder inside a container is replaced by the loaded widget, or stays where it is
        // if loading failed. A root placeholder instead hands the result, possibly null, to its
        // read callback.
        if (sbase* parent = t->get_parent()) {
            if (w) parent->replace_child(w, t);
        } else {
            t->call_read(w);
        }
        // The reference that comes with the loaded widget is dropped once the parent or the read
        // callback has had it.
        if (w) w->del_ref();
        t->leave_down_entry();
        // Drops the reference that add_waiting took.
        t->del_ref();
    }
    filling_ = false;
}

// A failed download tells root requests with a null read; abandon, used at shutdown, tells no one.
void sdown_lib::fail() { release_waiting(true); }

void sdown_lib::abandon() { release_waiting(false); }

void sdown_lib::release_waiting(bool tell_roots) {
    auto self = clib::keep_alive(this);
    filling_ = true;
    std::vector<stemp*> waiting;
    waiting.swap(waiting_);
    for (stemp* t : waiting) {
        // A root request hears at once that nothing came; a placeholder in a
        // container keeps showing its display widget.
        if (tell_roots && !t->get_parent()) t->call_read(nullptr);
        t->leave_down_entry();
        t->del_ref();
    }
    filling_ = false;
}

void sdown_lib::progress(std::uint32_t total, std::uint32_t received) {
    // Walks a copy, since a progress callback may run scripts that change waiting_.
    const std::vector<stemp*> waiting = waiting_;
    for (stemp* t : waiting) t->call_progress(total, received);
}

// The registry ---------------------------------------------------------------

sdown_manager& sdown_manager::get_instance() {
    // Created on first use and destroyed with the other statics.
    static sdown_manager instance;
    return instance;
}

sdown_manager::~sdown_manager() {
    set_handler(nullptr);
    // Abandons rather than fails, so no read scripts run during destruction.
    release_all();
}

void sdown_manager::set_handler(sdown* handler) { hold_slot(handler_, handler); }

// Only the first request for a file creates an entry and starts the download; later requests join
// it. Without a handler the entry is still made, but nothing is fetched. A null t only makes sure
// the download is asked for.
void sdown_manager::request(const char* file, const char* library, const char* element, stemp* t) {
    if (!file || !library) return;
    sdown_lib* entry = find(file);
    if (!entry) {
        entry = new sdown_lib(library, file);
        // The map owns the entry's first reference.
        libraries_[file] = entry;
        if (handler_) handler_->download(file);
    }
    if (t) {
        t->set_ele_name(element);
        t->set_down_entry(entry);
    }
}

sdown_lib* sdown_manager::find(const char* file) const {
    if (!file) return nullptr;
    auto it = libraries_.find(file);
    return it == libraries_.end() ? nullptr : it->second;
}

void sdown_manager::complete(const char* file, bool success) {
    sdown_lib* entry = find(file);
    if (!entry) return;
    // Out of the map first: a script run by the fill may ask for the file again.
    libraries_.erase(file);
    // adopt takes over the map's reference, so the entry lives through fill or fail and is
    // released when held goes out of scope.
    clib::ref_ptr<sdown_lib> held = clib::ref_ptr<sdown_lib>::adopt(entry);
    if (success)
        entry->fill();
    else
        entry->fail();
}

void sdown_manager::progress(const char* file, std::uint32_t total, std::uint32_t received) {
    if (sdown_lib* entry = find(file)) entry->progress(total, received);
}

void sdown_manager::release_all() {
    boost::unordered_map<std::string, sdown_lib*> all;
    // The map is swapped out first, so anything run while entries are abandoned sees an empty
    // registry; each entry's map reference is then dropped.
    all.swap(libraries_);
    for (auto& e : all) {
        e.second->abandon();
        e.second->del_ref();
    }
}

}  // namespace sui
