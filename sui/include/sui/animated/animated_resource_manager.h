#pragma once
// The shared cache of animation files. Each file is loaded once and shared
// by every animation widget through its entry (sui::animated_resource_data)
// with a use count. Textures decode synchronously or through the texture
// factory's background groups; click bitmaps are read on the task worker.
// Entries nobody uses are destroyed after their lazy destroy time (10000 ms
// by default, swept at most every 500 ms), or at once by del_unused_res.
//
// Waiting callers of an asynchronous load are called, in request order, when
// the file's textures are ready, and only while their token still holds the
// value it held at the request (a widget changes or cancels its token to
// drop its pending callbacks).
//
// Main thread only, except the click-bitmap parse (worker thread, under the
// manager's mutex for its table).
#include <boost/function.hpp>
#include <boost/unordered_map.hpp>

#include <cstdint>
#include <list>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "clib/memory/memory_allocator.h"
#include "sui/animated/animated_resource.h"

namespace clib {
class task;
}
namespace engine {
class Texture2D;
}

namespace sui {

// One shared file. Created with plain new by the manager.
class animated_resource_data {
public:
    animated_resource_data(const std::string& file, std::uint32_t lazy_time);
    // Releases the textures and destroys the resource.
    ~animated_resource_data();
    animated_resource_data(const animated_resource_data&) = delete;
    animated_resource_data& operator=(const animated_resource_data&) = delete;

    // Release marks besides an idle start tick.
    static constexpr std::int64_t mark_in_use = -1;
    static constexpr std::int64_t mark_unused = -2;

    std::string name;
    animated_resource* resource = nullptr;
    std::uint32_t click_parse_id = 0;
    int use_count = 1;
    std::int64_t release_mark = mark_in_use;
    std::uint32_t lazy_destroy_time = 10000;
    // In texture-table order, one engine reference each, null where a texture
    // could not be made.
    clib::vector<engine::Texture2D*> textures;
    // Left by a cleared cache while still in use: destroyed by its last release.
    bool detached = false;

    void set_textures(const clib::vector<engine::Texture2D*>& list);
};

using ani_load_callback = boost::function1<void, animated_resource_data*>;

// One waiting caller of an asynchronous load.
struct ani_callback_info {
    const std::uint32_t* token = nullptr;  // null: always called
    std::uint32_t token_value = 0;
    ani_load_callback callback;
    animated_resource_data* data = nullptr;
    int group = 0;
    bool cancelled = false;

    bool due() const { return !cancelled && callback && (!token || *token == token_value); }
};

class animated_resource_manager {
public:
    static animated_resource_manager& get_instance();

    // The entry of file (loaded or loading), or null when the file is
    // missing or malformed; the user is warned of each such file once (on
    // stderr), with where it was looked for. async 1 decodes the textures in the background
    // and calls callback when they are ready; any other value makes them
    // before returning. An entry already loaded calls callback at once. A
    // lazy time of 0 or more replaces the entry's lazy destroy time. No use
    // is counted: the caller (or its callback) calls retain.
    animated_resource_data* load(const char* file, const std::uint32_t* token, const ani_load_callback& callback,
                                 int async, int lazy_time);
    void retain(animated_resource_data* data);
    void release(animated_resource_data* data);
    // Every waiting callback of this token is dropped.
    void cancel_callbacks(const std::uint32_t* token);

    // Once a frame with the millisecond tick: completes loads that had no
    // textures to decode, then sweeps idle entries (at most every 500 ms).
    void update(std::uint32_t now);
    // Destroys every entry whose use count is 0.
    void del_unused_res();
    // The texture group callback.
    void create_texture_complete(int group, const clib::vector<engine::Texture2D*>& textures);

    // Destroys every unused entry and every pending load (no callbacks) and
    // forgets the sweep time and the files reported; entries still in use leave the cache and go
    // with their last release. For shutdown and tests.
    void clear();

    // A loaded entry (not one still loading), or null.
    animated_resource_data* find(const std::string& file) const;
    std::size_t get_resource_count() const { return resources_.size(); }
    std::size_t get_pending_count() const { return pending_.size(); }
    // Click-bitmap parses not yet completed.
    std::size_t get_click_parse_count() const;

    // Written directly by the scripts' bindings.
    std::uint32_t lazy_destroy_time = 10000;
    bool lazy_release = true;

    animated_resource_manager(const animated_resource_manager&) = delete;
    animated_resource_manager& operator=(const animated_resource_manager&) = delete;

private:
    // The one instance lives until the process ends: widgets may give their
    // entries back during exit, in any order.
    animated_resource_manager();
    ~animated_resource_manager() = delete;

    struct async_click_parse_data {
        std::string file;
        std::uint32_t search_start = 0;
        animated_resource_data* data = nullptr;
        click_bitmap_data* parsed = nullptr;
    };
    using callback_list = std::list<ani_callback_info>;

    void start_click_parse(animated_resource_data* data, std::uint32_t search_start);
    bool parse_click_work(std::uint32_t id);
    bool parse_click_done(std::uint32_t id);
    void complete_group(callback_list& waiting, const clib::vector<engine::Texture2D*>& textures);
    void destroy(animated_resource_data* data);
    static void apply_lazy_time(animated_resource_data* data, int lazy_time);
    // The warning of a file that would not load, once per file name.
    void report_failure(const std::string& file);

    std::map<std::string, animated_resource_data*> resources_;
    std::map<std::string, callback_list> pending_;
    boost::function2<void, int, const clib::vector<engine::Texture2D*>&> texture_callback_;
    // Asynchronous loads without texture ranges: completed by the next update.
    std::vector<int> empty_groups_;
    // The callbacks being run, so a callback may cancel later ones.
    callback_list* running_ = nullptr;

    std::uint32_t click_counter_ = 0;
    mutable std::mutex click_mutex_;
    boost::unordered_map<std::uint32_t, async_click_parse_data> click_table_;
    std::uint32_t last_sweep_ = 0;
    std::set<std::string> reported_;  // files whose failure was reported
};

// The animation file lists the scripts pre-load: when every file of a list
// is in memory the list's script function is called with its id.
class ani_cache_manager {
public:
    static ani_cache_manager& get_instance();

    void cache_ani_lst(int id, const char* script, const std::vector<std::string>& files);
    void on_ani_loaded(animated_resource_data* data);
    std::size_t get_task_count() const { return tasks_.size(); }
    // Drops every list (loaded entries released, no script calls).
    void clear();

    ani_cache_manager(const ani_cache_manager&) = delete;
    ani_cache_manager& operator=(const ani_cache_manager&) = delete;

private:
    ani_cache_manager();

    struct _ani_cache_task {
        std::uint64_t serial = 0;  // finds the task again after a load called back at once
        int id = 0;
        std::string script;
        std::list<std::string> loading;
        std::list<animated_resource_data*> loaded;
    };

    std::list<_ani_cache_task>::iterator find_task(std::uint64_t serial);
    void finish(std::list<_ani_cache_task>::iterator task);

    ani_load_callback callback_;
    std::uint32_t token_ = 100000;
    std::list<_ani_cache_task> tasks_;
    std::uint64_t serial_ = 0;
};

}  // namespace sui
