/*
 * Caches decoded animation files by name, with reference counts and delayed destruction. load maps
 * the file and reads its tables, then either builds the textures at once or queues a
 * texture-factory task. The task's group id ties its completion back to the callers waiting in
 * pending_, and complete_group installs the textures, moves the data into resources_ and runs the
 * due callbacks. Click bitmaps are parsed by a background task, and click_table_, guarded by
 * click_mutex_, is the state that task shares with the rest. update, called with a time value,
 * completes texture-less groups and frees unused entries either at once or after each one's lazy
 * destroy time.
 */
#include "sui/animated/animated_resource_manager.h"

#include <boost/bind/bind.hpp>

#include <cassert>

#include "animated/sad_file.h"
#include "clib/base/log.h"
#include "clib/task/task.h"
#include "engine/textures/texture2d.h"
#include "sui/texture/texture_factory.h"
#include "util/file_failure.h"

namespace sui {

namespace {

// The minimum gap, in the units of update's now, between two sweeps.
constexpr std::uint32_t sweep_period = 500;
constexpr std::uint32_t texture_kind = 1;  // the header kind the factory checks

// Group ids start at 1 and grow by one for each async load that is queued.
int next_group_id() {
    static int counter = 0;
    return ++counter;
}

// The texture group of a file's embedded ranges (none for texture names).
void fill_parms(const char* file, const animated_resource& res, std::list<texture_parm>& parms) {
    // Each range is inclusive, so start 100 and end 199 give a size of 100 at offset
    // sad_table_base + 100.
    for (const animated_resource_item& item : res.textures) {
        texture_parm parm;
        parm.path = file;
        parm.offset = sad_table_base + item.start;
        parm.size = item.end - item.start + 1;
        parm.format = item.format;
        parm.type = texture_kind;
        parms.push_back(std::move(parm));
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// animated_resource_data

animated_resource_data::animated_resource_data(const std::string& file, std::uint32_t lazy_time)
    : name(file), resource(new animated_resource()), lazy_destroy_time(lazy_time) {}

// Releasing through set_textures drops every held texture before the resource is freed.
animated_resource_data::~animated_resource_data() {
    set_textures({});
    delete resource;
}

// The list's references become the data's, and the ones held so far are released, so each texture
// in list must carry one reference for this data.
void animated_resource_data::set_textures(const clib::vector<engine::Texture2D*>& list) {
    for (engine::Texture2D* t : textures)
        if (t) t->release();
    textures = list;
}

// ---------------------------------------------------------------------------
// Loading

animated_resource_manager::animated_resource_manager()
    : texture_callback_(boost::bind(&animated_resource_manager::create_texture_complete, this, boost::placeholders::_1,
                                    boost::placeholders::_2)),
      click_table_(11) {}

// The instance is allocated once, on first use, and is not destroyed.
animated_resource_manager& animated_resource_manager::get_instance() {
    static animated_resource_manager* instance = new animated_resource_manager();
    return *instance;
}

// Each file is warned about once, until clear() empties reported_.
void animated_resource_manager::report_failure(const std::string& file) {
    if (reported_.insert(file).second)
        clib::warning_log("%s", file_failure_text("animation file", file.c_str(), "an animation file").c_str());
}

// A negative lazy_time keeps the current delay.
void animated_resource_manager::apply_lazy_time(animated_resource_data* data, int lazy_time) {
    if (lazy_time >= 0) data->lazy_destroy_time = static_cast<std::uint32_t>(lazy_time);
}

// Returns the data for file, or null on failure. Lookup order is pending_, then the cache, then a
// fresh load. With async == 1 the callback is deferred until the textures exist; for a cached file
// it runs at once.
animated_resource_data* animated_resource_manager::load(const char* file, const std::uint32_t* token,
                                                        const ani_load_callback& callback, int async, int lazy_time) {
    if (!file) return nullptr;
    const std::string name(file);
    auto pending = pending_.find(name);
    if (pending != pending_.end()) {
        animated_resource_data* data = pending->second.front().data;
        // Another async request for a file that is still pending joins the same group and gets the
        // same data.
        if (async == 1) {
            pending->second.push_back({token, token ? *token : 0, callback, data, pending->second.front().group});
            apply_lazy_time(data, lazy_time);
            return data;
        }
        // A synchronous load of a file still decoding in the background makes
        // its textures now and completes the waiting callers; the background
        // group, when it arrives, finds nobody waiting.
        callback_list waiting;
        waiting.swap(pending->second);
        pending_.erase(pending);
        std::list<texture_parm> parms;
        fill_parms(file, *data->resource, parms);
        clib::vector<engine::Texture2D*> textures;
        texture_factory::get_instance().parse_texture(parms, textures);
        // resources_ now holds the data, so the cache lookup below serves this caller as well.
        complete_group(waiting, textures);
    }

    auto loaded = resources_.find(name);
    if (loaded != resources_.end()) {
        if (callback) callback(loaded->second);
        apply_lazy_time(loaded->second, lazy_time);
        return loaded->second;
    }

    sad_file mapped;
    if (!mapped.open(file)) {
        report_failure(name);
        return nullptr;
    }
    // New data starts with the manager-wide lazy_destroy_time, and a non-negative lazy_time
    // overrides it at the end.
    auto* data = new animated_resource_data(name, lazy_destroy_time);
    std::uint32_t search_start = 0;
    // search_start receives the position from which start_click_parse later searches for the click
    // trailer.
    const sad_error error = read_sad_tables(mapped.data(), mapped.size(), *data->resource, &search_start);
    if (error != sad_error::none) {
        clib::debug_log("[animated_resource] %s: %s \n", file, sad_error_text(error));
        report_failure(name);
        delete data;
        // A downloaded copy that fails to parse is removed from the write path.
        mapped.remove_if_download();
        return nullptr;
    }

    std::list<texture_parm> parms;
    fill_parms(file, *data->resource, parms);
    if (async == 1) {
        const int group = next_group_id();
        // The token pointer is kept so that cancel_callbacks can match it, and its value at this
        // moment is stored as well.
        pending_[name].push_back({token, token ? *token : 0, callback, data, group});
        // With nothing to decode, no factory task is made; update completes the group on its next
        // call, so the callback still runs later and not inside load.
        if (parms.empty()) {
            empty_groups_.push_back(group);
        } else {
            auto* task = new tf_task();
            task->id = group;
            task->parms.swap(parms);
            task->callback = texture_callback_;
            texture_factory::get_instance().add_task(task);
        }
    } else {
        clib::vector<engine::Texture2D*> textures;
        texture_factory::get_instance().parse_texture(parms, textures);
        data->set_textures(textures);
        resources_[name] = data;
        // Drops the load's own reference, as complete_group does for async loads, so the data is
        // kept only while callers retain it or the sweep spares it.
        release(data);
    }
    // Runs for both paths. destroy removes the click_table_ entry before freeing data, so the
    // pointer stored there is not used after it is freed.
    start_click_parse(data, search_start);
    apply_lazy_time(data, lazy_time);
    return data;
}

// Marking the data in use stops any lazy-destroy countdown the sweep had begun.
void animated_resource_manager::retain(animated_resource_data* data) {
    if (!data) return;
    ++data->use_count;
    data->release_mark = animated_resource_data::mark_in_use;
}

// At zero users the data is marked for the sweep; data that clear() detached is no longer in
// resources_, so it is destroyed here.
void animated_resource_manager::release(animated_resource_data* data) {
    if (!data) return;
    assert(data->use_count > 0 && "ref_count > 0");
    if (data->use_count <= 0) return;
    if (--data->use_count > 0) return;
    data->release_mark = animated_resource_data::mark_unused;
    if (data->detached) destroy(data);
}

// Matching entries are only flagged, and due() decides later whether they run. running_ also
// reaches the group being completed right now, so a callback can cancel a later one in the same
// group.
void animated_resource_manager::cancel_callbacks(const std::uint32_t* token) {
    if (!token) return;
    for (auto& entry : pending_)
        for (ani_callback_info& info : entry.second)
            if (info.token == token) info.cancelled = true;
    if (running_)
        for (ani_callback_info& info : *running_)
            if (info.token == token) info.cancelled = true;
}

// Reached through texture_callback_ when the factory finishes a group, and from update with an
// empty list for groups that had no textures; pending_ is searched linearly by group.
void animated_resource_manager::create_texture_complete(int group, const clib::vector<engine::Texture2D*>& textures) {
    for (auto it = pending_.begin(); it != pending_.end(); ++it) {
        if (it->second.empty() || it->second.front().group != group) continue;
        callback_list waiting;
        waiting.swap(it->second);
        pending_.erase(it);
        complete_group(waiting, textures);
        return;
    }
    // Nobody waits any more (the file was loaded synchronously meanwhile, or
    // the cache was cleared): the textures go back.
    for (engine::Texture2D* t : textures)
        if (t) t->release();
}

void animated_resource_manager::complete_group(callback_list& waiting,
                                               const clib::vector<engine::Texture2D*>& textures) {
    // Every waiter of a group shares the same data, so the first entry supplies it.
    animated_resource_data* data = waiting.front().data;
    data->set_textures(textures);
    release(data);
    resources_[data->name] = data;
    // running_ exposes this list to cancel_callbacks while it runs; restoring outer keeps a nested
    // completion, such as a callback that triggers a synchronous load, from clearing the outer
    // list.
    callback_list* outer = running_;
    running_ = &waiting;
    for (ani_callback_info& info : waiting)
        if (info.due()) info.callback(data);
    running_ = outer;
}

// ---------------------------------------------------------------------------
// Click bitmaps

void animated_resource_manager::start_click_parse(animated_resource_data* data, std::uint32_t search_start) {
    std::uint32_t id;
    {
        std::lock_guard<std::mutex> lock(click_mutex_);
        id = ++click_counter_;
        data->click_parse_id = id;
        // Stores the file name, the search start, the owning data, and no parsed result yet.
        click_table_[id] = {data->name, search_start, data, nullptr};
    }
    // parse_click_work does the parsing, and both further callbacks call parse_click_done, which
    // installs whatever result was stored.
    auto* t = new clib::task(id, boost::bind(&animated_resource_manager::parse_click_work, this, id),
                             boost::bind(&animated_resource_manager::parse_click_done, this, id),
                             boost::bind(&animated_resource_manager::parse_click_done, this, id));
    // A refused task leaves no entry behind, so it is not counted by get_click_parse_count.
    if (!clib::taskmanager::get_instance().add_task(t, 0)) {
        std::lock_guard<std::mutex> lock(click_mutex_);
        click_table_.erase(id);
    }
    t->del_ref();
}

// Copies the file name and start under the lock, then reopens and parses the file without holding
// it, and relocks only to store the result. It returns true in every case.
bool animated_resource_manager::parse_click_work(std::uint32_t id) {
    std::string file;
    std::uint32_t start = 0;
    {
        std::lock_guard<std::mutex> lock(click_mutex_);
        auto it = click_table_.find(id);
        if (it == click_table_.end()) return true;
        file = it->second.file;
        start = it->second.search_start;
    }
    sad_file mapped;
    if (!mapped.open(file.c_str())) return true;
    auto* parsed = new click_bitmap_data();
    // A start past the end of the file leaves nothing to search.
    if (start > mapped.size() || !parse_click_bitmap(mapped.data() + start, mapped.size() - start, *parsed)) {
        delete parsed;
        return true;
    }
    std::lock_guard<std::mutex> lock(click_mutex_);
    auto it = click_table_.find(id);
    // destroy may have removed the entry meanwhile, in which case the result is thrown away.
    if (it == click_table_.end()) {
        delete parsed;
    } else {
        delete it->second.parsed;
        it->second.parsed = parsed;
    }
    return true;
}

// Moves the stored result into the resource under the lock and drops the entry; without a result
// the resource keeps its empty click data.
bool animated_resource_manager::parse_click_done(std::uint32_t id) {
    std::lock_guard<std::mutex> lock(click_mutex_);
    auto it = click_table_.find(id);
    if (it == click_table_.end()) return true;
    if (it->second.parsed) {
        it->second.data->resource->click = std::move(*it->second.parsed);
        delete it->second.parsed;
    }
    click_table_.erase(it);
    return true;
}

std::size_t animated_resource_manager::get_click_parse_count() const {
    std::lock_guard<std::mutex> lock(click_mutex_);
    return click_table_.size();
}

// ---------------------------------------------------------------------------
// Lifetime

void animated_resource_manager::update(std::uint32_t now) {
    // Callbacks may call load and queue new empty groups, so the list is swapped out before it is
    // walked.
    if (!empty_groups_.empty()) {
        std::vector<int> groups;
        groups.swap(empty_groups_);
        for (int group : groups) create_texture_complete(group, {});
    }
    // Unsigned subtraction keeps the period check working when now wraps around.
    if (now - last_sweep_ < sweep_period) return;
    last_sweep_ = now;
    if (!lazy_release) {
        del_unused_res();
        return;
    }
    // release_mark has three states: in use is skipped, unused is replaced by the current time,
    // and any other value is the time the data was seen unused. E.g. seen at 1000 with a lazy time
    // of 3000, the data is destroyed by the first sweep with now >= 4000.
    for (auto it = resources_.begin(); it != resources_.end();) {
        animated_resource_data* data = it->second;
        if (data->release_mark == animated_resource_data::mark_in_use) {
            ++it;
        } else if (data->release_mark == animated_resource_data::mark_unused) {
            data->release_mark = now;
            ++it;
        } else if (now >= data->release_mark + data->lazy_destroy_time) {
            it = resources_.erase(it);
            destroy(data);
        } else {
            ++it;
        }
    }
}

// Without lazy release, every entry with no users is destroyed at once.
void animated_resource_manager::del_unused_res() {
    for (auto it = resources_.begin(); it != resources_.end();) {
        if (it->second->use_count == 0) {
            animated_resource_data* data = it->second;
            it = resources_.erase(it);
            destroy(data);
        } else {
            ++it;
        }
    }
}

// The click entry goes first, and only when it belongs to this data, so parse_click_done cannot
// write into freed data.
void animated_resource_manager::destroy(animated_resource_data* data) {
    {
        std::lock_guard<std::mutex> lock(click_mutex_);
        auto it = click_table_.find(data->click_parse_id);
        if (it != click_table_.end() && it->second.data == data) {
            delete it->second.parsed;
            click_table_.erase(it);
        }
    }
    delete data;
}

// Pending loads are destroyed outright; cached entries still in use are flagged detached, and
// release destroys them when their last user lets go.
void animated_resource_manager::clear() {
    std::map<std::string, callback_list> pending;
    pending.swap(pending_);
    for (auto& entry : pending)
        if (!entry.second.empty()) destroy(entry.second.front().data);
    std::map<std::string, animated_resource_data*> resources;
    resources.swap(resources_);
    for (auto& entry : resources) {
        if (entry.second->use_count > 0)
            entry.second->detached = true;
        else
            destroy(entry.second);
    }
    empty_groups_.clear();
    last_sweep_ = 0;
    reported_.clear();
}

// Searches resources_ only, so a file whose load is still pending is not found.
animated_resource_data* animated_resource_manager::find(const std::string& file) const {
    auto it = resources_.find(file);
    return it == resources_.end() ? nullptr : it->second;
}

}  // namespace sui
