#include "fixture_cache.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "clib/math/md5.h"

namespace test_support {

std::string cached_fixture(const std::string& base, const std::string& key,
                           const std::function<bool(const std::string& dir)>& make) {
    namespace fs = std::filesystem;
    const fs::path root = fs::path(base) / "test-fixtures";
    const fs::path final_dir = root / key;
    std::error_code ec;
    if (fs::is_directory(final_dir, ec)) return final_dir.string() + "/";
    fs::create_directories(root, ec);
    // One process makes it while the others wait for it (the lock goes
    // with the descriptor, also when a process dies).
    struct lock_file {
        int fd;
        ~lock_file() {
            if (fd >= 0) ::close(fd);
        }
    } lock{::open((root / (key + ".lock")).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)};
    if (lock.fd >= 0) ::flock(lock.fd, LOCK_EX);
    if (fs::is_directory(final_dir, ec)) return final_dir.string() + "/";
    std::string tmpl = (root / (".tmp-" + key + "-XXXXXX")).string();
    if (!::mkdtemp(&tmpl[0])) return "";
    if (!make(tmpl + "/")) {
        fs::remove_all(tmpl, ec);
        return "";
    }
    // rename() of a folder onto an existing non-empty one fails: the other
    // process's complete folder wins and ours goes.
    if (std::rename(tmpl.c_str(), final_dir.c_str()) != 0) fs::remove_all(tmpl, ec);
    return fs::is_directory(final_dir, ec) ? final_dir.string() + "/" : "";
}

std::string fixture_key(const std::string& name, std::initializer_list<std::string> parts) {
    clib::md5_ctx ctx;
    clib::md5_init(&ctx);
    for (const std::string& p : parts) {
        const std::string len = ":" + std::to_string(p.size()) + ";";
        clib::md5_update(&ctx, p.data(), static_cast<std::int64_t>(p.size()));
        clib::md5_update(&ctx, len.data(), static_cast<std::int64_t>(len.size()));
    }
    unsigned char digest[16];
    clib::md5_final(&ctx, digest);
    static const char hex[] = "0123456789abcdef";
    std::string out = name + "-";
    for (unsigned char b : digest) {
        out += hex[b >> 4];
        out += hex[b & 15];
    }
    return out;
}

}  // namespace test_support
