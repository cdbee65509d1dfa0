#include "supdate/report.h"

namespace supdate {

namespace {
update_reporter* g_reporter = nullptr;

bool named(const std::string& script) { return !script.empty() && g_reporter != nullptr; }
}  // namespace

void set_reporter(update_reporter* reporter) { g_reporter = reporter; }
update_reporter* get_reporter() { return g_reporter; }

bool call_script_net_state(const std::string& script, std::uint32_t state) {
    return named(script) && g_reporter->net_state(script, state);
}

bool call_script_down_progress(const std::string& script, const std::string& name, std::uint32_t received,
                               std::uint32_t size) {
    return named(script) && g_reporter->down_progress(script, name, received, size);
}

bool call_script_down_complete(const std::string& script, const std::string& name, std::uint32_t version,
                               std::uint32_t done, std::uint32_t total, bool success) {
    // A failure is worth a log line even when no script listens, so the
    // reporter hears of every completion; it skips the call of an empty name.
    if (!g_reporter) return false;
    return g_reporter->down_complete(script, name, version, done, total, success);
}

bool call_script_op_version(const std::string& script, std::uint32_t version, std::uint32_t total_bytes,
                            std::uint32_t group_id) {
    return named(script) && g_reporter->op_version(script, version, total_bytes, group_id);
}

bool call_script_update_error(const std::string& script, const std::string& text1, const std::string& text2) {
    return named(script) && g_reporter->update_error(script, text1, text2);
}

}  // namespace supdate
