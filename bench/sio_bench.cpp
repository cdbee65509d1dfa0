// Encode and decode speed of a realistic sio message body: 20 fields of
// integers, floats and strings, one of them a list of 50 small maps (an
// inventory), beside a plain memcpy of the same bytes in the same run.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "clib/sio/sdata_map.h"
#include "clib/sio/sio_data.h"
#include "clib/sio/sio_list.h"
#include "clib/stream/mem_stream.h"

using namespace clib;

namespace {

// Builds one inventory map under keys 1 to 4: an id that grows by 37 per item (item 2 gives
// 100074), a count cycling through 1..20, a name, and a flag that is true for every third item.
// The del_ref releases the reference create() gave, leaving the map to d.
sio_data inventory_item(int i) {
    sdata_map* m = sdata_map::create();
    m->add(1, sio_data(static_cast<unsigned>(100000 + i * 37)));
    m->add(2, sio_data(static_cast<unsigned short>(i % 20 + 1)));
    m->add(3, sio_data("item_name_" + std::to_string(i)));
    m->add(4, sio_data(i % 3 == 0));
    sio_data d(m);
    m->del_ref();
    return d;
}

// The 50 item maps go into one list, which becomes field 16 (the inventory); del_ref hands the
// list to `list` the same way. The message has 20 fields, and both decoders read exactly 20
// values, so a field added here must also change their loop counts.
std::vector<sio_data> make_message() {
    sio_list* items = sio_list::create();
    for (int i = 0; i < 50; ++i) items->add(inventory_item(i));
    sio_data list(items);
    items->del_ref();
    return {
        sio_data(123456),                        // player id
        sio_data(0x80000003u),                   // flags
        sio_data("Wanderer_77"),                 // name
        sio_data("Order of the Silver Lantern"), // guild
        sio_data(short(58)),                     // level
        sio_data(static_cast<unsigned char>(3)), // class
        sio_data::make_int64(9876543210ll),      // experience
        sio_data(true),                          // online
        sio_data(1024.5f),                       // x
        sio_data(-311.25f),                      // y
        sio_data(1765699200.125),                // timestamp
        sio_data(250000u),                       // gold
        sio_data("Travelling the eastern roads; trading herbs and ore for a fair price."),
        sio_data(4800),                                // hp
        sio_data(1200),                                // mp
        sio_data(static_cast<unsigned short>(100)),    // stamina
        list,                                          // inventory
        sio_data::make_uint64(1765699200123ull),       // server time
        sio_data("world-3"),                           // channel
        sio_data::make_long(-1),                       // last error
    };
}

// Writes each field in order into a growing memory stream, then copies the stream's bytes out into
// a string.
std::string encode(const std::vector<sio_data>& fields) {
    somem_stream out;
    for (const auto& f : fields) sio_data_write(f, &out);
    return std::string(reinterpret_cast<const char*>(out.get_data()), out.get_size());
}

// Built on the first call only (a function-local static) and shared by every benchmark in the run.
const std::vector<sio_data>& message() {
    static const std::vector<sio_data> m = make_message();
    return m;
}

// Encoded once from message(); the memcpy baseline and both decoders all work on these same bytes.
const std::string& message_bytes() {
    static const std::string b = encode(message());
    return b;
}

// Copies exactly as many bytes as the encoded message, giving a floor to set the codec rates
// against; ClobberMemory keeps the copy from being optimised away.
void BM_Memcpy(benchmark::State& state) {
    const std::string& src = message_bytes();
    std::vector<char> dst(src.size());
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), src.size());
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(src.size()));
}
BENCHMARK(BM_Memcpy);

// Values already built (maps in hash tables) written into a fresh stream.
void BM_SioEncode(benchmark::State& state) {
    // Only the writing is timed, because the values were built beforehand.
    const auto& fields = message();
    std::size_t size = 0;
    for (auto _ : state) {
        // A fresh stream on each iteration, so the stream's buffer growth is part of the cost.
        somem_stream out;
        for (const auto& f : fields) sio_data_write(f, &out);
        // Each iteration writes the same message, so the last size serves both the
        // bytes-per-second figure and the bytes counter.
        size = out.get_size();
        benchmark::DoNotOptimize(out.get_data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(size));
    state.counters["bytes"] = double(size);
}
BENCHMARK(BM_SioEncode);

// The inventory built with the streaming writers as a sender would, then
// the whole body written.
void BM_SioEncodeWithWriters(benchmark::State& state) {
    const auto& fields = message();
    std::size_t size = 0;
    for (auto _ : state) {
        // Unlike BM_SioEncode, the 50 maps and the list are rebuilt inside the timed loop, so the
        // building is counted too.
        sio_list_writer* items = sio_list_writer::create();
        for (int i = 0; i < 50; ++i) {
            sdata_map_writer* m = sdata_map_writer::create();
            m->add(1, sio_data(static_cast<unsigned>(100000 + i * 37)));
            m->add(2, sio_data(static_cast<unsigned short>(i % 20 + 1)));
            m->add(3, sio_data("item_name_" + std::to_string(i)));
            m->add(4, sio_data(i % 3 == 0));
            // The writer is added as an sdata_map; the del_ref that follows drops the reference
            // create() gave.
            items->add(sio_data(static_cast<sdata_map*>(m)));
            m->del_ref();
        }
        somem_stream out;
        for (std::size_t f = 0; f < fields.size(); ++f) {
            // Index 16 is where make_message places the inventory; the other 19 fields come from
            // the prebuilt message. If the fields are reordered, this index must follow.
            if (f == 16)
                sio_data_write(sio_data(static_cast<sio_list*>(items)), &out);
            else
                sio_data_write(fields[f], &out);
        }
        items->del_ref();
        size = out.get_size();
        benchmark::DoNotOptimize(out.get_data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(size));
}
BENCHMARK(BM_SioEncodeWithWriters);

// Full decode: every map into its hash table.
void BM_SioDecode(benchmark::State& state) {
    const std::string& bytes = message_bytes();
    for (auto _ : state) {
        simem_stream in(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
        // 20 is the field count of make_message.
        for (int f = 0; f < 20; ++f) {
            sio_data v;
            if (!sio_data_read(v, &in)) state.SkipWithError("decode failed");
            benchmark::DoNotOptimize(v.get_raw());
        }
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes.size()));
}
BENCHMARK(BM_SioDecode);

// Lazy decode: lists and maps borrowed in place, every pair visited once.
void BM_SioDecodeLazy(benchmark::State& state) {
    const std::string& bytes = message_bytes();
    for (auto _ : state) {
        simem_stream in(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
        for (int f = 0; f < 20; ++f) {
            sio_data_buf v;
            if (!sio_data_read(v, &in)) state.SkipWithError("decode failed");
            // Only the inventory field yields a list reader; the scalar and string fields are read
            // and then left alone.
            if (sio_list_reader* items = v.get_list_reader()) {
                sio_data_buf item;
                while (items->next(item)) {
                    sio_data key, value;
                    // Items that are not maps are passed over; for each map, its four pairs are
                    // walked once.
                    if (sdata_map_reader* m = item.get_map_reader())
                        while (m->next(key, value)) benchmark::DoNotOptimize(value.get_raw());
                }
            }
        }
    }
    // The byte count is the whole message, even though only the inventory's pairs are visited.
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes.size()));
}
BENCHMARK(BM_SioDecodeLazy);

}  // namespace

BENCHMARK_MAIN();
