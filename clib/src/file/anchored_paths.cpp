#include "clib/file/anchored_paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "clib/file/paths.h"
#include "clib/file/refused_names.h"
#include "file/anchored_walk.h"

namespace clib {
namespace file_util {

unique_fd::~unique_fd() {
    if (fd_ >= 0) ::close(fd_);
}

unique_fd& unique_fd::operator=(unique_fd&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.release();
    }
    return *this;
}

namespace {

constexpr int folder_flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

bool is_sep(char c) { return c == '/' || c == '\\'; }

bool is_folder(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Creates one folder of a path outside the write root; an existing folder
// counts as success.
bool make_folder(const std::string& path) {
    if (is_folder(path)) return true;
    clear_file_cache(path.c_str(), 1);
    if (::mkdir(path.c_str(), 0777) == 0) return true;
    return errno == EEXIST && is_folder(path);
}

// Every missing folder of a path outside the write root (the root itself
// included), made by path: these are the user's own folders.
bool make_folders_by_path(const std::string& full) {
    std::size_t start = 0;
    if (!full.empty() && is_sep(full[0]))
        start = 1;
    else if (full.size() >= 4 && full[1] == ':' && full[2] == '\\')
        start = 3;
    for (std::size_t i = start; i < full.size(); ++i) {
        if (!is_sep(full[i]) || i == 0) continue;
        if (!make_folder(full.substr(0, i))) return false;
    }
    return make_folder(full);
}

// The "/"-separated steps of a relative path; empty and "." steps are
// skipped. False for a ".." step (errno EACCES).
bool split_steps(const std::string& rest, std::vector<std::string>& steps) {
    std::size_t at = 0;
    while (at <= rest.size()) {
        std::size_t end = rest.find('/', at);
        if (end == std::string::npos) end = rest.size();
        const std::string step = rest.substr(at, end - at);
        if (step == "..") {
            errno = EACCES;
            return false;
        }
        if (!step.empty() && step != ".") steps.push_back(step);
        at = end + 1;
    }
    return true;
}

// The parent of a path outside the write root and its last step.
std::string plain_parent(const std::string& path, std::string& leaf) {
    const std::string::size_type slash = path.rfind('/');
    leaf = slash == std::string::npos ? path : path.substr(slash + 1);
    if (slash == std::string::npos) return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

unique_fd open_plain_folder(const std::string& path, bool create) {
    if (create && !make_folders_by_path(path)) return unique_fd();  // errno tells why
    return unique_fd(::open(path.c_str(), folder_flags));
}

// path split at the current write root: true when it lies below it (steps
// may be empty: the root itself).
bool split_write_root(const std::string& path, std::string& root, std::string& rest) {
    root = get_write_path();
    if (root.empty()) return false;
    if (path.compare(0, root.size(), root) == 0) {
        rest = path.substr(root.size());
        return true;
    }
    // The root named without its final "/".
    if (root.back() == '/' && path.size() + 1 == root.size() && root.compare(0, path.size(), path) == 0) {
        rest.clear();
        return true;
    }
    return false;
}

}  // namespace

// ---------------------------------------------------------------------------
// Steps below a folder descriptor

bool is_link_at(int folder, const std::string& step) {
    struct stat st;
    return ::fstatat(folder, step.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
}

unique_fd open_step(int folder, const std::string& step, bool create, const std::string& full) {
    constexpr int flags = folder_flags | O_NOFOLLOW;
    int fd = ::openat(folder, step.c_str(), flags);
    if (fd < 0 && errno == ENOENT && create) {
        clear_file_cache(full.c_str(), 1);
        if (::mkdirat(folder, step.c_str(), 0777) != 0 && errno != EEXIST) return unique_fd();
        fd = ::openat(folder, step.c_str(), flags);
    }
    // The kernel answers ENOTDIR or ELOOP for a link; ELOOP always tells it,
    // also when the link was swapped for a folder again meanwhile. Something
    // else in the way of a folder to make is told as mkdir tells it.
    if (fd < 0 && (errno == ENOTDIR || errno == ELOOP)) {
        struct stat st;
        const bool moved = ::fstatat(folder, step.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                           (S_ISLNK(st.st_mode) || S_ISDIR(st.st_mode));
        errno = moved ? ELOOP : create ? EEXIST : ENOTDIR;
    }
    return unique_fd(fd);
}

unique_fd walk_below(unique_fd base, const std::string& base_path, const std::string& rest, bool create,
                     std::string* leaf) {
    if (leaf) leaf->clear();
    if (!base) return base;
    std::vector<std::string> steps;
    if (!split_steps(rest, steps)) return unique_fd();
    // A path that ends with "/" has no last step to hand back.
    if (leaf && !steps.empty() && !rest.empty() && rest.back() != '/') {
        *leaf = steps.back();
        steps.pop_back();
    }
    std::string full = base_path;
    unique_fd current = std::move(base);
    for (const std::string& step : steps) {
        if (!full.empty() && full.back() != '/') full += '/';
        full += step;
        current = open_step(current.get(), step, create, full);
        if (!current) return current;
    }
    return current;
}

// ---------------------------------------------------------------------------
// Public

bool below_write_root(const std::string& path, std::string* rest) {
    std::string root, remainder;
    if (!split_write_root(path, root, remainder)) return false;
    if (rest) *rest = remainder;
    return true;
}

unique_fd open_root_folder(const std::string& root, bool create) {
    if (root.empty()) {
        errno = ENOENT;
        return unique_fd();
    }
    unique_fd fd(::open(root.c_str(), folder_flags));
    if (!fd && create && (errno == ENOENT || errno == ENOTDIR)) {
        if (!make_folders_by_path(root)) return fd;  // errno tells why
        fd = unique_fd(::open(root.c_str(), folder_flags));
    }
    return fd;
}

unique_fd open_parent_folder(const std::string& path, bool create, std::string& leaf) {
    std::string root, rest;
    std::vector<std::string> steps;
    if (split_write_root(path, root, rest)) {
        if (!split_steps(rest, steps)) return unique_fd();
        // The root itself is trusted as given: its parent is used by path.
        if (!steps.empty()) return walk_below(open_root_folder(root, create), root, rest, create, &leaf);
    }
    const std::string parent = plain_parent(path, leaf);
    return open_plain_folder(parent, create);
}

unique_fd open_folder(const std::string& path, bool create) {
    std::string root, rest;
    if (split_write_root(path, root, rest))
        return walk_below(open_root_folder(root, create), root, rest, create, nullptr);
    return open_plain_folder(path, create);
}

unique_fd open_stored_folder(const std::string& root, const char* name, bool create, std::string& leaf) {
    leaf.clear();
    if (!name || !*name) {
        errno = EINVAL;
        return unique_fd();
    }
    std::string relative;
    get_write_file_path_under(std::string(), name, relative);  // 16 digits, "/", 16 digits
    const std::string prefix = relative.substr(0, 16);
    const unique_fd root_folder = open_root_folder(root, create);
    if (!root_folder) return unique_fd();
    unique_fd folder = open_step(root_folder.get(), prefix, create, root + prefix);
    if (folder) leaf = relative.substr(17);
    return folder;
}

int open_found_file(const std::string& path, int flags) {
    std::string root, rest;
    std::vector<std::string> steps;
    if (!split_write_root(path, root, rest) || !split_steps(rest, steps) || steps.empty())
        return ::open(path.c_str(), flags | O_CLOEXEC, 0666);
    std::string leaf;
    unique_fd folder = walk_below(open_root_folder(root, false), root, rest, false, &leaf);
    int fd = -1;
    if (folder && !leaf.empty())
        fd = ::openat(folder.get(), leaf.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, 0666);
    else if (folder)
        errno = EISDIR;
    if (fd < 0 && errno == ELOOP) warn_linked_path(path);
    return fd;
}

bool read_regular_file(int fd, std::string& out) {
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    std::string bytes;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        bytes.append(buf, static_cast<std::size_t>(n));
    }
    out.swap(bytes);
    return true;
}

bool read_found_file(const std::string& path, std::string& out) {
    unique_fd fd(open_found_file(path, O_RDONLY));
    return read_regular_file(fd.get(), out);
}

unique_fd open_parent_under(const std::string& root, const std::string& relative, std::string& leaf) {
    return walk_below(open_root_folder(root, false), root, relative, false, &leaf);
}

}  // namespace file_util
}  // namespace clib
