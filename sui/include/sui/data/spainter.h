#pragma once
// Painter records: one placed instance of an element (of the painter's own
// library by index, or of any loaded library by a library:element path) with
// the placement the instance gets. Painters are the children of component
// frames, the track of a progress record and the widget of an indicator.
//
// Also the indicator records (sindicate, spainter_indicate) of list records.
#include <cstdint>
#include <string>

#include "clib/object/refobject.h"
#include "sui/data/sdata.h"

namespace sui {

class sdata_library;

// The element a painter names.
class sdata_ref {
public:
    enum : std::uint8_t { by_index = 0, by_path = 1, none = 255 };

    explicit sdata_ref(sdata_library* owner = nullptr) : owner(owner) {}
    ~sdata_ref();
    sdata_ref(const sdata_ref&) = delete;
    sdata_ref& operator=(const sdata_ref&) = delete;

    // 0 mode, 1 index, 2 path (which at once takes a reference on the
    // path's library when it is loaded). Other ids: false.
    bool set_value(unsigned id, const clib::sio_data& value);
    // Key 0 (mode) is required; mode 1 needs key 2, mode 0 key 1.
    bool read_map(const clib::sdata_map* map);
    // Mode 0: the library's element at the index (null without a library);
    // mode 1: the library is taken again by the path, then the registry's
    // element of the path; other modes: null. Never loads a library.
    sdata* resolve(sdata_library* library);

    sdata_library* get_held_library() const { return held; }

    std::uint8_t mode = none;
    std::uint16_t index = 0;
    std::string path;
    sdata_library* owner;
    sdata_library* held = nullptr;  // one reference

private:
    void hold_path_library();
};

class spainter {
public:
    spainter(std::uint32_t type, sdata_library* library);
    virtual ~spainter();

    spainter(const spainter&) = delete;
    spainter& operator=(const spainter&) = delete;

    // Ids 5 to 23 (all required), then the element reference from the same
    // map (id 14 is kept only when the reference was read; a failed
    // reference does not fail), then the kind's own ids (required).
    virtual bool read_map(const clib::sdata_map* map);
    // set_value for every pair in order; false only for a null reader.
    virtual bool load_sio(clib::sdata_map_reader* reader);
    // Ids 0 to 2 go to the element reference; false for an unknown id.
    virtual bool set_value(unsigned id, const clib::sio_data& value);

    std::uint32_t get_type() const { return type; }
    sdata_library* get_library() const { return library; }
    // The element the painter names, or null.
    sdata* get_element() { return ref.resolve(library); }
    bool is_set(unsigned id) const { return present.has(id); }

    std::uint32_t type;
    sdata_library* library;  // not owned, no reference
    std::string name;        // 5
    std::int32_t x = 0;      // 6
    std::int32_t y = 0;      // 7
    float scale_x = 1.0f;    // 8
    float scale_y = 1.0f;    // 9
    std::uint8_t alpha = 0;  // 12
    std::uint8_t value13 = 0;   // 13, kept with the record
    std::uint32_t value14 = 0;  // 14, kept with the record
    // Event scripts; note the order of 15 to 18 differs from element records.
    std::string script_begin;        // 15
    std::string script_move;         // 16
    std::string script_end;          // 17
    std::string script_cancel;       // 18
    std::string script_drag_start;   // 19
    std::string script_drag_cancel;  // 20
    std::string script_drag_enter;   // 21
    std::string script_drag_out;     // 22
    std::string script_drag_end;     // 23
    bool touch_event = false;        // 10
    bool drag_event = false;         // 11
    sdata_ref ref;
    property_set present;

protected:
    bool read_map_ids(const clib::sdata_map* map, std::initializer_list<unsigned> ids);
};

// 1.
class spainter_image : public spainter {
public:
    explicit spainter_image(sdata_library* library) : spainter(sui_type_image, library) {}
    bool read_map(const clib::sdata_map* map) override;
    bool set_value(unsigned id, const clib::sio_data& value) override;
    bool flip_x = false;  // 25
    bool flip_y = false;  // 26
};

// 2, 10.
class spainter_label : public spainter {
public:
    explicit spainter_label(sdata_library* library, std::uint32_t type = sui_type_label) : spainter(type, library) {}
    bool read_map(const clib::sdata_map* map) override;
    bool set_value(unsigned id, const clib::sio_data& value) override;
    std::string text;         // 25, UTF-8
    std::int32_t width = 0;   // 26
    std::int32_t height = 0;  // 27
};
class spainter_textbox : public spainter_label {
public:
    explicit spainter_textbox(sdata_library* library) : spainter_label(library, sui_type_textbox) {}
};

// 3.
class spainter_line : public spainter {
public:
    explicit spainter_line(sdata_library* library) : spainter(sui_type_line, library) {}
    bool read_map(const clib::sdata_map* map) override;
    bool set_value(unsigned id, const clib::sio_data& value) override;
    std::int32_t start_x = 0;     // 25
    std::int32_t start_y = 0;     // 26
    std::int32_t end_x = 0;       // 27
    std::int32_t end_y = 0;       // 28
    std::int32_t line_width = 0;  // 29
    std::uint8_t value30 = 0;     // 30, kept
    std::uint32_t color = 0;      // 31
};

// 5.
class spainter_animation : public spainter {
public:
    explicit spainter_animation(sdata_library* library) : spainter(sui_type_animation, library) {}
    bool read_map(const clib::sdata_map* map) override;
    bool set_value(unsigned id, const clib::sio_data& value) override;
    std::int32_t value25 = 0;  // 25
    std::int32_t value26 = 0;  // 26
};

// 6 and the component kinds 7, 8, 9, 13, 17.
class spainter_component : public spainter {
public:
    explicit spainter_component(sdata_library* library, std::uint32_t type = sui_type_component)
        : spainter(type, library) {}
    bool read_map(const clib::sdata_map* map) override;
    bool set_value(unsigned id, const clib::sio_data& value) override;
    bool loop = true;               // 25
    std::int32_t start_frame = 0;   // 26
    bool start_at_start = false;    // 27
    std::int32_t repeat_count = -1; // 28

protected:
    bool read_component_map(const clib::sdata_map* map);
};
class spainter_list : public spainter_component {
public:
    explicit spainter_list(sdata_library* library, std::uint32_t type = sui_type_list)
        : spainter_component(library, type) {}
};
class spainter_listview : public spainter_list {
public:
    explicit spainter_listview(sdata_library* library) : spainter_list(library, sui_type_listview) {}
};
class spainter_button : public spainter_component {
public:
    explicit spainter_button(sdata_library* library) : spainter_component(library, sui_type_button) {}
};
class spainter_checkbox : public spainter_component {
public:
    explicit spainter_checkbox(sdata_library* library) : spainter_component(library, sui_type_checkbox) {}
};
class spainter_flop : public spainter_component {
public:
    explicit spainter_flop(sdata_library* library) : spainter_component(library, sui_type_flop) {}
};

// 4, 14: a component with a range; either order of the two ends works.
class spainter_progress : public spainter_component {
public:
    explicit spainter_progress(sdata_library* library, std::uint32_t type = sui_type_progress)
        : spainter_component(library, type) {}
    bool read_map(const clib::sdata_map* map) override;
    bool set_value(unsigned id, const clib::sio_data& value) override;
    std::int32_t get_min() const { return value30 < value31 ? value30 : value31; }
    std::int32_t get_max() const { return value30 < value31 ? value31 : value30; }
    std::int32_t value30 = 0;    // 30
    std::int32_t value31 = 100;  // 31
};
class spainter_trackbar : public spainter_progress {
public:
    explicit spainter_trackbar(sdata_library* library) : spainter_progress(library, sui_type_trackbar) {}
};

// 15.
class spainter_richbox : public spainter_component {
public:
    explicit spainter_richbox(sdata_library* library) : spainter_component(library, sui_type_richbox) {}
    bool read_map(const clib::sdata_map* map) override;
    bool set_value(unsigned id, const clib::sio_data& value) override;
    std::int32_t value30 = 0;  // 30, line space
    std::int32_t value31 = 0;  // 31, element space
};

// 12, 11.
class spainter_rectangle : public spainter {
public:
    explicit spainter_rectangle(sdata_library* library, std::uint32_t type = sui_type_rectangle)
        : spainter(type, library) {}
    bool read_map(const clib::sdata_map* map) override;
    bool set_value(unsigned id, const clib::sio_data& value) override;
    std::uint32_t fill_color = 0;    // 25
    std::uint32_t border_color = 0;  // 26
    std::int32_t width = 0;          // 27
    std::int32_t height = 0;         // 28
};
class spainter_circle : public spainter_rectangle {
public:
    explicit spainter_circle(sdata_library* library) : spainter_rectangle(library, sui_type_circle) {}
};

// 18.
class spainter_conveyor : public spainter {
public:
    explicit spainter_conveyor(sdata_library* library) : spainter(sui_type_conveyor, library) {}
};

// The painter class of a type code, made with new; null for 16 and codes
// outside 1 to 18.
spainter* create_painter(std::uint32_t type, sdata_library* library);

// Thirteen indicator settings kept and copied (ids 1 to 13).
class sindicate : public clib::refobject {
public:
    static constexpr unsigned setting_count = 13;

    sindicate();
    ~sindicate() override = default;

    // Keys 1 to 13, all required.
    virtual bool read_map(const clib::sdata_map* map);
    virtual bool load_sio(clib::sdata_map_reader* reader);
    // Ids 1 to 13; false otherwise.
    virtual bool set_value(unsigned id, const clib::sio_data& value);
    void copy_settings(const sindicate& other);

    // Setting of id (1 to 13), 0 otherwise.
    std::uint32_t get_setting(unsigned id) const { return id >= 1 && id <= setting_count ? settings[id - 1] : 0; }

    std::uint32_t settings[setting_count];
};

// The indicator record of a list element: the settings plus a painter (id 15).
class spainter_indicate : public sindicate {
public:
    explicit spainter_indicate(sdata_library* library) : library(library) {}
    ~spainter_indicate() override;

    // The settings, then key 15 as a painter map with its type under key 4.
    bool read_map(const clib::sdata_map* map) override;
    // The settings, then 15: a list of a painter type code and its pair map;
    // the result is the painter's load.
    bool set_value(unsigned id, const clib::sio_data& value) override;

    spainter* painter = nullptr;  // owned
    sdata_library* library;
};

}  // namespace sui
