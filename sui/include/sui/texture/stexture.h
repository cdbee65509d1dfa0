#pragma once
// UI textures: the shared holder of one engine texture (stexture), lazily
// loaded by the texture manager within a per-frame time budget.
//
// Creating a texture lazily only records where its pixels are and queues it;
// stexture_manager::update decodes and uploads queued textures, at least one
// a call and more while the budget (2 ms) lasts, then tells the listeners.
// When the last reference goes the holder waits in the release queue, and is
// destroyed on its turn unless somebody referenced it again meanwhile.
//
// Main thread only.
#include <boost/thread/mutex.hpp>

#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "clib/file/file_util.h"
#include "clib/filedb/file_db.h"
#include "clib/object/refobject.h"
#include "sui/texture/release_manager.h"

namespace engine {
class Texture2D;
}

namespace sui {

class stexture;

// Format ids of image data inside library files (0 to 9).
enum : std::uint32_t {
    texture_format_png = 0,
    texture_format_jpeg = 1,
    texture_format_pvr = 2,
    texture_format_pvr_ccz = 3,
    texture_format_ati = 4,
    texture_format_ati_ccz = 5,
    texture_format_dds = 6,
    texture_format_dds_ccz = 7,
    texture_format_etc = 8,
    texture_format_etc_ccz = 9,
    texture_format_count = 10,
};

// Where a queued texture's pixels are.
struct _texure_position_info {
    enum : std::uint8_t { range = 0, whole_file = 1 };
    std::uint8_t kind = whole_file;
    std::string path;  // file name (whole_file) or the file holding the range
    std::uint32_t offset = 0;
    std::uint32_t size = 0;
    std::uint32_t format = 0;  // format id (range)
    // The source the range is read from, when the creator knew it: the file
    // it read (kept open) or its "res.dat" entry. Without either, the path is
    // located again when the texture loads.
    clib::ref_ptr<clib::file_util::gfile_map> file;
    clib::ref_ptr<clib::file_chunk_wrap> entry;
};

class stexture_load_listener {
public:
    virtual ~stexture_load_listener() = default;
    // After a queued texture was processed (loaded or not).
    virtual void on_stexture_loaded(stexture* texture) = 0;
};

struct _stexture_lazy_load_info {
    stexture* texture;  // not counted
    _texure_position_info position;
    std::vector<stexture_load_listener*> listeners;
};

class stexture : public clib::refobject, public deferred_release {
public:
    stexture();

    // With lazy = 1 and lazy loading on: queued by name, 1. Otherwise the
    // file is decoded by its extension and uploaded now; 0 on failure.
    virtual std::uint32_t init_from_file(const char* name, std::uint32_t lazy);
    // data[0, size) in the encoding of the format id; queued (the pointer is
    // not kept) or decoded now. An invalid format id gives 0.
    virtual std::uint32_t init_from_data(const void* data, std::uint32_t size, std::uint32_t format_id,
                                         const char* path, std::uint32_t offset, std::uint32_t lazy);
    // Queues a range read from a known source (a library's file or entry).
    std::uint32_t init_from_source(const _texure_position_info& position);

    // Releases the held texture, then keeps and retains the new one.
    void set_texture(engine::Texture2D* texture);
    // Releases the held texture.
    virtual void clear();
    engine::Texture2D* get_texture() const { return texture_; }
    // Content size of the texture, (0, 0) without one.
    void get_size(float& width, float& height) const;
    bool is_queued() const { return queued_; }
    void set_queued(bool queued) { queued_ = queued; }

    // Format id to decode format; 0 for an id above 9.
    virtual std::uint32_t get_decode_format(std::uint32_t format_id, std::uint32_t& decode_format) const;

    // The texture keeps its own count (the base's stays 1): when it drops to
    // 0 the holder leaves the lazy queue and waits in the release queue.
    void add_ref() override;
    void del_ref() override;
    std::int32_t get_count() const;

    // Release queue turn: destroyed when still unreferenced, else kept.
    void on_release_turn() override;

protected:
    ~stexture() override;

private:
    engine::Texture2D* texture_ = nullptr;  // retained once
    bool queued_ = false;
    bool release_queued_ = false;
    std::int32_t count_ = 1;
    mutable boost::mutex count_mutex_;
};

class stexture_manager {
public:
    static stexture_manager& get_instance();

    stexture_manager(const stexture_manager&) = delete;
    stexture_manager& operator=(const stexture_manager&) = delete;

    // A new texture queued by name with one reference for the caller; null
    // for an empty name or a failed load.
    stexture* create_stexture(const char* name);
    // A new texture for data[0, size) of path at offset; null for null or
    // empty data or an invalid format id. texture_name is not used.
    stexture* create_stexture_from_data(const void* data, std::uint32_t size, std::uint32_t format_id,
                                        const char* texture_name, const char* path, std::uint32_t offset);
    // A new texture for a range of a known source; null for an invalid
    // format id or an empty range.
    stexture* create_stexture_from_source(const _texure_position_info& position);

    void add_lazy_load(stexture* texture, const _texure_position_info& position);
    void remove_lazy_load(stexture* texture);
    void add_load_listener(stexture* texture, stexture_load_listener* listener);
    void remove_load_listener(stexture* texture, stexture_load_listener* listener);
    // Main thread, once a frame.
    void update();

    bool get_enable_lazy() const { return enable_lazy_; }
    void set_enable_lazy(bool on) { enable_lazy_ = on; }
    std::uint32_t get_lazy_work_time() const { return lazy_work_time_; }
    void set_lazy_work_time(std::uint32_t ms) { lazy_work_time_ = ms; }
    std::size_t get_queue_size() const { return queue_.size(); }
    // Drops every queued entry without loading or notifying (shutdown).
    void clear_queue();

private:
    stexture_manager() = default;
    ~stexture_manager() = default;

    std::list<_stexture_lazy_load_info>::iterator find(stexture* texture);
    void load_entry(_stexture_lazy_load_info& info);

    bool enable_lazy_ = true;
    std::uint32_t lazy_work_time_ = 2;
    std::list<_stexture_lazy_load_info> queue_;
};

}  // namespace sui
