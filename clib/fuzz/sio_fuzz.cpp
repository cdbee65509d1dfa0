// libFuzzer target for the sio value reader: plain and lazy reads of
// arbitrary bytes must fail cleanly or produce values that write and read
// back to the same size, with no crash, leak or unbounded allocation.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "clib/sio/sdata_map.h"
#include "clib/sio/sio_data.h"
#include "clib/sio/sio_list.h"
#include "clib/stream/mem_stream.h"
#include "fuzz_support.h"

using namespace clib;

namespace {

using fuzz::check;

// A value that reads must write, and what it writes must read back and
// write again to the same number of bytes (map order may differ).
void round_trip(const sio_data& v) {
    somem_stream out;
    check(sio_data_write(v, &out) == 1);
    simem_stream back(out.get_data(), out.get_size());
    sio_data again;
    check(sio_data_read(again, &back) == 1);
    check(back.get_remain_size() == 0);
    somem_stream out2;
    check(sio_data_write(again, &out2) == 1);
    check(out2.get_size() == out.get_size());
}

// Walks every lazy reader inside a value without recursion.
void drain(const sio_data_buf& top) {
    std::vector<sio_data_buf> pending{top};
    std::size_t budget = 100000;
    while (!pending.empty() && budget-- > 0) {
        sio_data_buf v = pending.back();
        pending.pop_back();
        sio_data_buf key, item;
        if (sio_list_reader* l = v.get_list_reader()) {
            while (l->next(item)) pending.push_back(item);
        } else if (sdata_map_reader* m = v.get_map_reader()) {
            while (m->next(key, item)) pending.push_back(item);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 20)) return 0;
    const auto n = static_cast<std::uint32_t>(size);

    simem_stream plain(data, n);
    for (int i = 0; i < 64 && plain.get_remain_size() > 0; ++i) {
        sio_data v;
        if (!sio_data_read(v, &plain)) break;
        round_trip(v);
    }

    simem_stream lazy(data, n);
    for (int i = 0; i < 64 && lazy.get_remain_size() > 0; ++i) {
        sio_data_buf v;
        if (!sio_data_read(v, &lazy)) break;
        drain(v);
    }

    // The blobs on their own, as map and list holders read them.
    simem_stream map_stream(data, n);
    sdata_map* m = sdata_map::create();
    if (m->read(&map_stream)) round_trip(sio_data(m));
    m->del_ref();

    simem_stream list_stream(data, n);
    sio_list* l = sio_list::create();
    if (l->read(&list_stream)) round_trip(sio_data(l));
    l->del_ref();
    return 0;
}
