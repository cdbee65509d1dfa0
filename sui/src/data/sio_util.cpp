/*
 * Implements the lookups declared in sio_util.h: finding a map value by numeric id, turning a map
 * value into a pair reader, and flattening a list value into items.
 */
#include "sio_util.h"

#include "clib/stream/mem_stream.h"

namespace sui {
namespace detail {
namespace {

// A memory stream that lends nothing, so a reader made from it keeps a copy.
class copying_stream : public clib::simem_stream {
public:
    using clib::simem_stream::simem_stream;
    // The input stream is a local that dies when pair_reader returns, so the reader built on it
    // must not borrow its bytes.
    const std::uint8_t* get_read_ptr(std::uint32_t) override { return nullptr; }
};

}  // namespace

// Linear scan that skips keys of non-integer type, so a key stored as a uchar 5 still matches id
// 5.
const clib::sio_data* find_id(const clib::sdata_map* map, unsigned id) {
    if (!map) return nullptr;
    for (const auto& pair : map->entries())
        if (is_integer(pair.first) && pair.first.to_int64() == static_cast<std::int64_t>(id)) return &pair.second;
    return nullptr;
}

// Tries the buffer's own lazy reader first, then a map that is itself a reader, and only then
// encodes the pairs again.
clib::ref_ptr<clib::sdata_map_reader> pair_reader(const clib::sio_data& value) {
    if (!is_map(value)) return {};
    if (auto* buf = dynamic_cast<const clib::sio_data_buf*>(&value))
        if (clib::sdata_map_reader* reader = buf->get_map_reader()) return clib::ref_ptr<clib::sdata_map_reader>::share(reader);
    if (auto* reader = dynamic_cast<clib::sdata_map_reader*>(value.get_map()))
        return clib::ref_ptr<clib::sdata_map_reader>::share(reader);
    // An eager map: encode its pairs and read them back as a reader that
    // owns its bytes.
    clib::somem_stream out;
    if (!value.get_map()->write(&out)) return {};
    copying_stream in(out.get_size());
    if (out.get_size() && in.get_buffer()) std::memcpy(in.get_buffer(), out.get_data(), out.get_size());
    auto reader = clib::ref_ptr<clib::sdata_map_reader>::adopt(clib::sdata_map_reader::create());
    if (!reader->read(&in)) return {};
    return reader;
}

std::vector<clib::sio_data_buf> list_items(const clib::sio_data& value) {
    std::vector<clib::sio_data_buf> items;
    if (!is_list(value)) return items;
    clib::sio_list* list = value.get_list();
    if (auto* reader = dynamic_cast<clib::sio_list_reader*>(list)) {
        clib::sio_data_buf item;
        while (reader->get_index() < reader->get_count() && reader->next(item)) items.push_back(item);
        return items;
    }
    for (const clib::sio_data& v : list->values()) items.emplace_back(v);
    return items;
}

}  // namespace detail
}  // namespace sui
