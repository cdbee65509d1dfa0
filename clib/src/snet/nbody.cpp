/*
 * Converts between call arguments and message package bodies, driven by the nparam lists of
 * message and struct definitions. Encoding moves an nvalue_source cursor with paired
 * enter_index/enter_field and leave calls, builds one sio_data per parameter (lists for arrays,
 * maps keyed by member id, numbers fitted to their wire type) and writes them in declaration
 * order. send_message looks the definition up by id and sends only if the body fits a package.
 * Decoding reads the values back in the same order and pushes exactly one value per decode_at call
 * onto an nvalue_sink, which builds tables through set_index/set_field. Both directions stop at
 * nbody_max_depth, and nvalue with its tree source and sink gives an in-memory form for either
 * side.
 */
#include "clib/snet/nbody.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "clib/base/saturate.h"
#include "clib/net/npackage.h"
#include "clib/net/session.h"
#include "clib/sio/sdata_map.h"
#include "clib/sio/sio_list.h"
#include "clib/snet/nfunction.h"
#include "clib/snet/nmodule_manager.h"
#include "clib/snet/nstruct_manager.h"
#include "clib/stream/mem_stream.h"
#include "sio_walk.h"

namespace clib {
namespace snet {

// ---- numbers -----------------------------------------------------------------

sio_data number_value(std::uint32_t type, double v) {
    // Integer types go through saturate_cast for their width. Float clamps finite magnitudes above
    // FLT_MAX to ±FLT_MAX before the cast, so 1e39 becomes FLT_MAX, while infinities and NaN pass
    // through. An unknown type yields an empty sio_data.
    switch (type) {
        case ntype_char: return sio_data(static_cast<signed char>(saturate_cast<std::int8_t>(v)));
        case ntype_uchar: return sio_data(static_cast<unsigned char>(saturate_cast<std::uint8_t>(v)));
        case ntype_short: return sio_data(static_cast<short>(saturate_cast<std::int16_t>(v)));
        case ntype_ushort: return sio_data(static_cast<unsigned short>(saturate_cast<std::uint16_t>(v)));
        case ntype_int: return sio_data(static_cast<int>(saturate_cast<std::int32_t>(v)));
        case ntype_uint: return sio_data(static_cast<unsigned int>(saturate_cast<std::uint32_t>(v)));
        case ntype_int64: return sio_data::make_int64(saturate_cast<std::int64_t>(v));
        case ntype_float:
            if (std::isfinite(v) && std::fabs(v) > FLT_MAX) v = v < 0 ? -FLT_MAX : FLT_MAX;
            return sio_data(static_cast<float>(v));
        case ntype_double: return sio_data(v);
        default: return sio_data();
    }
}

// ---- encoding ------------------------------------------------------------------

namespace {

// Largest body a package can carry.
constexpr std::uint32_t max_body = npackage_max_length - npackage_header_size;

// Forward declaration, because lists and structs recurse through encode_at. When whole is true the
// parameter is taken as declared, so an array becomes a list. When false it is a single element of
// that array.
int encode_at(const nparam& p, nvalue_source& source, bool whole, std::uint32_t depth, sio_data& out);

int encode_list(const nparam& p, nvalue_source& source, std::uint32_t depth, sio_data& out) {
    // A nesting depth of nbody_max_depth or more fails the whole encode, not just this level.
    if (depth >= nbody_max_depth) return 0;
    ref_ptr<sio_list_writer> list = ref_ptr<sio_list_writer>::adopt(sio_list_writer::create());
    // A source that is not a table gives an empty list rather than a failure.
    if (source.get_kind() == nvalue_source::kind_table) {
        const std::uint32_t n = source.get_length();
        // Indices are 1-based, matching nvalue_tree_source::enter_index, which maps i to items[i -
        // 1].
        for (std::uint32_t i = 1; i <= n; ++i) {
            sio_data element;
            source.enter_index(i);
            // whole is false, so each element is encoded as the element type and not as another
            // list.
            const int ok = encode_at(p, source, false, depth + 1, element);
            source.leave();
            // Every element adds at least one byte, so a huge length stops
            // here once the list could no longer fit a package.
            if (!ok || !list->add(element) || list->get_data_size() > max_body) return 0;
        }
    }
    // Ownership of the writer passes into the returned sio_data.
    out = sio_data::adopt(static_cast<sio_list*>(list.release()));
    return 1;
}

// The struct definition is looked up by type_name only when the source is a table. An unknown
// struct or a non-table source yields an empty map. Members whose source value is absent
// (kind_none) are left out of the map rather than written as defaults.
int encode_struct(const nparam& p, nvalue_source& source, std::uint32_t depth, sio_data& out) {
    if (depth >= nbody_max_depth) return 0;
    ref_ptr<sdata_map_writer> map = ref_ptr<sdata_map_writer>::adopt(sdata_map_writer::create());
    const nstruct* s = nullptr;
    if (source.get_kind() == nvalue_source::kind_table) s = nstruct_manager::get_instance().get_struct(p.type_name);
    if (s) {
        for (const nparam& member : s->get_params()) {
            source.enter_field(member.name.c_str());
            int ok = 1;
            if (source.get_kind() != nvalue_source::kind_none) {
                sio_data value;
                ok = encode_at(member, source, true, depth + 1, value) && map->add(sio_data(member.id), value) &&
                     map->get_data_size() <= max_body;
            }
            // leave runs before the failure return, so the cursor depth stays paired with
            // enter_field at this level.
            source.leave();
            if (!ok) return 0;
        }
    }
    out = sio_data::adopt(static_cast<sdata_map*>(map.release()));
    return 1;
}

// The array check comes first, so an array of structs becomes a list of maps. Missing or
// wrong-kind values become defaults (false, 0, empty string). Only depth, size or oversized-string
// limits return 0.
int encode_at(const nparam& p, nvalue_source& source, bool whole, std::uint32_t depth, sio_data& out) {
    if (whole && p.is_array()) return encode_list(p, source, depth, out);
    if (p.type == ntype_struct) return encode_struct(p, source, depth, out);
    switch (p.type) {
        case ntype_bool:
            // Only a real boolean true gives true. A number 1 or the text "true" encodes false.
            out = sio_data(source.get_kind() == nvalue_source::kind_bool && source.get_bool());
            return 1;
        case ntype_char: case ntype_uchar: case ntype_short: case ntype_ushort:
        case ntype_int: case ntype_uint: case ntype_int64: case ntype_float: case ntype_double: {
            double v = 0;
            // With nvalue_tree_source, the text " 12 " reads as 12 here, while unreadable text or
            // a table becomes 0.
            if (!source.get_number(v)) v = 0;
            out = number_value(p.type, v);
            return 1;
        }
        case ntype_string: {
            std::string text;
            if (!source.get_text(text)) text.clear();
            // Text longer than a package body fails outright instead of being cut short.
            if (text.size() > max_body) return 0;
            out = sio_data(text);
            return 1;
        }
        default:
            out = sio_data();
            return 1;
    }
}

}  // namespace

// Entry point for encoding one value at depth 0.
int encode_value(const nparam& p, nvalue_source& source, bool whole, sio_data& out) {
    return encode_at(p, source, whole, 0, out);
}

// Parameter k is read from 1-based argument index k. Output stops at the first failure, and values
// already written stay in out.
int encode_message(const nfunction& message, nvalue_source& args, sostream* out) {
    if (!out) return 0;
    std::uint32_t i = 0;
    for (const nparam& p : message.get_params()) {
        sio_data value;
        args.enter_index(++i);
        const int ok = encode_at(p, args, true, 0, value);
        args.leave();
        if (!ok || !sio_data_write(value, out)) return 0;
    }
    return 1;
}

// Returns 0 when the session, the message definition, or the package or header cannot be obtained.
int send_message(session* s, std::uint32_t message_id, nvalue_source& args) {
    if (!s) return 0;
    const nfunction* message = nmodule_manager::get_instance().find_function(message_id);
    if (!message) return 0;
    ref_ptr<npackage> package = ref_ptr<npackage>::adopt(s->new_package());
    ref_ptr<npackage_header> header = ref_ptr<npackage_header>::adopt(s->new_header());
    if (!package || !header) return 0;
    // The header carries the id from the definition found by message_id.
    header->set_message_id(static_cast<std::uint32_t>(message->get_message_id()));
    package->set_header(header.get());
    // A body that cannot be encoded, or is too long for a package, is
    // dropped with the package: nothing is sent.
    if (!encode_message(*message, args, package.get()) || package->get_body_size() > max_body) return 0;
    // Otherwise the result is whatever the session's send returns.
    return s->send(package.get());
}

// ---- decoding ------------------------------------------------------------------

namespace {

// Forward declaration for the recursion through lists and maps.
int decode_at(const nparam& p, const sio_data& v, nvalue_sink& sink, std::uint32_t depth);

int decode_list(const nparam& p, const sio_data& v, nvalue_sink& sink, std::uint32_t depth) {
    // The table is pushed before any check, so every path leaves exactly one value on the sink. A
    // list sent for a non-array parameter becomes an empty table.
    sink.push_table();
    if (!p.is_array()) return 1;
    // The depth check comes after push_table so the caller's set_index or set_field still has a
    // value to pop.
    if (depth >= nbody_max_depth) return 0;
    int clean = 1;
    std::uint32_t index = 0;
    const int read = detail::for_each_element(v, [&](const sio_data& element) {
        if (!decode_at(p, element, sink, depth + 1)) clean = 0;
        // Every element is stored, even one that failed, because decode_at always pushes one
        // value. For example, three elements land at indices 1, 2 and 3.
        sink.set_index(++index);
        return true;
    });
    // read reflects whether v could be walked as a list; clean is cleared by any element that
    // failed.
    return read && clean;
}

// Only integer keys that match a member id of the named struct are decoded. Any other key is
// skipped silently, and each value is stored under the member's name.
int decode_map(const nparam& p, const sio_data& v, nvalue_sink& sink, std::uint32_t depth) {
    sink.push_table();
    if (p.type != ntype_struct) return 1;
    const nstruct* s = nstruct_manager::get_instance().get_struct(p.type_name);
    if (!s) return 1;
    if (depth >= nbody_max_depth) return 0;
    int clean = 1;
    const int read = detail::for_each_pair(v, [&](const sio_data& key, const sio_data& value) {
        if (!detail::is_integer_tag(key.get_tag())) return true;
        const nparam* member = s->find_param(static_cast<std::int32_t>(key.get_uint()));
        if (!member) return true;
        if (!decode_at(*member, value, sink, depth + 1)) clean = 0;
        sink.set_field(member->name.data(), member->name.size());
        return true;
    });
    return read && clean;
}

// The wire tag chooses what is pushed, not the declared type. p only guides lists and maps. Any
// unknown tag pushes false.
int decode_at(const nparam& p, const sio_data& v, nvalue_sink& sink, std::uint32_t depth) {
    switch (v.get_tag()) {
        case sio_tag_bool: sink.push_bool(v.get_bool()); return 1;
        case sio_tag_char: sink.push_integer(v.get_char()); return 1;
        case sio_tag_uchar: sink.push_integer(v.get_uchar()); return 1;
        case sio_tag_short: sink.push_integer(v.get_short()); return 1;
        case sio_tag_ushort: sink.push_integer(v.get_ushort()); return 1;
        case sio_tag_int: case sio_tag_long: sink.push_integer(v.get_int()); return 1;
        case sio_tag_uint: sink.push_integer(v.get_uint()); return 1;
        case sio_tag_int64: sink.push_integer(v.get_int64()); return 1;
        case sio_tag_uint64:
            // Values above INT64_MAX cannot be pushed as integers, so they go as doubles. For
            // example, 2^64-1 becomes about 1.8446744073709552e19.
            if (v.get_uint64() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
                sink.push_number(static_cast<double>(v.get_uint64()));
            else
                sink.push_integer(static_cast<std::int64_t>(v.get_uint64()));
            return 1;
        case sio_tag_float: sink.push_number(v.get_float()); return 1;
        case sio_tag_double: sink.push_number(v.get_double()); return 1;
        case sio_tag_string: {
            const sio_string* h = v.get_string_holder();
            if (h) sink.push_string(h->c_str(), h->length());
            else sink.push_string("", 0);
            return 1;
        }
        case sio_tag_bytes: {
            std::uint32_t n = 0;
            const std::uint8_t* b = v.get_bytearray(n);
            // A null byte pointer is replaced by an empty literal so push_string never gets a null
            // pointer.
            sink.push_string(reinterpret_cast<const char*>(b ? b : reinterpret_cast<const std::uint8_t*>("")), n);
            return 1;
        }
        case sio_tag_list: return decode_list(p, v, sink, depth);
        case sio_tag_map: return decode_map(p, v, sink, depth);
        default: sink.push_bool(false); return 1;
    }
}

}  // namespace

// Entry point for decoding one value at depth 0.
int decode_value(const nparam& p, const sio_data& v, nvalue_sink& sink) { return decode_at(p, v, sink, 0); }

// Pushes exactly one value per declared parameter. Once the body runs out, or is null, each
// remaining parameter gets false and the result is 0. Bytes after the last parameter are not read.
// The result is 1 only if every value was read and decoded without error.
int decode_message(const nfunction& message, sistream* body, nvalue_sink& sink) {
    int clean = body ? 1 : 0;
    bool ended = !body;
    for (const nparam& p : message.get_params()) {
        if (!ended) {
            sio_data_buf value;
            if (sio_data_read(value, body)) {
                if (!decode_at(p, value, sink, 0)) clean = 0;
                continue;
            }
            ended = true;
            clean = 0;
        }
        sink.push_bool(false);
    }
    return clean;
}

int decode_message(const nfunction& message, npackage* package, nvalue_sink& sink) {
    if (!package) return decode_message(message, static_cast<sistream*>(nullptr), sink);
    // The stream covers get_body_size bytes starting at the package's data.
    simem_stream body(package->get_data(), package->get_body_size());
    return decode_message(message, &body, sink);
}

// ---- plain values --------------------------------------------------------------

nvalue nvalue::of_bool(bool v) {
    nvalue x;
    x.kind = boolean;
    x.b = v;
    return x;
}

nvalue nvalue::of_integer(std::int64_t v) {
    nvalue x;
    x.kind = integer;
    x.i = v;
    return x;
}

nvalue nvalue::of_number(double v) {
    nvalue x;
    x.kind = number;
    x.d = v;
    return x;
}

nvalue nvalue::of_string(std::string v) {
    nvalue x;
    x.kind = string;
    x.s = std::move(v);
    return x;
}

// of_list and of_table both produce kind table. A table may hold positional items and named fields
// together.
nvalue nvalue::of_list(std::vector<nvalue> items) {
    nvalue x;
    x.kind = table;
    x.items = std::move(items);
    return x;
}

nvalue nvalue::of_table(std::vector<std::pair<std::string, nvalue>> fields) {
    nvalue x;
    x.kind = table;
    x.fields = std::move(fields);
    return x;
}

// The search runs from last to first, so a later duplicate name wins. A non-table value or a null
// name gives null.
const nvalue* nvalue::field(const char* name) const {
    if (kind != table || !name) return nullptr;
    for (auto it = fields.rbegin(); it != fields.rend(); ++it)
        if (it->first == name) return &it->second;
    return nullptr;
}

namespace {

// %.14g prints 0.1 as "0.1" but 1e15 as "1e+15", since its exponent reaches the precision.
std::string number_text(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.14g", v);
    return buf;
}

}  // namespace

// Items print before fields, as in {1, 2, a="x"}. Strings are quoted without escaping.
std::string nvalue::to_text() const {
    switch (kind) {
        case nil: return "nil";
        case boolean: return b ? "true" : "false";
        case integer: return std::to_string(i);
        case number: return number_text(d);
        case string: return "\"" + s + "\"";
        case table: {
            std::string out = "{";
            bool first = true;
            for (const nvalue& item : items) {
                out += first ? "" : ", ";
                out += item.to_text();
                first = false;
            }
            for (const auto& f : fields) {
                out += first ? "" : ", ";
                out += f.first + "=" + f.second.to_text();
                first = false;
            }
            return out + "}";
        }
    }
    return "?";
}

bool nvalue::operator==(const nvalue& o) const {
    if (kind != o.kind) return false;
    switch (kind) {
        case nil: return true;
        case boolean: return b == o.b;
        case integer: return i == o.i;
        // NaN counts as equal to NaN here, unlike plain double comparison.
        case number: return d == o.d || (std::isnan(d) && std::isnan(o.d));
        case string: return s == o.s;
        // Items and fields compare in order, so the same fields in a different order are unequal.
        case table: return items == o.items && fields == o.fields;
    }
    return false;
}

// ---- tree source ---------------------------------------------------------------

nvalue_source::kind nvalue_tree_source::get_kind() {
    // A null cursor (missing index or field) and nil both report kind_none. Integers and doubles
    // both report kind_number.
    const nvalue* v = current();
    if (!v) return kind_none;
    switch (v->kind) {
        case nvalue::nil: return kind_none;
        case nvalue::boolean: return kind_bool;
        case nvalue::integer: case nvalue::number: return kind_number;
        case nvalue::string: return kind_string;
        case nvalue::table: return kind_table;
    }
    return kind_other;
}

bool nvalue_tree_source::get_bool() {
    const nvalue* v = current();
    return v && v->kind == nvalue::boolean && v->b;
}

// Accepts integers, doubles, and strings that read entirely as a number.
bool nvalue_tree_source::get_number(double& out) {
    const nvalue* v = current();
    if (!v) return false;
    if (v->kind == nvalue::integer) {
        out = static_cast<double>(v->i);
        return true;
    }
    if (v->kind == nvalue::number) {
        out = v->d;
        return true;
    }
    if (v->kind != nvalue::string) return false;
    // Text that reads as a number, allowing surrounding white space.
    const char* begin = v->s.c_str();
    char* end = nullptr;
    const double d = std::strtod(begin, &end);
    // end equal to begin means strtod found no number.
    if (end == begin) return false;
    while (*end == ' ' || *end == '\t' || *end == '\n' || *end == '\r' || *end == '\f' || *end == '\v') ++end;
    // Trailing text fails, and the size check also rejects a string with an embedded NUL such as
    // "5\0x". For example, " 42 \n" gives 42.
    if (*end != '\0' || end != begin + v->s.size()) return false;
    out = d;
    return true;
}

bool nvalue_tree_source::get_text(std::string& out) {
    const nvalue* v = current();
    if (!v) return false;
    switch (v->kind) {
        case nvalue::string: out = v->s; return true;
        // Integers pass through double and %.14g, so 123456789012345 becomes
        // "1.2345678901234e+14".
        case nvalue::integer: out = number_text(static_cast<double>(v->i)); return true;
        case nvalue::number: out = number_text(v->d); return true;
        default: return false;
    }
}

// Counts only positional items; named fields do not add to the length.
std::uint32_t nvalue_tree_source::get_length() {
    const nvalue* v = current();
    return v && v->kind == nvalue::table ? static_cast<std::uint32_t>(v->items.size()) : 0;
}

// An empty path means the top level, where i indexes the argument vector. Out-of-range indices
// push null, so leave still balances and get_kind reports kind_none.
void nvalue_tree_source::enter_index(std::uint32_t i) {
    const nvalue* next = nullptr;
    if (path_.empty()) {
        if (i >= 1 && i <= args_->size()) next = &(*args_)[i - 1];
    } else {
        const nvalue* v = current();
        if (v && v->kind == nvalue::table && i >= 1 && i <= v->items.size()) next = &v->items[i - 1];
    }
    path_.push_back(next);
}

void nvalue_tree_source::enter_field(const char* name) {
    const nvalue* v = path_.empty() ? nullptr : current();
    // At the top level, or under a missing value, a null entry is pushed.
    path_.push_back(v ? v->field(name) : nullptr);
}

void nvalue_tree_source::leave() {
    if (!path_.empty()) path_.pop_back();
}

// ---- tree sink -----------------------------------------------------------------

void nvalue_tree_sink::push_bool(bool v) { stack_.push_back(nvalue::of_bool(v)); }
void nvalue_tree_sink::push_integer(std::int64_t v) { stack_.push_back(nvalue::of_integer(v)); }
void nvalue_tree_sink::push_number(double v) { stack_.push_back(nvalue::of_number(v)); }
void nvalue_tree_sink::push_string(const char* data, std::size_t n) {
    stack_.push_back(nvalue::of_string(std::string(data, n)));
}
void nvalue_tree_sink::push_table() { stack_.push_back(nvalue::of_list({})); }

// Pops the top value and stores it at 1-based position i in the table beneath, padding with nil.
// set_index(3) on an empty table gives {nil, nil, v}. With fewer than two entries or i of 0
// nothing is popped. If the value beneath is not a table, the popped value is discarded.
void nvalue_tree_sink::set_index(std::uint32_t i) {
    if (stack_.size() < 2 || i == 0) return;
    nvalue v = std::move(stack_.back());
    stack_.pop_back();
    nvalue& t = stack_.back();
    if (t.kind != nvalue::table) return;
    if (t.items.size() < i) t.items.resize(i);
    t.items[i - 1] = std::move(v);
}

// An existing field with the same name is overwritten in place, and otherwise the field is
// appended, so field order follows first arrival.
void nvalue_tree_sink::set_field(const char* name, std::size_t n) {
    if (stack_.size() < 2) return;
    nvalue v = std::move(stack_.back());
    stack_.pop_back();
    nvalue& t = stack_.back();
    if (t.kind != nvalue::table) return;
    const std::string key(name, n);
    for (auto& f : t.fields) {
        if (f.first == key) {
            f.second = std::move(v);
            return;
        }
    }
    t.fields.emplace_back(key, std::move(v));
}

}  // namespace snet
}  // namespace clib
