/*
 * Writes a file's new content under a hidden temporary name in the target's folder and renames it
 * over the target only after flushing and syncing. The constructor duplicates the folder
 * descriptor and creates the temporary file exclusively. stream() can wrap the descriptor in
 * stdio. commit() syncs, closes and renames, and discard(), also run by the destructor, closes and
 * unlinks whatever temporary remains. is_stale_temp_name recognises such temporaries whose
 * creating process no longer exists.
 */
#include "file/replace_file.h"

#include "clib/file/file_util.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace clib {
namespace file_util {

namespace {
// Process-wide counter that gives each temporary a distinct suffix; relaxed ordering is enough
// because only the uniqueness of each fetched value matters.
std::atomic<unsigned> g_serial{0};
}

// True only for ".tmp-<pid>-<digits>" with a positive pid other than this process's and for which
// kill(pid, 0) fails with ESRCH. For example, ".tmp-12-3" is stale when no process 12 exists.
// EPERM means the process exists, so such a name is kept.
bool is_stale_temp_name(const char* name) {
    if (!name || std::strncmp(name, ".tmp-", 5) != 0) return false;
    char* end = nullptr;
    const long pid = std::strtol(name + 5, &end, 10);
    if (pid <= 0 || end == name + 5 || *end != '-' || !std::isdigit(static_cast<unsigned char>(end[1]))) return false;
    for (const char* p = end + 1; *p; ++p)
        if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
    // This process's own temporaries may still belong to a live replacement_file.
    if (pid == static_cast<long>(::getpid())) return false;
    return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

replacement_file::replacement_file(int folder, const std::string& leaf) : leaf_(leaf) {
    if (folder < 0 || leaf.empty()) {
        errno = EINVAL;
        return;
    }
    // The object owns a close-on-exec duplicate, so the caller may close its folder descriptor at
    // any time.
    folder_ = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
    if (folder_ < 0) return;
    // Hidden, unique per process and call; O_EXCL never reuses an existing
    // name, nor follows a link of that name.
    for (int attempt = 0; attempt < 16 && fd_ < 0; ++attempt) {
        char name[64];
        std::snprintf(name, sizeof name, ".tmp-%ld-%u", static_cast<long>(::getpid()),
                      g_serial.fetch_add(1, std::memory_order_relaxed));
        temp_ = name;
        fd_ = ::openat(folder_, temp_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        // Only a name clash leads to another try; any other error stops the loop with fd_
        // negative, so ok() reports false.
        if (fd_ < 0 && errno != EEXIST) break;
    }
    // Clearing the name keeps discard from unlinking a file this object never created.
    if (fd_ < 0) temp_.clear();
}

replacement_file::~replacement_file() {
    discard();
    if (folder_ >= 0) {
        // Closing the folder must not overwrite the errno that discard preserved for the caller.
        const int reason = errno;
        ::close(folder_);
        errno = reason;
    }
}

FILE* replacement_file::stream() {
    // Once the stream exists it owns fd_, so discard and commit close through fclose instead of
    // close.
    if (!stream_ && fd_ >= 0) stream_ = ::fdopen(fd_, "wb");
    return stream_;
}

void replacement_file::discard() {
    // The caller reports why the write failed: the clean-up keeps that reason.
    const int reason = errno;
    if (stream_) {
        std::fclose(stream_);
        stream_ = nullptr;
        fd_ = -1;
    } else if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!temp_.empty()) {
        ::unlinkat(folder_, temp_.c_str(), 0);
        temp_.clear();
    }
    errno = reason;
}

bool replacement_file::commit() {
    if (fd_ < 0) return false;
    bool good = true;
    if (stream_) {
        // Every step runs even after an earlier one failed, so the file is always closed; good
        // collects all the failures.
        good = std::fflush(stream_) == 0 && !std::ferror(stream_);
        good = ::fsync(fd_) == 0 && good;
        good = std::fclose(stream_) == 0 && good;
        stream_ = nullptr;
    } else {
        good = ::fsync(fd_) == 0;
        good = ::close(fd_) == 0 && good;
    }
    fd_ = -1;
    // Both names are resolved against the same folder descriptor. On any failure, fd_ is already
    // -1, so discard only unlinks the temporary.
    if (good && ::renameat(folder_, temp_.c_str(), folder_, leaf_.c_str()) == 0) {
        temp_.clear();
        return true;
    }
    discard();
    return false;
}

}  // namespace file_util
}  // namespace clib
