#pragma once
// Background decoding of texture groups: a caller hands over a task listing
// byte ranges of files; the shared worker thread maps and decodes them; each
// frame the main thread makes GL textures until its budget (8 ms) is spent,
// and calls the group's callback with one texture per range, in order (null
// where a range gave none).
#include <boost/function.hpp>
#include <boost/serialization/singleton.hpp>

#include <cstdint>
#include <list>
#include <mutex>
#include <string>
#include <vector>

#include "clib/memory/memory_allocator.h"
#include "sui/texture/bitmap_util.h"

namespace clib {
class simem_stream;
class task;
namespace file_util {
class gfile_map;
}
}  // namespace clib

namespace sui {

// One requested range.
struct texture_parm {
    std::string path;          // as the location search understands it
    std::uint32_t offset = 0;  // start of the range in the file
    std::uint32_t size = 0;    // length of the range
    std::uint32_t format = 0;  // decode format (16: do not decode)
    // Held while the group is in flight (one reference each; stream owned).
    clib::file_util::gfile_map* file_map = nullptr;
    clib::file_util::gmap_region* region = nullptr;
    clib::file_chunk_wrap* entry = nullptr;
    clib::simem_stream* stream = nullptr;
    // Header kind a file on disk must carry; 30 accepts any and, for kinds
    // 10 to 17, takes the decode format from it (kind - 7). For "res.dat"
    // ranges the header is the 44 bytes before the range.
    std::uint32_t type = 30;

    // Releases what the parm holds.
    void release();
};

class tf_task {
public:
    using callback_type = boost::function2<void, int, const clib::vector<engine::Texture2D*>&>;

    tf_task() = default;
    ~tf_task();
    tf_task(const tf_task&) = delete;
    tf_task& operator=(const tf_task&) = delete;

    int id = -1;
    std::list<texture_parm> parms;
    callback_type callback;
    std::list<bitmap_info> decoded;  // filled by the worker, in parm order
};

class texture_factory {
public:
    texture_factory();
    ~texture_factory();
    static texture_factory& get_instance();

    // Takes ownership; 0 for null or a task without parms (destroyed).
    std::uint32_t add_task(tf_task* task);
    // Main thread, once a frame: makes textures within the budget and
    // completes groups.
    void update();
    // Decodes and makes every parm now (main thread); one texture (or null)
    // per parm appended to out, each with one reference for the caller.
    void parse_texture(std::list<texture_parm>& parms, clib::vector<engine::Texture2D*>& out);

    std::uint32_t get_work_time() const { return work_time_; }
    void set_work_time(std::uint32_t ms) { work_time_ = ms; }
    bool is_busy() const { return busy_; }
    // Groups waiting for the worker or for the main thread.
    std::size_t get_pending_count() const;
    std::size_t get_finished_count() const;
    // Drops every group not yet completed, without callbacks.
    void clear();
    // After the task worker has stopped (ordered shutdown): forgets the
    // worker task and drops every group.
    void shutdown();

private:
    void start_parse();
    bool on_parse_done(clib::task* task);
    bool parse_resource(clib::task* task);
    // Decodes one parm (worker thread or parse_texture).
    static void decode_parm(texture_parm& parm, bitmap_info& out);
    static void release_task(tf_task* task);

    mutable std::mutex pending_mutex_;
    std::vector<tf_task*> pending_;
    mutable std::mutex finished_mutex_;
    std::vector<tf_task*> finished_;
    bool busy_ = false;
    clib::vector<engine::Texture2D*> results_;
    std::uint32_t work_time_ = 8;
};

}  // namespace sui
