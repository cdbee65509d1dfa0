/*
 * Bridges update and download reports to scripts through one reporter installed with
 * supdate::set_reporter. Each report calls the named script by path with its values and returns
 * that call's result, or false when the script name is empty. Progress and completion reports for
 * the UI system's marker go first to the sdown manager's handler. They reach the script only when
 * there is no handler or it returns false.
 */
#include "app/update_bridge.h"

#include <new>

#include "app/script_call.h"
#include "clib/base/log.h"
#include "sui/core/sdown.h"

namespace {

// The UI system's download hook for a report of its marker, else null.
sui::sdown* ui_hook(const std::string& script) {
    // Only the exact marker name is routed to the UI hook; every other name gets null and goes
    // straight to the script call.
    if (script != supdate::sui_script_marker) return nullptr;
    return sui::sdown_manager::get_instance().get_handler();
}

}  // namespace

void install_update_bridge() {
    // A function-local static lives for the rest of the program, so the pointer handed to
    // set_reporter stays valid, and repeated installs pass the same object.
    static script_update_reporter reporter;
    supdate::set_reporter(&reporter);
    clib::debug_log("[app] download hook installed");
}

bool script_update_reporter::net_state(const std::string& script, std::uint32_t state) {
    if (script.empty()) return false;
    return call_script_by_path(script.c_str(), 1, state);
}

bool script_update_reporter::down_progress(const std::string& script, const std::string& name,
                                           std::uint32_t received, std::uint32_t size) {
    // The UI's order: size, then received.
    if (sui::sdown* hook = ui_hook(script))
        if (hook->on_progress(name.c_str(), size, received)) return true;
    // Reached when there is no hook or the hook declined, so a declined marker report still goes
    // to a script of that name.
    if (script.empty()) return false;
    return call_script_by_path(script.c_str(), 1, name, received, size);
}

bool script_update_reporter::down_complete(const std::string& script, const std::string& name,
                                           std::uint32_t version, std::uint32_t done, std::uint32_t total,
                                           bool success) {
    if (sui::sdown* hook = ui_hook(script))
        if (hook->on_complete(name.c_str(), success)) return true;
    // A failed download is logged before the script hears of it; a bad_alloc while building the
    // printable texts is swallowed so the report below is still made.
    if (!success) {
        try {
            clib::debug_log("[DOWN] FILE DOWN ERROR:%s sciprt:%s", clib::printable_text(name, clib::log_text_limit).c_str(),
                            clib::printable_text(script, clib::log_text_limit).c_str());
        } catch (const std::bad_alloc&) {
            // A debug line only: the call below reports its own failures.
        }
    }
    if (script.empty()) return false;
    // The script receives name, success, version, done, total: success moves ahead of the counts,
    // unlike the parameter order.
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
