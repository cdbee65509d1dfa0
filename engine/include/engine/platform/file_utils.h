#pragma once
// Locating and reading the game's files: relative paths are read under the
// read root (clib's read path unless a root is set here).
#include <string>
#include <unordered_set>

namespace engine {

// root + "/" + relative (no doubled separator); an absolute path is returned
// as it is, and an empty root leaves the relative path unchanged.
std::string joinResourcePath(const std::string& root, const char* path);

class FileUtils {
public:
    static FileUtils* sharedFileUtils();
    static void purgeFileUtils();

    // Null fails its assertion. The text stays valid until the file
    // utilities are purged.
    const char* fullPathFromRelativePath(const char* pszRelativePath);
    bool getFullPath(const char* path, std::string& out);
    // The whole file in a block of the pooled allocator (the caller frees it
    // with clib::memory_manager), its length in *pSize. A file that cannot be
    // read (missing, not a regular file, unreadable) gives null, size 0 and
    // the message "Get data from file(<path>) failed!" in the log.
    unsigned char* getFileData(const char* pszFileName, const char* pszMode, unsigned long* pSize);
    void purgeCachedEntries() {}

    // Overrides the read root (an empty text goes back to clib's read path).
    void setResourceRoot(const std::string& root) { root_ = root; }
    std::string getResourceRoot() const;

private:
    std::string root_;
    std::unordered_set<std::string> paths_;  // the texts handed out
};

}  // namespace engine
