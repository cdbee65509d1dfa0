// libFuzzer target for map reading: a map blob read whole, read lazily
// pair by pair and looked up with every typed getter must agree. Each pair
// the lazy reader yields is found in the whole map (unless it is NaN or an
// object, which compare by holder), the typed getters give
// the stored value's low bytes (0 for object values), and the pairs written
// again through the map writer read back to a map of the same size.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "clib/sio/sdata_map.h"
#include "clib/sio/sio_data.h"
#include "clib/stream/mem_stream.h"
#include "fuzz_support.h"

using namespace clib;

namespace {

using fuzz::check;

template <class T>
void typed(const sdata_map& m, const sio_data& key, const sio_data& stored) {
    T out{};
    check(m.get(key, out) == 1);
    const std::uint64_t raw = stored.is_object() ? 0 : stored.get_raw();
    T expected;
    std::memcpy(&expected, &raw, sizeof expected);
    check(std::memcmp(&out, &expected, sizeof out) == 0);
}

// Keys a lookup can find again: not NaN (never equal to itself), not a
// bytes, map or list value (those compare by holder).
bool findable(const sio_data& key) {
    switch (key.get_tag()) {
    case sio_tag_float: return key.get_float() == key.get_float();
    case sio_tag_double: return key.get_double() == key.get_double();
    case sio_tag_bytes:
    case sio_tag_map:
    case sio_tag_list: return false;
    default: return true;
    }
}

void lookups(const sdata_map& m, const sio_data& key) {
    if (!findable(key)) return;
    sio_data stored;
    check(m.get(key, stored) == 1);
    std::string text;
    check(m.get(key, text) == 1);
    check(text == stored.get_string());
    bool b = false;
    check(m.get(key, b) == 1);
    check(b == (!stored.is_object() && (stored.get_raw() & 0xFF) != 0));
    typed<char>(m, key, stored);
    typed<unsigned char>(m, key, stored);
    typed<short>(m, key, stored);
    typed<unsigned short>(m, key, stored);
    typed<int>(m, key, stored);
    typed<unsigned int>(m, key, stored);
    typed<float>(m, key, stored);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 20)) return 0;
    const auto n = static_cast<std::uint32_t>(size);

    simem_stream whole_in(data, n);
    sdata_map* whole = sdata_map::create();
    const bool whole_ok = whole->read(&whole_in) == 1;

    simem_stream lazy_in(data, n);
    sdata_map_reader* lazy = sdata_map_reader::create();
    sdata_map_writer* writer = sdata_map_writer::create();
    if (lazy->read(&lazy_in)) {
        sio_data key, value;
        std::uint32_t pairs = 0;
        while (lazy->next(key, value)) {
            ++pairs;
            check(pairs <= lazy->get_count());
            if (whole_ok) lookups(*whole, key);
            writer->add(key, value);
        }
        if (whole_ok) {
            check(pairs == lazy->get_count());
            check(whole_in.tell() == lazy_in.tell());
        }
    } else {
        check(!whole_ok);
    }
    if (whole_ok) {
        // The pairs written again read back to the same distinct keys.
        somem_stream out;
        check(writer->write(&out) == 1);
        simem_stream back(out.get_data(), out.get_size());
        sdata_map* again = sdata_map::create();
        check(again->read(&back) == 1);
        check(again->size() == whole->size());
        again->del_ref();
    }
    writer->del_ref();
    lazy->del_ref();
    whole->del_ref();
    return 0;
}
