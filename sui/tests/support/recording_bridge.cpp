/*
 * Records each script-bridge callback as a bridge_call and answers it from a table keyed by
 * function name. Every override starts its record with make, which stores the bridge label, the
 * function name (empty for null) and the widget id (0 for null). It then fills in the extra fields
 * that callback carries (touches, the other widget's id, value, a and b, text) and passes the
 * record to record. record appends to calls, runs on_call, and only then looks up the answer.
 * summary and of read calls back in recording order.
 */
#include "recording_bridge.h"

namespace sui_test {

namespace {

// A null widget maps to 0, which is also bridge_call::id's default, so a test sees 0 both for no
// widget and for a widget whose id is 0.
std::uint32_t id_of(const sui::sabstract* w) { return w ? w->get_id() : 0; }

// Common start of every record. A null function name becomes "", so the results lookup and summary
// never see a null pointer.
bridge_call make(const char* bridge, const char* name, const sui::sabstract* w) {
    bridge_call c;
    c.bridge = bridge;
    c.name = name ? name : "";
    c.id = id_of(w);
    return c;
}

}  // namespace

std::string recording_bridge::summary() const {
    std::string s;
    // The space goes in only once s is non-empty. For example, calls touch_begin "a" then focus ""
    // give "touch_begin:a focus:". With no calls the result is "".
    for (const bridge_call& c : calls) s += (s.empty() ? "" : " ") + c.bridge + ":" + c.name;
    return s;
}

// Returns copies of the calls whose bridge label matches exactly, in recording order, or an empty
// vector when none match.
std::vector<bridge_call> recording_bridge::of(const std::string& bridge) const {
    std::vector<bridge_call> out;
    for (const bridge_call& c : calls)
        if (c.bridge == bridge) out.push_back(c);
    return out;
}

bool recording_bridge::record(bridge_call call) {
    // The call is appended before on_call runs, so calls that on_call triggers re-entrantly are
    // recorded after this one.
    calls.push_back(call);
    if (on_call) on_call(call);
    // The answer is looked up after on_call, so on_call may change results or default_result for
    // this very call. The key is the function name, not the bridge label, so one name answers
    // alike on every bridge.
    auto it = results.find(call.name);
    return it != results.end() ? it->second : default_result;
}

bool recording_bridge::call_script_touch_begin(const sui::stouch_list& t, sui::sbase* w, const char* name) {
    bridge_call c = make("touch_begin", name, w);
    // Touch callbacks copy the whole touch list into the record.
    c.touches = t;
    return record(c);
}

bool recording_bridge::call_script_touch_move(const sui::stouch_list& t, sui::sbase* w, const char* name) {
    bridge_call c = make("touch_move", name, w);
    c.touches = t;
    return record(c);
}

bool recording_bridge::call_script_touch_cancel(const sui::stouch_list& t, sui::sbase* w, const char* name) {
    bridge_call c = make("touch_cancel", name, w);
    c.touches = t;
    return record(c);
}

bool recording_bridge::call_script_touch_end(const sui::stouch_list& t, sui::sbase* w, const char* name) {
    bridge_call c = make("touch_end", name, w);
    c.touches = t;
    return record(c);
}

bool recording_bridge::call_script_drag_start(sui::sbase* w, sui::sbase* d, const char* name) {
    bridge_call c = make("drag_start", name, w);
    // In drag records, id is the widget the script belongs to and other is the dragged widget d.
    c.other = id_of(d);
    return record(c);
}

bool recording_bridge::call_script_drag_cancel(sui::sbase* w, sui::sbase* d, const char* name) {
    bridge_call c = make("drag_cancel", name, w);
    c.other = id_of(d);
    return record(c);
}

// The dragged widget comes first here, but the record keeps the same layout as the other drag
// calls: w in id, d in other.
bool recording_bridge::call_script_drag_enter(sui::sbase* d, const sui::stouch_list& t, sui::sbase* w,
                                              const char* name) {
    bridge_call c = make("drag_enter", name, w);
    c.other = id_of(d);
    c.touches = t;
    return record(c);
}

bool recording_bridge::call_script_drag_out(sui::sbase* w, sui::sbase* d, const char* name) {
    bridge_call c = make("drag_out", name, w);
    c.other = id_of(d);
    return record(c);
}

bool recording_bridge::call_script_drag_end(sui::sbase* w, sui::sbase* d, const char* name) {
    bridge_call c = make("drag_end", name, w);
    c.other = id_of(d);
    return record(c);
}

bool recording_bridge::call_script_play_end(sui::sbase* w, const char* name) {
    return record(make("play_end", name, w));
}

bool recording_bridge::call_script_frame(int frame, sui::sbase* w, const char* name) {
    bridge_call c = make("frame", name, w);
    // The frame number goes into value.
    c.value = frame;
    return record(c);
}

bool recording_bridge::call_script_execute(sui::sabstract* target, const char* name) {
    // The target is an sabstract, which make accepts, so its id is recorded the same way.
    return record(make("execute", name, target));
}

bool recording_bridge::call_script_move_end(sui::sbase* host, const char* name) {
    return record(make("move_end", name, host));
}

bool recording_bridge::call_script_object_value(const char* name, sui::sbase* w, int value) {
    bridge_call c = make("object", name, w);
    // The name comes first in this signature; the value goes into value.
    c.value = value;
    return record(c);
}

bool recording_bridge::call_script_stemp_read(sui::sbase* w, const char* name) {
    // Keeps a reference to the widget until clear() or the bridge's destruction, so it stays alive
    // even if the test drops its own. The reference is taken before record, so on_call already
    // finds it in read_widgets.
    read_widgets.push_back(clib::ref_ptr<sui::sbase>::share(w));
    return record(make("stemp_read", name, w));
}

bool recording_bridge::call_script_stemp_progress(const char* element, std::uint32_t a, std::uint32_t b,
                                                  const char* name) {
    // No widget here, so id stays 0. The element name goes into text ("" for null) and the two
    // numbers into a and b.
    bridge_call c = make("stemp_progress", name, nullptr);
    c.text = element ? element : "";
    c.a = a;
    c.b = b;
    return record(c);
}

bool recording_bridge::call_script_cache_done(const char* name, int id) {
    bridge_call c = make("cache_done", name, nullptr);
    // The cache id goes into value; id stays 0 because there is no widget.
    c.value = id;
    return record(c);
}

bool recording_bridge::call_script_focus(sui::sbase* w, const char* name) { return record(make("focus", name, w)); }

bool recording_bridge::call_script_unfocus(sui::sbase* w, const char* name) {
    return record(make("unfocus", name, w));
}

bool recording_bridge::call_script_onenter(sui::sbase* w, const char* name) {
    return record(make("onenter", name, w));
}

bool recording_bridge::call_script_onchange(sui::sbase* w, const char* name) {
    return record(make("onchange", name, w));
}

bool recording_bridge::call_script_oninsert(sui::sbase* w, const char* name, const char* text) {
    bridge_call c = make("oninsert", name, w);
    // The inserted text is kept, with null as "". The text box tests print it as oninsert[...].
    c.text = text ? text : "";
    return record(c);
}

bool recording_bridge::call_script_ondelete(sui::sbase* w, const char* name, const char* text) {
    bridge_call c = make("ondelete", name, w);
    c.text = text ? text : "";
    return record(c);
}

namespace {

// Shared by the four keyboard callbacks: tary goes into value and d into a. The text box tests
// expect a to be 250 for a 0.25 s duration.
bridge_call keyboard(const char* bridge, sui::sbase* w, const char* name, int tary, std::uint32_t d) {
    bridge_call c = make(bridge, name, w);
    c.value = tary;
    c.a = d;
    return c;
}

}  // namespace

bool recording_bridge::call_script_keyboard_will_show(sui::sbase* w, const char* name, int tary, std::uint32_t d) {
    // The label carries no keyboard prefix; the text box tests' events() matches these plain
    // labels.
    return record(keyboard("will_show", w, name, tary, d));
}

bool recording_bridge::call_script_keyboard_did_show(sui::sbase* w, const char* name, int tary, std::uint32_t d) {
    return record(keyboard("did_show", w, name, tary, d));
}

bool recording_bridge::call_script_keyboard_will_hide(sui::sbase* w, const char* name, int tary, std::uint32_t d) {
    return record(keyboard("will_hide", w, name, tary, d));
}

bool recording_bridge::call_script_keyboard_did_hide(sui::sbase* w, const char* name, int tary, std::uint32_t d) {
    return record(keyboard("did_hide", w, name, tary, d));
}

bool recording_bridge::call_script_conveyed(sui::sbase* w, const char* name) {
    // The conveyed callback records only the widget and the function name.
    return record(make("conveyed", name, w));
}

}  // namespace sui_test
