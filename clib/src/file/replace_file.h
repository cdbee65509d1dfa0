#pragma once
// A new file written beside its target and renamed over it once complete, so
// that readers (and a crash) see either the old file or the whole new one.
#include <cstdio>
#include <string>

namespace clib {
namespace file_util {

class replacement_file {
public:
    // Creates an empty temporary file in the target's folder (the folder must
    // exist). ok() tells whether that worked.
    explicit replacement_file(const std::string& target);
    ~replacement_file();  // removes the temporary file unless committed
    replacement_file(const replacement_file&) = delete;
    replacement_file& operator=(const replacement_file&) = delete;

    bool ok() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    // A stdio stream over the file (made on first use; null on failure).
    FILE* stream();
    const std::string& temp_path() const { return temp_; }

    // Flushes everything to disk, closes, and renames over the target.
    // On failure the temporary file is removed and the target is untouched.
    bool commit();

private:
    void discard();

    std::string target_;
    std::string temp_;
    int fd_ = -1;
    FILE* stream_ = nullptr;
};

}  // namespace file_util
}  // namespace clib
