#pragma once
// The placeholder widget (type code 19): stands in for a widget of a UI
// library that is still downloading. It waits in the download registry,
// reports progress to its process script, and when the library arrives
// hands the real widget to its read script (a root request) or to its
// container, which swaps it in. While it waits it draws the display widget
// a container gave it, if any.
#include <cstdint>
#include <string>

#include "sui/core/sbase.h"

namespace sui {

class sdown_lib;

class stemp : public sbase {
public:
    explicit stemp(std::uint32_t type = sui_type_placeholder) : sbase(type) {}
    ~stemp() override;

    void draw(float x, float y, float alpha, float scale_x, float scale_y, bool gray) override;
    void list_children(std::vector<sbase*>* out) const override {
        if (display_) out->push_back(display_);
    }

    void set_read_script(const char* name) { set_name_field(read_script_, name); }
    void set_process(const char* name) { set_name_field(process_script_, name); }
    void set_ele_name(const char* name) { set_name_field(element_, name); }
    const std::string& get_read_script() const { return read_script_; }
    const std::string& get_process() const { return process_script_; }
    const std::string& get_ele_name() const { return element_; }

    // Releases the old display widget; keeps w (a reference) with this
    // placeholder as its parent.
    void set_display_widget(sbase* w);
    sbase* get_display_widget() const { return display_; }
    // Leaves the old entry, holds the new one and waits on it.
    void set_down_entry(sdown_lib* entry);
    void leave_down_entry();
    sdown_lib* get_down_entry() const { return entry_; }

    // The read script gets w (may be null); the process script the progress.
    void call_read(sbase* w);
    void call_progress(std::uint32_t a, std::uint32_t b);

private:
    sbase* display_ = nullptr;
    sdown_lib* entry_ = nullptr;
    std::string element_;
    std::string read_script_;
    std::string process_script_;
};

}  // namespace sui
