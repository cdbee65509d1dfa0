#pragma once
// The bytes of a whole animation file, mapped from disk (write or read path)
// or addressed inside "res.dat", kept readable while the object lives.
#include <cstdint>
#include <string>

namespace clib {
class file_chunk_wrap;
namespace file_util {
class gfile_map;
class gmap_region;
}  // namespace file_util
}  // namespace clib

namespace sui {

class sad_file {
public:
    sad_file() = default;
    ~sad_file() { close(); }
    sad_file(const sad_file&) = delete;
    sad_file& operator=(const sad_file&) = delete;

    // Locates name and maps it. A file on disk must pass the header check
    // (kind 1, lengths adding up to its size); a file that fails it or
    // cannot be mapped is removed when it is a download in the write path.
    bool open(const char* name);
    void close();

    const std::uint8_t* data() const { return data_; }
    std::uint32_t size() const { return size_; }
    // The full path of a file on disk, "" for a "res.dat" entry.
    const std::string& path() const { return path_; }

    // Removes the file when it is a download (a write-path copy); shipped
    // files are left alone.
    void remove_if_download() const;

private:
    bool open_disk(const char* name, std::uint32_t found_size);
    bool open_db(const char* name);

    const std::uint8_t* data_ = nullptr;
    std::uint32_t size_ = 0;
    std::string path_;
    clib::file_util::gfile_map* map_ = nullptr;
    clib::file_util::gmap_region* region_ = nullptr;
    clib::file_chunk_wrap* entry_ = nullptr;
};

}  // namespace sui
