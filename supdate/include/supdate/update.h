#pragma once
// One file download: asks the server for the file, collects its chunks in
// memory, reports progress; once whole, the block is checked and the file
// written on the task worker. Also the download speed statistics and the
// block check itself.
#include <cstdint>
#include <string>
#include <vector>

#include "clib/object/refobject.h"

namespace clib {
class smem_stream;
}

namespace supdate {

class update_group;

// Largest block size, and largest unpacked file size, the updater accepts
// from the server by default: 256 MiB. See update_manager::set_size_limit.
constexpr std::uint64_t default_size_limit = 256ull << 20;

// Size of the block head before the name: u16 0, body size, unpacked size,
// CRC-32, method, flag, name length.
constexpr std::uint32_t block_head_size = 20;
// A whole block that fails its check or write is downloaded again this many
// times before the file is given up.
constexpr std::uint32_t write_retries = 3;
constexpr std::uint32_t block_digest_size = 16;

// Checks a received block (see the block layout in the updater's notes:
// 20-byte head, name, 16-byte MD5 of the name, body) against the file key
// and writes its body, unpacked when compressed, to target_path (a full
// path). The file is written beside the target and renamed over it, so a
// failure leaves the old file intact. limit caps the unpacked size.
// True when the file was written whole; otherwise why the block was refused
// or the write failed (with the system's reason) in *why, when not null.
bool check_update_block(const std::uint8_t* block, std::uint64_t length, const std::string& target_path,
                        const std::string& file_key, std::uint64_t limit = default_size_limit,
                        std::string* why = nullptr);

// Writes size bytes (0 allowed: an empty file) to a full path through a
// temporary file in the same folder, flushed and renamed over the target.
// False with the path and the system's reason in *why when it fails.
bool write_whole_file(const std::string& path, const std::uint8_t* data, std::uint64_t size,
                      std::string* why = nullptr);

class update : public clib::refobject {
public:
    enum : std::uint32_t { kind_named = 1 };

    update();

    virtual std::uint32_t get_version() const { return 0; }
    // A file list names this file: automatic downloads take its version;
    // a file asked for by name keeps none.
    virtual void set_version(std::uint32_t) {}
    // Sends the file request (972) from the received count unless the file
    // is already requested or being written (then true, nothing sent).
    // False when there is no session.
    virtual bool start();
    virtual void close() {}

    // Stores the name and its key (MD5 of the name in lowercase hex).
    void set_name(const std::string& name);
    // The file info of a transfer: keeps the buffer and its received count
    // when they match the size; otherwise starts a fresh buffer.
    void begin_receive(std::uint32_t size, const std::string& progress_script);
    // One accepted chunk: appended unless it would pass the size.
    void append(std::uint32_t length, const std::uint8_t* bytes, const std::string& progress_script);
    // Removes the name's file from the write path.
    bool remove_local();
    // Forgets the buffer and the bytes received (the next request starts
    // from the beginning).
    void drop_received();
    // Takes the received buffer out (the caller owns it).
    clib::smem_stream* take_buffer();

    std::uint32_t kind = kind_named;
    std::uint32_t transfer_id = 0;
    std::uint32_t size = 0;
    std::uint32_t received = 0;
    bool requested = false;
    bool being_written = false;
    std::string file_key;
    std::string name;
    std::vector<update_group*> groups;
    std::uint32_t retries = write_retries;
    // The first reply of the running transfer that was ignored (another key,
    // transfer id or offset, a chunk shorter than its length): the likely
    // cause should the block come out short. An accepted file info clears it.
    std::string refused;
    // Why the last attempt failed, for the warning when the file is given up.
    std::string failure;

    // Keeps the first of the transfer's ignored replies.
    void note_refused(const std::string& what) {
        if (refused.empty()) refused = what;
    }

    clib::smem_stream* get_buffer() const { return buffer_; }

protected:
    ~update() override;

private:
    void report_progress(const std::string& script);

    clib::smem_stream* buffer_ = nullptr;
};

// A download of the automatic group: carries its file-list version.
class auto_update : public update {
public:
    explicit auto_update(std::uint32_t v) : version(v) {}
    std::uint32_t get_version() const override { return version; }
    void set_version(std::uint32_t v) override { version = v; }

    std::uint32_t version;

protected:
    ~auto_update() override = default;
};

// Download speed over the last sections of time (main thread).
class speed_statistics {
public:
    struct section {
        std::uint64_t start = 0;
        std::uint64_t bytes = 0;
        std::uint64_t elapsed = 0;
    };

    static speed_statistics& instance();
    speed_statistics();

    // Only when both are not 0: count zeroed sections of interval ms.
    void set_section_data(std::uint32_t count, std::uint32_t interval);
    // Bytes per second over the sections; advances the current section.
    float calc_speed();
    void add_bytes(std::uint64_t n);
    // Every section zeroed; the current index stays.
    void reset();

    std::uint32_t get_count() const { return static_cast<std::uint32_t>(sections_.size()); }
    std::uint32_t get_interval() const { return interval_; }

private:
    std::vector<section> sections_;
    std::uint32_t interval_ = 100;
    std::uint32_t current_ = 0;
};

}  // namespace supdate
