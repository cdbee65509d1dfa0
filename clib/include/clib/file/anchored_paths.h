#pragma once
// Work in the write root through folder descriptors.
//
// A path that is checked and then used can be raced: between the check and
// the use, a folder on the way can be swapped for a symbolic link to a
// folder outside the write root, and the use then lands outside. So nothing
// below the write root is reached by its path. The root's folder is opened
// (as the user gave it: links in the root's own path are followed), then
// each step below it with O_NOFOLLOW|O_DIRECTORY, and the file itself is
// created, opened, renamed or removed relative to the descriptor of its
// folder (openat, mkdirat, renameat, unlinkat), without following a link at
// the file either. A link swapped in at any step makes that step fail
// (errno ELOOP); it is never followed.
//
// Paths outside the write root (the read root, other full paths) are used as
// they are given.
#include <string>

namespace clib {
namespace file_util {

// An owned file descriptor, closed when the object goes.
class unique_fd {
public:
    unique_fd() = default;
    explicit unique_fd(int fd) : fd_(fd) {}
    ~unique_fd();
    unique_fd(unique_fd&& other) noexcept : fd_(other.release()) {}
    unique_fd& operator=(unique_fd&& other) noexcept;
    unique_fd(const unique_fd&) = delete;
    unique_fd& operator=(const unique_fd&) = delete;

    int get() const { return fd_; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    explicit operator bool() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// Whether path lies in the current write root (or is the root itself, with or
// without its final "/"); rest gets what follows the root.
bool below_write_root(const std::string& path, std::string* rest = nullptr);

// The folder of a write root, opened as given. create: a missing root is made
// first, with its missing parents. Invalid (errno set) when there is none,
// also for an empty root: no write root means no work relative to the
// working folder.
unique_fd open_root_folder(const std::string& root, bool create);

// The folder that holds the last step of path; leaf gets that step (empty
// when the path ends with "/"). Below the write root the steps are opened
// without following links, and a "." or ".." step is refused (EACCES).
// create: missing folders on the way are made (0777).
unique_fd open_parent_folder(const std::string& path, bool create, std::string& leaf);

// The folder path names, every step opened as open_parent_folder opens
// them, the last one included. create: missing folders are made.
unique_fd open_folder(const std::string& path, bool create);

// The prefix folder (the first 16 digits of the MD5 form) of a name's stored
// file under root, opened without following a link; leaf gets the other 16
// digits. create: the root (when missing) and the prefix folder are made.
// Invalid for a null or empty name.
unique_fd open_stored_folder(const std::string& root, const char* name, bool create, std::string& leaf);

// The folder that holds the last step of relative below a given root (the
// root opened as given, every step below it without following links); leaf
// gets the last step. For folders named relative to a root that may not be
// the current write root (the temp root, say).
unique_fd open_parent_under(const std::string& root, const std::string& relative, std::string& leaf);

// Whether step in folder is a symbolic link (not followed).
bool is_link_at(int folder, const std::string& step);

// Opens, with open(2) flags (close-on-exec added), a file the location search
// found, or any full path. Below the write root no link is followed, at the
// file or on the way: such a link is refused with a warning (errno ELOOP).
// The descriptor, or -1.
int open_found_file(const std::string& path, int flags);

// The whole content of the regular file open on fd. False when fd is
// invalid, not a regular file, or reading fails; out is left as it was then.
bool read_regular_file(int fd, std::string& out);

// The whole content of a regular file opened as open_found_file opens it.
// False when it cannot be opened, is not a regular file, or reading fails.
bool read_found_file(const std::string& path, std::string& out);

}  // namespace file_util
}  // namespace clib
