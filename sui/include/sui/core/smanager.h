#pragma once
// The UI root: keeps the root widgets in two lists (the normal layer, drawn
// first, and the top layer), draws them once a frame, updates the objects
// that asked for per-frame updates, routes the engine's touches to widgets
// and to the scripts' event functions, runs drag and drop between widgets,
// tracks the focused text box and loads widgets from UI libraries by names
// of the form library:element.
//
// Root lists and the update list change only when their queues are applied
// (root lists at the start of the draw pass, the update list before and
// after the update loop), so widgets may show, hide, register and
// unregister themselves from inside any callback. Every list and queue entry
// holds one reference. One instance (get_instance); main thread only.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/input/touch_dispatcher.h"
#include "clib/object/refobject.h"
#include "engine/scene/node.h"
#include "sui/core/sabstract.h"
#include "sui/core/stouch.h"

namespace engine {
class Set;
}

namespace sui {

class sbase;
class sanimation;

class smanager : public sabstract, public engine::Node, public engine::StandardTouchDelegate {
public:
    static smanager& get_instance();
    // The UI clock: the millisecond tick read at the start of the last update.
    static std::uint32_t get_cur_time();

    using sabstract::hide;
    using sabstract::show;

    // Per frame (ms: the frame time): releases unused libraries, reads the
    // clock, applies the update queue, updates the update list, applies the
    // queue again.
    void update(std::uint32_t ms) override;
    void set_position(int x, int y) override;
    void show() override { shown_ = true; }
    void hide() override { shown_ = false; }
    void set_rotation(float degrees) override { setRotation(degrees); }
    float get_rotation() const override { return getRotation(); }
    virtual void set_is_show_status(bool) {}
    virtual void set_is_show_director_status(bool) {}
    virtual void set_is_show_memory_status(bool) {}
    virtual void release_status_labels();
    // Passes the text to the version label when there is one (there is none
    // in this client).
    virtual void set_version_text(const char* text);
    virtual void draw_from_node();
    virtual void draw(float x, float y, float alpha, float scale_x, float scale_y, bool gray);
    void visit() override { draw_from_node(); }

    // Engine touch sets (the delegate part, priority 9).
    void touchesBegan(engine::Set* touches, engine::Event* event) override;
    void touchesMoved(engine::Set* touches, engine::Event* event) override;
    void touchesEnded(engine::Set* touches, engine::Event* event) override;
    void touchesCancelled(engine::Set* touches, engine::Event* event) override;
    // The same from a touch list already in pixels.
    void touches_began(const stouch_list& touches);
    void touches_moved(const stouch_list& touches);
    bool touches_ended(const stouch_list& touches);
    void cancel_touches(const stouch_list& touches);
    // The touch list of an engine set: ids, view positions times the content
    // scale factor, flag 0.
    static stouch_list make_touch_list(engine::Set* touches);

    void register_touch_delegate();
    void set_default_ui_path(const char* path);
    const std::string& get_default_ui_path() const { return default_ui_path_; }
    void set_script_name(const char*) {}

    // Root lists: queued, applied at the start of the next draw.
    int show_sui(sbase* w, std::uint32_t index = 0xffffffffu);
    int show_sui_top(sbase* w, std::uint32_t index = 0xffffffffu);
    int hide_sui(sbase* w);
    void hide_all();
    void set_draw_only(sbase* w);
    sbase* get_draw_only() const { return draw_only_; }
    const std::vector<sbase*>& get_root_list() const { return root_list_; }
    const std::vector<sbase*>& get_top_list() const { return top_list_; }

    // Per-frame objects: queued, applied around the update loop.
    void register_update(sui_object* obj);
    void unregister_update(sui_object* obj);
    bool is_updating(const sui_object* obj) const;

    void set_event_script(const char* begin, const char* move, const char* cancel, const char* end);
    void set_script_touch_only(sabstract* w);
    void clear_script_touch_only(sabstract* w);
    sabstract* get_script_touch_only() const { return touch_only_.empty() ? nullptr : touch_only_.back(); }
    void clear_all_script_touch_only();
    void set_focus_textbox(sbase* w);
    sbase* get_focus_textbox() const { return focused_; }
    sbase* get_touch_widget() const { return touch_widget_; }

    // Drag and drop.
    int drag_start(sbase* w, sbase* source);
    sbase* get_drag_widget() const { return dragged_; }
    sbase* get_drop_target() const { return drop_target_; }
    void clear_event();

    // Libraries. All forms give a new widget with the caller's reference,
    // or null.
    sbase* load_lib(const char* spec);
    sbase* load_lib(const char* path, const char* element);
    sbase* load_lib(const char* spec, std::string* file, std::string* library, std::string* element);
    // down_lib: the widget now (the read script also gets it at once), or
    // null with a download asked for; the read script gets the widget when
    // the library has arrived.
    sbase* load_lib(const char* spec, const char* read_script, const char* process_script);
    sbase* down_lib(const char* spec, const char* read_script, const char* process_script) {
        return load_lib(spec, read_script, process_script);
    }
    int unload_lib(const char* name);

    // A library spec split into its parts: "ui/bag.sui:item" is the file
    // "ui/bag.sui", the library "bag", the element "item", with a folder.
    struct lib_spec {
        std::string file;
        std::string library;
        std::string element;
        bool has_folder = false;
    };
    static lib_spec parse_spec(const char* spec);
    sbase* load(const std::string& library, bool has_folder, const std::string& file, const std::string& element,
                bool report_missing = true);

    // Empties every list, queue and held widget, as at exit (tests call it
    // between cases).
    void release_all();

private:
    smanager();
    ~smanager() override;

    struct show_op {
        sbase* w;
        std::uint32_t kind;  // 0 show, 1 hide
        std::uint32_t index;
        bool top;
    };
    struct update_op {
        std::uint32_t kind;  // 0 add, 1 remove
        sui_object* obj;
    };

    // A drag taken out of the root whole (each part with the root's
    // reference), so that the scripts its end calls may start a new one.
    struct end_drag_state {
        clib::ref_ptr<sbase> dragged;
        clib::ref_ptr<sbase> target;
        clib::ref_ptr<sbase> source;
    };

    void apply_show_ops();
    void apply_update_ops();
    end_drag_state take_drag();
    void drag_move(const stouch_list& touches);
    // Offers the drag to the list's widgets (last first); true when one
    // took it, or when a script ended the drag (or began another)
    // meanwhile.
    bool search_drop_target(const std::vector<sbase*>& list, sbase* dragged, std::uint32_t drag,
                            const stouch_list& touches, bool* hit_blocked);
    void set_drop_target(sbase* w, sbase* dragged, std::uint32_t drag);
    // Whether the drag that drag_start numbered `drag` still runs.
    bool drag_runs(std::uint32_t drag) const { return dragged_ && drag_serial_ == drag; }
    void set_touch_widget(sbase* w);
    void cancel_touch_widget(const stouch_list& touches);
    void play_click(const stouch_list& touches);
    void release_unused_libraries();
    void set_library_default_path(const char* path);

    sbase* status_labels_[5] = {nullptr, nullptr, nullptr, nullptr, nullptr};
    bool shown_ = true;
    std::vector<sbase*> root_list_;
    std::vector<sbase*> top_list_;
    std::vector<sui_object*> update_list_;
    std::string default_ui_path_;
    sbase* focused_ = nullptr;
    std::string script_begin_;
    std::string script_move_;
    std::string script_cancel_;
    std::string script_end_;
    sbase* touch_widget_ = nullptr;
    sbase* dragged_ = nullptr;
    stouch drag_touch_;
    bool capture_next_touch_ = false;
    sbase* drag_source_ = nullptr;
    // Counts drag_start calls (a drag end that called scripts checks it).
    std::uint32_t drag_serial_ = 0;
    sbase* drop_target_ = nullptr;
    std::vector<sabstract*> touch_only_;
    sbase* draw_only_ = nullptr;
    // The click effect played where a touch ends; made on first use.
    sanimation* click_ani_ = nullptr;
    std::vector<update_op> update_ops_;
    std::vector<show_op> show_ops_;
};

}  // namespace sui
