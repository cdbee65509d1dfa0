#include "app/update_bridge.h"

#include "app/script_call.h"
#include "clib/base/log.h"

namespace {

ui_download_hook* g_ui_hook = nullptr;

bool for_ui(const std::string& script) { return g_ui_hook && script == supdate::sui_script_marker; }

}  // namespace

void set_ui_download_hook(ui_download_hook* hook) { g_ui_hook = hook; }

void install_update_bridge() {
    static script_update_reporter reporter;
    supdate::set_reporter(&reporter);
}

bool script_update_reporter::net_state(const std::string& script, std::uint32_t state) {
    if (script.empty()) return false;
    return call_script_by_path(script.c_str(), 1, state);
}

bool script_update_reporter::down_progress(const std::string& script, const std::string& name,
                                           std::uint32_t received, std::uint32_t size) {
    if (for_ui(script) && g_ui_hook->on_progress(name, size, received)) return true;
    if (script.empty()) return false;
    return call_script_by_path(script.c_str(), 1, name, received, size);
}

bool script_update_reporter::down_complete(const std::string& script, const std::string& name,
                                           std::uint32_t version, std::uint32_t done, std::uint32_t total,
                                           bool success) {
    if (for_ui(script) && g_ui_hook->on_complete(name, success)) return true;
    if (!success) clib::debug_log("[DOWN] FILE DOWN ERROR:%s sciprt:%s", name.c_str(), script.c_str());
    if (script.empty()) return false;
    return call_script_by_path(script.c_str(), 1, name, success, version, done, total);
}

bool script_update_reporter::op_version(const std::string& script, std::uint32_t version,
                                        std::uint32_t total_bytes, std::uint32_t group_id) {
    if (script.empty()) return false;
    return call_script_by_path(script.c_str(), 1, version, total_bytes, group_id);
}

bool script_update_reporter::update_error(const std::string& script, const std::string& text1,
                                          const std::string& text2) {
    if (script.empty()) return false;
    return call_script_by_path(script.c_str(), 1, text1, text2);
}
