/*
 * Loads a UI library file into elements and textures, and keeps a registry of loaded libraries by
 * name. load opens the source: a memory-mapped disk file, or a resource-database record that is
 * mapped or else copied into memory. It then checks the file header and the SUI/LIBS preamble and
 * reads the dependency list. read_chunks must follow load; it reads the RESS, ELEM and NAME chunks
 * and then releases the source. sdata_manager::load_library drives that order, loading each
 * dependency from the default path before the library's own chunks, and the registry holds one
 * reference per library until it is unloaded, released or cleared.
 */
#include "sui/data/sdata_library.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "clib/base/log.h"
#include "clib/file/file_header.h"
#include "clib/file/file_util.h"
#include "clib/file/paths.h"
#include "clib/filedb/file_db.h"
#include "clib/sio/sdata_map.h"
#include "clib/sio/sio_data.h"
#include "clib/sio/sio_list.h"
#include "clib/stream/mem_stream.h"
#include "sio_util.h"
#include "sui/data/sdata.h"
#include "sui/data/spainter.h"
#include "sui/texture/stexture.h"
#include "util/file_failure.h"

namespace sui {
namespace {

// Packs four characters with the first one in the lowest byte, giving the value that read_uint
// returns for a chunk tag.
constexpr std::uint32_t tag_value(const char (&t)[5]) {
    return std::uint32_t(std::uint8_t(t[0])) | std::uint32_t(std::uint8_t(t[1])) << 8 |
           std::uint32_t(std::uint8_t(t[2])) << 16 | std::uint32_t(std::uint8_t(t[3])) << 24;
}
// Chunk tags: read_chunks and load compare the uint read at each chunk start against these.
constexpr std::uint32_t tag_libs = tag_value("LIBS");
constexpr std::uint32_t tag_ress = tag_value("RESS");
constexpr std::uint32_t tag_elem = tag_value("ELEM");
constexpr std::uint32_t tag_pain = tag_value("PAIN");
constexpr std::uint32_t tag_name = tag_value("NAME");

// Releases one reference and nulls the pointer, so close_source can run any number of times.
template <class T>
void drop(T*& p) {
    if (p) p->del_ref();
    p = nullptr;
}

}  // namespace

// Accepts only a bare name that can be appended to the default UI path without leaving it:
// "common" passes, while "", "a/b", "a\\b", "../x" and names with a NUL fail.
bool is_plain_library_name(const std::string& name) {
    if (name.empty()) return false;
    if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos) return false;
    if (name.find('\0') != std::string::npos || name.find("..") != std::string::npos) return false;
    return true;
}

// ---- library -----------------------------------------------------------------

sdata_library::sdata_library() = default;

// close_source runs first and drops the library's shares of the file, entry and region; the owned
// elements and textures are released after it.
sdata_library::~sdata_library() {
    close_source();
    clear_elements();
    clear_textures();
    delete default_painter_;
}

// elements_ owns each sdata; slots left null by failed entries are harmless to delete.
void sdata_library::clear_elements() {
    for (sdata* e : elements_) delete e;
    elements_.clear();
}

// Textures are reference counted, and slots for images that were never read stay null.
void sdata_library::clear_textures() {
    for (stexture* t : textures_)
        if (t) t->del_ref();
    textures_.clear();
}

// The stream is deleted before the region is dropped because it points into the region's memory or
// into copy_. Swapping with an empty vector also frees copy_'s capacity, which clear would keep.
void sdata_library::close_source() {
    delete stream_;
    stream_ = nullptr;
    drop(region_);
    drop(entry_);
    drop(file_);
    std::vector<std::uint8_t>().swap(copy_);
}

void sdata_library::set_name(const char* text) {
    if (text) name_ = text;
}

// On failure the source is always closed again before returning false. On success the stream sits
// just past the dependency list, ready for read_chunks.
bool sdata_library::load(const char* path) {
    close_source();
    if (!path) return false;
    path_ = path;
    from_db_ = false;

    std::string full;
    std::uint32_t found_size = 0;
    // A nonzero result with a resolved path means a file on disk; anything else falls back to the
    // resource database under the same path.
    const int found = clib::find_file(path, &found_size, &full);
    if (found && !full.empty()) {
        // A file on disk: kept open while the textures that read from it wait.
        file_ = new clib::file_util::gfile_map();
        struct stat st;
        // Stream sizes are 32-bit, so a file whose size does not fit in 32 bits is refused.
        if (!file_->open(full.c_str()) || !file_->get_object() || fstat(file_->get_object()->get_fd(), &st) != 0 ||
            st.st_size < 0 || static_cast<std::uint64_t>(st.st_size) > 0xFFFFFFFFu) {
            close_source();
            return false;
        }
        const auto size = static_cast<std::uint32_t>(st.st_size);
        // An empty file gets no region and a zero-length stream, which the header check below then
        // rejects.
        if (size > 0) {
            region_ = new clib::file_util::gmap_region(file_, 0, size);
            if (!region_->get_address(0)) {
                close_source();
                return false;
            }
        }
        stream_ = new clib::simem_stream(region_ ? region_->get_address(0) : nullptr, size);
    } else {
        from_db_ = true;
        // acquire_db hands back a reference, which is released below whether or not the record was
        // found.
        clib::file_read_db* db = clib::file_db_manager::get_instance().acquire_db(clib::resource_db_name);
        if (!db) return false;
        entry_ = db->find(path);
        if (entry_) {
            const clib::file_db_record& record = entry_->get_record();
            const std::uint32_t size = entry_->get_size();
            // The region covers only this record's bytes. When no region or address is available,
            // the record is read into copy_ instead.
            region_ = size ? db->create_region(static_cast<std::uint32_t>(record.offset), size) : nullptr;
            if (region_ && region_->get_address(0)) {
                stream_ = new clib::simem_stream(region_->get_address(0), size);
            } else {
                drop(region_);
                copy_.resize(size);
                // A short read leaves stream_ null, so the load fails below.
                if (entry_->read(0, size, copy_.data()) == size) stream_ = new clib::simem_stream(copy_.data(), size);
            }
        }
        // entry_ keeps its own reference to the record, so lazily loaded textures can still read
        // it after the database reference is gone.
        db->del_ref();
        if (!stream_) {
            close_source();
            return false;
        }
    }

    // The file header: kind 2 and a body length equal to what follows.
    const std::uint32_t total = stream_->get_remain_size();
    // The total must exceed the header size, so a file holding only a header fails. A file of T
    // bytes with an H-byte header needs body_size equal to T − H exactly.
    bool header_ok = total > clib::file_util::file_header_size;
    if (header_ok) {
        clib::file_util::file_header header;
        header.parse(stream_->get_read_ptr(clib::file_util::file_header_size));
        header_ok = header.body_size == total - clib::file_util::file_header_size &&
                    header.kind == clib::file_util::file_kind_ui_library;
    }
    if (!header_ok) {
        close_source();
        clib::debug_log("[sdata_library] bad file header: %s", path);
        // Only a bad header removes the file at path; the other failures leave it in place.
        clib::file_util::fremove(path, 0);
        return false;
    }

    // Preamble after the header: the three bytes "SUI", a flag byte that must be 0, then the LIBS
    // tag.
    char magic[3];
    std::uint8_t flag = 1;
    std::uint32_t libs = 0;
    if (!stream_->read(magic, 3) || std::memcmp(magic, "SUI", 3) != 0 || !stream_->read_uchar(&flag) || flag != 0 ||
        !stream_->read_uint(&libs) || libs != tag_libs) {
        close_source();
        clib::debug_log("[sdata_library] not a UI library: %s", path);
        return false;
    }
    // The check above lets only 0 through, so flag_ is always 0 after a successful load.
    flag_ = flag;

    clib::sio_data_buf deps;
    // The dependencies are one sio value that must be a list.
    if (!clib::sio_data_read(deps, stream_) || !detail::is_list(deps)) {
        close_source();
        return false;
    }
    dependencies_.clear();
    // Non-string, empty and unsafe names are skipped, and repeats are kept once in first-seen
    // order, so ["a","b","a"] gives ["a","b"].
    for (const clib::sio_data_buf& item : detail::list_items(deps)) {
        if (item.get_tag() != clib::sio_tag_string) continue;
        const std::string dep = item.get_string();
        if (dep.empty()) continue;
        if (!is_plain_library_name(dep)) {
            clib::debug_log("[sdata_library] %s: ignoring dependency name %s", path, dep.c_str());
            continue;
        }
        if (std::find(dependencies_.begin(), dependencies_.end(), dep) == dependencies_.end())
            dependencies_.push_back(dep);
    }
    return true;
}

// Reads tagged chunks until the stream ends, a read fails, or a handler or an unknown tag says
// stop. It returns false only when load has not left a stream open.
bool sdata_library::read_chunks() {
    if (!stream_) return false;
    while (stream_->get_remain_size() > 0) {
        std::uint32_t tag = 0;
        if (!stream_->read_uint(&tag)) break;
        bool go_on = true;
        switch (tag) {
        case tag_ress: go_on = read_ress(); break;
        case tag_elem: go_on = read_elem(); break;
        case tag_pain: break;
        case tag_name: read_name(); break;
        default: go_on = false; break;
        }
        if (!go_on) break;
    }
    // Closing here drops only the library's own shares; lazy textures took their own shares of
    // file_ and entry_ when they were created.
    close_source();
    // Names are applied after all chunks, so a NAME chunk may come before ELEM. Indices past the
    // element list or at null slots are ignored.
    for (const auto& entry : names_)
        if (entry.first < elements_.size() && elements_[entry.first]) elements_[entry.first]->set_name(entry.second.c_str());
    return true;
}

// Builds the texture table. A read failure partway through leaves the remaining slots null and
// still returns true.
bool sdata_library::read_ress() {
    std::uint32_t length = 0;
    if (!stream_->read_uint(&length)) return false;
    clear_textures();
    std::uint16_t count = 0;
    if (!stream_->read_ushort(&count)) return false;
    // One slot more than the count: with a count of 3 there are 4 slots, and slot 3 always stays
    // null.
    textures_.assign(std::size_t(count) + 1, nullptr);
    stexture_manager& manager = stexture_manager::get_instance();
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint8_t format = 0;
        std::uint32_t size = 0;
        if (!stream_->read_uchar(&format) || !stream_->read_uint(&size)) break;
        // An image that runs past the end drains the stream, so the chunk loop in read_chunks ends
        // after this chunk.
        if (size > stream_->get_remain_size()) {
            // The image runs past the end of the file: nothing after it can
            // be read either.
            clib::debug_log("[sdata_library] %s: texture %u longer than the file", path_.c_str(), i);
            stream_->skip(stream_->get_remain_size());
            break;
        }
        // The offset is measured from the start of the stream, which is the first byte of the disk
        // file or of the database record.
        const std::uint32_t offset = stream_->tell();
        // In lazy mode only the position and shared handles are kept and the bytes are skipped.
        // Otherwise the texture is built at once from a pointer into the stream.
        if (manager.get_enable_lazy()) {
            _texure_position_info position;
            position.kind = _texure_position_info::range;
            position.path = path_;
            position.offset = offset;
            position.size = size;
            position.format = format;
            position.file = clib::ref_ptr<clib::file_util::gfile_map>::share(file_);
            position.entry = clib::ref_ptr<clib::file_chunk_wrap>::share(entry_);
            textures_[i] = manager.create_stexture_from_source(position);
            stream_->skip(size);
        } else {
            const std::uint8_t* bytes = stream_->get_read_ptr(size);
            textures_[i] = manager.create_stexture_from_data(bytes, size, format, nullptr, path_.c_str(), offset);
        }
    }
    return true;
}

// A length larger than what remains stops chunk reading. Otherwise the previous elements are freed
// and rebuilt.
bool sdata_library::read_elem() {
    std::uint32_t length = 0;
    if (!stream_->read_uint(&length) || length > stream_->get_remain_size()) return false;
    clear_elements();
    clib::sio_data count;
    if (!clib::sio_data_read(count, stream_)) return false;
    // The element count keeps only its low 16 bits, so 70000 gives 4464 slots.
    elements_.assign(count.get_uint() & 0xFFFF, nullptr);
    for (std::size_t i = 0; i < elements_.size(); ++i) {
        clib::sio_data type;
        clib::sio_data_buf properties;
        // A bad type or property map leaves that slot null and reading moves on to the next entry.
        if (!clib::sio_data_read(type, stream_) || !clib::sio_data_read(properties, stream_) ||
            !detail::is_map(properties))
            continue;
        // Only the low byte of the type picks the element class.
        sdata* element = create_element(type.get_uint() & 0xFF, this);
        if (!element) continue;
        clib::ref_ptr<clib::sdata_map_reader> reader = detail::pair_reader(properties);
        element->load_sio(reader.get());
        elements_[i] = element;
    }
    return true;
}

// read_chunks ignores this result. A length past the end returns after reading only the length.
bool sdata_library::read_name() {
    std::uint32_t length = 0;
    if (!stream_->read_uint(&length)) return false;
    if (length > stream_->get_remain_size()) return true;
    names_.clear();
    std::uint32_t count = 0;
    if (!stream_->read_uint(&count)) return true;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::string text;
        std::uint16_t index = 0;
        if (!stream_->read_string(text) || !stream_->read_ushort(&index)) break;
        names_.emplace(index, text);  // the first name of an index wins
    }
    return true;
}

// Linear search by name that returns the first match; a null text returns null.
sdata* sdata_library::get_element(const char* text) const {
    if (!text) return nullptr;
    for (sdata* e : elements_)
        if (e && e->get_name() == text) return e;
    return nullptr;
}

// An out-of-range index returns null rather than failing.
sdata* sdata_library::get_element_at(unsigned index) const {
    return index < elements_.size() ? elements_[index] : nullptr;
}

stexture* sdata_library::get_texture_at(unsigned index) const {
    return index < textures_.size() ? textures_[index] : nullptr;
}

// ---- registry ----------------------------------------------------------------

sdata_manager& sdata_manager::get_instance() {
    // Function-local static, built on first use.
    static sdata_manager instance;
    return instance;
}

sdata_manager::sdata_manager() : libraries_(11) {
    // Libraries release textures when they go: the texture managers must
    // outlive the registry.
    stexture_manager::get_instance();
    sui_release_manager::get_instance();
}

sdata_manager::~sdata_manager() { clear(); }

void sdata_manager::set_default_ui_file_path(const char* text) {
    if (text) default_path_ = text;
}

// The registered name is checked first, so an already loaded library is returned even for a null
// path. loading_ holds the chain of names being loaded. If A depends on B and B on A, the inner
// request for A finds A in loading_ and returns null, so B registers without A.
sdata_library* sdata_manager::load_library(const char* path, const char* name, bool report) {
    if (!name) return nullptr;
    if (sdata_library* found = find_library(name)) return found;
    if (!path) return nullptr;
    if (std::find(loading_.begin(), loading_.end(), name) != loading_.end()) {
        clib::debug_log("[sdata_manager] dependency cycle through %s", name);
        return nullptr;
    }
    auto* library = new sdata_library();
    if (!library->load(path)) {
        library->del_ref();
        // With report set, each failing path is warned about only once, until clear empties
        // reported_.
        if (report && reported_.insert(path).second)
            clib::warning_log("%s", file_failure_text("UI library", path, "a UI library").c_str());
        return nullptr;
    }
    library->set_name(name);
    loading_.push_back(name);
    const std::vector<std::string> dependencies = library->get_dependencies();
    for (const std::string& dep : dependencies) {
        // A library listing itself as a dependency is skipped.
        if (dep == name) continue;
        // The path is joined with no separator added: a default path of "ui/" and a dependency
        // "common" give "ui/common.sui".
        const std::string dep_path = default_path_ + dep + ".sui";
        // A dependency that fails to load does not stop the parent from loading.
        load_library(dep_path.c_str(), dep.c_str());
    }
    loading_.pop_back();
    // Chunks are read only after the dependencies are registered, because a painter naming an
    // element by path looks up its library in the registry while it is being read.
    library->read_chunks();
    // The add/del pair leaves the registry holding the reference the library was created with.
    library->add_ref();
    libraries_[name] = library;
    library->del_ref();
    return library;
}

sdata_library* sdata_manager::find_library(const char* name) const {
    if (!name) return nullptr;
    auto it = libraries_.find(name);
    return it == libraries_.end() ? nullptr : it->second;
}

// Uses the part before the first colon, so "menu:ok" finds "menu"; a path with no colon is used
// whole.
sdata_library* sdata_manager::get_library(const char* path) const {
    if (!path) return nullptr;
    const char* colon = std::strchr(path, ':');
    return find_library(colon ? std::string(path, colon).c_str() : path);
}

// For "menu:ok" this looks for element "ok" in library "menu"; with no colon it looks for an
// element with an empty name.
sdata* sdata_manager::get_element(const char* path) const {
    sdata_library* library = get_library(path);
    if (!library) return nullptr;
    const char* colon = std::strchr(path, ':');
    return library->get_element(colon ? colon + 1 : "");
}

// Drops only the registry's reference; the library lives on while anything else still holds it.
void sdata_manager::unload_library(const char* name) {
    if (!name) return;
    auto it = libraries_.find(name);
    if (it == libraries_.end()) return;
    sdata_library* library = it->second;
    libraries_.erase(it);
    library->del_ref();
}

// Frees at most one library per call: the first whose only reference is the registry's. The loop
// returns right after erasing because the iterator is no longer valid, so callers repeat the call
// to free more.
void sdata_manager::release_unused() {
    for (auto it = libraries_.begin(); it != libraries_.end(); ++it) {
        if (it->second->get_ref_count() == 1) {
            sdata_library* library = it->second;
            libraries_.erase(it);
            library->del_ref();
            return;
        }
    }
}

// Each library leaves the map before it is released, so releases that run during its destruction
// never see a stale entry. reported_ is cleared so failed paths warn again.
void sdata_manager::clear() {
    while (!libraries_.empty()) {
        auto it = libraries_.begin();
        sdata_library* library = it->second;
        libraries_.erase(it);
        library->del_ref();
    }
    reported_.clear();
}

}  // namespace sui
