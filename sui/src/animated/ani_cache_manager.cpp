/*
 * Loads a list of animation files as one task per call, holds each loaded resource until every
 * file of the task is in, then calls the task's script with its id and releases the resources.
 * Tasks live in the single instance's list and are matched by serial number, because a load may
 * call back before it returns and so finish or change the list mid-loop.
 */
#include <boost/bind/bind.hpp>

#include <algorithm>

#include "sui/animated/animated_resource_manager.h"
#include "sui/core/script_bridge.h"

namespace sui {

ani_cache_manager::ani_cache_manager()
    : callback_(boost::bind(&ani_cache_manager::on_ani_loaded, this, boost::placeholders::_1)) {}

ani_cache_manager& ani_cache_manager::get_instance() {
    static ani_cache_manager instance;
    return instance;
}

std::list<ani_cache_manager::_ani_cache_task>::iterator ani_cache_manager::find_task(std::uint64_t serial) {
    return std::find_if(tasks_.begin(), tasks_.end(), [&](const _ani_cache_task& t) { return t.serial == serial; });
}

void ani_cache_manager::cache_ani_lst(int id, const char* script, const std::vector<std::string>& files) {
    if (files.empty()) return;
    _ani_cache_task task;
    task.serial = ++serial_;
    task.id = id;
    if (script) task.script = script;
    task.loading.assign(files.begin(), files.end());
    const std::uint64_t serial = task.serial;
    tasks_.push_back(std::move(task));

    // A file already loaded calls back at once, and may finish the list.
    for (const std::string& file : files) {
        // Looked up again on each pass: a callback from an earlier load may already have finished
        // and erased this task.
        if (find_task(serial) == tasks_.end()) return;
        if (animated_resource_manager::get_instance().load(file.c_str(), &token_, callback_, 1, -1)) continue;
        // When load returns false the name is dropped from the pending list with no data held, so
        // the task can still finish.
        auto it = find_task(serial);
        if (it == tasks_.end()) return;
        auto name = std::find(it->loading.begin(), it->loading.end(), file);
        if (name != it->loading.end()) it->loading.erase(name);
        if (it->loading.empty()) finish(it);
    }
}

void ani_cache_manager::on_ani_loaded(animated_resource_data* data) {
    for (auto it = tasks_.begin(); it != tasks_.end(); ++it) {
        // Only the oldest task still waiting for this name takes the data; a later task waiting
        // for the same file is not served by this callback.
        auto name = std::find(it->loading.begin(), it->loading.end(), data->name);
        if (name == it->loading.end()) continue;
        it->loading.erase(name);
        animated_resource_manager::get_instance().retain(data);
        it->loaded.push_back(data);
        if (it->loading.empty()) finish(it);
        return;
    }
}

void ani_cache_manager::finish(std::list<_ani_cache_task>::iterator task) {
    // The task leaves the list before its script runs, so the script may start new tasks; its
    // resources are released only after the script returns.
    _ani_cache_task done = std::move(*task);
    tasks_.erase(task);
    bridge::call_script_cache_done(done.script.c_str(), done.id);
    for (animated_resource_data* data : done.loaded) animated_resource_manager::get_instance().release(data);
}

void ani_cache_manager::clear() {
    std::list<_ani_cache_task> tasks;
    tasks.swap(tasks_);
    for (auto& task : tasks)
        for (animated_resource_data* data : task.loaded) animated_resource_manager::get_instance().release(data);
}

}  // namespace sui
