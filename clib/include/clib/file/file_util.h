#pragma once
// File operations on the write path (copy, move, remove, folders, listing),
// the whole-buffer writer, chunked stdio copies, and read-only memory-mapped
// file objects.
//
// Relative names address the write path (root + MD5 form of the name, see
// clib/file/paths.h) unless the absolute flag is 1. Everything below the
// write root, names and full paths alike, is reached through folder
// descriptors without following a symbolic link (clib/file/anchored_paths.h):
// a name whose place holds a link, at its file or at its prefix folder, is
// refused with a warning, also when the link is swapped in while the
// operation runs. Every operation that creates, renames or deletes a file
// drops the affected location-cache entries.
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>

#include "clib/memory/memory_allocator.h"
#include "clib/object/refobject.h"

namespace clib {
namespace file_util {

// ---------------------------------------------------------------------------
// File operations

// Deletes the write-path file of name (absolute != 1) or the file name itself
// (absolute == 1), after dropping its cache entries. True when it was deleted.
bool fremove(const char* name, int absolute);

// Renames the write-path file of src to the write-path file of dst, creating
// dst's folder. The destination is only replaced (atomically) once the
// source is known to exist; src == dst succeeds when the file exists.
bool frename(const char* src, const char* dst);
bool fmove(const char* src, const char* dst);

// Copies the file src is found at (write or read path) to the write path of
// dst, creating dst's folder. The copy is written beside the destination and
// renamed over it, so the old destination stays intact on failure. True only
// when every byte was copied and flushed. A name found only in "res.dat"
// has no file to copy and fails.
bool fcopy(const char* src, const char* dst);

// Creates every missing folder of a path (absolute == 0: of the name's write
// path). True when the folder exists afterwards, also when it existed before.
bool mkdir(const char* path, int absolute);

// Creates the folders of a file path up to its last separator (absolute != 1:
// of the name's write path). A path without a separator needs no folder: true.
bool mkfiledir(const char* path, int absolute, char separator = '/');

// Opens the write-path file of name with open(2) flags (close-on-exec
// added), following no symbolic link at the file or at its prefix folder:
// -1 (errno ELOOP, with a warning) when one stands there. With O_CREAT the
// prefix folder is made when missing. The descriptor or -1.
int open_stored_file(const char* name, int flags, unsigned mode = 0666);

// Removes a folder; recursive also removes everything inside it. Symbolic
// links inside are removed as links: what they point at is never touched.
bool remove_folder(const char* path, bool recursive);
// The same for the folder relative names below root (a root of the caller's
// choosing, say the temp root): no link below the root is followed.
bool remove_folder_below(const std::string& root, const std::string& relative, bool recursive);

// Append the full paths of the regular files / the sub-folders of a folder
// (prefix: folder, plus "/" unless it ends with "/" or "\\"). recursive lists
// each sub-folder's sub-folders right after it (depth first); symbolic links
// are not followed. False when the folder cannot be opened.
bool list_files(const char* folder, clib::list<std::string>& out);
bool list_folders(const char* folder, clib::list<std::string>& out, bool recursive);

// Writes size bytes to name's write path (absolute == 1: to name itself),
// creating its folders. The bytes go to a temporary file in the same folder,
// which is renamed over the target once complete, so the target is either
// the old file or the whole new one. Small buffers go through stdio, buffers
// of a memory page or more through shared mappings of pages_per_window pages
// at a time (0 counts as 1), after reserving the file's blocks. Returns size on success, 0 on failure (null name or data, size
// 0, no space, ...). remove_first is accepted for callers that ask for the
// old file to be replaced; the rename always replaces it. The location cache
// is not touched (callers drop entries themselves).
std::uint32_t write_file(const char* name, const void* data, std::uint32_t size, int absolute, int remove_first,
                         std::uint32_t pages_per_window);

// Writes size bytes (0 makes an empty file) to path itself through a
// temporary file beside it, with plain positioned writes, synced and renamed
// over the target: the target is the old file or the whole new one, even if
// the process dies midway. The folder must exist. False on any failure, with
// the temporary file removed, the target untouched and errno telling why.
bool replace_file_contents(const std::string& path, const void* data, std::uint64_t size);

// Copy in pieces of at most 1024 bytes, stopping at the first piece that moves
// nothing; the bytes moved. Null data or file: 0.
std::uint32_t fwrite_chunked(const void* data, std::uint32_t size, FILE* file);

// Whether a file name is a temporary file of the replacement writer (used by
// write_file and fcopy: ".tmp-<pid>-<n>" next to the target) left behind by a
// process that is no longer running, i.e. a write killed midway.
bool is_stale_temp_name(const char* name);
std::uint32_t fread_chunked(void* data, std::uint32_t size, FILE* file);

// The system's memory page size (read once per process).
std::uint32_t system_page_size();

// ---------------------------------------------------------------------------
// Mapped files. All are reference counted and born with one reference.

// An open read-only file descriptor.
class gmap_object : public refobject {
public:
    explicit gmap_object(int fd);
    ~gmap_object() override;
    int get_fd() const { return fd_; }
    // Number of live objects in the process.
    static std::int32_t get_count() { return count_.load(std::memory_order_relaxed); }

private:
    int fd_;
    static std::atomic<std::int32_t> count_;
};

// Opens path read-only (as open_found_file does: no link below the write
// root is followed); null when it cannot be opened.
gmap_object* open_object(const char* path);

// A file that can be mapped; keeps its descriptor open.
class gfile_map : public refobject {
public:
    explicit gfile_map(const char* path = nullptr);
    ~gfile_map() override;

    // With a path: opens it, replacing what was open; true when it opened.
    // Without: true when a file is open, else opens the remembered path.
    bool open(const char* path);
    // The larger of the system page size and 65536 (computed once).
    std::uint32_t get_page_size();

    gmap_object* get_object() const { return object_; }  // lent, no reference
    const std::string& get_path() const { return path_; }

private:
    gmap_object* object_ = nullptr;
    std::uint32_t granularity_ = 0;
    std::string path_;
};

// A read-only view of [offset, offset + size) of a mapped file, mapped from
// offset rounded down to the map's page size. A range reaching past the end
// of the file, an unopened map or a failed mapping leave it without address.
class gmap_region : public refobject {
public:
    gmap_region(gfile_map* map, std::uint32_t offset, std::uint32_t size);
    ~gmap_region() override;

    // Address of the byte k bytes after offset, or null (no mapping, or k
    // beyond the mapped length).
    const void* get_address(std::uint32_t k) const;
    const void* get_base() const { return address_; }
    std::uint32_t get_aligned_offset() const { return aligned_offset_; }
    std::uint32_t get_offset() const { return offset_; }
    std::uint32_t get_length() const { return length_; }

private:
    void* address_ = nullptr;
    std::uint32_t aligned_offset_ = 0;
    std::uint32_t offset_ = 0;
    std::uint32_t length_ = 0;
    gfile_map* map_ = nullptr;
};

}  // namespace file_util
}  // namespace clib
