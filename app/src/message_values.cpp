/*
 * Converts message values between the network's tagged data and Lua, guided by each field's
 * description. When receiving, push_value and its list and map helpers turn one decoded value into
 * one Lua value. push_message_values reads a body field by field, pushes one value per described
 * field, and notes the first way the body strays from the description. When sending, encode and
 * its helpers turn the Lua value at a stack slot into tagged data, and send_script_message encodes
 * a script's arguments into a new package. Both directions stop nesting at max_depth and check Lua
 * stack room at each level.
 */
#include "app/message_values.h"

#include <cmath>
#include <cstring>
#include <string>

#include "clib/base/log.h"
#include "clib/net/npackage.h"
#include "clib/net/session.h"
#include "clib/object/refobject.h"
#include "clib/sio/sdata_map.h"
#include "clib/sio/sio_list.h"
#include "clib/snet/nbody.h"
#include "clib/snet/nfunction.h"
#include "clib/snet/nmodule_manager.h"
#include "clib/snet/nstruct_manager.h"
#include "clib/stream/mem_stream.h"

namespace {

using clib::sio_data;
using clib::snet::nparam;

// Nesting limit for both directions. A top-level value is depth 0, and a list or map met at
// max_depth comes out as an empty table when receiving or makes encoding fail when sending.
constexpr std::uint32_t max_depth = clib::snet::nbody_max_depth;
// The largest body a package can carry.
constexpr std::uint32_t max_body = clib::npackage_max_length - clib::npackage_header_size;
// Stack slots one level of a walk needs (table, key, value, spare).
constexpr int level_slots = 4;

// ---- receiving -----------------------------------------------------------------

void push_value(lua_State* L, const sio_data& v, const nparam& p, std::uint32_t depth);

// Always pushes exactly one table, so callers keep their stack arithmetic. The table stays empty
// when the field is not an array, the depth limit is reached or the stack can't grow. Each element
// is pushed with the array field's own description and stored at 1, 2, 3 in arrival order.
void push_list(lua_State* L, const sio_data& v, const nparam& p, std::uint32_t depth) {
    lua_newtable(L);
    if (!p.is_array() || depth >= max_depth || !lua_checkstack(L, level_slots)) return;
    clib::sio_list* list = v.get_list();
    if (!list) return;
    int index = 0;
    // A streaming reader decodes elements as it goes. The first element that fails to read ends
    // the list, and the elements before it are kept.
    if (auto* reader = dynamic_cast<clib::sio_list_reader*>(list)) {
        while (reader->get_index() < reader->get_count()) {
            clib::sio_data_buf element;
            if (!reader->next(element)) break;
            push_value(L, element, p, depth + 1);
            lua_rawseti(L, -2, ++index);
        }
        return;
    }
    for (const sio_data& element : list->values()) {
        push_value(L, element, p, depth + 1);
        lua_rawseti(L, -2, ++index);
    }
}

// Accepts only integer tags. The value is read unsigned and cut to 32 bits, so a key of 7 gives
// member id 7, while a string or float key gives false and its pair is dropped.
bool integer_key(const sio_data& key, std::int32_t& out) {
    switch (key.get_tag()) {
        case clib::sio_tag_char: case clib::sio_tag_uchar: case clib::sio_tag_short: case clib::sio_tag_ushort:
        case clib::sio_tag_int: case clib::sio_tag_uint: case clib::sio_tag_int64: case clib::sio_tag_long:
        case clib::sio_tag_uint64:
            out = static_cast<std::int32_t>(key.get_uint());
            return true;
        default:
            return false;
    }
}

// Keys are member ids, but the Lua table gets the member's name as key instead. A key with no
// matching member is skipped without a trace. Expects the target table on top, so lua_rawset at -3
// reaches it past the name and value.
void push_pair(lua_State* L, const clib::snet::nstruct& s, const sio_data& key, const sio_data& value,
               std::uint32_t depth) {
    std::int32_t id = 0;
    if (!integer_key(key, id)) return;
    const nparam* member = s.find_param(id);
    if (!member) return;
    lua_pushlstring(L, member->name.data(), member->name.size());
    push_value(L, value, *member, depth + 1);
    lua_rawset(L, -3);
}

void push_map(lua_State* L, const sio_data& v, const nparam& p, std::uint32_t depth) {
    lua_newtable(L);
    // Only a struct field can be read as a map. A map under any other field, or one whose struct
    // description is unknown, becomes an empty table.
    if (p.type != clib::snet::ntype_struct || depth >= max_depth || !lua_checkstack(L, level_slots)) return;
    const clib::snet::nstruct* s = clib::snet::nstruct_manager::get_instance().get_struct(p.type_name);
    clib::sdata_map* map = v.get_map();
    if (!s || !map) return;
    if (auto* reader = dynamic_cast<clib::sdata_map_reader*>(map)) {
        while (reader->get_index() < reader->get_count()) {
            clib::sio_data_buf key, value;
            if (!reader->next(key, value)) break;
            push_pair(L, *s, key, value, depth);
        }
        return;
    }
    for (const auto& pair : map->entries()) push_pair(L, *s, pair.first, pair.second, depth);
}

// Each case pushes exactly one value. A tag this switch doesn't know pushes false, the same value
// push_message_values uses for a field the body lacks.
void push_value(lua_State* L, const sio_data& v, const nparam& p, std::uint32_t depth) {
    switch (v.get_tag()) {
        case clib::sio_tag_bool: lua_pushboolean(L, v.get_bool()); return;
        case clib::sio_tag_char: lua_pushinteger(L, v.get_char()); return;
        case clib::sio_tag_uchar: lua_pushinteger(L, v.get_uchar()); return;
        case clib::sio_tag_short: lua_pushinteger(L, v.get_short()); return;
        case clib::sio_tag_ushort: lua_pushinteger(L, v.get_ushort()); return;
        // An unsigned 32-bit value is read as a signed one, as the scripts
        // expect: 4294967295 arrives as -1.
        case clib::sio_tag_int: case clib::sio_tag_uint: case clib::sio_tag_long:
            lua_pushinteger(L, v.get_int());
            return;
        // 64-bit values become Lua numbers (doubles), so magnitudes above 2^53 lose their low
        // digits.
        case clib::sio_tag_int64: lua_pushnumber(L, static_cast<lua_Number>(v.get_int64())); return;
        case clib::sio_tag_uint64: lua_pushnumber(L, static_cast<lua_Number>(v.get_uint64())); return;
        case clib::sio_tag_float: lua_pushnumber(L, v.get_float()); return;
        case clib::sio_tag_double: lua_pushnumber(L, v.get_double()); return;
        case clib::sio_tag_string: {
            const clib::sio_string* h = v.get_string_holder();
            if (h)
                lua_pushlstring(L, h->c_str(), h->length());
            else
                lua_pushstring(L, "");
            return;
        }
        case clib::sio_tag_bytes: {
            std::uint32_t n = 0;
            const std::uint8_t* b = v.get_bytearray(n);
            // A null byte array comes through as an empty string of length 0.
            lua_pushlstring(L, b ? reinterpret_cast<const char*>(b) : "", b ? n : 0);
            return;
        }
        case clib::sio_tag_list: push_list(L, v, p, depth); return;
        case clib::sio_tag_map: push_map(L, v, p, depth); return;
        default: lua_pushboolean(L, 0); return;
    }
}

// ---- sending -------------------------------------------------------------------

// A number as the Lua value at index gives it (a number, or a string that
// reads as one), else 0.
double number_at(lua_State* L, int index) {
    if (lua_type(L, index) == LUA_TNUMBER) return lua_tonumber(L, index);
    // A numeric string such as "12" gives 12, while "abc" falls through to 0.
    if (lua_type(L, index) == LUA_TSTRING && lua_isnumber(L, index)) return lua_tonumber(L, index);
    return 0;
}

sio_data narrow_integer(std::uint32_t type, double v) {
    // Truncated and clamped to the signed 32-bit range (NaN 0), then the
    // low bits of the field's width.
    const std::uint32_t bits = static_cast<std::uint32_t>(clib::snet::number_value(clib::snet::ntype_int, v).get_int());
    // Worked values: 300 for a uchar keeps the low 8 bits, 44. -1 for a char gives bits
    // 0xFFFFFFFF, whose low byte 255 reads back as -1. 3e9 clamps to 2147483647, and a ushort then
    // gets 65535. Any type not listed, ushort included, takes the default branch.
    switch (type) {
        case clib::snet::ntype_char: return sio_data(static_cast<signed char>(static_cast<std::uint8_t>(bits)));
        case clib::snet::ntype_uchar: return sio_data(static_cast<unsigned char>(bits));
        case clib::snet::ntype_short: return sio_data(static_cast<short>(static_cast<std::uint16_t>(bits)));
        default: return sio_data(static_cast<unsigned short>(bits));
    }
}

bool encode(lua_State* L, int index, const nparam& p, bool whole, std::uint32_t depth, sio_data& out);

// A non-table value encodes as an empty list rather than an error. On failure it returns false and
// leaves out untouched, and the unfinished writer is released with its ref_ptr.
bool encode_list(lua_State* L, int index, const nparam& p, std::uint32_t depth, sio_data& out) {
    if (depth >= max_depth || !lua_checkstack(L, level_slots)) return false;
    clib::ref_ptr<clib::sio_list_writer> list = clib::ref_ptr<clib::sio_list_writer>::adopt(clib::sio_list_writer::create());
    if (lua_type(L, index) == LUA_TTABLE) {
        const std::size_t n = lua_objlen(L, index);
        for (std::size_t i = 1; i <= n; ++i) {
            lua_rawgeti(L, index, static_cast<int>(i));
            sio_data element;
            // The element gets an absolute index from lua_gettop. whole is false, so the element
            // is encoded as the array's element type instead of as another list.
            const bool ok = encode(L, lua_gettop(L), p, false, depth + 1, element);
            // Popped before the checks, so the stack is balanced on the failing path too.
            lua_pop(L, 1);
            // Every element adds at least one byte: a huge length stops once
            // the list can no longer fit a package.
            if (!ok || !list->add(element) || list->get_data_size() > max_body) return false;
        }
    }
    // Ownership of the writer passes from the ref_ptr to the returned value.
    out = sio_data::adopt(static_cast<clib::sio_list*>(list.release()));
    return true;
}

// As with encode_list, a non-table value or a struct with no description yields an empty map. Only
// string keys that name a member are kept, each stored under the member's numeric id, so {hp = 5}
// becomes hp's id mapped to 5, and unknown or numeric keys are dropped.
bool encode_struct(lua_State* L, int index, const nparam& p, std::uint32_t depth, sio_data& out) {
    if (depth >= max_depth || !lua_checkstack(L, level_slots)) return false;
    clib::ref_ptr<clib::sdata_map_writer> map = clib::ref_ptr<clib::sdata_map_writer>::adopt(clib::sdata_map_writer::create());
    const clib::snet::nstruct* s = nullptr;
    if (lua_type(L, index) == LUA_TTABLE) s = clib::snet::nstruct_manager::get_instance().get_struct(p.type_name);
    if (s) {
        lua_pushnil(L);
        while (lua_next(L, index) != 0) {
            // Keys are tested by type: lua_tostring would turn a number key
            // into a string in place and break the traversal.
            const nparam* member = nullptr;
            if (lua_type(L, -2) == LUA_TSTRING) member = s->find_param(lua_tostring(L, -2));
            if (member) {
                sio_data value;
                if (!encode(L, lua_gettop(L), *member, true, depth + 1, value) ||
                    !map->add(sio_data(static_cast<int>(member->id)), value) || map->get_data_size() > max_body) {
                    // Drops both the value and the key, leaving the stack as it was on entry,
                    // since lua_next will not be called again.
                    lua_pop(L, 2);
                    return false;
                }
            }
            // Pops only the value, because lua_next needs the key left on top to find the next
            // entry.
            lua_pop(L, 1);
        }
    }
    out = sio_data::adopt(static_cast<clib::sdata_map*>(map.release()));
    return true;
}

bool encode(lua_State* L, int index, const nparam& p, bool whole, std::uint32_t depth, sio_data& out) {
    // whole means index holds the entire field, so an array field becomes a list. List elements
    // pass false and are encoded as the element type.
    if (whole && p.is_array()) return encode_list(L, index, p, depth, out);
    switch (p.type) {
        case clib::snet::ntype_struct: return encode_struct(L, index, p, depth, out);
        case clib::snet::ntype_bool:
            // Only a real boolean true encodes as true. The number 1 or any string gives false.
            out = sio_data(lua_type(L, index) == LUA_TBOOLEAN && lua_toboolean(L, index) != 0);
            return true;
        case clib::snet::ntype_char: case clib::snet::ntype_uchar:
        case clib::snet::ntype_short: case clib::snet::ntype_ushort:
            out = narrow_integer(p.type, number_at(L, index));
            return true;
        case clib::snet::ntype_int: case clib::snet::ntype_uint: case clib::snet::ntype_int64:
        case clib::snet::ntype_float: case clib::snet::ntype_double:
            out = clib::snet::number_value(p.type, number_at(L, index));
            return true;
        case clib::snet::ntype_string: {
            const int t = lua_type(L, index);
            // nil, booleans and tables send an empty string; this is not a failure.
            if (t != LUA_TSTRING && t != LUA_TNUMBER) {
                out = sio_data("");
                return true;
            }
            // A copy is converted, never the value in place.
            if (!lua_checkstack(L, 1)) return false;
            lua_pushvalue(L, index);
            std::size_t n = 0;
            const char* text = lua_tolstring(L, -1, &n);
            // A string too long for any package fails the whole encode, and out stays as it was.
            const bool fits = n <= max_body;
            if (fits) out = sio_data::make_string(text, static_cast<std::uint32_t>(n));
            lua_pop(L, 1);
            return fits;
        }
        default:
            // An unrecognised field type sends an empty value and still succeeds.
            out = sio_data();
            return true;
    }
}

}  // namespace

// Public entry for one value. It always pushes exactly one Lua value and starts the depth count at
// 0.
void sio_to_lua(lua_State* L, const clib::sio_data& value, const clib::snet::nparam& field) {
    push_value(L, value, field, 0);
}

namespace {

// What a value or a field holds, as far as a script can tell them apart.
const char* kind_of_value(std::uint32_t tag) {
    // Groups tags so they can be compared as text with kind_of_field. Booleans and every numeric
    // tag fall to "a number", so a bool field holding an int does not count as a mismatch.
    switch (tag) {
        case clib::sio_tag_list: return "a list";
        case clib::sio_tag_map: return "a map";
        case clib::sio_tag_string: case clib::sio_tag_bytes: return "a text";
        default: return "a number";
    }
}

// The array test comes first, so an array of structs is "a list" and matches a list value.
const char* kind_of_field(const nparam& p) {
    if (p.is_array()) return "a list";
    if (p.type == clib::snet::ntype_struct) return "a map";
    if (p.type == clib::snet::ntype_string) return "a text";
    return "a number";
}

// Numbers the field from 1, giving for example "field 2 of 3 (hp)", with the name passed through
// printable_text with 40.
std::string field_name(const nparam& p, std::size_t index, std::size_t count) {
    return "field " + std::to_string(index + 1) + " of " + std::to_string(count) + " (" +
           clib::printable_text(std::string(p.name.data(), p.name.size()), 40) + ")";
}

}  // namespace

// On success, pushes exactly one value per described field and returns that count. With more than
// 8000 fields or no stack room, it pushes nothing and returns -1. A null body pushes false for
// every field and reports no mismatch, because the trailing-bytes check is skipped.
int push_message_values(lua_State* L, const clib::snet::nfunction& message, clib::sistream* body,
                        std::string* mismatch) {
    const auto& params = message.get_params();
    if (params.size() > 8000 || !lua_checkstack(L, static_cast<int>(params.size()) + level_slots)) return -1;
    bool ended = body == nullptr;
    std::string first;  // the first way the body differs from the description
    for (std::size_t i = 0; i < params.size(); ++i) {
        const nparam& p = params[i];
        if (!ended) {
            clib::sio_data_buf value;
            // The remaining size before the read tells an exhausted body (0) apart from one whose
            // next bytes don't decode.
            const std::uint32_t before = body->get_remain_size();
            if (clib::sio_data_read(value, body)) {
                const char* got = kind_of_value(value.get_tag());
                const char* want = kind_of_field(p);
                // Only the first difference is kept. A value of the wrong kind is still pushed,
                // shaped by push_value from its tag and this field.
                if (first.empty() && std::strcmp(got, want) != 0)
                    first = field_name(p, i, params.size()) + " carries " + got + ", described as " + want;
                push_value(L, value, p, 0);
                continue;
            }
            // No more reads are tried, so this field and each later one gets false.
            ended = true;
            if (first.empty())
                first = before == 0 ? "the body ends before " + field_name(p, i, params.size())
                                    : field_name(p, i, params.size()) + " cannot be read";
        }
        lua_pushboolean(L, 0);
    }
    // Trailing bytes count only when every field was read and nothing else differed.
    if (first.empty() && !ended) {
        if (const std::uint32_t left = body->get_remain_size())
            first = std::to_string(left) + " bytes follow the last described field";
    }
    // Written even when empty, so a caller's earlier text is cleared.
    if (mismatch) *mismatch = first;
    return static_cast<int>(params.size());
}

int push_message_values(lua_State* L, const clib::snet::nfunction& message, clib::npackage* package,
                        std::string* mismatch) {
    // The cast selects the stream overload, so a missing package reads as a missing body.
    if (!package) return push_message_values(L, message, static_cast<clib::sistream*>(nullptr), mismatch);
    // The stream spans only the package's body bytes.
    clib::simem_stream body(package->get_data(), package->get_body_size());
    return push_message_values(L, message, &body, mismatch);
}

bool lua_to_sio(lua_State* L, int index, const clib::snet::nparam& field, bool whole, clib::sio_data& out) {
    // Relative indices become absolute because encode pushes keys and elements, which would shift
    // a negative index. Pseudo-indices such as the registry are left alone.
    if (index < 0 && index > LUA_REGISTRYINDEX) index = lua_gettop(L) + index + 1;
    return encode(L, index, field, whole, 0, out);
}

// Encodes script arguments, one per described field in order starting at stack slot 3, into a new
// package and sends it. Returns false if the message is unknown, a package or header can't be
// made, a value fails to encode, the body outgrows a package, or send returns 0.
bool send_script_message(clib::session* s, std::uint32_t message_id, lua_State* L) {
    if (!s || !L) return false;
    const clib::snet::nfunction* message = clib::snet::nmodule_manager::get_instance().find_function(message_id);
    if (!message) return false;
    clib::ref_ptr<clib::npackage> package = clib::ref_ptr<clib::npackage>::adopt(s->new_package());
    clib::ref_ptr<clib::npackage_header> header = clib::ref_ptr<clib::npackage_header>::adopt(s->new_header());
    if (!package || !header) return false;
    header->set_message_id(static_cast<std::uint32_t>(message->get_message_id()));
    package->set_header(header.get());
    const int top = lua_gettop(L);
    int index = 3;
    for (const nparam& p : message->get_params()) {
        sio_data value;
        // A missing argument reads as nil.
        int at = index;
        if (index > top) {
            if (!lua_checkstack(L, 1)) return false;
            lua_pushnil(L);
            at = lua_gettop(L);
        }
        const bool ok = encode(L, at, p, true, 0, value);
        // Restores the stack after each field, which also drops any nil pushed for a missing
        // argument.
        lua_settop(L, top);
        // The size is checked after each write, so an oversized body fails before anything is
        // sent.
        if (!ok || !clib::sio_data_write(value, package.get()) || package->get_body_size() > max_body) return false;
        ++index;
    }
    return s->send(package.get()) != 0;
}
