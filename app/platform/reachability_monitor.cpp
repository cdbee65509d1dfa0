/*
 * Builds the reachability monitor named by a setting string: "real" for the netlink monitor,
 * "fixed:N" for a constant status, "file:PATH" for a status read from a file. Every monitor
 * reports 0, 1 or 2 and says from poll whether that value changed. check_reachability_setting
 * validates the same grammar, and make_reachability_monitor calls it first, so its later branches
 * can assume a valid setting.
 */
#include <sys/stat.h>

#include <fstream>

#include "app/platform/reachability.h"
#include "netlink_reachability.h"

namespace platform {

namespace {

// Exactly one digit from 0 to 2: "fixed:10" and "fixed:" are both rejected.
bool parse_status(const std::string& text, int& out) {
    if (text.size() != 1 || text[0] < '0' || text[0] > '2') return false;
    out = text[0] - '0';
    return true;
}

class fixed_monitor : public reachability_monitor {
public:
    explicit fixed_monitor(int status) : status_(status) {}
    void launch() override {}
    int get_internet_status() const override { return status_; }
    // A fixed status never changes, so poll never reports a change.
    bool poll() override { return false; }

private:
    int status_;
};

// The status written in a file; the file is read again when its identity,
// size or time of change differ from the last read. A missing or unreadable
// file, or one that holds no status, is 0.
class file_monitor : public reachability_monitor {
public:
    explicit file_monitor(std::string path) : path_(std::move(path)) {}
    // The file is read at launch through poll.
    void launch() override { poll(); }
    int get_internet_status() const override { return status_; }
    bool poll() override {
        struct stat st;
        stamp now{};
        // When stat fails, now stays all zero with exists false.
        if (::stat(path_.c_str(), &st) == 0)
            now = {st.st_ino, st.st_size, st.st_mtim.tv_sec, st.st_mtim.tv_nsec, true};
        // The first call always reads, even though a missing file's zeroed stamp equals the
        // initial stamp_.
        if (now == stamp_ && read_once_) return false;
        stamp_ = now;
        read_once_ = true;
        int status = 0;
        if (now.exists) {
            std::ifstream in(path_);
            std::string text;
            in >> text;
            if (!parse_status(text, status)) status = 0;
        }
        if (status == status_) return false;
        status_ = status;
        return true;
    }

private:
    struct stamp {
        ino_t inode;
        off_t size;
        time_t seconds;
        long nanoseconds;
        bool exists;
        bool operator==(const stamp& o) const {
            return inode == o.inode && size == o.size && seconds == o.seconds && nanoseconds == o.nanoseconds &&
                   exists == o.exists;
        }
    };
    std::string path_;
    stamp stamp_{};
    bool read_once_ = false;
    int status_ = 0;
};

}  // namespace

// "file:" without a path is rejected by the length check.
bool check_reachability_setting(const std::string& setting, std::string* error) {
    int status = 0;
    if (setting == "real" || (setting.compare(0, 6, "fixed:") == 0 && parse_status(setting.substr(6), status)) ||
        (setting.compare(0, 5, "file:") == 0 && setting.size() > 5))
        return true;
    if (error) *error = "expected real, fixed:0, fixed:1, fixed:2 or file:PATH";
    return false;
}

std::unique_ptr<reachability_monitor> make_reachability_monitor(const std::string& setting, std::string* error) {
    if (!check_reachability_setting(setting, error)) return nullptr;
    if (setting == "real") return make_netlink_reachability();
    int status = 0;
    if (setting.compare(0, 6, "fixed:") == 0 && parse_status(setting.substr(6), status))
        return std::make_unique<fixed_monitor>(status);
    // Only a setting starting with "file:" can get here once the check has passed.
    return std::make_unique<file_monitor>(setting.substr(5));
}

}  // namespace platform
