/*
 * Holds one engine texture per stexture and loads it either at once or later through
 * stexture_manager's lazy queue. With lazy set and lazy loading enabled, the init methods only
 * record where the bytes are; stexture_manager::update later pops entries within a tick budget,
 * loads them through load_entry and calls their listeners. Each stexture's queued flag tracks
 * whether it sits in that queue, and add_lazy_load and remove_lazy_load keep the two in step. When
 * del_ref drops the count to zero, the texture leaves the lazy queue and goes to
 * sui_release_manager, which deletes it on its turn unless it was referenced again.
 */
#include "sui/texture/stexture.h"

#include <algorithm>
#include <vector>

#include "clib/base/tick.h"
#include "clib/file/file_util.h"
#include "clib/file/paths.h"
#include "clib/filedb/file_db.h"
#include "engine/textures/texture2d.h"
#include "sui/texture/bitmap_util.h"

namespace sui {
namespace {

// Makes the texture of a decoded record and hands it to the holder.
std::uint32_t adopt_decoded(stexture* holder, bitmap_info& info) {
    // The texture is handed over only when creation reports success and a texture exists;
    // release_info runs on every path, so the record's decoded pixels are freed even on failure.
    const std::uint32_t made = bitmap_util::create_texture(&info, nullptr);
    if (made && info.texture) {
        holder->set_texture(info.texture);
        info.texture->release();  // the holder keeps its own reference
        info.texture = nullptr;
    }
    bitmap_util::release_info(info);
    return made;
}

}  // namespace

// ---- stexture ----------------------------------------------------------------

stexture::stexture() = default;

stexture::~stexture() { clear(); }

// Indexes the fixed table by format_id; an id past the table returns 0 and leaves decode_format as
// it was.
std::uint32_t stexture::get_decode_format(std::uint32_t format_id, std::uint32_t& decode_format) const {
    static const std::uint32_t table[texture_format_count] = {decode_png,     decode_jpeg, decode_pvr, decode_pvr_ccz,
                                                              decode_ati,     decode_ati_ccz, decode_dds, decode_dds_ccz,
                                                              decode_etc,     decode_etc_ccz};
    if (format_id >= texture_format_count) return 0;
    decode_format = table[format_id];
    return 1;
}

// In the lazy path, a return of 1 means only that the file was queued, not that it decoded; a
// missing file shows up later as a texture that stays empty.
std::uint32_t stexture::init_from_file(const char* name, std::uint32_t lazy) {
    if (!name) return 0;
    stexture_manager& manager = stexture_manager::get_instance();
    if (lazy == 1 && manager.get_enable_lazy()) {
        _texure_position_info position;
        position.kind = _texure_position_info::whole_file;
        position.path = name;
        manager.add_lazy_load(this, position);
        return 1;
    }
    bitmap_info info;
    // The record is released on failure too, since loading may have filled it partly.
    if (!bitmap_util::load_by_file(name, info)) {
        bitmap_util::release_info(info);
        return 0;
    }
    return adopt_decoded(this, info);
}

std::uint32_t stexture::init_from_data(const void* data, std::uint32_t size, std::uint32_t format_id, const char* path,
                                       std::uint32_t offset, std::uint32_t lazy) {
    std::uint32_t decode = 0;
    // The format is checked before the lazy branch, so a bad format id fails at once even when
    // nothing would be read yet.
    if (!get_decode_format(format_id, decode)) return 0;
    stexture_manager& manager = stexture_manager::get_instance();
    if (lazy == 1 && manager.get_enable_lazy()) {
        _texure_position_info position;
        position.kind = _texure_position_info::range;
        // Only the location is kept in the lazy path, not the bytes, so data need not outlive this
        // call; a null path is stored as an empty string.
        position.path = path ? path : "";
        position.offset = offset;
        position.size = size;
        position.format = format_id;
        manager.add_lazy_load(this, position);
        return 1;
    }
    bitmap_info info;
    // A null data pointer is rejected only here, in the eager path.
    if (!data || !bitmap_util::load_by_filestream(data, size, decode, info)) {
        bitmap_util::release_info(info);
        return 0;
    }
    return adopt_decoded(this, info);
}

// Always queues, whatever get_enable_lazy says, but rejects an unknown format or a zero size
// first.
std::uint32_t stexture::init_from_source(const _texure_position_info& position) {
    std::uint32_t decode = 0;
    if (!get_decode_format(position.format, decode) || position.size == 0) return 0;
    stexture_manager::get_instance().add_lazy_load(this, position);
    return 1;
}

void stexture::set_texture(engine::Texture2D* texture) {
    // clear drops the previous reference first; a null texture leaves the holder empty.
    clear();
    if (!texture) return;
    texture_ = texture;
    texture_->retain();
}

void stexture::clear() {
    // A sprite may still hold the engine texture; its own reference keeps it.
    if (texture_) texture_->release();
    texture_ = nullptr;
}

void stexture::get_size(float& width, float& height) const {
    // Both sizes stay 0 while no texture is held.
    width = height = 0;
    if (!texture_) return;
    const engine::Size size = texture_->getContentSize();
    width = size.width;
    height = size.height;
}

void stexture::add_ref() {
    // count_ and release_queued_ are guarded together by count_mutex_, which del_ref and
    // on_release_turn also take.
    boost::mutex::scoped_lock lock(count_mutex_);
    ++count_;
}

std::int32_t stexture::get_count() const {
    boost::mutex::scoped_lock lock(count_mutex_);
    return count_;
}

// The count going from 1 to 0 leaves the lazy queue and, through release_queued_, queues at most
// one deferred release however often this happens before that turn comes.
void stexture::del_ref() {
    bool queue = false;
    {
        boost::mutex::scoped_lock lock(count_mutex_);
        if (count_ <= 0) return;  // already waiting unreferenced: nothing to drop
        if (--count_ > 0) return;
        // Unreferenced: never load it.
        stexture_manager::get_instance().remove_lazy_load(this);
        if (!release_queued_) {
            release_queued_ = true;
            queue = true;
        }
    }
    // add_deferred runs after the lock is released.
    if (queue) sui_release_manager::get_instance().add_deferred(this);
}

// Called by sui_release_manager; clearing release_queued_ first lets a later drop to zero queue
// the object again.
void stexture::on_release_turn() {
    {
        boost::mutex::scoped_lock lock(count_mutex_);
        release_queued_ = false;
        if (count_ > 0) return;  // referenced again while it waited
    }
    delete this;
}

// ---- manager -----------------------------------------------------------------

stexture_manager& stexture_manager::get_instance() {
    static stexture_manager instance;
    return instance;
}

stexture* stexture_manager::create_stexture(const char* name) {
    // A null or empty name gives nullptr; otherwise the texture is created with lazy set.
    if (!name || !*name) return nullptr;
    auto* texture = new stexture();
    if (!texture->init_from_file(name, 1)) {
        texture->del_ref();
        return nullptr;
    }
    return texture;
}

stexture* stexture_manager::create_stexture_from_data(const void* data, std::uint32_t size, std::uint32_t format_id,
                                                      const char* /*texture_name*/, const char* path,
                                                      std::uint32_t offset) {
    // Unlike init_from_data, this rejects null data and a zero size even though the lazy path
    // would never read the bytes.
    if (!data || size == 0) return nullptr;
    auto* texture = new stexture();
    if (!texture->init_from_data(data, size, format_id, path, offset, 1)) {
        texture->del_ref();
        return nullptr;
    }
    return texture;
}

stexture* stexture_manager::create_stexture_from_source(const _texure_position_info& position) {
    auto* texture = new stexture();
    if (!texture->init_from_source(position)) {
        texture->del_ref();
        return nullptr;
    }
    return texture;
}

// Linear search; at most one entry per texture exists because add_lazy_load removes any earlier
// one.
std::list<_stexture_lazy_load_info>::iterator stexture_manager::find(stexture* texture) {
    return std::find_if(queue_.begin(), queue_.end(),
                        [texture](const _stexture_lazy_load_info& info) { return info.texture == texture; });
}

void stexture_manager::add_lazy_load(stexture* texture, const _texure_position_info& position) {
    if (!texture) return;
    // Re-adding replaces the old entry: its position is replaced and its listeners are dropped,
    // and the texture moves to the back of the queue.
    if (texture->is_queued()) remove_lazy_load(texture);
    texture->set_queued(true);
    queue_.push_back(_stexture_lazy_load_info{texture, position, {}});
}

void stexture_manager::remove_lazy_load(stexture* texture) {
    // The queued flag is tested before searching, so an unqueued texture costs no scan.
    if (!texture || !texture->is_queued()) return;
    texture->set_queued(false);
    auto it = find(texture);
    if (it != queue_.end()) queue_.erase(it);
}

void stexture_manager::add_load_listener(stexture* texture, stexture_load_listener* listener) {
    // A listener for a texture that is not queued is ignored and will never be called; null
    // listeners are stored but skipped by update.
    if (!texture || !texture->is_queued()) return;
    auto it = find(texture);
    if (it != queue_.end()) it->listeners.push_back(listener);
}

void stexture_manager::remove_load_listener(stexture* texture, stexture_load_listener* listener) {
    if (!texture || !texture->is_queued()) return;
    auto it = find(texture);
    if (it == queue_.end()) return;
    auto l = std::find(it->listeners.begin(), it->listeners.end(), listener);
    if (l != it->listeners.end()) it->listeners.erase(l);
}

void stexture_manager::clear_queue() {
    // Listeners of cleared entries are not called.
    for (auto& info : queue_) info.texture->set_queued(false);
    queue_.clear();
}

// Loads one entry eagerly, trying its sources in order: a whole file by name, then a database
// entry the creator kept, then a mapped file it kept, then the path resolved again. Every failure
// returns silently and leaves the texture empty.
void stexture_manager::load_entry(_stexture_lazy_load_info& info) {
    stexture* texture = info.texture;
    const _texure_position_info& at = info.position;
    if (at.kind != _texure_position_info::range) {
        texture->init_from_file(at.path.c_str(), 0);
        return;
    }
    if (clib::file_chunk_wrap* entry = at.entry.get()) {
        // The "res.dat" entry the creator read: the range must lie inside it.
        if (std::uint64_t(at.offset) + at.size > entry->get_record().size) return;
        std::uint64_t available = 0;
        const std::uint8_t* bytes = entry->get_address(at.offset, at.size, available);
        // The direct pointer is used only when the whole range is contiguous; otherwise the range
        // is read into a local copy, and a short read loads nothing.
        if (bytes && available == at.size) {
            texture->init_from_data(bytes, at.size, at.format, at.path.c_str(), at.offset, 0);
            return;
        }
        std::vector<std::uint8_t> copy(at.size);
        if (entry->read(at.offset, at.size, copy.data()) == at.size)
            texture->init_from_data(copy.data(), at.size, at.format, at.path.c_str(), at.offset, 0);
        return;
    }
    if (clib::file_util::gfile_map* file = at.file.get()) {
        // The very file the creator read, even if a newer copy replaced it.
        clib::file_util::gmap_region region(file, at.offset, at.size);
        if (const void* bytes = region.get_address(0))
            texture->init_from_data(bytes, at.size, at.format, at.path.c_str(), at.offset, 0);
        return;
    }
    std::string full;
    if (!clib::get_file_path(at.path.c_str(), full)) return;
    // An empty full path with success means the name lives in the resource database, so the entry
    // is looked up and this function runs again with it as the source.
    if (full.empty()) {
        clib::file_chunk_wrap* entry = clib::file_db_manager::get_instance().find(clib::resource_db_name, at.path.c_str());
        if (!entry) return;
        _stexture_lazy_load_info from_entry{texture, at, {}};
        from_entry.position.entry = clib::ref_ptr<clib::file_chunk_wrap>::adopt(entry);
        load_entry(from_entry);
        return;
    }
    // Neither a database entry nor a mapped file was kept, so the file is mapped fresh and the map
    // goes away when this call ends.
    auto map = clib::ref_ptr<clib::file_util::gfile_map>::adopt(new clib::file_util::gfile_map());
    if (!map->open(full.c_str())) return;
    clib::file_util::gmap_region region(map.get(), at.offset, at.size);
    if (const void* bytes = region.get_address(0))
        texture->init_from_data(bytes, at.size, at.format, at.path.c_str(), at.offset, 0);
}

// Always handles at least one entry, then stops once the tick budget in lazy_work_time_ has
// passed. The entry is moved out of the queue before loading, so listeners may queue new work or
// drop references safely.
void stexture_manager::update() {
    if (queue_.empty()) return;
    bitmap_util::refresh_max_texture_side();
    const std::int64_t start = clib::get_tick();
    const std::uint32_t budget = lazy_work_time_;
    do {
        _stexture_lazy_load_info info = std::move(queue_.front());
        queue_.pop_front();
        // Keep the holder alive while its listeners run.
        stexture* texture = info.texture;
        // The flag is cleared before the temporary add_ref, so a del_ref in a listener or below
        // does not search for an entry that is already gone.
        texture->set_queued(false);
        texture->add_ref();
        load_entry(info);
        for (stexture_load_listener* listener : info.listeners)
            if (listener) listener->on_stexture_loaded(texture);
        // If nothing else holds the texture, this drop to zero queues its deferred deletion.
        texture->del_ref();
    } while (!queue_.empty() && clib::get_tick() - start < budget);
}

}  // namespace sui
