#pragma once
// Element records: the stored template of one widget, one record class per
// widget kind, loaded from a UI library file.
//
// A record is a set of properties with small numeric ids: 1 to 16 belong to
// every record, higher ids to the kind. Three loading forms share the ids:
// a stream of key and value pairs (what library files hold, load_sio), a
// keyed map (read_map) and a fixed-order binary stream (read).
//
// Every record remembers which ids were given to it (is_set): widgets apply
// only those, so a property a file leaves out keeps the widget's own default.
//
// Records are created with new by create_element and deleted by their
// library; they hold no reference on it.
#include <bitset>
#include <cstdint>
#include <string>
#include <vector>

#include "sui/data/type_codes.h"

namespace clib {
class sistream;
class sdata_map;
class sdata_map_reader;
class sio_data;
}  // namespace clib

namespace sui {

class sdata_library;
class spainter;
class spainter_indicate;
class stexture;

// Ids a record or painter has been given. Ids above 63 are not tracked.
class property_set {
public:
    void mark(unsigned id) {
        if (id < bits_.size()) bits_.set(id);
    }
    bool has(unsigned id) const { return id < bits_.size() && bits_.test(id); }
    bool empty() const { return bits_.none(); }

private:
    std::bitset<64> bits_;
};

class sdata {
public:
    sdata(std::uint32_t type, sdata_library* library);
    virtual ~sdata();

    sdata(const sdata&) = delete;
    sdata& operator=(const sdata&) = delete;

    // Fixed-order binary form: ids 1 to 16 in order (strings in the stream
    // string form, the four i32 values, the two flags as one byte each);
    // some kinds read more. False at the first failed read.
    virtual bool read(clib::sistream* s);
    // Keyed map form: every id of the class and its bases, ids 1 to 16 then
    // the kind's ids in ascending order; the first missing key gives false
    // (values read before it stay). Keys may be of any integer sio type.
    virtual bool read_map(const clib::sdata_map* map);
    // Pair form: set_value for every (key, value) pair in order; false only
    // for a null reader.
    virtual bool load_sio(clib::sdata_map_reader* reader);
    // Sets one property; false for an id neither the class nor its bases
    // know. Strings take the value's text, numbers its 32-bit payload
    // unconverted, u8 and bool properties its low byte.
    virtual bool set_value(unsigned id, const clib::sio_data& value);

    virtual std::uint32_t get_type() const { return type; }
    virtual std::int32_t get_width() const { return width; }
    virtual std::int32_t get_height() const { return height; }

    // Replaces the name (the library's name table); null is ignored.
    void set_name(const char* text);
    const std::string& get_name() const { return name; }
    sdata_library* get_library() const { return library; }

    // The id was given by the file (any form).
    bool is_set(unsigned id) const { return present.has(id); }

    std::string name;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t offset_x = 0;
    std::int32_t offset_y = 0;
    std::uint32_t type;
    // Event script names, ids 8 to 16.
    std::string script_begin;        // 8
    std::string script_cancel;       // 9
    std::string script_move;         // 10
    std::string script_end;          // 11
    std::string script_drag_start;   // 12
    std::string script_drag_cancel;  // 13
    std::string script_drag_enter;   // 14
    std::string script_drag_out;     // 15
    std::string script_drag_end;     // 16
    bool touch_event = false;        // 6
    bool drag_event = false;         // 7
    sdata_library* library;          // not owned, no reference
    property_set present;

protected:
    // Reads the given ids from the map with the class's setter (each key
    // must be present).
    bool read_map_ids(const clib::sdata_map* map, std::initializer_list<unsigned> ids);
};

// 1: texture index and source rectangle.
class sdata_image : public sdata {
public:
    explicit sdata_image(sdata_library* library, std::uint32_t type = sui_type_image) : sdata(type, library) {}
    ~sdata_image() override;
    bool read_map(const clib::sdata_map* map) override;
    bool set_value(unsigned id, const clib::sio_data& value) override;

    std::uint16_t texture_index = 0;  // 18
    std::int32_t src_x = 0;           // 19
    std::int32_t src_y = 0;           // 20
    std::int32_t src_width = 0;       // 21
    std::int32_t src_height = 0;      // 22
    // The library's texture at texture_index, one reference held; null when
    // that index had no texture when the property was set.
    stexture* texture = nullptr;
};

// 2: font, colours and layout of a label.
class sdata_label : public sdata {
public:
    explicit sdata_label(sdata_library* library, std::uint32_t type = sui_type_label) : sdata(type, library) {}
    bool read_map(const clib::sdata_map* map) override;
    bool set_value(unsigned id, const clib::sio_data& value) override;

    std::string font_name;          // 18
    float font_size = 0;            // 19
    bool value20 = false;           // 20, kept with the record
    std::uint32_t font_color = 0;   // 21
    std::uint8_t layout = 0;        // 22
    std::uint32_t value23 = 0;      // 23, kept with the record
    bool multi_line = false;        // 24
    std::uint32_t border_color = 0; // 25
    float border_weight = 0.8f;     // 26
};

// 3, 11, 12: the common ids only.
class sdata_line : public sdata {
public:
    explicit sdata_line(sdata_library* library) : sdata(sui_type_line, library) {}
};
class sdata_circle : public sdata {
public:
    explicit sdata_circle(sdata_library* library) : sdata(sui_type_circle, library) {}
};
class sdata_rectangle : public sdata {
public:
    explicit sdata_rectangle(sdata_library* library) : sdata(sui_type_rectangle, library) {}
};

// 5: two values kept with the record.
class sdata_animation : public sdata {
public:
    explicit sdata_animation(sdata_library* library) : sdata(sui_type_animation, library) {}
    bool read(clib::sistream* s) override;
    bool read_map(const clib::sdata_map* map) override;
    bool set_value(unsigned id, const clib::sio_data& value) override;

    std::uint16_t value18 = 0;  // 18
    std::string value19;        // 19
};

// One frame of a component record: the painters placed in it, in order.
class sdata_component_frame {
public:
    explicit sdata_component_frame(sdata_library* library) : library(library) {}
    virtual ~sdata_component_frame();

    sdata_component_frame(const sdata_component_frame&) = delete;
    sdata_component_frame& operator=(const sdata_component_frame&) = delete;

    // Key 25 holds a list of painter maps, each with its type code under key 4.
    virtual bool read_map(const clib::sdata_map* map);
    // Pairs up to key 25, whose list alternates a painter type code and the
    // painter's pair map.
    virtual bool load_sio(clib::sdata_map_reader* reader);

    std::vector<spainter*> painters;  // owned
    sdata_library* library;
};

// 6: frames and their playing settings.
class sdata_component : public sdata {
public:
    explicit sdata_component(sdata_library* library, std::uint32_t type = sui_type_component)
        : sdata(type, library) {}
    ~sdata_component() override;
    bool read_map(const clib::sdata_map* map) override;
    bool set_value(unsigned id, const clib::sio_data& value) override;

    std::int32_t frame_delay = 120;  // 18, milliseconds
    // 19 to 22 start at the component widget's own defaults; widgets apply
    // them only when is_set.
    bool loop = true;                // 19
    std::int32_t start_frame = 0;    // 20
    bool start_at_start = false;     // 21
    std::int32_t repeat_count = -1;  // 22
    std::vector<sdata_component_frame*> frames;  // 23, owned

protected:
    // Reads component ids 18 to 23 from the map.
    bool read_component_map(const clib::sdata_map* map);
};

// 9, 13, 15: the component's ids only.
class sdata_button : public sdata_component {
public:
    explicit sdata_button(sdata_library* library) : sdata_component(library, sui_type_button) {}
};
class sdata_checkbox : public sdata_component {
public:
    explicit sdata_checkbox(sdata_library* library) : sdata_component(library, sui_type_checkbox) {}
};
class sdata_richbox : public sdata_component {
public:
    explicit sdata_richbox(sdata_library* library) : sdata_component(library, sui_type_richbox) {}
};

// 4: a component with a track.
class sdata_process : public sdata_component {
public:
    explicit sdata_process(sdata_library* library, std::uint32_t type = sui_type_progress)
        : sdata_component(library, type) {}
    ~sdata_process() override;
    bool read_map(const clib::sdata_map* map) override;
    bool set_value(unsigned id, const clib::sio_data& value) override;

    std::int32_t track_x = 0;         // 25
    std::int32_t track_y = 0;         // 26
    spainter* track_painter = nullptr;  // 28, owned
};

// 14.
class sdata_trackbar : public sdata_process {
public:
    explicit sdata_trackbar(sdata_library* library) : sdata_process(library, sui_type_trackbar) {}
    bool read_map(const clib::sdata_map* map) override;
    bool set_value(unsigned id, const clib::sio_data& value) override;

    std::int32_t value30 = 0;  // 30 (u8 in the map form)
};

// 7: layout and scrolling of a list.
class sdata_list : public sdata_component {
public:
    explicit sdata_list(sdata_library* library, std::uint32_t type = sui_type_list)
        : sdata_component(library, type) {}
    ~sdata_list() override;
    bool read_map(const clib::sdata_map* map) override;
    bool set_value(unsigned id, const clib::sio_data& value) override;

    // Indicators by id: 28, 29 horizontal; 30, 31 vertical; 32 the fifth.
    spainter_indicate* get_indicator(unsigned id) const {
        return id >= 28 && id <= 32 ? indicators[id - 28] : nullptr;
    }

    std::uint8_t direction = 0x10;     // 25: low 4 bits style, high 4 bits scroll direction
    std::int32_t gap_x = 0;            // 26
    std::int32_t gap_y = 0;            // 27
    spainter_indicate* indicators[5] = {nullptr, nullptr, nullptr, nullptr, nullptr};  // 28-32, counted
    float value33 = 0;                 // 33, kept with the record
    bool value34 = false;              // 34, kept with the record
    std::uint32_t value35 = 0;         // 35, kept with the record
    bool value36 = false;              // 36
    std::uint32_t page_size = 9;       // 37
    std::int32_t max_overshoot = 50;   // 38
    std::int32_t action_boundary = 100;  // 39
    std::uint32_t action_length = 5;   // 40
    std::uint32_t return_time = 300;   // 41
    std::uint32_t fling_time = 800;    // 42
    bool bounded = false;              // 43
    float fling_factor = 3.0f;         // 44

protected:
    bool read_list_map(const clib::sdata_map* map);
};

// 8: a list laid out in rows and columns (0 keeps the widget's default).
class sdata_listview : public sdata_list {
public:
    explicit sdata_listview(sdata_library* library) : sdata_list(library, sui_type_listview) {}
    bool read_map(const clib::sdata_map* map) override;
    bool set_value(unsigned id, const clib::sio_data& value) override;

    std::int32_t rows = 0;     // 46
    std::int32_t columns = 0;  // 47
};

// 10: a label that takes input.
class sdata_textbox : public sdata_label {
public:
    explicit sdata_textbox(sdata_library* library) : sdata_label(library, sui_type_textbox) {}
    bool read_map(const clib::sdata_map* map) override;
    bool set_value(unsigned id, const clib::sio_data& value) override;

    std::uint16_t max_length = 0;  // 28
    bool password = false;         // 29
    bool multi_line_input = false; // 30
    std::uint8_t value31 = 0;      // 31, kept with the record
};

// 17: a component with six values of its own. Ids 18 to 23 set both the
// component's fields and these six (in every form); ids 24 to 26 the rest.
class sdata_flop : public sdata_component {
public:
    explicit sdata_flop(sdata_library* library) : sdata_component(library, sui_type_flop) {}
    bool read_map(const clib::sdata_map* map) override;
    bool set_value(unsigned id, const clib::sio_data& value) override;

    std::int32_t flop_a = 0;    // 18
    std::int32_t flop_b = 0;    // 19
    std::int32_t flop_c = 0;    // 20
    std::int32_t flop_d = 0;    // 21
    float flop_e = 0;           // 22
    float flop_f = 0;           // 23
    std::uint32_t value24 = 0;  // 24 (u8)
    std::uint32_t value25 = 0;  // 25 (u8)
    float value26 = 0;          // 26
};

// 18: a conveyor's speed.
class sdata_conveyor : public sdata {
public:
    explicit sdata_conveyor(sdata_library* library) : sdata(sui_type_conveyor, library) {}
    bool read(clib::sistream* s) override;
    bool read_map(const clib::sdata_map* map) override;
    bool set_value(unsigned id, const clib::sio_data& value) override;

    std::int32_t speed = 150;  // 18
    std::int32_t value19 = 0;  // 19 (i8)
};

// The record class of a widget type code, made with new; null for 0, 16 and
// codes above 18.
sdata* create_element(std::uint32_t type, sdata_library* library);

}  // namespace sui
