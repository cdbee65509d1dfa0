/*
 * Builds sio list and map values from brace lists, round-trips a value through in-memory byte
 * streams, and renders any value as canonical text so tests can compare values with plain string
 * equality. sio_encode and sio_decode drive sio_data_write and sio_data_read over memory streams.
 * sio_canonical walks lists and maps recursively and uses to_hex from the shared helpers for
 * strings and byte arrays.
 */
#include "sio_support.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "clib/stream/mem_stream.h"
#include "test_support.h"

namespace test_support {

using namespace clib;

sio_data sio_list_of(std::initializer_list<sio_data> items) {
    sio_list* l = sio_list::create();
    for (const auto& v : items) l->add(v);
    sio_data d(l);
    // The local reference from create is released once d holds the list, so the caller has none of
    // its own to drop.
    l->del_ref();
    return d;
}

sio_data sio_map_of(std::initializer_list<std::pair<sio_data, sio_data>> pairs) {
    sdata_map* m = sdata_map::create();
    for (const auto& p : pairs) m->add(p.first, p.second);
    sio_data d(m);
    m->del_ref();
    return d;
}

std::string sio_encode(const sio_data& v) {
    somem_stream s;
    if (!sio_data_write(v, &s)) return std::string();
    return std::string(reinterpret_cast<const char*>(s.get_data()), s.get_size());
}

bool sio_decode(const std::string& bytes, sio_data& out) {
    simem_stream s(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    // A value followed by stray bytes reads fine yet fails here, because no bytes may remain after
    // the read.
    return sio_data_read(out, &s) == 1 && s.get_remain_size() == 0;
}

std::string sio_canonical(const sio_data& v) {
    char buf[64];
    const std::uint64_t raw = v.get_raw();
    switch (v.get_tag()) {
        case sio_tag_bool: return std::string("bool:") + (v.get_bool() ? "1" : "0");
        case sio_tag_char: return "char:" + std::to_string(v.get_char());
        case sio_tag_uchar: return "uchar:" + std::to_string(v.get_uchar());
        case sio_tag_short: return "short:" + std::to_string(v.get_short());
        case sio_tag_ushort: return "ushort:" + std::to_string(v.get_ushort());
        case sio_tag_int: return "int:" + std::to_string(v.get_int());
        case sio_tag_uint: return "uint:" + std::to_string(v.get_uint());
        case sio_tag_long: return "long:" + std::to_string(v.get_int());
        case sio_tag_int64: return "int64:" + std::to_string(v.get_int64());
        case sio_tag_uint64: return "uint64:" + std::to_string(v.get_uint64());
        case sio_tag_float:
            // Floats and doubles print their raw bits in hex rather than a rounded decimal, so two
            // values match only when every bit does, sign of zero and NaN payload included.
            std::snprintf(buf, sizeof buf, "float:%08x", static_cast<unsigned>(raw));
            return buf;
        case sio_tag_double:
            std::snprintf(buf, sizeof buf, "double:%016llx", static_cast<unsigned long long>(raw));
            return buf;
        case sio_tag_string: return "str:" + to_hex(v.get_string());
        case sio_tag_bytes: {
            std::uint32_t n = 0;
            const std::uint8_t* p = v.get_bytearray(n);
            // A null byte pointer counts as empty whatever n says.
            return "bytes:" + to_hex(std::string(reinterpret_cast<const char*>(p), p ? n : 0));
        }
        case sio_tag_list: {
            std::string out = "list[";
            if (const sio_list* l = v.get_list()) {
                bool first = true;
                for (const auto& item : l->values()) {
                    if (!first) out += ",";
                    first = false;
                    out += sio_canonical(item);
                }
            }
            return out + "]";
        }
        case sio_tag_map: {
            std::vector<std::string> pairs;
            if (const sdata_map* m = v.get_map())
                for (const auto& e : m->entries()) pairs.push_back(sio_canonical(e.first) + "=" + sio_canonical(e.second));
            // Pairs are sorted as whole "key=value" texts, so two maps with the same entries in
            // any order give the same text.
            std::sort(pairs.begin(), pairs.end());
            std::string out = "map{";
            for (std::size_t i = 0; i < pairs.size(); ++i) out += (i ? "," : "") + pairs[i];
            return out + "}";
        }
    }
    return "?";
}

}  // namespace test_support
