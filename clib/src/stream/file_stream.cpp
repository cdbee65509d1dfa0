// File input streams: stdio reading, and whole-file loading through a
// read-only mapping that is released as soon as the bytes are copied.
#include "clib/stream/file_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "clib/file/anchored_paths.h"
#include "clib/file/file_util.h"
#include "clib/file/paths.h"

namespace clib {

namespace {

// The disk file a name is found at (write path, then read path); false when
// it is not found or lives only in the resource database.
bool locate_disk_file(const char* name, std::string& path) {
    std::uint32_t size = 0;
    // The size output is unused; callers recheck the size from the open descriptor.
    return find_file(name, &size, &path) == 1 && !path.empty();
}

// Size of an open regular file that 32-bit positions can address.
bool regular_size(int fd, std::uint32_t& size) {
    struct stat st;
    // Rejects pipes, devices and directories, and any size past 4294967295 bytes.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0 || st.st_size > 0xFFFFFFFFll)
        return false;
    size = static_cast<std::uint32_t>(st.st_size);
    return true;
}

}  // namespace

// ---- sifstream ----------------------------------------------------------------

sifstream::~sifstream() { sifstream::close(); }

// Returns 0 for null, a name not found on disk, an open failure or a non-regular file. Any
// previous file is closed first, even if this open fails.
int sifstream::open(const char* name) {
    if (!name) return 0;
    close();
    std::string path;
    if (!locate_disk_file(name, path)) return 0;
    // The cached place may hold a link planted since: it is not followed.
    const int fd = file_util::open_found_file(path, O_RDONLY);
    FILE* f = fd >= 0 ? ::fdopen(fd, "rb") : nullptr;
    // fdopen owns the descriptor only when it succeeds; otherwise the descriptor is closed here.
    if (!f) {
        if (fd >= 0) ::close(fd);
        return 0;
    }
    std::uint32_t size = 0;
    if (!regular_size(fileno(f), size)) {
        std::fclose(f);
        return 0;
    }
    file_ = f;
    // The size is fixed at open, and every read and skip is bounded by it.
    size_ = size;
    position_ = 0;
    opened_ = true;
    return 1;
}

int sifstream::close() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
    size_ = position_ = 0;
    opened_ = false;
    return 1;
}

bool sifstream::is_open() { return file_ != nullptr; }

std::uint32_t sifstream::get_remain_size() { return file_ ? size_ - position_ : 0; }

int sifstream::read(void* dst, std::uint32_t n) {
    // All or nothing: a request past the remaining size reads nothing, and n of 0 returns 0.
    if (!file_ || !dst || n == 0 || size_ - position_ < n) return 0;
    if (std::fread(dst, 1, n, file_) != n) {
        // The file changed under us: stay at the last good position.
        std::clearerr(file_);
        // Seeks back so the stdio position agrees with position_ again.
        fseeko(file_, static_cast<off_t>(position_), SEEK_SET);
        return 0;
    }
    position_ += n;
    return 1;
}

// Reading in place is never offered; it always returns nullptr.
const std::uint8_t* sifstream::get_read_ptr(std::uint32_t) { return nullptr; }

std::uint32_t sifstream::tell() {
    if (!file_) return 0;
    off_t at = ftello(file_);
    // Falls back to position_ when ftello fails.
    return at < 0 ? position_ : static_cast<std::uint32_t>(at);
}

int sifstream::skip(std::uint32_t n) {
    // Bounded by the recorded size; a skip of 0 succeeds.
    if (!file_ || size_ - position_ < n) return 0;
    if (fseeko(file_, static_cast<off_t>(n), SEEK_CUR) != 0) return 0;
    position_ += n;
    return 1;
}

// ---- sifmem_stream ------------------------------------------------------------

sifmem_stream::~sifmem_stream() { delete inner_; }

// On success the whole file sits in inner_. The mapping and region are released before returning
// on every path after they are made.
int sifmem_stream::open(const char* name) {
    if (!name) return 0;
    close();
    inner_ = new simem_stream();
    std::string path;
    if (!locate_disk_file(name, path)) return 0;

    auto* map = new file_util::gfile_map();
    std::uint32_t size = 0;
    bool ok = map->open(path.c_str()) && regular_size(map->get_object()->get_fd(), size);
    // An empty file maps no region and opens successfully with an empty inner_.
    if (ok && size > 0) {
        auto* region = new file_util::gmap_region(map, 0, size);
        const void* bytes = region->get_address(0);
        // The copy must finish before the region is released below.
        ok = bytes && inner_->resize(size);
        if (ok) std::memcpy(inner_->get_buffer(), bytes, size);
        region->del_ref();
    }
    map->del_ref();
    if (!ok) {
        delete inner_;
        inner_ = nullptr;
        return 0;
    }
    opened_ = true;
    return 1;
}

int sifmem_stream::close() {
    delete inner_;
    inner_ = nullptr;
    opened_ = false;
    return 1;
}

bool sifmem_stream::is_open() { return loaded() != nullptr; }

// Each forwarder returns its fallback when nothing is loaded.
#define CLIB_FORWARD(result, call, fallback)     \
    {                                            \
        simem_stream* s = loaded();              \
        return s ? static_cast<result>(s->call) : fallback; \
    }

std::uint32_t sifmem_stream::get_remain_size() CLIB_FORWARD(std::uint32_t, get_remain_size(), 0)
int sifmem_stream::read(void* dst, std::uint32_t n) CLIB_FORWARD(int, read(dst, n), 0)
int sifmem_stream::read_int(std::int32_t* out) CLIB_FORWARD(int, read_int(out), 0)
int sifmem_stream::read_uint(std::uint32_t* out) CLIB_FORWARD(int, read_uint(out), 0)
int sifmem_stream::read_float(float* out) CLIB_FORWARD(int, read_float(out), 0)
int sifmem_stream::read_double(double* out) CLIB_FORWARD(int, read_double(out), 0)
int sifmem_stream::read_short(std::int16_t* out) CLIB_FORWARD(int, read_short(out), 0)
int sifmem_stream::read_ushort(std::uint16_t* out) CLIB_FORWARD(int, read_ushort(out), 0)
int sifmem_stream::read_bool(bool* out) CLIB_FORWARD(int, read_bool(out), 0)
int sifmem_stream::read_long(long* out) CLIB_FORWARD(int, read_long(out), 0)
int sifmem_stream::read_uint64(std::uint64_t* out) CLIB_FORWARD(int, read_uint64(out), 0)
int sifmem_stream::read_ulong(unsigned long* out) CLIB_FORWARD(int, read_ulong(out), 0)
int sifmem_stream::read_int64(std::int64_t* out) CLIB_FORWARD(int, read_int64(out), 0)
int sifmem_stream::read_char(char* out) CLIB_FORWARD(int, read_char(out), 0)
int sifmem_stream::read_uchar(std::uint8_t* out) CLIB_FORWARD(int, read_uchar(out), 0)
int sifmem_stream::read_string(std::string& out) CLIB_FORWARD(int, read_string(out), 0)
int sifmem_stream::read_string(clib::string& out) CLIB_FORWARD(int, read_string(out), 0)
const std::uint8_t* sifmem_stream::get_read_ptr(std::uint32_t n) CLIB_FORWARD(const std::uint8_t*, get_read_ptr(n), nullptr)
const std::uint8_t* sifmem_stream::get_begin() CLIB_FORWARD(const std::uint8_t*, get_begin(), nullptr)
const std::uint8_t* sifmem_stream::get_cur() CLIB_FORWARD(const std::uint8_t*, get_cur(), nullptr)
std::uint32_t sifmem_stream::tell() CLIB_FORWARD(std::uint32_t, tell(), 0)
int sifmem_stream::skip(std::uint32_t n) CLIB_FORWARD(int, skip(n), 0)

#undef CLIB_FORWARD

}  // namespace clib
