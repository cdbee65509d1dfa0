/*
 * Resolves resource paths against a root directory and reads whole files into buffers from the
 * memory manager. A shared instance is created on first use and deleted by purgeFileUtils. That
 * instance holds the root and stores each joined path it returns. getFileData opens, checks, sizes
 * and reads a file, and reports any failure in a message box.
 */
#include "engine/platform/file_utils.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "clib/base/log.h"
#include "clib/file/anchored_paths.h"
#include "clib/file/paths.h"
#include "clib/memory/memory_manager.h"
#include "engine/base/assert.h"
#include "engine/platform/system.h"

namespace engine {

namespace {
FileUtils* s_sharedFileUtils = nullptr;
}

std::string joinResourcePath(const std::string& root, const char* path) {
    if (!path) return std::string();
    // Absolute paths and an empty root pass through unchanged; otherwise root "/data" with
    // "./img/a.png" gives "/data/img/a.png".
    if (path[0] == '/' || root.empty()) return path;
    std::string full = root;
    if (full.back() != '/') full += '/';
    while (path[0] == '.' && path[1] == '/') path += 2;  // "./x" is "x"
    return full + path;
}

FileUtils* FileUtils::sharedFileUtils() {
    if (!s_sharedFileUtils) s_sharedFileUtils = new FileUtils();
    return s_sharedFileUtils;
}

void FileUtils::purgeFileUtils() {
    delete s_sharedFileUtils;
    s_sharedFileUtils = nullptr;
}

// An unset root falls back to clib's read path, looked up again on each call.
std::string FileUtils::getResourceRoot() const { return root_.empty() ? clib::get_read_path() : root_; }

const char* FileUtils::fullPathFromRelativePath(const char* pszRelativePath) {
    ENGINE_ASSERT(pszRelativePath != nullptr);
    // The returned pointer is taken from the string stored in paths_, not from the temporary join
    // result.
    return paths_.insert(joinResourcePath(getResourceRoot(), pszRelativePath)).first->c_str();
}

bool FileUtils::getFullPath(const char* path, std::string& out) {
    out = fullPathFromRelativePath(path);
    return true;
}

unsigned char* FileUtils::getFileData(const char* pszFileName, const char* pszMode, unsigned long* pSize) {
    ENGINE_ASSERT(pszFileName != nullptr && pSize != nullptr && pszMode != nullptr);
    *pSize = 0;
    unsigned char* buffer = nullptr;
    // Opened first and checked after: below the write root no link is
    // followed, and only regular files are read (a FIFO or a device would
    // block or never end). Reading is all this does, whatever the mode says.
    const int fd = clib::file_util::open_found_file(pszFileName, O_RDONLY | O_NONBLOCK);
    struct stat info;
    // Only a regular file that opened and passed fstat is read; the other branches just close the
    // descriptor if there is one.
    if (fd >= 0 && fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        // After fdopen succeeds, fclose releases the descriptor, so close runs only when fdopen
        // fails.
        if (FILE* file = fdopen(fd, "rb")) {
            if (std::fseek(file, 0, SEEK_END) == 0) {
                const long length = std::ftell(file);
                if (length >= 0 && std::fseek(file, 0, SEEK_SET) == 0) {
                    // The extra byte means an empty file still gets a non-null buffer; *pSize is
                    // what fread returned, which may be below length.
                    buffer = static_cast<unsigned char*>(clib::memory_manager::get_mutable_instance().allocate(
                        static_cast<std::size_t>(length) + 1));
                    if (buffer) *pSize = std::fread(buffer, 1, static_cast<std::size_t>(length), file);
                }
            }
            std::fclose(file);
        } else {
            close(fd);
        }
    } else if (fd >= 0) {
        close(fd);
    }
    // On failure *pSize stays 0 and null is returned.
    if (!buffer) {
        const std::string message = std::string("Get data from file(") + pszFileName + ") failed!";
        MessageBox(message.c_str(), "Notification");
    }
    return buffer;
}

}  // namespace engine
