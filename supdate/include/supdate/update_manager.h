#pragma once
// The resource updater's scheduler: groups of files by priority, one file
// transferred at a time, background check and write of each whole file
// (overlapping the next transfer), retries, removal, progress and completion
// reports per group, and the version check that builds the automatic group.
// Main thread only.
//
// Start-up and shutdown (the application):
//   supdate::set_reporter(&my_reporter);
//   supdate::update_manager::instance().init();
//   ... gupdate.create -> update_manager::create(net_manager, host, port, state)
//   ... at exit: supdate::shutdown_updater(net_manager) before the runtime goes.
#include <cstdint>
#include <list>
#include <string>
#include <unordered_map>
#include <vector>

#include "supdate/nupdate.h"
#include "supdate/update.h"

namespace clib {
class net_manager;
class taskmanager;
}  // namespace clib

namespace supdate {

class update_group {
public:
    update_group(std::int16_t priority, bool automatic);
    virtual ~update_group();  // releases its files

    void set_progress_script(const char* name) { if (name) progress_script = name; }
    void set_complete_script(const char* name) { if (name) complete_script = name; }

    // The file joins the group (once), taking a reference.
    void join(update* u);
    // The file leaves the list (reference released); total one less.
    void leave(update* u);
    // Reports the file's completion and takes it out of the list.
    void report_complete(update* u, bool success);
    bool holds(const update* u) const;

    std::uint32_t group_id;
    std::int16_t priority;
    bool automatic;
    std::uint32_t total = 0;
    std::uint32_t done = 0;
    std::uint32_t last_version = 0;
    std::list<update*> files;
    update* current_file = nullptr;
    std::string progress_script;
    std::string complete_script;
};

class update_manager {
public:
    static update_manager& instance();

    // Start-up: registers the protocol with the connection handler; true.
    bool init();
    bool create(clib::net_manager* manager, const std::string& host, const std::string& port,
                const std::string& state_script);
    void reconnect();
    void disconnect();
    void set_device_id(std::uint32_t id);
    void set_channel_id(std::uint32_t id);
    void set_error_script(const char* name) { if (name) error_script_ = name; }

    void check_op(std::uint32_t fixed_number, std::uint32_t op_version, const char* progress_script,
                  const char* complete_script, const char* result_script);
    // A group of one file; 0 for a null name.
    std::uint32_t add_down(const char* name, std::int32_t priority, const char* progress_script,
                           const char* complete_script);
    std::uint32_t add_down_group(const std::vector<std::string>& names, std::int32_t priority,
                                 const char* progress_script, const char* complete_script);
    bool start_auto_update();
    bool remove_by_groupid(std::uint32_t id);
    bool change_level(std::uint32_t id, std::int32_t priority);
    void remove_all();
    void speed_statistics_data(std::uint32_t sections, std::uint32_t interval);
    float get_speed();
    float get_current_speed() { return get_speed(); }

    // Replies of the server.
    void error_info(const std::string& text1, const std::string& text2);
    void op_version(std::uint32_t version, std::uint32_t file_count);
    void op_list(const std::vector<op_data>& records);
    void file_info(const std::string& key, std::uint64_t size, std::uint32_t transfer_id);
    void file_data(std::uint32_t transfer_id, std::uint32_t offset, std::uint32_t length,
                   const std::uint8_t* bytes);
    void file_end(const std::string& key, std::uint32_t unused, std::uint32_t error);
    // A chunk whose byte array holds got bytes instead of its length: it is
    // dropped, and noted against the file as a likely cause of a short block.
    void file_data_short(std::uint32_t transfer_id, std::uint32_t offset, std::uint32_t length, std::uint32_t got);

    // Connection hooks of the handler.
    void suspend();
    void resume();

    // Largest block and unpacked size accepted from the server.
    void set_size_limit(std::uint64_t bytes) { size_limit_ = bytes; }
    // The GAMECLIENT_UPDATE_SIZE_LIMIT text as a limit: a whole number of
    // bytes, at least 4096.
    static bool parse_size_limit(const char* text, std::uint64_t* out, std::string* why);
    std::uint64_t get_size_limit() const { return size_limit_; }

    // Back to the start-up state: every group and file forgotten (as
    // remove_all), the version state and the script names cleared.
    void reset();

    // Reading the state (the bindings and tests).
    std::uint32_t get_op_version() const { return op_version_; }
    bool is_checking_op() const { return checking_op_; }
    update_group* get_current_group() const { return current_group_; }
    update_group* get_auto_group() const { return auto_update_group_; }
    const std::vector<update_group*>& get_groups() const { return groups_; }
    std::size_t get_file_count() const { return files_.size(); }
    // Background writes queued and not yet answered.
    std::uint32_t get_writes_pending() const { return writes_pending_; }

private:
    update_manager();
    ~update_manager();

    void schedule_group(update_group* g);
    void interrupt_group(update_group* g);
    void next_update();
    void select_group();
    update_group* best_group() const;
    void remove_group(update_group* g);
    void release_group_files(update_group* g);
    void erase_file(update* u);
    void report_all(update* u, bool success);
    // The warning naming the file and its last failure, then report_all.
    void report_failed(update* u, std::uint32_t tries);
    void restart_auto_update();
    void transfer_failed(update* u);
    void queue_write(update* u);
    void write_done(update* u, bool written);
    void send_check(std::uint32_t wanted);
    // The kept receive block serves the next large download while files are
    // queued or being written; once none is, it goes back to the system.
    void release_block_when_idle();

    std::unordered_map<std::string, update*> files_;
    std::vector<update_group*> groups_;
    update_group* current_group_ = nullptr;
    update_group* auto_update_group_ = nullptr;
    std::uint32_t op_version_ = 0;
    std::uint32_t op_number_ = 0;
    std::uint32_t failed_version_ = 0;
    std::uint32_t fail_count_ = 0;
    std::string result_script_;
    std::string error_script_;
    std::string auto_progress_script_;
    std::string auto_complete_script_;
    clib::taskmanager* task_manager_;
    bool checking_op_ = false;
    std::uint64_t size_limit_ = default_size_limit;
    std::uint32_t writes_pending_ = 0;
};

// Ordered shutdown, called by the application before the program exits:
// every group and file is forgotten, the update session is closed and the
// handler forgets it, then the network manager (when given) shuts down, so
// no session event can reach the handler after this returns.
void shutdown_updater(clib::net_manager* manager);

}  // namespace supdate
