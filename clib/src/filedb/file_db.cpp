/*
 * Reads a resource database file: a header, then an index of 32-byte records, each giving a key, a
 * size and an offset, with the file mapped page by page. file_read_db opens the file through the
 * location search, parses the header from page 0, and registers one file_chunk_wrap per valid
 * record, keyed by md5long. Pages are created on demand in a table under pages_mutex_ and removed
 * from it when their last reference goes. Entries serve bytes either by copying (read) or by
 * address into a mapped page (get_address), each keeping the pages it touched in a file_chunk.
 * Held entries keep their database alive, and file_db_manager maps names to databases and hooks
 * the database into the location search.
 */
#include "clib/filedb/file_db.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <boost/thread/lock_guard.hpp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "clib/base/log.h"
#include "clib/file/file_util.h"
#include "clib/file/paths.h"
#include "clib/object/object.h"

namespace clib {

namespace {

using lock = boost::lock_guard<boost::mutex>;

// Each index record holds two 64-bit key halves, then the size, then the offset, all
// little-endian.
constexpr std::uint32_t record_size = 32;

// Byte-by-byte little-endian decoding, so the result does not depend on host byte order.
std::uint32_t load32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}
std::uint64_t load64(const std::uint8_t* p) { return std::uint64_t(load32(p)) | std::uint64_t(load32(p + 4)) << 32; }
void store32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void store64(std::uint8_t* p, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Releasing an object whose reference count is already below 1 stops the process here.
[[noreturn]] void count_below_one(const char* what, std::int32_t count) {
    std::fprintf(stderr, "file_db.cpp: %s: del_ref: reference count below 1 (%d)\n", what, count);
    std::abort();
}

// The location search's database step: the size of a name's entry in the
// registered "res.dat".
bool locate_in_resource_db(const char* name, std::uint32_t& size) {
    // acquire_db adds a reference so the database stays alive during the query; the reference is
    // dropped right after.
    file_read_db* db = file_db_manager::get_mutable_instance().acquire_db(resource_db_name);
    if (!db) return false;
    const bool found = db->get_entry_size(name, size);
    db->del_ref();
    return found;
}

}  // namespace

// ---------------------------------------------------------------------------
// Header

file_db_header::file_db_header()
    : magic(magic_value), db_version(1), index_size(0), index_offset(0), entry_count(0), reserved_a(0),
      reserved_b(0) {}

std::uint16_t file_db_header::get_size() const { return static_cast<std::uint16_t>(header_size + extra_size); }

// The available length is taken as the smallest header, so a file whose header_size exceeds
// file_header_size makes this overload return 0.
int file_db_header::parse(const std::uint8_t* bytes) { return parse(bytes, file_util::file_header_size + extra_size); }

// Returns 1 only when the bytes hold a full header and the magic matches. The fields start at
// header_size: the magic and version take 4 bytes each, then five 64-bit values, so header_size 64
// puts the magic at byte 64.
int file_db_header::parse(const std::uint8_t* bytes, std::size_t available) {
    if (!bytes || available < file_util::file_header_size) return 0;
    file_header::parse(bytes);
    // The database part follows the file header wherever header_size puts
    // it, but never outside the bytes given.
    if (header_size < file_util::file_header_size || std::size_t(header_size) + extra_size > available) return 0;
    const std::uint8_t* p = bytes + header_size;
    magic = load32(p);
    db_version = load32(p + 4);
    index_size = load64(p + 8);
    index_offset = load64(p + 16);
    entry_count = load64(p + 24);
    reserved_a = load64(p + 32);
    reserved_b = load64(p + 40);
    return magic == magic_value ? 1 : 0;
}

// Writes the same layout parse reads. The gap between the file header and header_size is
// zero-filled, so the fields land where parse looks. out needs room for get_size bytes from
// *offset, and *offset ends just past them.
int file_db_header::write(std::uint8_t* out, std::uint32_t* offset) const {
    const std::uint32_t start = *offset;
    file_header::write(out, offset);
    if (header_size > file_util::file_header_size) {
        std::memset(out + *offset, 0, header_size - file_util::file_header_size);
        *offset = start + header_size;
    }
    std::uint8_t* p = out + *offset;
    store32(p, magic);
    store32(p + 4, db_version);
    store64(p + 8, index_size);
    store64(p + 16, index_offset);
    store64(p + 24, entry_count);
    store64(p + 32, reserved_a);
    store64(p + 40, reserved_b);
    *offset += extra_size;
    return 1;
}

// ---------------------------------------------------------------------------
// Chunks: the pages one held entry has touched.

class file_chunk : public object {
public:
    explicit file_chunk(file_read_db* db) : db_(db) {}
    // Dropping the chunk releases every page it kept; a page whose only holder was this chunk
    // leaves the database's table.
    ~file_chunk() override {
        for (file_page* p : pages_) p->del_ref();
    }

    // The page of that index, kept by the chunk from the first time it is asked.
    file_page* take_page(std::uint32_t index) { return take(index, &file_read_db::get_page); }

    // The page of that index when the chunk holds it or it is mapped for
    // another holder; null when using it would mean mapping it.
    file_page* take_mapped_page(std::uint32_t index) { return take(index, &file_read_db::get_mapped_page); }

private:
    // The held page of that index, or the one the database's getter gives,
    // which the chunk then keeps.
    file_page* take(std::uint32_t index, file_page* (file_read_db::*get)(std::uint32_t)) {
        // The search is linear over the pages this entry's calls touched. The mutex lets
        // concurrent reads of one entry share pages without keeping one twice.
        lock guard(mutex_);
        for (file_page* p : pages_)
            if (p->get_index() == index) return p;
        // The getter returns a page with a reference the chunk now keeps. A null result is not
        // stored, so a later call asks again.
        file_page* p = (db_->*get)(index);
        if (p) pages_.push_back(p);
        return p;
    }

    file_read_db* db_;
    clib::vector<file_page*> pages_;
    boost::mutex mutex_;
};

// ---------------------------------------------------------------------------
// Pages

file_page::file_page(file_read_db* db, file_util::gfile_map* map, std::uint32_t index, std::uint64_t offset,
                     std::uint32_t length)
    : db_(db), map_(map), index_(index), offset_(offset), length_(length) {
    // The page keeps its database and map alive. The database reference is dropped in del_ref and
    // the map reference in the destructor.
    db_->add_ref();
    if (map_) map_->add_ref();
}

file_page::~file_page() {
    // The acquire load pairs with the release store in get_address, so a mapped region is seen
    // fully built.
    if (file_util::gmap_region* r = region_.load(std::memory_order_acquire)) r->del_ref();
    if (map_) map_->del_ref();
}

bool file_page::is_mapped() const { return region_.load(std::memory_order_acquire) != nullptr; }

// Maps the page on first access with double-checked locking. The acquire load skips the mutex once
// mapped, and the relaxed reload under map_mutex_ is ordered by the mutex. An offset k at or past
// the length gives null. A failed mapping leaves region_ null, so a later call tries again.
const std::uint8_t* file_page::get_address(std::uint32_t k) {
    if (k >= length_) return nullptr;
    file_util::gmap_region* r = region_.load(std::memory_order_acquire);
    if (!r) {
        lock guard(map_mutex_);
        r = region_.load(std::memory_order_relaxed);
        if (!r) {
            if (!map_) return nullptr;
            // open refuses files of 4 GiB or more, so page offsets fit in 32 bits.
            r = new file_util::gmap_region(map_, static_cast<std::uint32_t>(offset_), length_);
            if (!r->get_base()) {
                r->del_ref();
                return nullptr;
            }
            region_.store(r, std::memory_order_release);
        }
    }
    return static_cast<const std::uint8_t*>(r->get_address(k));
}

void file_page::del_ref() {
    // Copied first because the page may be deleted before the database reference is dropped.
    file_read_db* db = db_;
    bool last = false;
    {
        // Every release happens under the pages mutex, so get_page (which
        // looks pages up under it) never revives a page that is going.
        lock guard(db->pages_mutex_);
        const std::int32_t count = get_ref_count();
        if (count < 1) count_below_one("file_page", count);
        last = count == 1;
        // The last release unregisters the page while pages_mutex_ is held. Deleting the page and
        // releasing the database wait until after the lock scope, because that release may destroy
        // the database that owns this mutex.
        if (last)
            db->release_page_locked(this);
        else
            refobject::del_ref();
    }
    if (last) {
        refobject::del_ref();  // unmaps and deletes the page
        db->del_ref();
    }
}

// ---------------------------------------------------------------------------
// Entries

file_chunk_wrap::file_chunk_wrap(file_read_db* db, const file_db_record& record) : record_(record), db_(db) {}

file_chunk_wrap::~file_chunk_wrap() { delete chunk_; }

// Counts references other than the database's own, marked by in_db_. The first outside holder
// takes a database reference, so the database outlives every held entry.
void file_chunk_wrap::add_ref() {
    lock guard(chunk_mutex_);
    const std::int32_t callers = get_ref_count() - (in_db_ ? 1 : 0);
    if (callers == 0 && !holds_db_) {
        // A held entry keeps its database (and so its pages' file) alive.
        db_->add_ref();
        holds_db_ = true;
    }
    refobject::add_ref();
}

void file_chunk_wrap::del_ref() { release(false); }

void file_chunk_wrap::release_from_db() { release(true); }

// from_db marks the database's own reference as dropped. When no outside holder is left, the chunk
// and its pages are freed and the database reference from add_ref is returned. For example, with
// count 2, in_db_ true and a caller releasing, callers_after is 1 - 1 = 0, so the chunk goes while
// the entry stays registered.
void file_chunk_wrap::release(bool from_db) {
    boost::unique_lock<boost::mutex> guard(chunk_mutex_);
    const std::int32_t count = get_ref_count();
    if (count < 1) count_below_one("file_chunk_wrap", count);
    if (from_db) in_db_ = false;
    const std::int32_t callers_after = (count - 1) - (in_db_ ? 1 : 0);
    file_read_db* drop = nullptr;
    if (callers_after <= 0) {
        // Nobody outside the database holds the entry: its pages may go.
        // Decided under the chunk mutex, which add_ref takes too, so a
        // thread that takes the entry meanwhile finds a fresh chunk.
        delete chunk_;
        chunk_ = nullptr;
        if (holds_db_) {
            drop = db_;
            holds_db_ = false;
        }
    }
    // On the last reference the entry deletes itself, along with the mutex it owns, so the lock is
    // released first; otherwise the count drops while the lock is still held.
    if (count == 1) {
        guard.unlock();
        refobject::del_ref();  // deletes the entry
    } else {
        refobject::del_ref();
        guard.unlock();
    }
    if (drop) drop->del_ref();  // last: may delete the database
}

file_chunk* file_chunk_wrap::take_chunk() {
    lock guard(chunk_mutex_);
    // A chunk freed by release is rebuilt here on the next use.
    if (!chunk_) chunk_ = new file_chunk(db_);
    return chunk_;
}

bool file_chunk_wrap::is_single_page() const {
    const std::uint64_t ps = db_->get_page_size();
    // The end position counts, so a record ending exactly on a page boundary is not single-page.
    // For example, with ps 4096, offset 4000 and size 96, 4000/4096 = 0 but 4096/4096 = 1, giving
    // false.
    return ps != 0 && record_.size <= ps && record_.offset / ps == (record_.offset + record_.size) / ps;
}

bool file_chunk_wrap::is_range_single_page(std::uint64_t offset, std::uint64_t length) const {
    const std::uint64_t ps = db_->get_page_size();
    if (ps == 0) return false;
    // The range is first clamped to the record, then tested with the same end-inclusive rule as
    // is_single_page.
    const std::uint64_t left = offset < record_.size ? record_.size - offset : 0;
    if (length > left) length = left;
    const std::uint64_t start = record_.offset + (offset < record_.size ? offset : record_.size);
    return length <= ps && start / ps == (start + length) / ps;
}

// Copies up to length bytes starting at offset within the record, clamped to the record's end, one
// page at a time. It returns the count copied, or 0 when offset is at or past the end. For
// example, with ps 4096, a record at file offset 4000 and a read of 200 bytes from 0, the first
// step copies 96 bytes from page 0 and the second copies 104 from page 1.
std::uint64_t file_chunk_wrap::read(std::uint64_t offset, std::uint64_t length, void* buffer) {
    if (!buffer || offset >= record_.size) return 0;
    if (length > record_.size - offset) length = record_.size - offset;
    const std::uint64_t ps = db_->get_page_size();
    if (ps == 0 || length == 0) return 0;
    file_chunk* chunk = take_chunk();
    auto* out = static_cast<std::uint8_t*>(buffer);
    std::uint64_t copied = 0;
    std::uint64_t p = record_.offset + offset;
    while (copied < length) {
        const std::uint32_t index = static_cast<std::uint32_t>(p / ps);
        const std::uint32_t in_page = static_cast<std::uint32_t>(p % ps);
        std::uint64_t n = ps - in_page;
        if (n > length - copied) n = length - copied;
        // A page that is already mapped is copied from; mapping one only to
        // copy from it costs more than reading the bytes.
        std::uint64_t got = 0;
        if (file_page* page = chunk->take_mapped_page(index)) {
            const std::uint8_t* at = page->get_address(in_page);
            // A mapped page that cannot supply the whole step ends the copy, returning what was
            // copied so far.
            if (!at || page->get_length() - in_page < n) break;
            std::memcpy(out + copied, at, static_cast<std::size_t>(n));
            got = n;
        } else {
            // Unmapped pages are read with pread through read_at, and no mapping is created for
            // them.
            got = db_->read_at(p, out + copied, n);
        }
        copied += got;
        p += got;
        if (got != n) break;  // the file ended early
    }
    return copied;
}

// Maps the page holding offset and returns its address. available becomes the contiguous bytes
// there: the smallest of wanted, the rest of the record and the rest of the page. Callers ask
// again for the next page. The entry's chunk keeps the page, so the address stays usable while the
// caller holds the entry.
const std::uint8_t* file_chunk_wrap::get_address(std::uint64_t offset, std::uint64_t wanted,
                                                 std::uint64_t& available) {
    available = 0;
    const std::uint64_t ps = db_->get_page_size();
    if (offset >= record_.size || ps == 0) return nullptr;
    const std::uint64_t p = record_.offset + offset;
    file_page* page = take_chunk()->take_page(static_cast<std::uint32_t>(p / ps));
    if (!page) return nullptr;
    const std::uint32_t in_page = static_cast<std::uint32_t>(p % ps);
    const std::uint8_t* at = page->get_address(in_page);
    if (!at) return nullptr;
    std::uint64_t n = wanted;
    if (n > record_.size - offset) n = record_.size - offset;
    if (n > page->get_length() - in_page) n = page->get_length() - in_page;
    available = n;
    return at;
}

// ---------------------------------------------------------------------------
// Database

file_read_db::file_read_db() : entries_(11) {}

file_read_db::~file_read_db() { close(); }

// Only a disk path found by the location search qualifies. The new map is opened and checked
// before close(), so a failure at those checks leaves the current database untouched.
bool file_read_db::open(const char* name) {
    if (!name) return false;
    std::uint32_t found = 0;
    std::string path;
    if (!find_file(name, &found, &path) || path.empty()) return false;  // a database is a disk file
    if (found < file_util::file_header_size + file_db_header::extra_size) return false;
    auto* map = new file_util::gfile_map(path.c_str());
    struct stat st;
    if (!map->open(nullptr) || ::fstat(map->get_object()->get_fd(), &st) != 0 ||
        std::uint64_t(st.st_size) < file_util::file_header_size + file_db_header::extra_size ||
        std::uint64_t(st.st_size) > 0xFFFFFFFFu) {
        // Positions inside the file are 32-bit: a file of 4 GiB or more is refused.
        map->del_ref();
        return false;
    }
    close();
    name_ = name;
    // The file's own size (the location cache may remember an older one).
    file_size_ = static_cast<std::uint32_t>(st.st_size);
    map_ = map;
    page_size_ = map->get_page_size();
    if (page_size_ == 0) return false;
    {
        lock guard(pages_mutex_);
        // Rounds up. For example, a 10000-byte file with 4096-byte pages has 3 pages, the last one
        // 1808 bytes long; the table starts all null.
        page_count_ = static_cast<std::uint32_t>((std::uint64_t(file_size_) + page_size_ - 1) / page_size_);
        page_table_ = new file_page*[page_count_]();
    }
    if (!read_index()) {
        debug_log("[DAT ERROR]:res db %s: bad header or index", name);
        return false;
    }
    return true;
}

// The header must fit in page 0. Page 0 is held while its bytes are parsed and released on every
// path.
bool file_read_db::read_index() {
    file_page* first = get_page(0);
    if (!first) return false;
    const std::uint8_t* base = first->get_address(0);
    if (!base || !header_.parse(base, first->get_length())) {
        first->del_ref();
        return false;
    }
    // The index must lie inside the file and hold entry_count records.
    const std::uint64_t index_offset = header_.index_offset;
    const std::uint64_t index_size = header_.index_size;
    // index_size is checked first, so file_size_ - index_size cannot wrap. Bounding entry_count by
    // index_size / 32 keeps count * record_size from overflowing.
    if (index_size > file_size_ || index_offset > file_size_ - index_size ||
        header_.entry_count > index_size / record_size) {
        first->del_ref();
        return false;
    }
    const std::uint64_t count = header_.entry_count;
    const std::uint64_t bytes = count * record_size;
    bool ok = true;
    if (index_offset + bytes <= first->get_length()) {
        ok = add_records(base + index_offset, count);  // in place, inside page 0
        first->del_ref();
        return ok;
    }
    first->del_ref();
    // Assemble the index from the pages it covers.
    std::vector<std::uint8_t> index(static_cast<std::size_t>(bytes));
    std::uint64_t done = 0;
    while (done < bytes) {
        const std::uint64_t p = index_offset + done;
        file_page* page = get_page(static_cast<std::uint32_t>(p / page_size_));
        if (!page) return false;
        const std::uint32_t in_page = static_cast<std::uint32_t>(p % page_size_);
        const std::uint8_t* at = page->get_address(in_page);
        if (!at) {
            page->del_ref();
            return false;
        }
        std::uint64_t n = page->get_length() - in_page;
        if (n > bytes - done) n = bytes - done;
        std::memcpy(index.data() + done, at, static_cast<std::size_t>(n));
        page->del_ref();
        done += n;
    }
    return add_records(index.data(), count);
}

// Records that reach past the file are logged and skipped, so this always returns true. For a
// duplicate key, the earlier entry is replaced and loses its database reference.
bool file_read_db::add_records(const std::uint8_t* bytes, std::uint64_t count) {
    for (std::uint64_t i = 0; i < count; ++i, bytes += record_size) {
        file_db_record record;
        record.key = math::md5long(load64(bytes), load64(bytes + 8));
        record.size = load64(bytes + 16);
        record.offset = load64(bytes + 24);
        if (record.size > file_size_ || record.offset > file_size_ - record.size) {
            debug_log("[DAT ERROR]:res db %s: entry %llu lies beyond the file (offset %llu, size %llu)",
                      name_.c_str(), static_cast<unsigned long long>(i),
                      static_cast<unsigned long long>(record.offset), static_cast<unsigned long long>(record.size));
            continue;
        }
        auto* entry = new file_chunk_wrap(this, record);
        file_chunk_wrap* replaced = nullptr;
        {
            lock guard(entries_mutex_);
            auto it = entries_.find(record.key);
            if (it != entries_.end()) {
                replaced = it->second;  // a later record of the same key wins
                it->second = entry;
            } else {
                entries_.emplace(record.key, entry);
            }
        }
        // Released outside entries_mutex_, because the release may delete the replaced entry.
        if (replaced) replaced->release_from_db();
    }
    return true;
}

// The entries are swapped out under the lock and released outside it.
void file_read_db::close() {
    entry_map old;
    {
        lock guard(entries_mutex_);
        old.swap(entries_);
    }
    for (auto& kv : old) kv.second->release_from_db();
    {
        lock guard(pages_mutex_);
        closing_ = true;
        // Pages still alive belong to their holders and are no longer registered.
        delete[] page_table_;
        // A page released after this finds no table, so release_page_locked leaves it unregistered
        // and it is simply deleted.
        page_table_ = nullptr;
        page_count_ = 0;
        file_size_ = 0;
        closing_ = false;
    }
    if (map_) {
        map_->del_ref();
        map_ = nullptr;
    }
}

file_chunk_wrap* file_read_db::find(const char* name) {
    if (!name) return nullptr;
    // The key is the md5long of the name's bytes without the terminating zero.
    return find(math::md5long::of(name, std::strlen(name)));
}

file_chunk_wrap* file_read_db::find(const math::md5long& key) {
    lock guard(entries_mutex_);
    auto it = entries_.find(key);
    if (it == entries_.end()) return nullptr;
    // The reference is added under entries_mutex_, so a concurrent close or replacement cannot
    // release the entry first.
    it->second->add_ref();
    return it->second;
}

bool file_read_db::get_entry_size(const char* name, std::uint32_t& size) {
    if (!name) return false;
    const math::md5long key = math::md5long::of(name, std::strlen(name));
    lock guard(entries_mutex_);
    auto it = entries_.find(key);
    if (it == entries_.end()) return false;
    // Reads the size under the lock without adding a reference to the entry.
    size = it->second->get_size();
    return true;
}

std::size_t file_read_db::get_entry_count() {
    lock guard(entries_mutex_);
    return entries_.size();
}

// Returns a page with a reference added, creating it unmapped in its table slot when absent. The
// last page's length is whatever remains of the file.
file_page* file_read_db::get_page(std::uint32_t index) {
    lock guard(pages_mutex_);
    if (!page_table_ || index >= page_count_) return nullptr;
    if (file_page* p = page_table_[index]) {
        p->add_ref();  // alive: its count only reaches 0 under this mutex
        return p;
    }
    const std::uint64_t offset = std::uint64_t(index) * page_size_;
    // index < page_count_ keeps offset below file_size_, so left never wraps.
    const std::uint64_t left = file_size_ - offset;
    auto* p = new file_page(this, map_, index, offset,
                            static_cast<std::uint32_t>(left < page_size_ ? left : page_size_));
    page_table_[index] = p;
    return p;
}

// Hands out only pages that are already mapped, so read can copy from existing mappings without
// creating new ones.
file_page* file_read_db::get_mapped_page(std::uint32_t index) {
    lock guard(pages_mutex_);
    if (!page_table_ || index >= page_count_) return nullptr;
    file_page* p = page_table_[index];
    if (!p || !p->is_mapped()) return nullptr;
    p->add_ref();
    return p;
}

std::uint64_t file_read_db::read_at(std::uint64_t pos, void* dst, std::uint64_t n) {
    file_util::gfile_map* map = map_;
    file_util::gmap_object* object = map ? map->get_object() : nullptr;
    // Requests outside the file return 0. The check is ordered so pos + n never overflows.
    if (!object || pos > file_size_ || n > file_size_ - pos) return 0;
    auto* out = static_cast<std::uint8_t*>(dst);
    std::uint64_t done = 0;
    while (done < n) {
        // Short reads continue at the next position, and EINTR retries. The result is below n only
        // at end of file or on an error.
        const ssize_t got = ::pread(object->get_fd(), out + done, static_cast<std::size_t>(n - done),
                                    static_cast<off_t>(pos + done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += static_cast<std::uint64_t>(got);
    }
    return done;
}

// Called with pages_mutex_ held, from file_page::del_ref. Returns 1 only when the slot still
// points at this page, so a page from before a close or reopen leaves the current table alone.
int file_read_db::release_page_locked(file_page* page) {
    if (closing_ || !page_table_ || !page) return 0;
    const std::uint32_t index = page->get_index();
    if (index >= page_count_ || page_table_[index] != page) return 0;
    page_table_[index] = nullptr;
    return 1;
}

std::uint32_t file_read_db::get_live_page_count() {
    lock guard(pages_mutex_);
    std::uint32_t n = 0;
    // Counts occupied slots; pages whose last reference went have been cleared from theirs.
    for (std::uint32_t i = 0; page_table_ && i < page_count_; ++i)
        if (page_table_[i]) ++n;
    return n;
}

// Returns a region with a reference the caller owns, or null when mapping fails.
file_util::gmap_region* file_read_db::create_region(std::uint32_t offset, std::uint32_t size) {
    if (!map_) return nullptr;
    auto* region = new file_util::gmap_region(map_, offset, size);
    if (!region->get_base()) {
        region->del_ref();
        return nullptr;
    }
    return region;
}

// ---------------------------------------------------------------------------
// Registry

file_db_manager& file_db_manager::get_mutable_instance() {
    // Never destroyed: worker threads may look files up while the process exits.
    static file_db_manager* manager = new file_db_manager();
    return *manager;
}

// Unlike acquire_db, this adds no reference to the returned database.
file_read_db* file_db_manager::get_db(const std::string& name) const {
    lock guard(mutex_);
    auto it = databases_.find(name);
    return it == databases_.end() ? nullptr : it->second;
}

file_read_db* file_db_manager::acquire_db(const std::string& name) const {
    lock guard(mutex_);
    auto it = databases_.find(name);
    if (it == databases_.end()) return nullptr;
    it->second->add_ref();
    return it->second;
}

// The registry takes its own reference. A database already registered under the name is replaced,
// and its registry reference is dropped outside the mutex. Registering also makes the location
// search ask locate_in_resource_db and clears the location cache.
bool file_db_manager::add_db(file_read_db* db) {
    if (!db || db->get_name().empty()) return false;
    db->add_ref();
    file_read_db* old = nullptr;
    {
        lock guard(mutex_);
        file_read_db*& slot = databases_[db->get_name()];
        old = slot;
        slot = db;
    }
    if (old) old->del_ref();
    set_resource_locator(&locate_in_resource_db);
    // What the location search found in the database before may have changed.
    file_cache_manager::get_mutable_instance().clear();
    return true;
}

bool file_db_manager::remove_db(const std::string& name) {
    file_read_db* old = nullptr;
    {
        lock guard(mutex_);
        auto it = databases_.find(name);
        if (it == databases_.end()) return false;
        old = it->second;
        databases_.erase(it);
    }
    // Only the registry's reference is dropped; entries or other holders keep the database alive
    // until they release it.
    old->del_ref();
    file_cache_manager::get_mutable_instance().clear();
    return true;
}

// Returns the entry with a reference added, or null when the database or the name is unknown.
file_chunk_wrap* file_db_manager::find(const std::string& db_name, const char* entry_name) const {
    file_read_db* db = acquire_db(db_name);
    if (!db) return nullptr;
    file_chunk_wrap* entry = db->find(entry_name);
    db->del_ref();  // a held entry keeps the database alive
    return entry;
}

}  // namespace clib
