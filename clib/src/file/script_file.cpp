// The scripts' file object: stdio files in the write and read paths, or a
// memory copy of a "res.dat" entry.
#include "clib/file/script_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "clib/base/log.h"
#include "clib/file/anchored_paths.h"
#include "clib/file/file_util.h"
#include "clib/file/paths.h"
#include "clib/file/refused_names.h"
#include "clib/filedb/file_db.h"
#include "clib/stream/mem_stream.h"
#include "clib/stream/sbuff.h"
#include "clib/stream/sstream.h"

namespace clib {

namespace {

// stdio modes the object accepts: r, w or a, then any of b and +.
bool valid_mode(const char* mode) {
    // Accepts modes such as "r", "wb", "a+b" or "rb+"; anything longer than three characters
    // fails, for example "wbbb".
    if (!mode || mode[0] == 0 || !std::strchr("rwa", mode[0])) return false;
    for (const char* p = mode + 1; *p; ++p)
        if (*p != 'b' && *p != '+') return false;
    return std::strlen(mode) <= 3;
}

// A mode that may change the file: it opens the write-path file.
bool writes(const std::string& mode) { return mode.find_first_of("wa+") != std::string::npos; }

// The stream, when it is a regular file; otherwise it is closed.
FILE* only_regular(FILE* f) {
    if (!f) return nullptr;
    struct stat st;
    // A descriptor on a folder, FIFO or device is refused by closing its stream, so callers only
    // ever receive regular files.
    if (::fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) {
        std::fclose(f);
        return nullptr;
    }
    return f;
}


// The open(2) flags of a stdio mode the object accepts.
int open_flags(const std::string& mode) {
    // For example, "r+b" gives O_RDWR, and "ab" gives O_WRONLY|O_CREAT|O_APPEND; every 'r' mode
    // falls to the default case.
    const bool plus = mode.find('+') != std::string::npos;
    switch (mode[0]) {
        // Creation, truncation and appending come from these open flags; the later fdopen mode
        // only has to agree with them.
        case 'w': return (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC;
        case 'a': return (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
        default: return plus ? O_RDWR : O_RDONLY;
    }
}

// A stream over a descriptor; it is closed when no stream can be made.
FILE* stream_of(int fd, const std::string& mode) {
    if (fd < 0) return nullptr;
    // A failed fdopen leaves the descriptor without an owner, so it is closed here. After success,
    // the stream owns it and only_regular's fclose closes it.
    FILE* f = ::fdopen(fd, mode.c_str());
    if (!f) ::close(fd);
    return only_regular(f);
}

// The name's file in the write path, opened without following a symbolic
// link at the file or at its prefix folder (made when the mode creates).
FILE* open_stored(const char* name, const std::string& mode) {
    return stream_of(file_util::open_stored_file(name, open_flags(mode)), mode);
}

// A file the location search found; below the write root no link is followed.
FILE* open_found(const std::string& path, const std::string& mode) {
    return stream_of(file_util::open_found_file(path, open_flags(mode)), mode);
}

}  // namespace

file::~file() { close(); }

// Closes whatever was open first. Unsafe names are warned about and refused. A null or empty mode
// keeps the previous mode_. Writing modes go to the write-path file. Otherwise the location search
// picks a disk path, or, when it succeeds with an empty path, a memory copy from the resource
// database.
bool file::open(const char* name, const char* mode) {
    close();
    if (!name || !*name) return false;
    if (is_unsafe_name(name)) {
        warn_leaving_name(name);
        return false;
    }
    if (mode && *mode) {
        if (!valid_mode(mode)) return false;
        mode_ = mode;
    }
    if (writes(mode_)) {
        file_ = open_stored(name, mode_);
        // Cleared even when the open failed, because the open may already have created or
        // truncated the file before a later step refused it.
        clear_file_cache(name, 0);
        if (!file_) return false;
        // Remembered so that flush, read_buff and close know the file was opened for writing and
        // clear its cache entry again.
        written_name_ = name;
        return true;
    }
    std::string path;
    if (!get_file_path(name, path)) return false;
    if (!path.empty()) {
        std::string stored;
        get_write_file_path(name, stored);
        // A found path equal to the write-path file is opened through open_stored, which follows
        // no link; any other found path goes through open_found.
        file_ = path == stored ? open_stored(name, mode_) : open_found(path, mode_);
        return file_ != nullptr;
    }
    return open_database_copy(name);
}

bool file::open_database_copy(const char* name) {
    // find returns the entry with a reference added, which is dropped once the bytes are copied.
    file_chunk_wrap* entry = file_db_manager::get_mutable_instance().find(resource_db_name, name);
    if (!entry) return false;
    // The copy is sized by the 32-bit get_size, so larger records are refused here.
    bool ok = entry->get_record().size <= 0xFFFFFFFFu;
    const std::uint32_t size = entry->get_size();
    auto* copy = new simem_stream();
    // A zero-size entry still yields an open, empty memory copy.
    if (ok && size > 0) ok = copy->resize(size) == 1 && entry->read(0, size, copy->get_buffer()) == size;
    entry->del_ref();
    if (!ok) {
        delete copy;
        return false;
    }
    memory_ = copy;
    return true;
}

// Always returns 1; on an object with nothing open it only clears the fields.
int file::close() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
    delete memory_;
    memory_ = nullptr;
    if (!written_name_.empty()) {
        // The size (and presence) the location cache may have seen meanwhile is stale.
        clear_file_cache(written_name_.c_str(), 0);
        written_name_.clear();
    }
    return 1;
}

bool file::flush() {
    if (!file_) return false;
    bool ok = std::fflush(file_) == 0;
    // Flushed bytes can change the file's size, so location data cached for it is dropped.
    if (!written_name_.empty()) clear_file_cache(written_name_.c_str(), 0);
    return ok;
}

// ---- reading ------------------------------------------------------------------

bool file::read_bytes(void* dst, std::uint32_t n) {
    // Any short read fails, even though the bytes it did read are consumed. For a memory copy, a
    // read result of 1 signals success.
    if (file_) return std::fread(dst, 1, n, file_) == n;
    if (memory_) return memory_->read(dst, n) == 1;
    return false;
}

// Reads sizeof(T) bytes as little-endian and bit-copies them into T, so floats and doubles keep
// their exact stored bits. A failed read returns 0, which looks the same as a stored zero.
template <class T>
T file::read_le() {
    std::uint8_t b[sizeof(T)];
    if (!read_bytes(b, sizeof(T))) return T(0);
    std::uint64_t v = load_le(b, sizeof(T));
    T out;
    if constexpr (sizeof(T) == 8) {
        std::memcpy(&out, &v, 8);
    } else {
        auto narrow = static_cast<std::uint32_t>(v);
        if constexpr (sizeof(T) == 4) {
            std::memcpy(&out, &narrow, 4);
        } else if constexpr (sizeof(T) == 2) {
            auto s = static_cast<std::uint16_t>(narrow);
            std::memcpy(&out, &s, 2);
        } else {
            auto c = static_cast<std::uint8_t>(narrow);
            std::memcpy(&out, &c, 1);
        }
    }
    return out;
}

bool file::read_bool() { return read_le<std::uint8_t>() != 0; }
char file::read_char() { return static_cast<char>(read_le<std::uint8_t>()); }
std::uint8_t file::read_uchar() { return read_le<std::uint8_t>(); }
std::int16_t file::read_short() { return read_le<std::int16_t>(); }
std::uint16_t file::read_ushort() { return read_le<std::uint16_t>(); }
std::int32_t file::read_int() { return read_le<std::int32_t>(); }
std::uint32_t file::read_uint() { return read_le<std::uint32_t>(); }
float file::read_float() { return read_le<float>(); }
double file::read_double() { return read_le<double>(); }
std::int64_t file::read_long() { return read_le<std::int64_t>(); }
std::uint64_t file::read_ulong() { return read_le<std::uint64_t>(); }

// Stops at a zero byte or at the end of the data. The returned pointer stays valid until the next
// read_string or until the object is destroyed.
const char* file::read_string() {
    last_string_.clear();
    char c;
    while (read_bytes(&c, 1) && c != 0) last_string_ += c;
    return last_string_.c_str();
}

// A count below 1 means all remaining bytes; otherwise the smaller of count and what remains,
// capped at 0xFFFFFFFF. For example, a 100-byte file read at offset 40 with count 200 gives a
// 60-byte buffer. Nothing left gives null rather than an empty buffer.
sbuff* file::read_buff(std::int64_t count) {
    std::uint64_t remaining = 0;
    if (file_) {
        // Written bytes still in the stdio buffer count as well.
        if (!written_name_.empty()) std::fflush(file_);
        off_t at = ftello(file_);
        struct stat st;
        if (at < 0 || ::fstat(fileno(file_), &st) != 0) return nullptr;
        if (st.st_size > at) remaining = static_cast<std::uint64_t>(st.st_size - at);
    } else if (memory_) {
        remaining = memory_->get_remain_size();
    } else {
        return nullptr;
    }
    std::uint64_t wanted = remaining;
    if (count >= 1 && static_cast<std::uint64_t>(count) < wanted) wanted = static_cast<std::uint64_t>(count);
    if (wanted > 0xFFFFFFFFu) wanted = 0xFFFFFFFFu;
    if (wanted == 0) return nullptr;

    sbuff* buffer = sbuff::create();
    if (!buffer->resize(static_cast<std::uint32_t>(wanted))) {
        buffer->del_ref();
        return nullptr;
    }
    std::uint32_t got = 0;
    if (file_) {
        got = file_util::fread_chunked(buffer->get_data(), static_cast<std::uint32_t>(wanted), file_);
    } else if (memory_->read(buffer->get_data(), static_cast<std::uint32_t>(wanted))) {
        got = static_cast<std::uint32_t>(wanted);
    }
    // A partial chunked read still yields a buffer holding just the bytes obtained; only getting
    // zero bytes fails.
    if (got == 0) {
        buffer->del_ref();
        return nullptr;
    }
    buffer->advance_write(got);
    return buffer;
}

// ---- writing ------------------------------------------------------------------

bool file::write_bytes(const void* src, std::uint32_t n) {
    // Only disk files accept writes; a memory copy from the database is read-only.
    if (!file_) return false;
    return file_util::fwrite_chunked(src, n, file_) == n;
}

namespace {

// Bit-copies the value into an unsigned integer of the same width, so store_le writes its exact
// bytes in little-endian order, mirroring read_le.
template <class T>
void encode(std::uint8_t* b, T v) {
    std::uint64_t bits = 0;
    if constexpr (sizeof(T) == 8) {
        std::memcpy(&bits, &v, 8);
    } else if constexpr (sizeof(T) == 4) {
        std::uint32_t x;
        std::memcpy(&x, &v, 4);
        bits = x;
    } else if constexpr (sizeof(T) == 2) {
        std::uint16_t x;
        std::memcpy(&x, &v, 2);
        bits = x;
    } else {
        std::uint8_t x;
        std::memcpy(&x, &v, 1);
        bits = x;
    }
    store_le(b, bits, sizeof(T));
}

}  // namespace

// Each generated writer encodes into a stack buffer of the type's size and writes it with a single
// write_bytes call, so it fails as a whole.
#define CLIB_FILE_WRITE(name, type)            \
    bool file::name(type v) {                  \
        std::uint8_t b[sizeof(type)];          \
        encode(b, v);                          \
        return write_bytes(b, sizeof(type));   \
    }

CLIB_FILE_WRITE(write_char, char)
CLIB_FILE_WRITE(write_uchar, std::uint8_t)
CLIB_FILE_WRITE(write_short, std::int16_t)
CLIB_FILE_WRITE(write_ushort, std::uint16_t)
CLIB_FILE_WRITE(write_int, std::int32_t)
CLIB_FILE_WRITE(write_uint, std::uint32_t)
CLIB_FILE_WRITE(write_float, float)
CLIB_FILE_WRITE(write_long, long long)
CLIB_FILE_WRITE(write_ulong, unsigned long long)
CLIB_FILE_WRITE(write_double, double)

#undef CLIB_FILE_WRITE

bool file::write_bool(bool v) { return write_uchar(v ? 1 : 0); }

bool file::write_string(const char* text) {
    if (!text || !file_) return false;
    std::size_t n = std::strlen(text);
    // Keeps the text length inside write_bytes's 32-bit count.
    if (n > 0xFFFFFFFEu) return false;
    if (!write_bytes(text, static_cast<std::uint32_t>(n))) return false;
    const char zero = 0;
    // The terminating zero is what read_string stops at.
    return write_bytes(&zero, 1);
}

bool file::write_buff(sbuff* buffer) {
    if (!buffer || !file_) return false;
    // Writes only the unread part of the buffer; an empty remainder counts as success.
    std::uint32_t n = buffer->get_remain_size();
    if (n == 0) return true;
    return write_bytes(buffer->get_cur(), n);
}

}  // namespace clib
