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
// system's download hook (the handler of sui::sdown_manager) when one is
// installed and accepts them; otherwise they are ordinary script calls under
// that name. Main thread only.
#include <cstdint>
#include <string>

#include "supdate/report.h"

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
