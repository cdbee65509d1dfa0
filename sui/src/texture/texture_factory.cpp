/*
 * Decodes batches of texture_parm records on a worker task and turns the results into engine
 * textures on the main thread. add_task appends to pending_, and start_parse starts one
 * parse_resource run when none is busy. That run moves each decoded task into finished_, and
 * update converts finished_ tasks within work_time_ and hands the textures to the task's callback.
 * pending_ and finished_ each have their own mutex because both threads touch them; busy_ and
 * results_ are touched only by the main thread in the code shown. parse_texture does the same
 * decoding synchronously, without either queue.
 */
#include "sui/texture/texture_factory.h"

#include <boost/bind/bind.hpp>

#include <chrono>
#include <thread>

#include "clib/base/log.h"
#include "clib/base/tick.h"
#include "clib/file/file_header.h"
#include "clib/file/file_util.h"
#include "clib/file/paths.h"
#include "clib/filedb/file_db.h"
#include "clib/stream/mem_stream.h"
#include "clib/task/task.h"
#include "engine/textures/texture2d.h"
#include "sui/util/file_header_util.h"

namespace sui {
namespace {

// Decoded groups the main thread has not consumed yet keep their files
// open; past this many open files the worker waits for the main thread.
constexpr std::int32_t max_open_files = 101;

// Changes format only when the caller asked for any kind and the header's kind lies in the image
// range; otherwise the given format stays.
void take_format_from_kind(std::uint32_t type, std::uint32_t kind, std::uint32_t& format) {
    if (type == file_header_util::any_kind && kind >= clib::file_util::file_kind_image_first &&
        kind <= clib::file_util::file_kind_image_last)
        format = kind - 7;
}

}  // namespace

// Pointers are nulled after release, so calling this twice does nothing more.
void texture_parm::release() {
    delete stream;
    stream = nullptr;
    if (region) region->del_ref();
    if (file_map) file_map->del_ref();
    if (entry) entry->del_ref();
    region = nullptr;
    file_map = nullptr;
    entry = nullptr;
}

// Frees both the parms and any decoded records not yet turned into textures, so deleting a task at
// any stage releases what it holds.
tf_task::~tf_task() {
    for (texture_parm& parm : parms) parm.release();
    for (bitmap_info& info : decoded) bitmap_util::release_info(info);
}

texture_factory::texture_factory() = default;

texture_factory::~texture_factory() { clear(); }

void texture_factory::shutdown() {
    // busy_ is cleared before clear, so a later add_task can start a new worker run.
    busy_ = false;
    clear();
}

texture_factory& texture_factory::get_instance() {
    return boost::serialization::singleton<texture_factory>::get_mutable_instance();
}

std::uint32_t texture_factory::add_task(tf_task* task) {
    if (!task) return 0;
    // The factory takes the task on both paths: an empty one is deleted here.
    if (task->parms.empty()) {
        delete task;
        return 0;
    }
    // The worker refuses images larger than GL takes; learn the limit here,
    // on the thread that owns the context.
    bitmap_util::refresh_max_texture_side();
    {
        std::lock_guard<std::mutex> lock(pending_mutex_);
        pending_.push_back(task);
    }
    start_parse();
    return 1;
}

void texture_factory::start_parse() {
    // At most one worker run at a time; busy_ stays set until on_parse_done.
    if (busy_) return;
    {
        std::lock_guard<std::mutex> lock(pending_mutex_);
        if (pending_.empty()) return;
    }
    busy_ = true;
    // Both callbacks after the work function are on_parse_done, so either one frees busy_ and
    // restarts parsing.
    auto* t = new clib::task(0, boost::bind(&texture_factory::parse_resource, this, boost::placeholders::_1),
                             boost::bind(&texture_factory::on_parse_done, this, boost::placeholders::_1),
                             boost::bind(&texture_factory::on_parse_done, this, boost::placeholders::_1));
    // If the task cannot be queued, busy_ is cleared and the tasks stay pending until the next
    // add_task retries.
    if (!clib::taskmanager::get_instance().add_task(t, 0)) {
        busy_ = false;
        clib::debug_log("[texture_factory] no worker thread for texture decoding");
    }
    t->del_ref();
}

bool texture_factory::on_parse_done(clib::task*) {
    busy_ = false;
    // Picks up tasks that arrived after the worker loop found pending_ empty.
    start_parse();
    return true;
}

bool texture_factory::parse_resource(clib::task*) {
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(pending_mutex_);
            if (pending_.empty()) break;
        }
        // The throttle applies only while finished tasks wait, since consuming them on the main
        // thread is what closes files; with none waiting the worker goes on, so it cannot wait
        // forever.
        if (clib::file_util::gmap_object::get_count() >= max_open_files && get_finished_count() > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        tf_task* task = nullptr;
        {
            // pending_ is checked again under the lock because clear may have emptied it since the
            // first check.
            std::lock_guard<std::mutex> lock(pending_mutex_);
            if (pending_.empty()) break;
            task = pending_.front();
            pending_.erase(pending_.begin());
        }
        for (texture_parm& parm : task->parms) {
            // One record is appended per parm even when decoding fails, so the textures passed to
            // the callback match the parms in order.
            task->decoded.emplace_back();
            decode_parm(parm, task->decoded.back());
        }
        {
            std::lock_guard<std::mutex> lock(finished_mutex_);
            finished_.push_back(task);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Fills out from a loose file or from the resource database. The maps, regions and streams the
// decode reads from are kept in parm until its release, and any failure leaves out empty.
void texture_factory::decode_parm(texture_parm& parm, bitmap_info& out) {
    std::string full;
    std::uint32_t found_size = 0;
    if (!clib::find_file(parm.path.c_str(), &found_size, &full)) {
        clib::debug_log("[texture_factory] file not found : %s \n", parm.path.c_str());
        return;
    }
    std::uint32_t format = parm.format;
    if (!full.empty()) {
        std::uint8_t kind = static_cast<std::uint8_t>(parm.type);
        std::uint32_t file_size = 0;
        if (!file_header_util::check_and_remove(full.c_str(), &kind, &file_size)) {
            clib::debug_log("[texture_factory] warn_error file valid failed : %s \n", full.c_str());
            return;
        }
        // A length that differs from the one find_file reported clears the cached lookup for that
        // path.
        if (file_size != found_size) clib::clear_file_cache(parm.path.c_str(), 0);
        take_format_from_kind(parm.type, kind, format);
        parm.file_map = new clib::file_util::gfile_map();
        if (!parm.file_map->open(full.c_str())) {
            clib::debug_log("[texture_factory] cannot open : %s \n", full.c_str());
            return;
        }
        // The region maps only offset..offset+size, which is the byte range handed to the decoder.
        parm.region = new clib::file_util::gmap_region(parm.file_map, parm.offset, parm.size);
        const void* bytes = parm.region->get_address(0);
        if (bytes && format != decode_none) bitmap_util::load_by_filestream(bytes, parm.size, format, out);
        return;
    }
    clib::file_read_db* db = clib::file_db_manager::get_instance().acquire_db(clib::resource_db_name);
    if (!db) return;
    parm.entry = db->find(parm.path.c_str());
    // With any kind asked for, the header just before the data is included so its kind byte can
    // pick the format; the offset must then be at least the header size, so start cannot
    // underflow.
    const std::uint32_t h = parm.type == file_header_util::any_kind ? clib::file_util::file_header_size : 0;
    const std::uint64_t entry_size = parm.entry ? parm.entry->get_record().size : 0;
    // The end check uses 64 bits so offset plus size cannot wrap past the entry size.
    if (!parm.entry || parm.offset < h || std::uint64_t(parm.offset) + parm.size > entry_size) {
        clib::debug_log("[texture_factory] no entry for : %s \n", parm.path.c_str());
        db->del_ref();
        return;
    }
    const std::uint32_t start = parm.offset - h;
    const std::uint32_t length = parm.size + h;
    const std::uint8_t* bytes = nullptr;
    std::uint64_t available = 0;
    // A range on one page is read in place; otherwise the whole entry is mapped as a region and a
    // memory stream is laid over the wanted bytes.
    if (parm.entry->is_range_single_page(start, length)) bytes = parm.entry->get_address(start, length, available);
    if (!bytes || available != length) {
        parm.region = db->create_region(static_cast<std::uint32_t>(parm.entry->get_record().offset),
                                        static_cast<std::uint32_t>(entry_size));
        const auto* base = parm.region ? static_cast<const std::uint8_t*>(parm.region->get_address(0)) : nullptr;
        if (base) {
            parm.stream = new clib::simem_stream(base + start, length);
            bytes = parm.stream->get_begin();
        } else {
            bytes = nullptr;
        }
    }
    db->del_ref();
    if (!bytes) return;
    if (h) take_format_from_kind(parm.type, bytes[8], format);
    // The decoder gets the bytes after the header, whose length is parm.size.
    if (format != decode_none) bitmap_util::load_by_filestream(bytes + h, parm.size, format, out);
}

void texture_factory::release_task(tf_task* task) { delete task; }

std::size_t texture_factory::get_pending_count() const {
    std::lock_guard<std::mutex> lock(pending_mutex_);
    return pending_.size();
}

std::size_t texture_factory::get_finished_count() const {
    std::lock_guard<std::mutex> lock(finished_mutex_);
    return finished_.size();
}

// Works through finished_ until work_time_ ticks have passed, converting at least one record per
// call. A partly converted task stays at the front, and its textures wait in results_ until the
// next call; the task leaves finished_ only when all its records are done.
void texture_factory::update() {
    const std::int64_t start = clib::get_tick();
    const std::uint32_t budget = work_time_;
    for (;;) {
        tf_task* task = nullptr;
        {
            std::lock_guard<std::mutex> lock(finished_mutex_);
            if (finished_.empty()) return;
            task = finished_.front();
        }
        bitmap_util::refresh_max_texture_side();
        while (!task->decoded.empty()) {
            bitmap_info info = task->decoded.front();
            task->decoded.pop_front();
            bitmap_util::create_texture(&info, nullptr);
            // Null results from failed decodes are kept in results_, so positions still match the
            // parms.
            results_.push_back(info.texture);
            bitmap_util::release_info(info);
            if (clib::get_tick() - start >= budget && !task->decoded.empty()) return;
        }
        {
            std::lock_guard<std::mutex> lock(finished_mutex_);
            finished_.erase(finished_.begin());
        }
        clib::vector<engine::Texture2D*> textures;
        textures.swap(results_);
        // The callback receives the textures; without one they are released here.
        if (task->callback) {
            task->callback(task->id, textures);
        } else {
            for (engine::Texture2D* t : textures)
                if (t) t->release();
        }
        release_task(task);
        if (clib::get_tick() - start >= budget) return;
    }
}

// Decodes and creates each texture on the calling thread, appending nullptr for any parm that
// fails, and releases each parm as it goes.
void texture_factory::parse_texture(std::list<texture_parm>& parms, clib::vector<engine::Texture2D*>& out) {
    bitmap_util::refresh_max_texture_side();
    for (texture_parm& parm : parms) {
        bitmap_info info;
        decode_parm(parm, info);
        bitmap_util::create_texture(&info, nullptr);
        out.push_back(info.texture);
        bitmap_util::release_info(info);
        parm.release();
    }
}

void texture_factory::clear() {
    // Tasks are gathered under each lock and deleted outside them, the partly delivered front task
    // included; results_ holds that task's textures already made, which are released.
    std::vector<tf_task*> tasks;
    {
        std::lock_guard<std::mutex> lock(pending_mutex_);
        tasks.swap(pending_);
    }
    {
        std::lock_guard<std::mutex> lock(finished_mutex_);
        tasks.insert(tasks.end(), finished_.begin(), finished_.end());
        finished_.clear();
    }
    for (tf_task* task : tasks) release_task(task);
    for (engine::Texture2D* t : results_)
        if (t) t->release();
    results_.clear();
}

}  // namespace sui
