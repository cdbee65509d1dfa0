#pragma once
// Message bodies by their descriptions.
//
// A body is one sio value per field of the message, in declaration order,
// with no field ids, no count and no padding:
//   array field (array mode 2)  an sio list of the element values
//   structure field (type 224)  an sio map: key = the member's id as an sio
//                               int, value = the member by its own field
//                               description (arrays and structures nest)
//   other listed types          the sio value of that type
//   unlisted type codes         the default sio value (bool false)
//
// Sending reads script values through an nvalue_source (the application
// adapts its script state; nvalue_tree_source serves plain C++ values), and
// receiving pushes values into an nvalue_sink (nvalue_tree_sink builds
// plain values). Conversions when sending:
//   bool          the value when it is a boolean, else false
//   integer types a number (or text that reads as one) is truncated toward
//                 zero and then clamped to the field type's range (NaN gives
//                 0): 300 for an unsigned 8-bit field sends 255, -1 sends 0,
//                 5e9 for a signed 32-bit field sends 2147483647. Anything
//                 else sends 0.
//   float         the number narrowed to single precision; finite numbers
//                 beyond its range send the largest float of their sign
//   double        the number
//   string        the text, or the text form of a number; else empty
//   structure     a map of the members present in the script's table, in
//                 declaration order; not a table, or an unregistered
//                 structure: an empty map
//   array         elements 1 to the table's length; not a table: empty list
// Receiving follows the type of the value as it arrived: integers arrive
// with their own sign and width (an unsigned 32-bit value never arrives
// negative); lists are expanded only for array fields and maps only for
// structure fields whose structure is registered (else an empty table);
// map pairs with unknown ids are skipped.
//
// Nesting is capped at nbody_max_depth lists and maps on both sides, so a
// script table that contains itself, or a hostile body, cannot exhaust the
// stack: an encode that nests deeper fails (nothing is sent), and a decode
// gives an empty table in place of what lies deeper and reports failure.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "clib/sio/sio_data.h"
#include "clib/snet/nparam.h"

namespace clib {

class session;
class sistream;
class sostream;
class npackage;

namespace snet {

class nfunction;

// Deepest nesting of lists and maps that the body codec follows.
constexpr std::uint32_t nbody_max_depth = 32;

// Where the encoder reads script values from: a cursor over a tree of
// values. At the start the cursor stands on the argument list of the
// message, whose i-th argument enter_index(i) reaches.
class nvalue_source {
public:
    enum kind { kind_none, kind_bool, kind_number, kind_string, kind_table, kind_other };

    virtual ~nvalue_source() = default;

    // The kind of the current value (kind_none for a missing one).
    virtual kind get_kind() = 0;
    // The current value when it is a boolean, else false.
    virtual bool get_bool() = 0;
    // The current value as a number, when it is one or is text that reads
    // as one.
    virtual bool get_number(double& out) = 0;
    // The current value as text, when it is a string or a number.
    virtual bool get_text(std::string& out) = 0;
    // The current table's length (elements 1 to n), 0 for other values.
    virtual std::uint32_t get_length() = 0;
    // Makes the i-th element (from 1) / the named member of the current
    // table the current value (a missing one reads as kind_none); leave()
    // goes back. Every enter is matched by one leave.
    virtual void enter_index(std::uint32_t i) = 0;
    virtual void enter_field(const char* name) = 0;
    virtual void leave() = 0;
};

// Where the decoder puts received values: a stack machine in the manner of
// a script state. Each field of a message pushes one value.
class nvalue_sink {
public:
    virtual ~nvalue_sink() = default;

    virtual void push_bool(bool v) = 0;
    virtual void push_integer(std::int64_t v) = 0;
    virtual void push_number(double v) = 0;
    virtual void push_string(const char* data, std::size_t n) = 0;
    // Pushes a new empty table.
    virtual void push_table() = 0;
    // Pops the top value into the table below it, at index i (from 1) /
    // under the member name.
    virtual void set_index(std::uint32_t i) = 0;
    virtual void set_field(const char* name, std::size_t n) = 0;
};

// The sio value that a script number gives for a field type, by the rule
// above. Types without a number form give bool false.
sio_data number_value(std::uint32_t type, double v);

// The value of one field taken from the source's current value. whole is
// true for a field of a message or structure, false for one element of an
// array. 0 when the value nests deeper than nbody_max_depth or the encoding
// outgrows a package; out is then unspecified.
int encode_value(const nparam& p, nvalue_source& source, bool whole, sio_data& out);
// Appends one value per field of the message, the i-th field taken from the
// source's i-th argument. 0 (the stream may hold part of the body) when a
// value cannot be encoded or the stream fails.
int encode_message(const nfunction& message, nvalue_source& args, sostream* out);
// The send path: finds the message of that id (nmodule_manager), takes a
// package and a header from the session, sets the id, encodes the body from
// args and sends the package. 0 without sending for a null session, an id
// without description, a body that cannot be encoded or one too long for a
// package; otherwise the session's send result.
int send_message(session* s, std::uint32_t message_id, nvalue_source& args);

// Pushes the received value v by the field description p (one value is
// pushed in every case). 0 when part of it was malformed or nested too
// deep (what could be read is pushed).
int decode_value(const nparam& p, const sio_data& v, nvalue_sink& sink);
// Reads one value per field of the message from body and pushes it. A field
// whose value cannot be read pushes false, and so does every later field;
// values after the last field are ignored. 1 when every field was read
// cleanly. The body must stay alive during the call (maps and lists are
// read in place).
int decode_message(const nfunction& message, sistream* body, nvalue_sink& sink);
// The same over a received package's body, from its start (the package's
// read position is not moved).
int decode_message(const nfunction& message, npackage* package, nvalue_sink& sink);

// ---- plain values -----------------------------------------------------------

// A script-like value: nil, boolean, integer, number, string or table. A
// table has elements 1..n and named members.
class nvalue {
public:
    enum kind_t { nil, boolean, integer, number, string, table };

    nvalue() = default;
    static nvalue of_bool(bool v);
    static nvalue of_integer(std::int64_t v);
    static nvalue of_number(double v);
    static nvalue of_string(std::string v);
    // A table with those elements / members.
    static nvalue of_list(std::vector<nvalue> items);
    static nvalue of_table(std::vector<std::pair<std::string, nvalue>> fields);

    kind_t kind = nil;
    bool b = false;
    std::int64_t i = 0;
    double d = 0;
    std::string s;
    std::vector<nvalue> items;
    std::vector<std::pair<std::string, nvalue>> fields;

    // The member of that name (the last one set), or null.
    const nvalue* field(const char* name) const;
    // Readable text: nil, true, 5, 2.5, "abc", {1, 2, a=3}.
    std::string to_text() const;
    bool operator==(const nvalue& o) const;
    bool operator!=(const nvalue& o) const { return !(*this == o); }
};

// A source over plain values (the arguments are borrowed: keep them alive).
// Integers and numbers read as numbers; a number's text is its shortest
// "%.14g" form, as a script prints it.
class nvalue_tree_source : public nvalue_source {
public:
    explicit nvalue_tree_source(const std::vector<nvalue>& args) : args_(&args) {}

    kind get_kind() override;
    bool get_bool() override;
    bool get_number(double& out) override;
    bool get_text(std::string& out) override;
    std::uint32_t get_length() override;
    void enter_index(std::uint32_t i) override;
    void enter_field(const char* name) override;
    void leave() override;

private:
    const nvalue* current() const { return path_.empty() ? nullptr : path_.back(); }

    const std::vector<nvalue>* args_;
    std::vector<const nvalue*> path_;  // null entries for missing values
};

// A sink that builds plain values; values() holds one per decoded field.
class nvalue_tree_sink : public nvalue_sink {
public:
    void push_bool(bool v) override;
    void push_integer(std::int64_t v) override;
    void push_number(double v) override;
    void push_string(const char* data, std::size_t n) override;
    void push_table() override;
    void set_index(std::uint32_t i) override;
    void set_field(const char* name, std::size_t n) override;

    std::vector<nvalue>& values() { return stack_; }
    void clear() { stack_.clear(); }

private:
    std::vector<nvalue> stack_;
};

}  // namespace snet
}  // namespace clib
