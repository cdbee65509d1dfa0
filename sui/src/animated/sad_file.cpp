/*
 * Opens an animation file by name and exposes its bytes as one readable range. open resolves the
 * name with clib::find_file: an empty path means an entry in the resource database, and anything
 * else is a file on disk whose header is checked and stripped before it is memory-mapped. close
 * drops every held reference and runs at the start of open, so one object can be reopened.
 */
#include "animated/sad_file.h"

#include <cstring>

#include "clib/base/log.h"
#include "clib/file/file_header.h"
#include "clib/file/file_util.h"
#include "clib/file/paths.h"
#include "clib/filedb/file_db.h"
#include "sui/util/file_header_util.h"

namespace sui {

bool sad_file::open(const char* name) {
    close();
    if (!name) return false;
    std::uint32_t found_size = 0;
    if (!clib::find_file(name, &found_size, &path_)) return false;
    return path_.empty() ? open_db(name) : open_disk(name, found_size);
}

bool sad_file::open_disk(const char* name, std::uint32_t found_size) {
    std::uint32_t size = 0;
    if (!file_header_util::check_and_remove(path_.c_str(), clib::file_util::file_kind_animation, &size)) return false;
    // A size from the header check that differs from what find_file reported clears the file cache
    // for that name.
    if (size != found_size) clib::clear_file_cache(name, 0);
    map_ = new clib::file_util::gfile_map();
    if (map_->open(path_.c_str())) {
        region_ = new clib::file_util::gmap_region(map_, 0, size);
        data_ = static_cast<const std::uint8_t*>(region_->get_address(0));
    }
    // A file that cannot be mapped is also removed when it is a download.
    if (!data_) {
        clib::debug_log("[animated_resource] cannot map %s \n", path_.c_str());
        remove_if_download();
        close();
        return false;
    }
    size_ = size;
    return true;
}

bool sad_file::open_db(const char* name) {
    clib::file_read_db* db = clib::file_db_manager::get_instance().acquire_db(clib::resource_db_name);
    if (!db) return false;
    entry_ = db->find(name);
    // An entry with no bytes counts as a failure.
    if (entry_ && entry_->get_size() > 0) {
        const std::uint32_t size = entry_->get_size();
        std::uint64_t available = 0;
        // A single-page entry is addressed in place; if it is not single-page, or fewer bytes are
        // available than its size, a region at the entry's record offset is created instead.
        if (entry_->is_single_page()) data_ = entry_->get_address(0, size, available);
        if (!data_ || available != size) {
            data_ = nullptr;
            region_ = db->create_region(static_cast<std::uint32_t>(entry_->get_record().offset), size);
            if (region_) data_ = static_cast<const std::uint8_t*>(region_->get_address(0));
        }
        size_ = size;
    }
    db->del_ref();
    if (!data_) {
        close();
        return false;
    }
    return true;
}

void sad_file::close() {
    if (region_) region_->del_ref();
    if (map_) map_->del_ref();
    if (entry_) entry_->del_ref();
    region_ = nullptr;
    map_ = nullptr;
    entry_ = nullptr;
    data_ = nullptr;
    size_ = 0;
}

void sad_file::remove_if_download() const {
    const std::string root = clib::get_write_path();
    // Only files under the write path are deleted; an empty write path or an empty path (a
    // database entry) leaves everything alone.
    if (path_.empty() || root.empty() || path_.compare(0, root.size(), root) != 0) return;
    clib::file_util::fremove(path_.c_str(), 1);
}

}  // namespace sui
