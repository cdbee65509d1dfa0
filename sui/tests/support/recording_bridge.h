#pragma once
// A script bridge for UI tests: records every call (bridge, function name,
// widget ids, touches in pixels, values) and answers what the test set for
// the function name (false by default). Widgets handed to a read script are
// kept with a reference, as a script's handle would keep them.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "clib/object/refobject.h"
#include "sui/core/sbase.h"
#include "sui/core/script_bridge.h"

namespace sui_test {

struct bridge_call {
    std::string bridge;  // "touch_begin", "drag_enter", "stemp_read", ...
    std::string name;    // the script function name
    std::uint32_t id = 0;     // the widget's id (0 for none)
    std::uint32_t other = 0;  // the dragged widget's id for drag calls
    sui::stouch_list touches;
    int value = 0;  // frame, value, cache id, tary
    std::uint32_t a = 0, b = 0;
    std::string text;  // element name, text box text
};

class recording_bridge : public sui::script_bridge {
public:
    std::vector<bridge_call> calls;
    // Answers by function name; the default for names not listed.
    std::map<std::string, bool> results;
    bool default_result = false;
    // Runs after each call is recorded, before it answers (re-entrant tests).
    std::function<void(const bridge_call&)> on_call;
    // Widgets passed to read scripts, in order (null kept as null).
    std::vector<clib::ref_ptr<sui::sbase>> read_widgets;

    void set_result(const std::string& name, bool result) { results[name] = result; }
    // "bridge:name" of every call, space separated.
    std::string summary() const;
    std::vector<bridge_call> of(const std::string& bridge) const;
    void clear() {
        calls.clear();
        read_widgets.clear();
    }

    bool call_script_touch_begin(const sui::stouch_list& t, sui::sbase* w, const char* name) override;
    bool call_script_touch_move(const sui::stouch_list& t, sui::sbase* w, const char* name) override;
    bool call_script_touch_cancel(const sui::stouch_list& t, sui::sbase* w, const char* name) override;
    bool call_script_touch_end(const sui::stouch_list& t, sui::sbase* w, const char* name) override;
    bool call_script_drag_start(sui::sbase* w, sui::sbase* d, const char* name) override;
    bool call_script_drag_cancel(sui::sbase* w, sui::sbase* d, const char* name) override;
    bool call_script_drag_enter(sui::sbase* d, const sui::stouch_list& t, sui::sbase* w, const char* name) override;
    bool call_script_drag_out(sui::sbase* w, sui::sbase* d, const char* name) override;
    bool call_script_drag_end(sui::sbase* w, sui::sbase* d, const char* name) override;
    bool call_script_play_end(sui::sbase* w, const char* name) override;
    bool call_script_frame(int frame, sui::sbase* w, const char* name) override;
    bool call_script_execute(sui::sabstract* target, const char* name) override;
    bool call_script_move_end(sui::sbase* host, const char* name) override;
    bool call_script_object_value(const char* name, sui::sbase* w, int value) override;
    bool call_script_stemp_read(sui::sbase* w, const char* name) override;
    bool call_script_stemp_progress(const char* element, std::uint32_t a, std::uint32_t b, const char* name) override;
    bool call_script_cache_done(const char* name, int id) override;
    bool call_script_focus(sui::sbase* w, const char* name) override;
    bool call_script_unfocus(sui::sbase* w, const char* name) override;
    bool call_script_onenter(sui::sbase* w, const char* name) override;
    bool call_script_onchange(sui::sbase* w, const char* name) override;
    bool call_script_oninsert(sui::sbase* w, const char* name, const char* text) override;
    bool call_script_ondelete(sui::sbase* w, const char* name, const char* text) override;
    bool call_script_keyboard_will_show(sui::sbase* w, const char* name, int tary, std::uint32_t d) override;
    bool call_script_keyboard_did_show(sui::sbase* w, const char* name, int tary, std::uint32_t d) override;
    bool call_script_keyboard_will_hide(sui::sbase* w, const char* name, int tary, std::uint32_t d) override;
    bool call_script_keyboard_did_hide(sui::sbase* w, const char* name, int tary, std::uint32_t d) override;
    bool call_script_conveyed(sui::sbase* w, const char* name) override;

private:
    bool record(bridge_call call);
};

}  // namespace sui_test
