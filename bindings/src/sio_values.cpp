/*
 * Converts between Lua values and the sio tagged binary format. lua_sio_writer walks values
 * recursively and writes booleans, numbers as doubles, and strings. It writes tables as maps whose
 * pairs go first into a memory stream to learn their byte size, and all other types as false. It
 * keeps the tables currently open to detect cycles and bounds nesting by depth. push_value,
 * push_map and push_list do the reverse, pushing decoded values and turning maps into hash tables
 * and lists into arrays. write_sio_values covers a range of stack slots and push_sio_values a
 * count of stream values.
 */
#include "bindings/sio_values.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "clib/sio/sdata_map.h"
#include "clib/sio/sio_data.h"
#include "clib/sio/sio_list.h"
#include "clib/stream/mem_stream.h"

namespace bindings {

namespace {

// ---- writing ----

class lua_sio_writer {
public:
    explicit lua_sio_writer(lua_State* L) : L_(L) {}

    sio_write_status value(int idx, clib::sostream& out, int depth) {
        switch (lua_type(L_, idx)) {
        case LUA_TBOOLEAN:
            // The bool tag carries its value in the low bit, so true writes the tag with bit 0
            // set.
            return byte(out, clib::sio_tag_bool | (lua_toboolean(L_, idx) ? 1 : 0));
        case LUA_TNUMBER: {
            if (byte(out, clib::sio_tag_double) != sio_write_status::ok) return sio_write_status::no_memory;
            // Every Lua number goes out as a double, including whole numbers.
            return out.write_double(lua_tonumber(L_, idx)) ? sio_write_status::ok : sio_write_status::no_memory;
        }
        case LUA_TSTRING: {
            std::size_t n = 0;
            const char* text = lua_tolstring(L_, idx, &n);
            // The length field holds 32 bits, so a longer string reports no_memory.
            if (n > 0xFFFFFFFFu) return sio_write_status::no_memory;
            const auto length = static_cast<std::uint32_t>(n);
            if (!clib::sio_write_uint(&out, length, clib::sio_tag_string)) return sio_write_status::no_memory;
            // An empty string is just the tag and a zero length, with no payload write.
            return length == 0 || out.write(text, length) ? sio_write_status::ok : sio_write_status::no_memory;
        }
        case LUA_TTABLE:
            // Only tables add a level, so the outermost table is checked at depth 1.
            return table(idx, out, depth + 1);
        default:
            // nil, functions, userdata and threads all go out as a false boolean, so a nil reads
            // back as false.
            return byte(out, clib::sio_tag_bool);
        }
    }

private:
    static sio_write_status byte(clib::sostream& out, std::uint32_t b) {
        return out.write_uchar(static_cast<std::uint8_t>(b)) ? sio_write_status::ok : sio_write_status::no_memory;
    }

    // A map of the table's entries: its pairs are encoded apart first, since
    // the blob starts with their length.
    sio_write_status table(int idx, clib::sostream& out, int depth) {
        // A table nested more than sio_lua_max_depth levels stops the whole write with too_deep.
        if (depth > sio_lua_max_depth) return sio_write_status::too_deep;
        const void* self = lua_topointer(L_, idx);
        // Only tables on the current path count, so a table shared by two sibling fields is
        // written twice rather than reported as a cycle.
        for (const void* open : path_)
            if (open == self) return sio_write_status::cycle;
        // lua_next pushes a key and a value above the nil that starts the walk.
        if (!lua_checkstack(L_, 3)) return sio_write_status::no_memory;
        path_.push_back(self);
        clib::somem_stream pairs;
        std::uint32_t count = 0;
        sio_write_status status = sio_write_status::ok;
        lua_pushnil(L_);
        // idx must be absolute, because the pushes during the walk move the top of the stack.
        while (lua_next(L_, idx)) {
            const int top = lua_gettop(L_);
            // The key sits at top - 1 and the value at top; both are encoded into the pairs
            // stream.
            status = value(top - 1, pairs, depth);
            if (status == sio_write_status::ok) status = value(top, pairs, depth);
            if (status != sio_write_status::ok) {
                // On failure both key and value are popped because lua_next will not run again; on
                // success only the value is popped, leaving the key for the next lua_next.
                lua_pop(L_, 2);
                break;
            }
            ++count;
            lua_pop(L_, 1);
        }
        // The path is unwound on every outcome, so a failed write leaves no stale entries behind.
        path_.pop_back();
        if (status != sio_write_status::ok) return status;
        const std::uint32_t size = pairs.get_size();
        // Layout is tag, the byte size of the pairs, the pair count, then the pairs; {a = true}
        // gives count 1 with the string "a" and then a bool in the pairs.
        const bool written = out.write_uchar(clib::sio_tag_map) && clib::sio_write_uint(&out, size) &&
                             clib::sio_write_uint(&out, count) && (size == 0 || out.write(pairs.get_data(), size));
        return written ? sio_write_status::ok : sio_write_status::no_memory;
    }

    lua_State* L_;
    std::vector<const void*> path_;  // the tables being written, outermost first
};

// ---- reading ----

bool push_value(lua_State* L, const clib::sio_data_buf& v, int depth);

// Sets t[key] = value for the key and value on top of the table; a key that
// cannot index a table (nil, NaN) drops the pair.
void set_pair(lua_State* L) {
    // lua_rawset raises on a nil or NaN key, so such a pair is popped and dropped instead.
    const bool usable = !lua_isnil(L, -2) && !(lua_type(L, -2) == LUA_TNUMBER && std::isnan(lua_tonumber(L, -2)));
    if (usable)
        lua_rawset(L, -3);
    else
        lua_pop(L, 2);
}

bool push_map(lua_State* L, const clib::sio_data_buf& v, int depth) {
    clib::sdata_map_reader* reader = v.get_map_reader();
    // A map without a reader becomes nil and still counts as success.
    if (!reader) {
        lua_pushnil(L);
        return true;
    }
    // Applies the writer's depth limit; the stack needs room for the table, a key, a value and the
    // nested pushes.
    if (depth > sio_lua_max_depth || !lua_checkstack(L, 4)) return false;
    // The preallocation is capped at 1024 so that a large stored count does not size a huge table
    // up front.
    lua_createtable(L, 0, static_cast<int>(std::min<std::uint32_t>(reader->get_count(), 1024)));
    clib::sio_data_buf key, value;
    while (reader->next(key, value)) {
        if (!push_value(L, key, depth)) {
            // Pops the partial table, so on failure the stack is as it was before the call.
            lua_pop(L, 1);
            return false;
        }
        if (!push_value(L, value, depth)) {
            // Pops the key and the partial table.
            lua_pop(L, 2);
            return false;
        }
        set_pair(L);
    }
    return true;
}

bool push_list(lua_State* L, const clib::sio_data_buf& v, int depth) {
    clib::sio_list_reader* reader = v.get_list_reader();
    if (!reader) {
        lua_pushnil(L);
        return true;
    }
    if (depth > sio_lua_max_depth || !lua_checkstack(L, 3)) return false;
    lua_createtable(L, static_cast<int>(std::min<std::uint32_t>(reader->get_count(), 1024)), 0);
    clib::sio_data_buf item;
    // Items go to 1, 2, 3 and so on, in stream order.
    for (int i = 1; reader->next(item); ++i) {
        if (!push_value(L, item, depth)) {
            lua_pop(L, 1);
            return false;
        }
        lua_rawseti(L, -2, i);
    }
    return true;
}

bool push_value(lua_State* L, const clib::sio_data_buf& v, int depth) {
    switch (v.get_tag()) {
    case clib::sio_tag_bool:
        lua_pushboolean(L, v.get_bool());
        return true;
    case clib::sio_tag_char:
        lua_pushnumber(L, v.get_char());
        return true;
    case clib::sio_tag_uchar:
        lua_pushnumber(L, v.get_uchar());
        return true;
    case clib::sio_tag_short:
        lua_pushnumber(L, v.get_short());
        return true;
    case clib::sio_tag_ushort:
        lua_pushnumber(L, v.get_ushort());
        return true;
    case clib::sio_tag_int:
    // uint values of 2^31 and above come out negative: 4294967295 gives -1.
    case clib::sio_tag_uint:  // read as signed 32 bits, as the scripts expect
        lua_pushnumber(L, v.get_int());
        return true;
    case clib::sio_tag_float:
        lua_pushnumber(L, v.get_float());
        return true;
    case clib::sio_tag_double:
        lua_pushnumber(L, v.get_double());
        return true;
    case clib::sio_tag_int64:
    case clib::sio_tag_uint64:
        // A 64-bit value becomes a double, so magnitudes beyond 2^53 lose precision.
        lua_pushnumber(L, static_cast<lua_Number>(v.get_int64()));
        return true;
    case clib::sio_tag_long:
        lua_pushnumber(L, static_cast<lua_Number>(v.to_int64()));
        return true;
    case clib::sio_tag_string: {
        clib::sio_string* s = v.get_string_holder();
        if (s)
            lua_pushlstring(L, s->c_str(), s->length());
        else
            lua_pushstring(L, "");
        return true;
    }
    case clib::sio_tag_bytes: {
        std::uint32_t n = 0;
        const std::uint8_t* bytes = v.get_bytearray(n);
        // A null byte array pushes an empty string.
        lua_pushlstring(L, reinterpret_cast<const char*>(bytes), bytes ? n : 0);
        return true;
    }
    case clib::sio_tag_map:
        return push_map(L, v, depth + 1);
    case clib::sio_tag_list:
        return push_list(L, v, depth + 1);
    default:
        // An unknown tag fails, and the caller stops reading there.
        return false;
    }
}

}  // namespace

sio_write_status write_sio_values(lua_State* L, int first, int last, clib::sostream& out) {
    const int top = lua_gettop(L);
    // With two values on the stack, -2 becomes 1 and -1 becomes 2; table() needs absolute
    // positions while it pushes.
    if (first < 0) first += top + 1;  // relative indices, as positions on this stack
    if (last < 0) last += top + 1;
    lua_sio_writer writer(L);
    for (int i = first; i <= last; ++i) {
        const sio_write_status status = writer.value(i, out, 0);
        // The first failure stops the loop; bytes already written stay in out.
        if (status != sio_write_status::ok) return status;
    }
    return sio_write_status::ok;
}

// ok and any status not listed map to the empty string.
const char* sio_write_message(sio_write_status status) {
    switch (status) {
    case sio_write_status::cycle:
        return "write_sio: a table contains itself";
    case sio_write_status::too_deep:
        return "write_sio: tables nested deeper than 64 levels";
    case sio_write_status::no_memory:
        return "write_sio: out of memory";
    default:
        return "";
    }
}

int push_sio_values(lua_State* L, clib::sistream& in, std::int64_t count) {
    int pushed = 0;
    for (std::int64_t i = 0; i < count; ++i) {
        // Stops early when the stack cannot grow; the return may then be less than count.
        if (!lua_checkstack(L, 2)) break;
        clib::sio_data_buf v;
        // A read failure or an unknown tag stops the loop, and values already pushed stay on the
        // stack.
        if (!clib::sio_data_read(v, &in) || !push_value(L, v, 0)) break;
        ++pushed;
    }
    return pushed;
}

}  // namespace bindings
