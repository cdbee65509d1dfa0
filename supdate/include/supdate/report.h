#pragma once
// How the updater tells the outside world what happens. The application
// installs one reporter at start-up; it turns each report into a call of
// the script function whose dotted name the scripts gave (or, for the UI
// library's download group, into a call of the UI's download hook).
//
// Every report is made on the main thread. Without a reporter nothing is
// reported and every bridge answers false.
#include <cstdint>
#include <string>

namespace supdate {

// Script name of the UI system's library downloads: reports under this name
// go to the UI's download hook rather than to a script.
constexpr const char* sui_script_marker = "__sui__";

class update_reporter {
public:
    virtual ~update_reporter() = default;

    // Connection state of the update session: 1 connected, 2 closed,
    // 3 connect failed (session dropped), 4 other error (session kept).
    virtual bool net_state(const std::string& script, std::uint32_t state) = 0;
    // Bytes of one file received so far and the file's block size.
    virtual bool down_progress(const std::string& script, const std::string& name, std::uint32_t received,
                               std::uint32_t size) = 0;
    // One file of a group was written (success) or given up (failure); done
    // and total count the group's files.
    virtual bool down_complete(const std::string& script, const std::string& name, std::uint32_t version,
                               std::uint32_t done, std::uint32_t total, bool success) = 0;
    // The answer of the version check: the server's version, the total size
    // of the automatic group's files and its id (0 without one).
    virtual bool op_version(const std::string& script, std::uint32_t version, std::uint32_t total_bytes,
                            std::uint32_t group_id) = 0;
    // An error reply of the server (two texts).
    virtual bool update_error(const std::string& script, const std::string& text1, const std::string& text2) = 0;
};

// Installs the reporter (not owned; null removes it). Main thread.
void set_reporter(update_reporter* reporter);
update_reporter* get_reporter();

// The five bridges the updater calls. An empty script name reports nothing
// and answers false, except for completions: they always reach the reporter
// (a failed file is logged even when its group names no script), which then
// calls nothing for an empty name.
bool call_script_net_state(const std::string& script, std::uint32_t state);
bool call_script_down_progress(const std::string& script, const std::string& name, std::uint32_t received,
                               std::uint32_t size);
bool call_script_down_complete(const std::string& script, const std::string& name, std::uint32_t version,
                               std::uint32_t done, std::uint32_t total, bool success);
bool call_script_op_version(const std::string& script, std::uint32_t version, std::uint32_t total_bytes,
                            std::uint32_t group_id);
bool call_script_update_error(const std::string& script, const std::string& text1, const std::string& text2);

}  // namespace supdate
