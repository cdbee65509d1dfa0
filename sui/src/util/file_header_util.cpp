/*
 * Checks that a file on disk carries a header of the expected kind whose header and body sizes add
 * up to the file's length. A file that fails is deleted only when it lies under the write root;
 * read-root files are only logged.
 */
#include "sui/util/file_header_util.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "clib/base/log.h"
#include "clib/file/anchored_paths.h"
#include "clib/file/file_header.h"
#include "clib/file/file_util.h"
#include "clib/file/paths.h"

namespace sui {
namespace file_header_util {
namespace {

// Downloads live in the write path; the shipped data beside the program is
// never deleted by a reader.
void remove_bad_file(const char* full_path) {
    const std::string root = clib::get_write_path();
    // A plain string-prefix test; an empty write root matches nothing, so nothing is deleted then.
    if (!root.empty() && std::strncmp(full_path, root.c_str(), root.size()) == 0) {
        clib::file_util::fremove(full_path, 1);
        return;
    }
    clib::debug_log("[file_header_util]: keeping bad read-path file %s \n", full_path);
}

}  // namespace

// kind is in and out: any_kind accepts whatever the header says and reports it back. size is set
// whenever the length is known, even if a later check fails.
bool check_and_remove(const char* full_path, std::uint8_t* kind, std::uint32_t* size) {
    if (!full_path || !kind) return false;
    // Below the write root no link is followed, cached place or not.
    const int fd = clib::file_util::open_found_file(full_path, O_RDONLY | O_NONBLOCK);
    std::FILE* f = fd >= 0 ? fdopen(fd, "rb") : nullptr;
    if (!f) {
        // Once fdopen succeeds, fclose closes the descriptor; only a failed fdopen needs close
        // here.
        if (fd >= 0) close(fd);
        return false;
    }
    struct stat st;
    // Directories and other non-regular entries are rejected without being removed.
    if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) {
        std::fclose(f);  // not a file: nothing to check, nothing removed
        return false;
    }
    long file_size = -1;
    if (std::fseek(f, 0, SEEK_END) == 0) file_size = std::ftell(f);
    std::uint8_t header[clib::file_util::file_header_size];
    bool have_header = false;
    // A file shorter than a header is not read and is later removed as bad.
    if (file_size >= 0 && std::fseek(f, 0, SEEK_SET) == 0 && file_size >= clib::file_util::file_header_size)
        have_header = std::fread(header, 1, sizeof header, f) == sizeof header;
    std::fclose(f);
    // An unknown length returns false without removing anything.
    if (file_size < 0) return false;
    if (size) *size = static_cast<std::uint32_t>(file_size);
    if (!have_header) {
        remove_bad_file(full_path);
        return false;
    }
    clib::file_util::file_header h;
    h.parse(header);
    if (*kind == any_kind) {
        *kind = h.kind;
    } else if (h.kind != *kind) {
        clib::debug_log("[file_header_util]: error check_and_remove file_type:%d header_type:%d, path: %s \n", *kind,
                        h.kind, full_path);
        remove_bad_file(full_path);
        return false;
    }
    // Summed in 64 bits so two large 32-bit fields cannot wrap into a match.
    const std::uint64_t sum = std::uint64_t(h.header_size) + h.body_size;
    if (sum != static_cast<std::uint64_t>(file_size)) {
        clib::debug_log("[file_header_util]:error check_and_remove file_size:%d header_file_size:%d path: %s \n",
                        static_cast<int>(file_size), static_cast<int>(sum), full_path);
        remove_bad_file(full_path);
        return false;
    }
    return true;
}

bool check_and_remove(const char* full_path, std::uint8_t kind, std::uint32_t* size) {
    // kind is a local copy, so the detected kind is not reported back.
    return check_and_remove(full_path, &kind, size);
}

}  // namespace file_header_util
}  // namespace sui
