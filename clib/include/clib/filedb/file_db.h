#pragma once
// Reader of the packed resource database "res.dat".
//
// File layout (little-endian): the 44-byte file header (kind 6), then at
// offset header_size the magic "bigp", u32 1, u64 index_size, u64
// index_offset, u64 entry_count and two unused u64 (92 bytes in all); entry
// bytes and the index anywhere after that. The index is entry_count records
// of 32 bytes: the MD5 of the entry's name (16 bytes, clib::math::md5long),
// u64 size, u64 file offset. Names are hashed exactly as spelled.
//
// The file is mapped lazily in pages of 64 KiB (or the system page size when
// larger). Pages are shared by every entry that touches them and unmapped
// when their last holder lets go, so entries inside one page are used in
// place without copying.
//
// Ownership: find() hands out an entry with one reference for the caller
// (release with del_ref). While any caller holds an entry, the entry keeps
// its database alive and keeps the pages it has touched mapped; addresses
// from get_address stay valid until the caller releases the entry.
#include <boost/thread/mutex.hpp>
#include <boost/unordered_map.hpp>

#include <atomic>
#include <cstdint>
#include <map>
#include <string>

#include "clib/file/file_header.h"
#include "clib/math/md5.h"
#include "clib/memory/memory_allocator.h"
#include "clib/object/refobject.h"

namespace clib {

namespace file_util {
class gfile_map;
class gmap_region;
}  // namespace file_util

class file_read_db;
class file_chunk;

// The database header: the file header, then the database's own 48 bytes.
class file_db_header : public file_util::file_header {
public:
    static constexpr std::uint32_t extra_size = 48;
    static constexpr std::uint32_t magic_value = 0x70676962;  // "bigp"

    // The file header's defaults (kind 6), then "bigp", 1 and zeros.
    file_db_header();

    // header_size + 48 (92).
    std::uint16_t get_size() const override;
    // Assumes the standard 92 bytes are readable; see the bounded form.
    int parse(const std::uint8_t* bytes) override;
    // Reads the header from bytes[0, available): 0 when header_size is below
    // 44, its 48 bytes do not fit in available, or the magic is not "bigp".
    int parse(const std::uint8_t* bytes, std::size_t available);
    // Stores header_size + 48 bytes at out + *offset and advances *offset.
    int write(std::uint8_t* out, std::uint32_t* offset) const override;

    std::uint32_t magic;
    std::uint32_t db_version;
    std::uint64_t index_size;
    std::uint64_t index_offset;
    std::uint64_t entry_count;
    std::uint64_t reserved_a;
    std::uint64_t reserved_b;
};

// One index record (32 bytes on disk).
struct file_db_record {
    math::md5long key;
    std::uint64_t size = 0;
    std::uint64_t offset = 0;
};

// One mapped window of the database file.
class file_page : public refobject {
public:
    std::uint32_t get_index() const { return index_; }
    std::uint32_t get_length() const { return length_; }
    std::uint64_t get_offset() const { return offset_; }
    // Address of byte k of the page; maps the page on first use (once, also
    // when several threads ask together). Null when the mapping fails or k
    // is not inside the page.
    const std::uint8_t* get_address(std::uint32_t k);
    bool is_mapped() const;

    // The last release unregisters the page from its database and unmaps it.
    void del_ref() override;

private:
    friend class file_read_db;
    file_page(file_read_db* db, file_util::gfile_map* map, std::uint32_t index, std::uint64_t offset,
              std::uint32_t length);
    ~file_page() override;

    file_read_db* db_;           // counted: a page keeps its database alive
    file_util::gfile_map* map_;  // counted
    std::uint32_t index_;
    std::uint64_t offset_;
    std::uint32_t length_;
    boost::mutex map_mutex_;  // serialises the first mapping
    std::atomic<file_util::gmap_region*> region_{nullptr};
};

// One database entry, as callers hold it.
class file_chunk_wrap : public refobject {
public:
    const file_db_record& get_record() const { return record_; }
    // The size's low 32 bits.
    std::uint32_t get_size() const { return static_cast<std::uint32_t>(record_.size); }

    // The entry lies inside one page (an entry ending exactly on a page
    // boundary does not count).
    bool is_single_page() const;
    // The same for [offset, offset + length) of the entry, length first
    // clamped to the entry's end.
    bool is_range_single_page(std::uint64_t offset, std::uint64_t length) const;

    // Copies up to length bytes from offset within the entry into buffer;
    // returns the bytes actually copied (0 beyond the entry's end, fewer when
    // the file cannot be read). Parts in pages that are mapped are copied
    // from the mapping; the rest is read from the file without mapping it.
    std::uint64_t read(std::uint64_t offset, std::uint64_t length, void* buffer);
    std::uint64_t read(void* buffer, std::uint64_t offset, std::uint64_t length) {
        return read(offset, length, buffer);
    }

    // Pointer to the entry's byte at offset inside its mapped page, or null;
    // available = how many bytes from there are usable in place: at most
    // wanted, the rest of the entry and the rest of the page.
    const std::uint8_t* get_address(std::uint64_t offset, std::uint64_t wanted, std::uint64_t& available);

    void add_ref() override;
    void del_ref() override;

private:
    friend class file_read_db;
    file_chunk_wrap(file_read_db* db, const file_db_record& record);
    ~file_chunk_wrap() override;

    // Drops the database's own reference (close, or replaced by a duplicate).
    void release_from_db();
    void release(bool from_db);
    file_chunk* take_chunk();
    file_page* take_page(std::uint32_t index);

    file_db_record record_;
    file_read_db* db_;
    boost::mutex chunk_mutex_;
    // Guarded by chunk_mutex_:
    file_chunk* chunk_ = nullptr;
    bool in_db_ = true;      // the database's map holds one of the references
    bool holds_db_ = false;  // a reference on db_ taken while callers hold the entry
};

class file_read_db : public refobject {
public:
    file_read_db();
    ~file_read_db() override;

    // Locates name (write path, then read path) and opens it; false for a
    // missing, short, unmappable or malformed file. A database whose index
    // does not lie inside the file, or does not hold entry_count records, is
    // refused; entries whose bytes lie beyond the file are left out.
    bool open(const char* name);
    void close();

    // The entry of a name (hashed as spelled) or key, with one reference for
    // the caller; null when absent.
    file_chunk_wrap* find(const char* name);
    file_chunk_wrap* find(const math::md5long& key);
    // Size of the entry of a name, without taking it.
    bool get_entry_size(const char* name, std::uint32_t& size);

    // Page index with one reference for the caller; null beyond the file.
    file_page* get_page(std::uint32_t index);
    // The page of that index with one reference for the caller when it is
    // alive and mapped; null otherwise (nothing is made or mapped).
    file_page* get_mapped_page(std::uint32_t index);
    // Copies n bytes at file position pos into dst straight from the file;
    // the bytes copied.
    std::uint64_t read_at(std::uint64_t pos, void* dst, std::uint64_t n);

    // A region of the file with one reference for the caller, or null.
    file_util::gmap_region* create_region(std::uint32_t offset, std::uint32_t size);

    const std::string& get_name() const { return name_; }
    const file_db_header& get_header() const { return header_; }
    std::uint32_t get_file_size() const { return file_size_; }
    std::uint32_t get_page_size() const { return page_size_; }
    std::uint32_t get_page_count() const { return page_count_; }
    std::size_t get_entry_count();
    // Pages currently registered (alive), for diagnostics and tests.
    std::uint32_t get_live_page_count();

private:
    friend class file_page;
    bool read_index();
    bool add_records(const std::uint8_t* bytes, std::uint64_t count);
    int release_page_locked(file_page* page);

    using entry_map = boost::unordered_map<math::md5long, file_chunk_wrap*>;

    boost::mutex entries_mutex_;
    entry_map entries_;
    boost::mutex pages_mutex_;
    file_page** page_table_ = nullptr;  // guarded by pages_mutex_
    std::uint32_t page_count_ = 0;
    file_util::gfile_map* map_ = nullptr;
    std::uint32_t page_size_ = 0;
    bool closing_ = false;
    file_db_header header_;
    std::uint32_t file_size_ = 0;
    std::string name_;
};

// Registry of open databases by name (the application registers "res.dat").
class file_db_manager {
public:
    static file_db_manager& get_mutable_instance();
    static const file_db_manager& get_instance() { return get_mutable_instance(); }

    // The registered database, lent without a reference (valid while it
    // stays registered); null when absent.
    file_read_db* get_db(const std::string& name) const;
    // The same with one reference for the caller, safe against a concurrent
    // replacement.
    file_read_db* acquire_db(const std::string& name) const;
    // Registers db under its name, taking a reference; a database registered
    // under that name before is released (it lives on while its entries are
    // held). False for null or an unnamed database. Also makes the file
    // location search look names up in "res.dat".
    bool add_db(file_read_db* db);
    // Releases and forgets the database of that name; false when absent.
    bool remove_db(const std::string& name);

    // The entry of entry_name in database db_name with one reference for the
    // caller, or null.
    file_chunk_wrap* find(const std::string& db_name, const char* entry_name) const;

    file_db_manager(const file_db_manager&) = delete;
    file_db_manager& operator=(const file_db_manager&) = delete;

private:
    file_db_manager() = default;
    ~file_db_manager() = default;

    mutable boost::mutex mutex_;
    std::map<std::string, file_read_db*> databases_;
};

// Name of the database the application opens and the location search reads.
constexpr const char* resource_db_name = "res.dat";

}  // namespace clib
