/*
 * Keeps one identifier per installation in a file inside a private folder. load_identifier opens
 * the folder without creating it and reads the file; a stored value is returned as it is. A file
 * that is missing or empty gets a new upper-case UUID, which is written to a temporary file and
 * renamed into place, creating the folder (0700) first when needed. A file that exists but cannot
 * be read leaves the disk untouched and yields a new identifier for this run only. Every file
 * operation is made relative to the folder's descriptor, not by path.
 */
#include "app/platform/identifier.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>

#include "clib/base/log.h"
#include "clib/file/anchored_paths.h"
#include "clib/file/paths.h"
#include "clib/math/random.h"

namespace platform {

namespace {

// Opened and renamed relative to the folder descriptor, never joined to a path string.
const char* const file_name = "identifier";

enum class read_outcome { found, missing, failed };

// An open failing with ENOENT is "missing"; any other failure is "failed", and O_NOFOLLOW makes a
// link at the name one of those. An empty file also counts as missing, so a new identifier is
// written over it. out is assigned only on "found".
read_outcome read_stored(int folder, std::string& out) {
    const int fd = ::openat(folder, file_name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return errno == ENOENT ? read_outcome::missing : read_outcome::failed;
    std::string text;
    char buffer[256];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // An interrupted read is retried rather than turned into a failure.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return read_outcome::failed;
        }
        if (n == 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    if (text.empty()) return read_outcome::missing;
    out = text;
    return read_outcome::found;
}

bool write_all(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // A zero-byte write counts as failure so the loop cannot spin without progress.
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Temporary file (mode 0600) in the folder, then renamed over the target,
// all relative to the folder's descriptor.
bool store(int folder, const std::string& text) {
    char temp[64];
    int fd = -1;
    // Names are the pid plus the attempt number, e.g. pid 4321 gives ".identifier-4321-0", then
    // "-1". O_EXCL reports EEXIST for a leftover name, and the next number is tried, up to 16; any
    // other error stops at once.
    for (unsigned attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        std::snprintf(temp, sizeof temp, ".identifier-%ld-%u", static_cast<long>(::getpid()), attempt);
        fd = ::openat(folder, temp, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) return false;
    }
    if (fd < 0) return false;
    // The open mode is reduced by the umask, so fchmod sets 0600 explicitly. fsync comes before
    // the rename, so the data are on disk before the target name points at them.
    bool ok = ::fchmod(fd, 0600) == 0 && write_all(fd, text) && ::fsync(fd) == 0;
    // The descriptor is closed even when an earlier step failed, and an error reported by close
    // also fails the store.
    ok = ::close(fd) == 0 && ok;
    if (ok && ::renameat(folder, temp, folder, file_name) == 0) return true;
    ::unlinkat(folder, temp, 0);
    return false;
}

// The folder opened without following a link at it; below the write root
// no link on the way is followed either. create: made (0700) when missing.
clib::file_util::unique_fd open_private_folder(const std::string& folder, bool create) {
    // Trailing slashes are stripped so that the leaf is the folder's own name: ".../keychain/"
    // becomes ".../keychain". A lone "/" is kept as it is.
    std::string path = folder;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    std::string leaf;
    const clib::file_util::unique_fd parent = clib::file_util::open_parent_folder(path, false, leaf);
    if (!parent || leaf.empty()) return clib::file_util::unique_fd();
    // EEXIST is accepted here; the openat below, with O_DIRECTORY and O_NOFOLLOW, still fails
    // unless the name is a real directory.
    if (create && ::mkdirat(parent.get(), leaf.c_str(), 0700) != 0 && errno != EEXIST)
        return clib::file_util::unique_fd();
    return clib::file_util::unique_fd(
        ::openat(parent.get(), leaf.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

}  // namespace

std::string identifier_folder() { return clib::get_write_path() + "keychain/"; }

std::string new_identifier() {
    std::string id;
    clib::gen_uuid_string(id);
    for (char& c : id) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return id;
}

std::string load_identifier(const std::string& folder) {
    clib::file_util::unique_fd dir = open_private_folder(folder, false);
    std::string id;
    // A folder that cannot be opened is treated like a missing file, so the code below may create
    // it.
    switch (dir ? read_stored(dir.get(), id) : read_outcome::missing) {
        case read_outcome::found:
            return id;
        case read_outcome::failed:
            // Kept for this run only: whatever is there stays as it is.
            clib::debug_log("[device] the identifier cannot be read: a new one for this run only");
            return new_identifier();
        case read_outcome::missing:
            break;
    }
    id = new_identifier();
    // The folder is created only when the first, read-only open failed.
    if (!dir) dir = open_private_folder(folder, true);
    if (!dir)
        clib::debug_log("[device] cannot make %s: the identifier is not kept", folder.c_str());
    else if (!store(dir.get(), id))
        clib::debug_log("[device] cannot store the identifier in %s", folder.c_str());
    // Returned even when it could not be kept, so the caller always has an identifier, but a later
    // run then makes a different one.
    return id;
}

}  // namespace platform
