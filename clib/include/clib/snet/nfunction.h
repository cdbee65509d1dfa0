#pragma once
// Message, structure and module descriptions of the message schema.
//
// Record form (see nparam.h for the field table and strings):
//   structure  field table; name (string); note (string)
//   message    field table; name (string); message id (i32); flag (bool)
//   module     name (string); lower id (u32); upper id (u32); u32 message
//              count; that many messages
// sio form (maps with integer keys):
//   structure  0 field list, 2 name, 3 note
//   message    0 field list, 2 name, 3 message id, 4 flag
//   module     0 name, 1 lower id, 2 upper id, 3 list of message maps
// Integers are taken from a value's low 32 bits, the flag from its first byte.
#include <cstdint>

#include "clib/memory/memory_allocator.h"
#include "clib/net/sample_handle.h"
#include "clib/object/refobject.h"
#include "clib/snet/nparam.h"

namespace clib {
namespace snet {

class niprocess;

// One message: its name, id and fields.
class nfunction : public refobject, public nparam_container {
public:
    static nfunction* create() { return new nfunction(); }

    int set_value(std::uint32_t key, const sio_data& value) override;
    int save_sio(sdata_map_writer* out) const override;
    int write(sostream* out) const override;
    int read(sistream* in) override;

    const clib::string& get_name() const { return name_; }
    void set_name(const char* name) { name_ = name ? name : ""; }
    std::int32_t get_message_id() const { return message_id_; }
    void set_message_id(std::int32_t id) { message_id_ = id; }
    bool get_flag() const { return flag_; }
    void set_flag(bool flag) { flag_ = flag; }

protected:
    nfunction() = default;
    ~nfunction() override = default;

private:
    clib::string name_;
    std::int32_t message_id_ = 0;
    bool flag_ = true;
};

// One named structure: the fields of a map value.
class nstruct : public refobject, public nparam_container {
public:
    static nstruct* create() { return new nstruct(); }

    int save_sio(sdata_map_writer* out) const override;
    int set_value(std::uint32_t key, const sio_data& value) override;
    int write(sostream* out) const override;
    int read(sistream* in) override;

    const clib::string& get_name() const { return name_; }
    void set_name(const char* name) { name_ = name ? name : ""; }
    const clib::string& get_note() const { return note_; }
    void set_note(const char* note) { note_ = note ? note : ""; }

protected:
    nstruct() = default;
    ~nstruct() override = default;

private:
    clib::string name_;
    clib::string note_;
};

// A named section of message ids and the messages in it (one reference on
// each).
class nmodule : public refobject {
public:
    static nmodule* create() { return new nmodule(); }

    const clib::string& get_name() const { return name_; }
    void set_name(const char* name) { name_ = name ? name : ""; }
    std::uint32_t get_lower_id() const { return lower_id_; }
    std::uint32_t get_upper_id() const { return upper_id_; }
    void set_section(std::uint32_t lower_id, std::uint32_t upper_id) {
        lower_id_ = lower_id;
        upper_id_ = upper_id;
    }
    section get_section() const { return section(lower_id_, upper_id_); }

    // The first message with that id / name (lent), or null.
    nfunction* find_function(std::uint32_t message_id) const;
    nfunction* find_function(const char* name) const;
    // Takes a reference on message and appends it; a message of the same
    // name is removed and released first. 0 for null.
    int add_function(nfunction* message);
    const clib::vector<nfunction*>& get_functions() const { return functions_; }

    // Finds the message by id and hands everything to the receiver's
    // on_message; nothing happens when there is none.
    void on_package(session* s, npackage* package, std::uint32_t message_id, niprocess* receiver);

    // Record form. read() adds the messages one by one; the count only
    // bounds the loop and the first message that fails ends it (0).
    int write(sostream* out) const;
    int read(sistream* in);
    // sio form: the module map. load_sio stops at the first pair or message
    // that cannot be read (0).
    int save_sio(sdata_map_writer* out) const;
    int load_sio(sdata_map_reader* in);
    int set_value(std::uint32_t key, const sio_data& value);

protected:
    nmodule() = default;
    ~nmodule() override;

private:
    clib::string name_;
    std::uint32_t lower_id_ = 0;
    std::uint32_t upper_id_ = 0;
    clib::vector<nfunction*> functions_;
};

}  // namespace snet
}  // namespace clib
