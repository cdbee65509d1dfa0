#pragma once
// A new file written beside its target and renamed over it once complete, so
// that readers (and a crash) see either the old file or the whole new one.
// Everything is done relative to the descriptor of the target's folder: a
// link swapped in on the folder's path meanwhile is never followed.
#include <cstdio>
#include <string>

namespace clib {
namespace file_util {

class replacement_file {
public:
    // Creates an empty temporary file in folder (a descriptor, duplicated)
    // for the target named leaf there. ok() tells whether that worked.
    replacement_file(int folder, const std::string& leaf);
    ~replacement_file();  // removes the temporary file unless committed
    replacement_file(const replacement_file&) = delete;
    replacement_file& operator=(const replacement_file&) = delete;

    bool ok() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    // A stdio stream over the file (made on first use; null on failure).
    FILE* stream();

    // Flushes everything to disk, closes, and renames over the target.
    // On failure the temporary file is removed and the target is untouched.
    bool commit();

private:
    void discard();

    int folder_ = -1;
    std::string leaf_;
    std::string temp_;
    int fd_ = -1;
    FILE* stream_ = nullptr;
};

}  // namespace file_util
}  // namespace clib
