// The scripts' data modules: Lua values to sio and back (gbuff.write_sio and
// read_sio) on a 1,000-entry nested table, beside the library's own sio
// writer and reader on the same data in the same run; and typed writes of
// 1 MiB through the file object, from C++ and from a script.
//
// Each entry is {id = i, name = "item<i>", flag = <bool>, pos = {x = ..., y = ...}}
// under the number key i: 14 sio values per entry (counted as items).
#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "bindings/modules.h"
#include "bindings/sio_values.h"
#include "clib/file/paths.h"
#include "clib/file/script_file.h"
#include "clib/script/script_engine.h"
#include "clib/sio/sdata_map.h"
#include "clib/sio/sio_data.h"
#include "clib/stream/mem_stream.h"

namespace {

constexpr int entries = 1000;
constexpr int values_per_entry = 14;

const char* const make_data =
    "data = {}\n"
    "for i = 1, 1000 do\n"
    "  data[i] = {id = i, name = 'item' .. i, flag = i % 2 == 0, pos = {x = i * 0.5, y = -i}}\n"
    "end\n";

// The same data as sio values: numbers are doubles, as write_sio makes them.
clib::sio_data make_sio_data() {
    clib::sdata_map* top = clib::sdata_map::create();
    for (int i = 1; i <= entries; ++i) {
        clib::sdata_map* pos = clib::sdata_map::create();
        pos->add("x", clib::sio_data(i * 0.5));
        pos->add("y", clib::sio_data(static_cast<double>(-i)));
        clib::sdata_map* entry = clib::sdata_map::create();
        entry->add("id", clib::sio_data(static_cast<double>(i)));
        entry->add("name", clib::sio_data("item" + std::to_string(i)));
        entry->add("flag", clib::sio_data(i % 2 == 0));
        entry->add("pos", clib::sio_data(pos));
        top->add(clib::sio_data(static_cast<double>(i)), clib::sio_data(entry));
        pos->del_ref();
        entry->del_ref();
    }
    clib::sio_data out(top);
    top->del_ref();
    return out;
}

// A Lua state with gbuff and gfile open, the data table in global data and
// a write root of its own.
struct lua_data {
    lua_data() {
        char pattern[] = "/tmp/script-data-bench-XXXXXX";
        root = ::mkdtemp(pattern);
        root += "/";
        clib::set_write_path(root.c_str());
        engine.add_open_func(luaopen_gbuff);
        engine.add_open_func(luaopen_gfile);
        engine.start();
        engine.run_buffer("data", make_data, static_cast<int>(std::strlen(make_data)));
    }
    ~lua_data() { std::filesystem::remove_all(root); }

    lua_State* L() { return engine.get_state(); }

    std::string root;
    clib::script_engine engine;
};

void set_items(benchmark::State& state) {
    state.SetItemsProcessed(state.iterations() * (entries * values_per_entry + 1));
}

void BM_LuaToSio(benchmark::State& state) {
    lua_data lua;
    lua_State* L = lua.L();
    lua_getglobal(L, "data");
    for (auto _ : state) {
        clib::somem_stream out;
        if (bindings::write_sio_values(L, -1, -1, out) != bindings::sio_write_status::ok)
            state.SkipWithError("write failed");
        benchmark::DoNotOptimize(out.get_data());
    }
    lua_pop(L, 1);
    set_items(state);
}
BENCHMARK(BM_LuaToSio);

void BM_SioWriterSameData(benchmark::State& state) {
    const clib::sio_data data = make_sio_data();
    for (auto _ : state) {
        clib::somem_stream out;
        clib::sio_data_write(data, &out);
        benchmark::DoNotOptimize(out.get_data());
    }
    set_items(state);
}
BENCHMARK(BM_SioWriterSameData);

void BM_SioIntoScript(benchmark::State& state) {
    lua_data lua;
    lua_State* L = lua.L();
    clib::somem_stream bytes;
    lua_getglobal(L, "data");
    bindings::write_sio_values(L, -1, -1, bytes);
    lua_pop(L, 1);
    for (auto _ : state) {
        clib::simem_stream in(bytes.get_data(), bytes.get_size());
        if (bindings::push_sio_values(L, in, 1) != 1) state.SkipWithError("read failed");
        lua_pop(L, 1);
    }
    set_items(state);
}
BENCHMARK(BM_SioIntoScript);

void BM_SioReaderSameData(benchmark::State& state) {
    clib::somem_stream bytes;
    clib::sio_data_write(make_sio_data(), &bytes);
    for (auto _ : state) {
        clib::simem_stream in(bytes.get_data(), bytes.get_size());
        clib::sio_data value;
        if (!clib::sio_data_read(value, &in)) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(value.get_map());
    }
    set_items(state);
}
BENCHMARK(BM_SioReaderSameData);

// The natives as scripts call them: a new buffer, write_sio, read_sio.
void BM_ScriptWriteReadSio(benchmark::State& state) {
    lua_data lua;
    const char* chunk = "return function() local b = gbuff.create() gbuff.write_sio(b, data) return gbuff.read_sio(b) end";
    luaL_loadstring(lua.L(), chunk);
    lua_call(lua.L(), 0, 1);
    for (auto _ : state) {
        lua_pushvalue(lua.L(), -1);
        lua_call(lua.L(), 0, 1);
        lua_pop(lua.L(), 1);
    }
    set_items(state);
}
BENCHMARK(BM_ScriptWriteReadSio);

constexpr int mib_ints = 1 << 18;  // 1 MiB of 4-byte values

void BM_FileTypedWritesCpp(benchmark::State& state) {
    lua_data lua;  // for the write root
    for (auto _ : state) {
        clib::file* f = clib::file::create();
        f->open("bench/typed.bin", "wb");
        for (int i = 0; i < mib_ints; ++i) f->write_int(i);
        f->close();
        f->del_ref();
    }
    state.SetBytesProcessed(state.iterations() * mib_ints * 4);
}
BENCHMARK(BM_FileTypedWritesCpp)->Unit(benchmark::kMillisecond);

void BM_FileTypedWritesScript(benchmark::State& state) {
    lua_data lua;
    const char* chunk =
        "return function() local f = gfile.create() f:open('bench/typed.bin', 'wb')\n"
        "for i = 0, 262143 do f:write_int(i) end f:close() end";
    luaL_loadstring(lua.L(), chunk);
    lua_call(lua.L(), 0, 1);
    for (auto _ : state) {
        lua_pushvalue(lua.L(), -1);
        lua_call(lua.L(), 0, 0);
    }
    state.SetBytesProcessed(state.iterations() * mib_ints * 4);
}
BENCHMARK(BM_FileTypedWritesScript)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
