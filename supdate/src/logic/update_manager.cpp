/*
 * Keeps named downloads, shared by name in files_ and gathered into prioritised groups, and runs
 * one group at a time, one file at a time. Network callbacks (file_info, file_data, file_end) feed
 * only the current group's current file; when a transfer ends, its buffer goes to a worker task
 * that checks the block and writes the file, while the next file starts. write_done reports the
 * outcome to every group holding the file and retries or moves on. A version check builds an
 * automatic group from the server's file list, held aside until start_auto_update schedules it.
 * Files are reference counted: files_ and every group holding a file each own one reference.
 */
#include "supdate/update_manager.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <cstdlib>
#include <memory>

#include "clib/base/settings.h"
#include "clib/base/log.h"
#include "clib/file/anchored_paths.h"
#include "clib/file/file_util.h"
#include "clib/file/paths.h"
#include "clib/net/client.h"
#include "clib/net/net_manager.h"
#include "clib/stream/mem_stream.h"
#include "clib/task/task.h"
#include "supdate/net_handler.h"
#include "supdate/receive_buffer.h"
#include "supdate/report.h"

namespace supdate {

namespace {

// Pre-incremented when a group is made, so the first id is 1 and 0, which add_down answers for a
// null name, matches no group.
std::uint32_t g_next_group_id = 0;

// What the background write works on, taken when the write is queued: the
// buffer (owned), the size the block must have, key and name. It holds a
// reference on the download, given back when the task goes.
struct write_job {
    // Owned by the job: deleted in drop_buffer, which may run several times since it nulls the
    // pointer.
    clib::smem_stream* buffer = nullptr;
    std::uint32_t size = 0;
    std::string key;
    std::string name;
    // Copied from the manager when the write is queued, so a later change of the manager's limit
    // leaves a queued write as it was.
    std::uint64_t limit = default_size_limit;
    // queue_write adds the reference this pointer carries; the destructor drops it.
    update* owner = nullptr;
    std::string refused;  // the transfer's first ignored reply
    std::string why;      // written by run() when it fails

    // The job is shared by the task's three callbacks, so this runs when the last of them is gone.
    ~write_job() {
        drop_buffer();
        if (owner) owner->del_ref();
    }

    // A large buffer goes back to the receive buffers' keeper here, before
    // the outcome reaches the main thread, which may then find the queue
    // empty and let the kept block go.
    void drop_buffer() {
        delete buffer;
        buffer = nullptr;
    }

    // Worker thread: only the job's own data and the file system.
    bool run() {
        const std::uint32_t got = buffer ? buffer->get_size() : 0;
        // A short or overfull buffer fails before any file work: with size 1000 and 600 bytes in
        // hand the reason reads "received 600 of 1000 bytes", followed by the transfer's first
        // ignored reply if one was noted.
        if (got == 0 || got != size) {
            why = got == 0 ? std::string("nothing was received")
                           : "received " + std::to_string(got) + " of " + std::to_string(size) + " bytes";
            if (!refused.empty()) why += " (" + refused + ")";
            return false;
        }
        // A link at the file's place would carry the write out of the write root.
        if (clib::is_linked_write_name(name.c_str())) {
            why = "a link stands at the file's place in the write root";
            return false;
        }
        std::string path;
        clib::get_write_file_path(name.c_str(), path);
        clib::clear_file_cache(name.c_str(), 0);
        // Every other check (head, digest against the key, CRC, size limit, unpacking) happens
        // inside; on failure the reason lands in why for the failure callback.
        bool ok = check_update_block(buffer->get_data(), buffer->get_size(), path, key, limit, &why);
        // Readers that looked meanwhile must find the new file.
        clib::clear_file_cache(name.c_str(), 0);
        return ok;
    }
};

}  // namespace

// ---------------------------------------------------------------------------
// Groups

update_group::update_group(std::int16_t p, bool a) : group_id(++g_next_group_id), priority(p), automatic(a) {}

// Undoes join for every file still listed: the back-link to this group goes and the reference join
// took is dropped. Groups removed through release_group_files arrive here with an empty list.
update_group::~update_group() {
    for (update* u : files) {
        auto it = std::find(u->groups.begin(), u->groups.end(), this);
        if (it != u->groups.end()) u->groups.erase(it);
        u->del_ref();
    }
    files.clear();
}

bool update_group::holds(const update* u) const { return std::find(files.begin(), files.end(), u) != files.end(); }

// Both links are added at most once, so joining a file twice neither counts it twice nor takes a
// second reference. last_version follows the most recently joined file.
void update_group::join(update* u) {
    if (std::find(u->groups.begin(), u->groups.end(), this) == u->groups.end()) u->groups.push_back(this);
    if (holds(u)) return;
    u->add_ref();
    files.push_back(u);
    ++total;
    last_version = u->get_version();
}

// The reverse of join. total is never taken below 0, and the group stops calling the file current.
void update_group::leave(update* u) {
    auto g = std::find(u->groups.begin(), u->groups.end(), this);
    if (g != u->groups.end()) u->groups.erase(g);
    if (current_file == u) current_file = nullptr;
    auto it = std::find(files.begin(), files.end(), u);
    if (it == files.end()) return;
    files.erase(it);
    if (total) --total;
    u->del_ref();
}

// done is counted even for a file no longer listed. The version reported is last_version once the
// group is empty, the file's own version when it was first in line, otherwise 0: with files [a,
// b], a finishing first reports a's version, and b finishing afterwards reports last_version.
void update_group::report_complete(update* u, bool success) {
    bool first = !files.empty() && files.front() == u;
    ++done;
    auto it = std::find(files.begin(), files.end(), u);
    bool listed = it != files.end();
    if (listed) files.erase(it);
    std::uint32_t version = files.empty() ? last_version : (first ? u->get_version() : 0);
    if (current_file == u) current_file = nullptr;
    // The caller holds a reference of its own across the report.
    if (listed) u->del_ref();
    // Called last, once the group's own state is settled, because the script it runs may act on
    // the manager.
    call_script_down_complete(complete_script, u->name, version, done, total, success);
}

// ---------------------------------------------------------------------------
// Manager

update_manager& update_manager::instance() {
    static update_manager manager;
    return manager;
}

namespace {

// The GAMECLIENT_UPDATE_SIZE_LIMIT setting, else the default.
std::uint64_t configured_size_limit() {
    // A missing or empty setting keeps the default.
    std::uint64_t v = default_size_limit;
    const char* text = clib::get_setting("GAMECLIENT_UPDATE_SIZE_LIMIT");
    if (text && *text) update_manager::parse_size_limit(text, &v, nullptr);
    return v;
}

}  // namespace

bool update_manager::parse_size_limit(const char* text, std::uint64_t* out, std::string* why) {
    // The accepted range runs from 4096 bytes up to the largest 64-bit value.
    return clib::parse_setting_count(text, 4096, UINT64_MAX, out, why);
}

// The size limit is read from the settings once here and again on reset().
update_manager::update_manager()
    : files_(11), task_manager_(&clib::taskmanager::get_instance()), size_limit_(configured_size_limit()) {}

update_manager::~update_manager() { remove_all(); }

namespace {

// Exactly 16 characters, all hex digits of either case: "0123456789abcdef" passes, a 15-character
// name or one containing 'g' does not.
bool is_digest_folder(const char* name) {
    if (std::strlen(name) != 16) return false;
    for (const char* p = name; *p; ++p)
        if (!std::isxdigit(static_cast<unsigned char>(*p))) return false;
    return true;
}

// Downloads live in the write root's digest folders (16 hex digits); a write
// killed midway leaves its full-size temporary file there. Only those files
// go: nothing else in the folders, nothing of a client still running.
// The folders are opened relative to the root's descriptor without following
// links, so a link among them never leads the removal outside.
std::size_t remove_stale_temp_files() {
    clib::file_util::unique_fd root = clib::file_util::open_root_folder(clib::get_write_path(), false);
    // When fdopendir fails, root still owns the descriptor and closes it on return.
    DIR* top = root ? ::fdopendir(root.get()) : nullptr;
    if (!top) return 0;
    root.release();  // the listing owns it now
    std::size_t removed = 0;
    while (dirent* folder = ::readdir(top)) {
        if (!is_digest_folder(folder->d_name)) continue;
        // O_NOFOLLOW skips a link named like a digest folder, and O_DIRECTORY skips a plain file
        // of that name.
        const int fd = ::openat(::dirfd(top), folder->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        DIR* d = fd >= 0 ? ::fdopendir(fd) : nullptr;
        if (!d) {
            // No listing took the descriptor, so it is closed by hand.
            if (fd >= 0) ::close(fd);
            continue;
        }
        while (dirent* e = ::readdir(d))
            if (clib::file_util::is_stale_temp_name(e->d_name) && ::unlinkat(::dirfd(d), e->d_name, 0) == 0) ++removed;
        ::closedir(d);
    }
    ::closedir(top);
    return removed;
}

}  // namespace

// Always answers true; the count of removed files is logged only when some were found.
bool update_manager::init() {
    net_handler::instance().init();
    if (const std::size_t n = remove_stale_temp_files())
        clib::debug_log("[update] removed %u temporary files of interrupted writes", static_cast<unsigned>(n));
    clib::debug_log("[update] updater ready");
    return true;
}

// Only records the state script and the server; always answers true.
bool update_manager::create(clib::net_manager* manager, const std::string& host, const std::string& port,
                            const std::string& state_script) {
    net_handler& h = net_handler::instance();
    h.set_state_script(state_script);
    h.set_server(manager, host, port);
    return true;
}

void update_manager::reconnect() { net_handler::instance().connect(); }
void update_manager::disconnect() { net_handler::instance().disconnect(); }
void update_manager::set_device_id(std::uint32_t id) { net_handler::instance().set_device_id(id); }
void update_manager::set_channel_id(std::uint32_t id) { net_handler::instance().set_channel_id(id); }

void update_manager::send_check(std::uint32_t wanted) {
    net_handler& h = net_handler::instance();
    // Without a session the check is dropped silently.
    if (!h.has_session()) return;
    nupdate::send_check_op(h.get_session(), h.get_device_id(), wanted, op_number_, h.get_channel_id());
}

// A null script pointer keeps the script set before. The request asks for the version after the
// one held: op_version 41 asks for 42, while 0 asks for 0.
void update_manager::check_op(std::uint32_t fixed_number, std::uint32_t op_version, const char* progress_script,
                              const char* complete_script, const char* result_script) {
    checking_op_ = true;
    op_version_ = op_version;
    op_number_ = fixed_number;
    if (progress_script) auto_progress_script_ = progress_script;
    if (complete_script) auto_complete_script_ = complete_script;
    if (result_script) result_script_ = result_script;
    send_check(op_version ? op_version + 1 : 0);
}

std::uint32_t update_manager::add_down(const char* name, std::int32_t priority, const char* progress_script,
                                       const char* complete_script) {
    if (!name) return 0;
    // Returns 0 for a null name, an id that no group has.
    return add_down_group(std::vector<std::string>{name}, priority, progress_script, complete_script);
}

// The group is listed in groups_ before scheduling. A name already known shares its update object
// with the groups that hold it; a new one is entered in files_, which keeps one reference, dropped
// in erase_file. A name repeated in the list counts once because join ignores duplicates.
std::uint32_t update_manager::add_down_group(const std::vector<std::string>& names, std::int32_t priority,
                                             const char* progress_script, const char* complete_script) {
    update_group* g = new update_group(static_cast<std::int16_t>(priority), false);
    groups_.push_back(g);
    g->set_progress_script(progress_script);
    g->set_complete_script(complete_script);
    std::uint32_t nameless = 0;
    for (const std::string& name : names) {
        if (name.empty()) {
            ++nameless;
            continue;
        }
        auto it = files_.find(name);
        if (it != files_.end()) {
            g->join(it->second);
            continue;
        }
        update* u = new update();
        u->set_name(name);
        files_[name] = u;
        g->join(u);
    }
    std::uint32_t id = g->group_id;
    // An empty name can never be downloaded: it fails at once, counted in
    // the group, instead of after the download's retries.
    if (nameless) {
        clib::warning_log("update group %u: %u empty file name(s) fail at once", id, nameless);
        // Empty names count toward both total and done, each reported as a failed file with an
        // empty name.
        g->total += nameless;
        for (std::uint32_t k = 0; k < nameless; ++k) {
            ++g->done;
            call_script_down_complete(g->complete_script, "", 0, g->done, g->total, false);
            // The report may have removed the group.
            if (std::find(groups_.begin(), groups_.end(), g) == groups_.end()) return id;
        }
    }
    // Scheduled only after the failure reports, and only if the group survived them.
    schedule_group(g);
    return id;
}

bool update_manager::start_auto_update() {
    // Does nothing when no file list has built an automatic group; always answers true.
    if (auto_update_group_) {
        update_group* g = auto_update_group_;
        auto_update_group_ = nullptr;
        groups_.push_back(g);
        schedule_group(g);
    }
    return true;
}

bool update_manager::remove_by_groupid(std::uint32_t id) {
    auto it = std::find_if(groups_.begin(), groups_.end(), [id](update_group* g) { return g->group_id == id; });
    if (it == groups_.end()) return false;
    update_group* g = *it;
    bool was_current = g == current_group_;
    // Clearing requested lets the file's start() send its request again if another group still
    // holds it.
    if (g->current_file) g->current_file->requested = false;
    remove_group(g);
    // Removing the running group leaves the manager idle, so the best waiting group takes over.
    if (was_current) select_group();
    release_block_when_idle();
    return true;
}

bool update_manager::change_level(std::uint32_t id, std::int32_t priority) {
    std::vector<update_group*> matching;
    for (update_group* g : groups_)
        if (g->group_id == id) matching.push_back(g);
    // Every group with the id gets the new level and is rescheduled; the answer is false in every
    // case.
    for (update_group* g : matching) {
        g->priority = static_cast<std::int16_t>(priority);
        schedule_group(g);
    }
    return false;
}

void update_manager::remove_all() {
    // The automatic group is not in groups_, so it is released on its own.
    if (auto_update_group_) {
        release_group_files(auto_update_group_);
        delete auto_update_group_;
        auto_update_group_ = nullptr;
    }
    if (current_group_ && current_group_->current_file) current_group_->current_file->requested = false;
    current_group_ = nullptr;
    std::vector<update_group*> groups;
    // groups_ and files_ are swapped out before release, so anything called meanwhile finds both
    // empty.
    groups.swap(groups_);
    for (update_group* g : groups) {
        release_group_files(g);
        delete g;
    }
    std::unordered_map<std::string, update*> files;
    files.swap(files_);
    // Drops the reference files_ held on every file still named there.
    for (auto& f : files) f.second->del_ref();
    release_block_when_idle();
}

void update_manager::reset() {
    remove_all();
    op_version_ = 0;
    op_number_ = 0;
    failed_version_ = 0;
    fail_count_ = 0;
    result_script_.clear();
    error_script_.clear();
    auto_progress_script_.clear();
    auto_complete_script_.clear();
    checking_op_ = false;
    size_limit_ = configured_size_limit();
    // Writes still queued report to nobody now; stop counting them.
    writes_pending_ = 0;
    release_block_when_idle();
}

void update_manager::release_block_when_idle() {
    // The pooled block is kept while any group runs or waits, or while a write is still pending.
    if (current_group_ || !groups_.empty() || writes_pending_) return;
    release_kept_receive_buffer();
}

void update_manager::speed_statistics_data(std::uint32_t sections, std::uint32_t interval) {
    speed_statistics::instance().set_section_data(sections, interval);
}

float update_manager::get_speed() { return speed_statistics::instance().calc_speed(); }

// ---------------------------------------------------------------------------
// Scheduling

update_group* update_manager::best_group() const {
    update_group* best = nullptr;
    // Walks from the newest group and replaces only on a strictly higher priority, so a tie goes
    // to the group added last: with A(5) then B(5), B wins.
    for (auto it = groups_.rbegin(); it != groups_.rend(); ++it)
        if (!best || (*it)->priority > best->priority) best = *it;
    return best;
}

void update_manager::schedule_group(update_group* g) {
    if (!g) return;
    // An idle manager takes the group at once. Otherwise only a strictly higher priority takes
    // over, interrupting the running file; an equal or lower one waits in groups_.
    if (!current_group_) {
        current_group_ = g;
        next_update();
        return;
    }
    if (g != current_group_) {
        if (g->priority <= current_group_->priority) return;
        interrupt_group(current_group_);
        current_group_ = g;
        next_update();
        return;
    }
    // The current group changed its level: it stays current (nothing else
    // is taken over here).
    (void)best_group();
}

void update_manager::interrupt_group(update_group* g) {
    // The interrupted file moves to the front so it is taken first when this group runs again, and
    // requested is cleared so start() asks anew. Bytes already received stay in the update object.
    update* f = g->current_file;
    if (!f) return;
    f->requested = false;
    g->current_file = nullptr;
    auto it = std::find(g->files.begin(), g->files.end(), f);
    if (it == g->files.end()) {
        // A file no longer listed is listed again and needs a reference of its own for that.
        f->add_ref();
        g->files.push_front(f);
    } else if (it != g->files.begin()) {
        g->files.erase(it);
        g->files.push_front(f);
    }
}

void update_manager::next_update() {
    update_group* g = current_group_;
    if (!g) return;
    update* next = nullptr;
    for (update* f : g->files) {
        // Files being written stay listed until their write reports, so they are skipped here.
        if (!f->being_written) {
            next = f;
            break;
        }
    }
    if (!next) {
        // When every listed file is being written, the group stays current and write_done
        // continues it.
        if (!g->files.empty()) return;  // the background writes continue the group
        // Only a group that never held a file reports here, once, with an empty name and success.
        if (g->total == 0) call_script_down_complete(g->complete_script, "", 0, 0, 0, true);
        // The report may have removed the group already.
        if (std::find(groups_.begin(), groups_.end(), g) != groups_.end()) remove_group(g);
        if (current_group_ == g) current_group_ = nullptr;
        select_group();
        speed_statistics::instance().reset();
        return;
    }
    g->current_file = next;
    // The answer of start() is not checked: without a session the file stays current with
    // requested cleared, and resume() starts it later.
    next->start();
}

void update_manager::select_group() {
    // A running group is never replaced here; only schedule_group takes over by priority.
    if (current_group_) return;
    update_group* g = best_group();
    if (!g) {
        release_block_when_idle();
        return;
    }
    current_group_ = g;
    next_update();
}

void update_manager::release_group_files(update_group* g) {
    std::list<update*> files;
    // The list is swapped out first. Each file also leaves files_, so a name still held by another
    // group is no longer found by name, though that group keeps its own reference.
    files.swap(g->files);
    g->current_file = nullptr;
    for (update* u : files) {
        erase_file(u);
        auto it = std::find(u->groups.begin(), u->groups.end(), g);
        if (it != u->groups.end()) u->groups.erase(it);
        u->del_ref();
    }
}

void update_manager::remove_group(update_group* g) {
    auto it = std::find(groups_.begin(), groups_.end(), g);
    if (it != groups_.end()) groups_.erase(it);
    release_group_files(g);
    if (current_group_ == g) current_group_ = nullptr;
    // The list is already empty, so the group's destructor has no references left to drop.
    delete g;
}

void update_manager::erase_file(update* u) {
    auto it = files_.find(u->name);
    // Only the very object entered under its name is removed; a newer object under the same name
    // stays.
    if (it == files_.end() || it->second != u) return;
    files_.erase(it);
    u->del_ref();
}

void update_manager::report_all(update* u, bool success) {
    // The extra reference keeps the file alive while the reports drop the groups' references.
    // Swapping the back-list out leaves u->groups empty afterwards.
    u->add_ref();
    std::vector<update_group*> groups;
    groups.swap(u->groups);
    for (update_group* g : groups) {
        // A report may have removed a later group (a script's call).
        bool alive = std::find(groups_.begin(), groups_.end(), g) != groups_.end() || g == auto_update_group_;
        if (alive) g->report_complete(u, success);
    }
    u->del_ref();
}

// ---------------------------------------------------------------------------
// Version check

void update_manager::op_list(const std::vector<op_data>& records) {
    // Created on the first non-empty list, at priority 1000 and marked automatic, and held outside
    // groups_ until start_auto_update.
    if (!auto_update_group_ && !records.empty()) {
        auto_update_group_ = new update_group(1000, true);
        auto_update_group_->progress_script = auto_progress_script_;
        auto_update_group_->complete_script = auto_complete_script_;
    }
    for (const op_data& rec : records) {
        if (rec.name.empty()) {
            clib::debug_log("[UPDATE] file list entry without a name skipped (version %u, kind %u)", rec.version,
                            static_cast<unsigned>(rec.kind));
            continue;
        }
        if (rec.kind == op_data::kind_delete) {
            // The write path keeps files under the digest of their name, so
            // no name can reach outside it.
            clib::file_util::fremove(rec.name.c_str(), 0);
            continue;
        }
        update* u;
        auto it = files_.find(rec.name);
        // A known name gets the new version and leaves and rejoins the group, so it moves to the
        // back and last_version follows it.
        if (it == files_.end()) {
            u = new auto_update(rec.version);
            u->kind = rec.kind;
            u->set_name(rec.name);
            files_[rec.name] = u;
        } else {
            u = it->second;
            u->set_version(rec.version);
            if (auto_update_group_->holds(u)) auto_update_group_->leave(u);
        }
        // The record's size is what op_version sums for the result script.
        u->size = rec.size;
        auto_update_group_->join(u);
    }
}

void update_manager::op_version(std::uint32_t version, std::uint32_t file_count) {
    if (!result_script_.empty()) {
        std::uint64_t total = 0;
        std::uint32_t id = 0;
        if (auto_update_group_) {
            for (update* u : auto_update_group_->files) total += u->size;
            id = auto_update_group_->group_id;
        }
        // The total is capped to 32 bits: files summing to 5 GiB report 0xFFFFFFFF.
        call_script_op_version(result_script_, version, static_cast<std::uint32_t>(std::min<std::uint64_t>(total, 0xFFFFFFFFu)),
                               id);
    }
    checking_op_ = false;
    call_script_down_complete(auto_complete_script_, " ", op_version_, 0, file_count, true);
    // Only an empty list lets held-back groups continue here; otherwise the automatic group starts
    // through start_auto_update.
    if (file_count == 0) {
        // Groups held back during the check continue.
        if (current_group_) {
            if (!current_group_->current_file) next_update();
        } else {
            select_group();
        }
    }
}

void update_manager::error_info(const std::string& text1, const std::string& text2) {
    call_script_update_error(error_script_, text1, text2);
}

void update_manager::restart_auto_update() {
    // The current group goes, whichever it is; transfer_failed calls this only while the automatic
    // group runs.
    if (current_group_) remove_group(current_group_);
    send_check(op_version_ + 1);
    // The fresh automatic group comes with the next file list; meanwhile
    // the groups that wait go on.
    select_group();
}

// ---------------------------------------------------------------------------
// Transfer

void update_manager::file_info(const std::string& key, std::uint64_t size, std::uint32_t transfer_id) {
    // Replies arriving when no file is current are dropped without a note.
    if (!current_group_ || !current_group_->current_file) return;
    update* f = current_group_->current_file;
    if (key != f->file_key) {
        f->note_refused("a file info for the key " + clib::printable_text(key, 40) + " was ignored");
        return;
    }
    // A matching file info starts the transfer's record of ignored replies afresh.
    f->refused.clear();
    // Sizes above the limit or above 32 bits fail. The reason shows the smaller bound: with a
    // limit of 2^40 and 5,000,000,000 bytes announced, it reads "the limit of 4294967295".
    if (size > size_limit_ || size > 0xFFFFFFFFull) {
        f->failure = "the server announced " + std::to_string(size) + " bytes, above the limit of " +
                     std::to_string(std::min<std::uint64_t>(size_limit_, 0xFFFFFFFFull));
        f->requested = false;
        f->drop_received();
        transfer_failed(f);
        return;
    }
    // Set before begin_receive, which registers the buffer for the I/O thread under this id.
    f->transfer_id = transfer_id;
    f->begin_receive(static_cast<std::uint32_t>(size), current_group_->progress_script);
}

void update_manager::file_data(std::uint32_t transfer_id, std::uint32_t offset, std::uint32_t length,
                               const std::uint8_t* bytes) {
    if (!current_group_ || !current_group_->current_file) return;
    update* f = current_group_->current_file;
    if (transfer_id == 0 || transfer_id != f->transfer_id) {
        f->note_refused(f->transfer_id == 0 ? "chunks came before the file info"
                                            : "chunks of transfer " + std::to_string(transfer_id) +
                                                  " were ignored, the file's transfer is " +
                                                  std::to_string(f->transfer_id));
        return;
    }
    // Chunks must arrive in order: with 4096 bytes in hand, a chunk at 8192 or a repeat at 0 is
    // noted and ignored.
    if (offset != f->received) {
        f->note_refused("a chunk at offset " + std::to_string(offset) + " was ignored, " +
                        std::to_string(f->received) + " bytes were in hand");
        return;
    }
    f->append(length, bytes, current_group_->progress_script);
}

void update_manager::file_data_short(std::uint32_t transfer_id, std::uint32_t offset, std::uint32_t length,
                                     std::uint32_t got) {
    if (!current_group_ || !current_group_->current_file) return;
    update* f = current_group_->current_file;
    // Only notes the short chunk, and only for the current transfer; nothing is appended.
    if (transfer_id != 0 && transfer_id == f->transfer_id)
        f->note_refused("a chunk at offset " + std::to_string(offset) + " carrying " + std::to_string(got) +
                        " of its " + std::to_string(length) + " bytes was ignored");
}

// The second value is not used; a matching key with error 0 sends the file to be written.
void update_manager::file_end(const std::string& key, std::uint32_t, std::uint32_t error) {
    if (!current_group_ || !current_group_->current_file) return;
    update* f = current_group_->current_file;
    if (key != f->file_key) return;
    f->requested = false;
    if (error != 0) {
        f->failure = "the server ended the transfer with error " + std::to_string(error);
        transfer_failed(f);
        return;
    }
    queue_write(f);
}

void update_manager::report_failed(update* u, std::uint32_t tries) {
    clib::warning_log("download of %s failed: %s%s", clib::printable_text(u->name).c_str(),
                      u->failure.empty() ? "no reason known" : u->failure.c_str(),
                      tries > 1 ? (" (" + std::to_string(tries) + " tries)").c_str() : "");
    report_all(u, false);
}

void update_manager::transfer_failed(update* f) {
    update_group* g = current_group_;
    // For the automatic group, a new version sets the count to 1 and restarts the check. The same
    // version restarts while the count stays at 3 or below, so the fourth failure in a row is
    // reported with 4 tries, and op_version_ moves to that version so the next check asks past it.
    if (g && g->automatic) {
        std::uint32_t v = f->get_version();
        if (v != failed_version_) {
            failed_version_ = v;
            fail_count_ = 1;
            restart_auto_update();
            return;
        }
        if (++fail_count_ <= 3) {
            restart_auto_update();
            return;
        }
        op_version_ = v;
    }
    // The extra reference keeps f alive through the report and erase_file, which may drop the
    // others.
    f->add_ref();
    report_failed(f, g && g->automatic ? fail_count_ : 1);
    erase_file(f);
    f->del_ref();
    if (current_group_ && current_group_->current_file == f) current_group_->current_file = nullptr;
    if (current_group_) {
        if (!current_group_->current_file) next_update();
    } else {
        select_group();
    }
}

void update_manager::queue_write(update* f) {
    // Called only with a current group, from file_end. take_buffer stops the I/O thread from
    // copying into the buffer before the job takes it. Marking the file as being written lets
    // next_update start the following file while this one is written.
    current_group_->current_file = nullptr;
    auto job = std::make_shared<write_job>();
    f->add_ref();
    job->owner = f;
    job->buffer = f->take_buffer();
    job->size = f->size;
    job->key = f->file_key;
    job->name = f->name;
    job->limit = size_limit_;
    job->refused = f->refused;
    f->being_written = true;
    ++writes_pending_;
    next_update();

    update* u = f;
    clib::task* t = new clib::task(
        0,
        [job](clib::task*) {
            const bool ok = job->run();
            job->drop_buffer();
            return ok;
        },
        [this, u, job](clib::task*) {
            write_done(u, true);
            return true;
        },
        [this, u, job](clib::task*) {
            job->drop_buffer();
            u->failure = job->why.empty() ? std::string("the check and write did not finish") : job->why;
            write_done(u, false);
            return true;
        });
    // A task the manager refuses fails at once, synchronously, with a reason of its own.
    if (!task_manager_->add_task(t, 0)) {
        t->del_ref();
        job->drop_buffer();
        u->failure = "no worker thread to check and write it";
        write_done(u, false);
        return;
    }
    // Drops the reference this function held on the task.
    t->del_ref();
}

void update_manager::write_done(update* u, bool written) {
    if (writes_pending_) --writes_pending_;
    u->being_written = false;
    u->add_ref();
    if (written) {
        // Only files of a file list carry a version; a file a script asked
        // for by name must not wind the client's version back to 0.
        if (dynamic_cast<auto_update*>(u)) op_version_ = u->get_version();
        report_all(u, true);
        erase_file(u);
        // The next file starts only when the current group is not already busy with another.
        if (current_group_ && !current_group_->current_file) next_update();
        u->del_ref();
        release_block_when_idle();
        return;
    }
    // The block failed its check or its write: the next try downloads the
    // whole file afresh.
    u->drop_received();
    // A file no group holds any more is simply forgotten.
    if (u->groups.empty()) {
        erase_file(u);
    } else if (u->retries > 0) {
        --u->retries;
        // When the current group is busy with another file, u stays listed and not being written,
        // so next_update takes it later.
        if (current_group_ && !current_group_->current_file) {
            if (current_group_->holds(u)) {
                auto& files = current_group_->files;
                files.erase(std::find(files.begin(), files.end(), u));
                files.push_front(u);
                current_group_->current_file = u;
                u->start();
            } else {
                next_update();
            }
        }
    } else {
        // With no retries left the failure is reported with write_retries + 1 tries.
        report_failed(u, write_retries + 1);
        erase_file(u);
        if (current_group_ && !current_group_->current_file) next_update();
    }
    u->del_ref();
    release_block_when_idle();
}

// ---------------------------------------------------------------------------
// Connection hooks

void update_manager::suspend() {
    checking_op_ = false;
    // A pending version check is forgotten, and the running file goes back to the front of its
    // group.
    if (current_group_) interrupt_group(current_group_);
}

void update_manager::resume() {
    // While a version check is pending, nothing resumes; op_version continues the groups.
    if (checking_op_) return;
    if (!current_group_) {
        select_group();
        return;
    }
    update* f = current_group_->current_file;
    if (!f) {
        next_update();
        return;
    }
    if (!f->start()) next_update();
}

void shutdown_updater(clib::net_manager* manager) {
    // Downloads go first, then the connection and the network manager, and the pooled receive
    // block last.
    update_manager::instance().remove_all();
    net_handler::instance().shutdown();
    if (manager) manager->shutdown();
    release_kept_receive_buffer();
}

}  // namespace supdate
