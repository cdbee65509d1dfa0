/*
 * Carries out file operations on full paths and on stored names under the write root. Each
 * operation opens the containing folder first and works relative to it with the *at calls, never
 * following a symbolic link where the code passes O_NOFOLLOW or AT_SYMLINK_NOFOLLOW. Writes go
 * through replacement_file and are committed only after every byte has landed. Every change also
 * drops the affected entries from the file cache that paths.cpp keeps. Mapped reads use
 * gmap_object (an open descriptor with a live-object count), gfile_map (a path and its object) and
 * gmap_region (a granularity-aligned read-only mapping of part of that file).
 */
#include "clib/file/file_util.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "clib/file/anchored_paths.h"
#include "clib/file/paths.h"
#include "clib/file/refused_names.h"
#include "file/replace_file.h"

namespace clib {
namespace file_util {

namespace {

// What a directory entry is, without following symbolic links.
enum class entry_kind { file, folder, link, other };

// Uses d_type when the file system fills it in; only DT_UNKNOWN costs an fstatat. A failed fstatat
// reports the entry as other, so it is skipped rather than treated as a file or folder.
entry_kind kind_of(int dir_fd, const dirent* e) {
    switch (e->d_type) {
        case DT_REG: return entry_kind::file;
        case DT_DIR: return entry_kind::folder;
        case DT_LNK: return entry_kind::link;
        case DT_UNKNOWN: break;
        default: return entry_kind::other;
    }
    struct stat st;
    if (::fstatat(dir_fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) return entry_kind::other;
    if (S_ISREG(st.st_mode)) return entry_kind::file;
    if (S_ISDIR(st.st_mode)) return entry_kind::folder;
    if (S_ISLNK(st.st_mode)) return entry_kind::link;
    return entry_kind::other;
}

// True only for exactly "." and "..": names such as ".a" or "..." pass through.
bool is_dot(const char* n) { return n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0)); }

bool is_folder_at(int folder, const std::string& step) {
    struct stat st;
    return ::fstatat(folder, step.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
}

// Removes the folder `name` of parent_fd and everything in it. Links are
// unlinked, never followed; O_NOFOLLOW keeps a folder swapped for a link
// from being entered.
bool remove_tree_at(int parent_fd, const char* name, const std::string& full, bool& removed_files) {
    // All names are read before anything is removed, so readdir never runs over a folder that is
    // changing. A sub-folder that cannot be emptied is not reported directly, but the final
    // AT_REMOVEDIR then fails on the folder still holding it.
    int fd = ::openat(parent_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    DIR* d = ::fdopendir(fd);
    if (!d) {
        ::close(fd);
        return false;
    }
    std::vector<std::pair<std::string, bool>> entries;
    while (dirent* e = ::readdir(d)) {
        if (is_dot(e->d_name)) continue;
        entries.emplace_back(e->d_name, kind_of(fd, e) == entry_kind::folder);
    }
    for (const auto& entry : entries) {
        const std::string child = full + "/" + entry.first;
        if (entry.second) {
            remove_tree_at(fd, entry.first.c_str(), child, removed_files);
        } else if (::unlinkat(fd, entry.first.c_str(), 0) == 0) {
            removed_files = true;
            clear_file_cache(child.c_str(), 1);
        }
    }
    ::closedir(d);  // closes fd
    return ::unlinkat(parent_fd, name, AT_REMOVEDIR) == 0;
}

// Removes the folder leaf of parent (recursive: with everything in it).
bool remove_folder_at(int parent, const std::string& leaf, const std::string& full, bool recursive) {
    // A closed parent (-1) or an empty leaf, as left by a failed parent lookup, removes nothing.
    if (parent < 0 || leaf.empty()) return false;
    if (!recursive) return ::unlinkat(parent, leaf.c_str(), AT_REMOVEDIR) == 0;
    bool removed_files = false;
    const bool ok = remove_tree_at(parent, leaf.c_str(), full, removed_files);
    // Files in the write path are cached under their names, which cannot be
    // recovered from the MD5 paths removed here: forget everything.
    if (removed_files) file_cache_manager::get_mutable_instance().clear();
    return ok;
}

std::string strip_trailing_slashes(std::string p) {
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
}

bool is_sep(char c) { return c == '/' || c == '\\'; }

// Listings report prefix + name, so "data" and "data/" both give entries like "data/x".
std::string list_prefix(const char* folder) {
    std::string prefix(folder);
    if (prefix.empty() || !is_sep(prefix.back())) prefix += '/';
    return prefix;
}

// Appends the sub-folders of the open folder d (prefix: its path and "/").
void collect_folders(DIR* d, const std::string& prefix, clib::list<std::string>& out, bool recursive, int depth) {
    // The output is pre-order: each folder comes just before its own sub-folders. One descriptor
    // stays open for each level of the current descent.
    std::vector<std::string> found;
    while (dirent* e = ::readdir(d)) {
        if (is_dot(e->d_name)) continue;
        if (kind_of(::dirfd(d), e) == entry_kind::folder) found.push_back(e->d_name);
    }
    for (const auto& name : found) {
        out.push_back(prefix + name);
        // Links are never followed, so the depth bound only guards absurd trees.
        if (!recursive || depth >= 256) continue;
        const int fd = ::openat(::dirfd(d), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        DIR* sub = fd >= 0 ? ::fdopendir(fd) : nullptr;
        if (!sub) {
            if (fd >= 0) ::close(fd);
            continue;
        }
        collect_folders(sub, prefix + name + "/", out, recursive, depth + 1);
        ::closedir(sub);
    }
}

// The folder of a name's stored file under the current write root (made
// when create is set) and the file's name in it. A symbolic link at the
// folder, or at the file unless allow_linked_file, is refused with a warning
// (errno ELOOP).
unique_fd stored_place(const char* name, bool create, std::string& leaf, bool allow_linked_file = false) {
    // A failure other than ELOOP, such as a missing folder when create is false, returns quietly.
    unique_fd folder = open_stored_folder(get_write_path(), name, create, leaf);
    if (!folder) {
        if (errno == ELOOP) warn_linked_name(name);
        return folder;
    }
    if (!allow_linked_file && is_link_at(folder.get(), leaf)) {
        warn_linked_name(name);
        errno = ELOOP;
        return unique_fd();
    }
    return folder;
}

// The folder holding a full path's last step (see open_parent_folder),
// warning when a link stands on the way.
unique_fd parent_of(const std::string& path, bool create, std::string& leaf) {
    // Only ELOOP is warned about; other failures leave errno for the caller.
    unique_fd folder = open_parent_folder(path, create, leaf);
    if (!folder && errno == ELOOP) warn_linked_path(path);
    return folder;
}

}  // namespace

// ---------------------------------------------------------------------------
// File operations

bool fremove(const char* name, int absolute) {
    // An absolute name is used as a full path. Any other name is a stored name under the write
    // root.
    if (!name) return false;
    if (absolute != 1 && !*name) return false;  // the write root itself is no file
    // The cache is cleared both before and after the unlink, and whether or not the unlink
    // succeeds.
    clear_file_cache(name, absolute);
    std::string leaf;
    const unique_fd folder = absolute == 1 ? parent_of(name, false, leaf) : stored_place(name, false, leaf);
    const bool removed = folder && !leaf.empty() && ::unlinkat(folder.get(), leaf.c_str(), 0) == 0;
    clear_file_cache(name, absolute);
    return removed;
}

bool frename(const char* src, const char* dst) {
    if (!src || !dst || !*src || !*dst) return false;
    std::string from_leaf, to_leaf;
    const unique_fd from = stored_place(src, false, from_leaf);
    struct stat st;
    // The source must exist as a non-link entry of its stored folder. A missing source fails
    // before the destination folder is created.
    if (!from || ::fstatat(from.get(), from_leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    std::string from_path, to_path;
    get_write_file_path(src, from_path);
    get_write_file_path(dst, to_path);
    // Names whose stored paths are equal need no rename and count as success.
    if (from_path == to_path) return true;
    const unique_fd to = stored_place(dst, true, to_leaf);
    if (!to) return false;
    clear_file_cache(dst, 0);
    // renameat replaces an existing destination. On failure the source's cache entry is kept,
    // because the source is still there.
    if (::renameat(from.get(), from_leaf.c_str(), to.get(), to_leaf.c_str()) != 0) return false;
    clear_file_cache(src, 0);
    clear_file_cache(dst, 0);
    return true;
}

bool fmove(const char* src, const char* dst) { return frename(src, dst); }

// The source may be in the write path or the read path, as found by get_file_path. A name known
// only to the resource locator has no path and fails. The destination is always a stored name.
bool fcopy(const char* src, const char* dst) {
    if (!src || !dst || !*dst) return false;
    std::string from;
    if (!get_file_path(src, from) || from.empty()) return false;
    std::string leaf;
    const unique_fd folder = stored_place(dst, true, leaf);
    if (!folder) return false;

    // A file of the write path is opened without following links.
    std::string stored;
    get_write_file_path(src, stored);
    const int fd = from == stored ? open_stored_file(src, O_RDONLY) : open_found_file(from, O_RDONLY);
    FILE* in = fd >= 0 ? ::fdopen(fd, "rb") : nullptr;
    if (fd >= 0 && !in) ::close(fd);
    if (!in) return false;
    replacement_file out(folder.get(), leaf);
    FILE* os = out.stream();
    bool good = os != nullptr;
    if (good) {
        std::vector<char> buf(65536);
        for (;;) {
            std::size_t n = std::fread(buf.data(), 1, buf.size(), in);
            if (n > 0 && std::fwrite(buf.data(), 1, n, os) != n) {
                good = false;
                break;
            }
            // A short read ends the copy, and ferror tells end of file from a read error.
            if (n < buf.size()) {
                good = !std::ferror(in);
                break;
            }
        }
    }
    std::fclose(in);
    // commit is reached only when the copy succeeded; && skips it otherwise.
    good = good && out.commit();
    clear_file_cache(dst, 0);
    return good;
}

// Any nonzero absolute treats path as a full path whose folders are made. An empty relative path
// makes the write root itself.
bool mkdir(const char* path, int absolute) {
    if (!path) return false;
    if (absolute != 0) {
        if (open_folder(path, true)) return true;
        if (errno == ELOOP) warn_linked_path(path);
        return false;
    }
    if (!*path) return static_cast<bool>(open_root_folder(get_write_path(), true));
    std::string leaf;
    const unique_fd folder = stored_place(path, true, leaf);
    if (!folder) return false;
    if (is_folder_at(folder.get(), leaf)) return true;
    std::string full;
    get_write_file_path(path, full);
    clear_file_cache(full.c_str(), 1);
    // EEXIST is accepted when another creator made the same folder in the meantime, as long as it
    // is a folder.
    return ::mkdirat(folder.get(), leaf.c_str(), 0777) == 0 || (errno == EEXIST && is_folder_at(folder.get(), leaf));
}

// Makes the folder that would hold the file. Example: "/a/b/c.txt" with '/' makes "/a/b", while
// "/c.txt" (cut 0) or "c.txt" (no separator) needs nothing.
bool mkfiledir(const char* path, int absolute, char separator) {
    if (!path) return false;
    std::string full;
    if (absolute != 1) {
        // The stored form's only folder below the root is its prefix folder.
        std::string leaf;
        if (*path && separator == '/') return static_cast<bool>(stored_place(path, true, leaf));
        get_write_file_path(path, full);
    } else {
        full = path;
    }
    std::string::size_type cut = full.rfind(separator);
    if (cut == std::string::npos || cut == 0) return true;  // no folder part to make
    return mkdir(full.substr(0, cut).c_str(), 1);
}

// The prefix folder is created only when flags include O_CREAT. The returned descriptor belongs to
// the caller, and -1 means failure with errno set.
int open_stored_file(const char* name, int flags, unsigned mode) {
    if (!name) return -1;
    std::string leaf;
    // A link at the file is refused by O_NOFOLLOW below.
    const unique_fd folder = stored_place(name, (flags & O_CREAT) != 0, leaf, true);
    if (!folder) return -1;
    const int fd = ::openat(folder.get(), leaf.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, static_cast<mode_t>(mode));
    if (fd < 0 && errno == ELOOP) warn_linked_name(name);
    return fd;
}

bool remove_folder(const char* path, bool recursive) {
    if (!path || !*path) return false;
    // Trailing slashes would leave an empty leaf, which remove_folder_at refuses.
    const std::string full = strip_trailing_slashes(path);
    std::string leaf;
    const unique_fd parent = parent_of(full, false, leaf);
    return remove_folder_at(parent.get(), leaf, full, recursive);
}

bool remove_folder_below(const std::string& root, const std::string& relative, bool recursive) {
    if (root.empty()) return false;
    const std::string rest = strip_trailing_slashes(relative);
    std::string leaf;
    // relative is joined to root after trailing slashes are stripped, so it should be empty or
    // start without repeating root's separator.
    const unique_fd parent = open_parent_under(root, rest, leaf);
    if (!parent && errno == ELOOP) warn_linked_path(root + rest);
    return remove_folder_at(parent.get(), leaf, root + rest, recursive);
}

bool list_files(const char* folder, clib::list<std::string>& out) {
    if (!folder || !*folder) return false;
    const std::string prefix = list_prefix(folder);
    // The folder is opened with create false, so a missing folder gives false and an empty
    // listing.
    unique_fd fd = open_folder(prefix, false);
    DIR* d = fd ? ::fdopendir(fd.get()) : nullptr;
    if (!d) return false;
    // After fdopendir the descriptor belongs to d, and closedir closes it. Releasing it keeps
    // unique_fd from closing it a second time.
    fd.release();  // the listing owns it now
    while (dirent* e = ::readdir(d)) {
        entry_kind k = kind_of(::dirfd(d), e);
        if (k == entry_kind::link) {
            // A link to a regular file lists as that file.
            struct stat st;
            // A status read with flags 0 follows the link. Links to folders, and broken links, are
            // left out.
            if (::fstatat(::dirfd(d), e->d_name, &st, 0) == 0 && S_ISREG(st.st_mode)) k = entry_kind::file;
        }
        // "." and ".." are folders, so they are never listed here.
        if (k == entry_kind::file) out.push_back(prefix + e->d_name);
    }
    ::closedir(d);
    return true;
}

bool list_folders(const char* folder, clib::list<std::string>& out, bool recursive) {
    if (!folder || !*folder) return false;
    const std::string prefix = list_prefix(folder);
    unique_fd fd = open_folder(prefix, false);
    DIR* d = fd ? ::fdopendir(fd.get()) : nullptr;
    if (!d) return false;
    fd.release();
    collect_folders(d, prefix, out, recursive, 0);
    ::closedir(d);
    return true;
}

// Computed once, with thread-safe static initialisation. 4096 is used when sysconf reports nothing
// usable.
std::uint32_t system_page_size() {
    static const std::uint32_t page = [] {
        long p = ::sysconf(_SC_PAGESIZE);
        return p > 0 ? static_cast<std::uint32_t>(p) : 4096u;
    }();
    return page;
}

std::uint32_t write_file(const char* name, const void* data, std::uint32_t size, int absolute, int remove_first,
                         std::uint32_t pages_per_window) {
    (void)remove_first;  // the rename below always replaces the old file
    // Returns size on success and 0 on any failure, so an empty write always reports failure.
    if (!name || !data || size == 0 || !*name) return 0;
    std::string leaf;
    unique_fd folder;
    if (absolute == 1) {
        const std::string path(name);
        // A full path ending in '/' names a folder, not a file; name is non-empty here, so back()
        // is valid.
        if (path.back() == '/') return 0;
        folder = parent_of(path, true, leaf);
    } else {
        folder = stored_place(name, true, leaf);
    }
    if (!folder || leaf.empty()) return 0;

    replacement_file out(folder.get(), leaf);
    if (!out.ok()) return 0;
    const std::uint32_t page = system_page_size();
    // Data smaller than one page goes through stdio. Larger data is copied through shared mappings
    // of the preallocated file.
    if (size < page) {
        FILE* f = out.stream();
        if (!f || fwrite_chunked(data, size, f) != size) return 0;
        return out.commit() ? size : 0;
    }

    ::fchmod(out.fd(), 0660);
    // Reserve the blocks first: a store into a mapping of a sparse file on a
    // full disk would kill the process instead of failing.
    if (::posix_fallocate(out.fd(), 0, static_cast<off_t>(size)) != 0) return 0;
    // Window offsets are multiples of the page size, as mmap requires. Example: page 4096,
    // pages_per_window 16 and size 100000 give a 65536-byte window, mapped twice: 65536 bytes at
    // 0, then 34464 at 65536.
    const std::size_t window = static_cast<std::size_t>(page) * std::max<std::uint32_t>(pages_per_window, 1);
    const char* src = static_cast<const char*>(data);
    for (std::size_t offset = 0; offset < size; offset += window) {
        const std::size_t len = std::min<std::size_t>(window, size - offset);
        void* map = ::mmap(nullptr, len, PROT_READ | PROT_WRITE, MAP_SHARED, out.fd(), static_cast<off_t>(offset));
        if (map == MAP_FAILED) return 0;
        std::memcpy(map, src + offset, len);
        // Each window is flushed to the file before it is unmapped, and any flush failure abandons
        // the write.
        bool synced = ::msync(map, len, MS_SYNC) == 0;
        ::munmap(map, len);
        if (!synced) return 0;
    }
    return out.commit() ? size : 0;
}

bool replace_file_contents(const std::string& path, const void* data, std::uint64_t size) {
    // A null data pointer is allowed only with size 0, which leaves an empty file in place of the
    // old one.
    if (path.empty() || path.back() == '/' || (!data && size > 0)) return false;
    std::string leaf;
    const unique_fd folder = parent_of(path, false, leaf);
    if (!folder) return false;
    replacement_file out(folder.get(), leaf);
    if (!out.ok()) return false;
    // Pieces of at most 1 GiB: one call may write less than asked.
    constexpr std::uint64_t piece = 1u << 30;
    const char* src = static_cast<const char*>(data);
    std::uint64_t done = 0;
    while (done < size) {
        // want always fits size_t, because it is at most piece.
        const std::size_t want = static_cast<std::size_t>(std::min(piece, size - done));
        const ssize_t n = ::pwrite(out.fd(), src + done, want, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) errno = ENOSPC;  // nothing written and no reason given: the disk took no more
        if (n <= 0) return false;
        done += static_cast<std::uint64_t>(n);
    }
    return out.commit();
}

// Writes 1024 bytes per call and stops at the first call that writes nothing. The return value is
// the count written, which may be less than size and is 0 for size 0.
std::uint32_t fwrite_chunked(const void* data, std::uint32_t size, FILE* file) {
    if (!data || !file) return 0;
    const char* p = static_cast<const char*>(data);
    std::uint32_t done = 0;
    while (done < size) {
        std::size_t piece = std::min<std::uint32_t>(1024, size - done);
        std::size_t n = std::fwrite(p + done, 1, piece, file);
        if (n == 0) break;
        done += static_cast<std::uint32_t>(n);
    }
    return done;
}

// Mirrors fwrite_chunked. A short result means end of file or an error, and ferror on the file
// tells which.
std::uint32_t fread_chunked(void* data, std::uint32_t size, FILE* file) {
    if (!data || !file) return 0;
    char* p = static_cast<char*>(data);
    std::uint32_t done = 0;
    while (done < size) {
        std::size_t piece = std::min<std::uint32_t>(1024, size - done);
        std::size_t n = std::fread(p + done, 1, piece, file);
        if (n == 0) break;
        done += static_cast<std::uint32_t>(n);
    }
    return done;
}

// ---------------------------------------------------------------------------
// Mapped files

std::atomic<std::int32_t> gmap_object::count_{0};

// count_ counts live objects; relaxed order suffices because it orders nothing else.
gmap_object::gmap_object(int fd) : fd_(fd) { count_.fetch_add(1, std::memory_order_relaxed); }

gmap_object::~gmap_object() {
    if (fd_ >= 0) ::close(fd_);
    count_.fetch_sub(1, std::memory_order_relaxed);
}

gmap_object* open_object(const char* path) {
    if (!path) return nullptr;
    // open_found_file opens the path as given; the object takes ownership of the descriptor and
    // closes it in its destructor.
    const int fd = open_found_file(path, O_RDONLY);
    if (fd < 0) return nullptr;
    return new gmap_object(fd);
}

gfile_map::gfile_map(const char* path) {
    if (path) path_ = path;
}

gfile_map::~gfile_map() {
    if (object_) object_->del_ref();
}

bool gfile_map::open(const char* path) {
    // With no argument, an existing object is kept, or else the remembered path is opened again.
    // The path is copied first because the nested call assigns path_ while the argument would
    // still point into it.
    if (!path) return object_ != nullptr || (!path_.empty() && open(std::string(path_).c_str()));
    gmap_object* fresh = open_object(path);
    // The new object is opened before the old reference is dropped. After a failed open object_ is
    // null, not the old object.
    if (object_) object_->del_ref();
    object_ = fresh;
    path_ = path;
    return fresh != nullptr;
}

std::uint32_t gfile_map::get_page_size() {
    // Worked lazily: at least 65536, or the system page when that is larger. For example, a
    // 4096-byte page gives 65536.
    if (granularity_ == 0) granularity_ = std::max<std::uint32_t>(system_page_size(), 65536);
    return granularity_;
}

gmap_region::gmap_region(gfile_map* map, std::uint32_t offset, std::uint32_t size) : offset_(offset), map_(map) {
    if (!map) return;
    map->add_ref();
    const std::uint32_t gran = map->get_page_size();
    // Example: granularity 65536, offset 70000 and size 100 give aligned_offset_ 65536 and length_
    // 4564, which covers the requested bytes from the aligned start.
    aligned_offset_ = offset - offset % gran;
    const std::uint64_t length = std::uint64_t(size) + (offset - aligned_offset_);
    // A length beyond 32 bits leaves the region unmapped.
    if (length > 0xFFFFFFFFu) return;
    length_ = static_cast<std::uint32_t>(length);
    gmap_object* obj = map->get_object();
    if (!obj || length_ == 0) return;
    // Touching a mapped page past the end of the file kills the process, so a
    // range the file does not hold is refused.
    struct stat st;
    if (::fstat(obj->get_fd(), &st) != 0 || std::uint64_t(aligned_offset_) + length_ > std::uint64_t(st.st_size))
        return;
    void* p = ::mmap(nullptr, length_, PROT_READ, MAP_PRIVATE, obj->get_fd(), static_cast<off_t>(aligned_offset_));
    if (p != MAP_FAILED) address_ = p;
}

gmap_region::~gmap_region() {
    if (address_) ::munmap(address_, length_);
    if (map_) map_->del_ref();
}

// k is counted from the requested offset, not the aligned one. A position equal to length_, one
// past the last byte, is still returned.
const void* gmap_region::get_address(std::uint32_t k) const {
    if (!address_) return nullptr;
    const std::uint64_t position = std::uint64_t(offset_ - aligned_offset_) + k;
    if (position > length_) return nullptr;
    return static_cast<const char*>(address_) + position;
}

}  // namespace file_util
}  // namespace clib
