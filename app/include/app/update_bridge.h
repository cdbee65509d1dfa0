#pragma once
// The updater's reports as calls of the script functions the scripts named
// (gupdate.create, check_op, add_down...). The application installs the
// bridge at start-up, before the updater is initialised.
//
//   script (state)                            connection state 1..4
//   script (name, received, size)             progress of one file
//   script (name, success, version, done, total)   one file finished
//   script (version, total bytes, group id)   the version answer
//   script (text, text)                       an error reply
//
// Reports of the UI library's downloads (script name "__sui__") go to the UI
// download hook when one is installed and accepts them; otherwise they are
// ordinary script calls under that name. Main thread only.
#include <cstdint>
#include <string>

#include "supdate/report.h"

// The UI system's side of its library downloads.
class ui_download_hook {
public:
    virtual ~ui_download_hook() = default;
    // True when the hook took the report (the UI's order: size, then received).
    virtual bool on_progress(const std::string& name, std::uint32_t size, std::uint32_t received) = 0;
    virtual bool on_complete(const std::string& name, bool success) = 0;
};

class script_update_reporter : public supdate::update_reporter {
public:
    bool net_state(const std::string& script, std::uint32_t state) override;
    bool down_progress(const std::string& script, const std::string& name, std::uint32_t received,
                       std::uint32_t size) override;
    bool down_complete(const std::string& script, const std::string& name, std::uint32_t version,
                       std::uint32_t done, std::uint32_t total, bool success) override;
    bool op_version(const std::string& script, std::uint32_t version, std::uint32_t total_bytes,
                    std::uint32_t group_id) override;
    bool update_error(const std::string& script, const std::string& text1, const std::string& text2) override;
};

// Installs the process's script reporter with the updater (idempotent).
void install_update_bridge();
// Installs the UI download hook (not owned; null removes it).
void set_ui_download_hook(ui_download_hook* hook);
