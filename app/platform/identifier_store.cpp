#include "app/platform/identifier.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>

#include "clib/base/log.h"
#include "clib/file/paths.h"
#include "clib/math/random.h"

namespace platform {

namespace {

const char* const file_name = "identifier";

enum class read_outcome { found, missing, failed };

read_outcome read_stored(const std::string& path, std::string& out) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return errno == ENOENT ? read_outcome::missing : read_outcome::failed;
    std::string text;
    char buffer[256];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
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
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Temporary file (mode 0600) in the folder, then renamed over the target.
bool store(const std::string& folder, const std::string& path, const std::string& text) {
    std::string temp = folder + ".identifier-XXXXXX";
    const int fd = ::mkstemp(&temp[0]);
    if (fd < 0) return false;
    bool ok = ::fchmod(fd, 0600) == 0 && write_all(fd, text) && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (ok && ::rename(temp.c_str(), path.c_str()) == 0) return true;
    ::unlink(temp.c_str());
    return false;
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
    const std::string path = folder + file_name;
    std::string id;
    switch (read_stored(path, id)) {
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
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        clib::debug_log("[device] cannot make %s: the identifier is not kept", folder.c_str());
    else if (!store(folder, path, id))
        clib::debug_log("[device] cannot store the identifier in %s", folder.c_str());
    return id;
}

}  // namespace platform
