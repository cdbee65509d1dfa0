// The sio codec beside a mature binary codec (msgpack-c): the same logical
// message (20 fields of integers, floats and strings, one a list of 50 small
// maps keyed by integers) encoded and decoded by both, in alternated rounds
// within one run (see compare). Each benchmark reports both throughputs (MB/s
// of each codec's own bytes, medians of the rounds) and `ratio`: our messages
// per second over msgpack's (the same logical message; the sio bytes are
// more), the median of the rounds' ratios.
//   encode: both sides write the same message from data made beforehand
//           (the sio values, msgpack's numbers, texts and item names) into a
//           fresh growing buffer;
//   build:  what a sender does per message: sio builds the values (the 50
//           maps, their 200 pairs, the list and the strings) from the plain
//           numbers and texts and then writes them, against msgpack packing
//           from the same plain data;
//   build_writers: the same with the streaming writers (each map and the
//           list encoded as its pairs are added), the way message bodies
//           are built from script arguments;
//   decode: sio full decode (maps hashed) against msgpack's unpack into a
//           zone-allocated object tree;
//   lazy:   sio lazy decode (lists and maps read in place, every pair
//           visited) against the same msgpack unpack with every pair visited.
#include <benchmark/benchmark.h>
#include <msgpack.h>

#include <sched.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "clib/sio/sdata_map.h"
#include "clib/sio/sio_data.h"
#include "clib/sio/sio_list.h"
#include "clib/stream/mem_stream.h"

using namespace clib;

namespace {

constexpr int kItems = 50;
constexpr int kFields = 20;

// ---- the message, as sio values ----------------------------------------------

// The item names are made once and shared by both sides, so that neither
// side's timed loop builds strings the other does not.
const std::vector<std::string>& item_names() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> v;
        for (int i = 0; i < kItems; ++i) v.push_back("item_name_" + std::to_string(i));
        return v;
    }();
    return names;
}
const char* const kTexts[] = {"Wanderer_77", "Order of the Silver Lantern",
                              "Travelling the eastern roads; trading herbs and ore for a fair price.", "world-3"};

// The 50 item maps in a list, built with the given list and map types
// (the plain holders, or the streaming writers).
template <class List, class Map>
sio_data item_list() {
    List* items = List::create();
    for (int i = 0; i < kItems; ++i) {
        Map* m = Map::create();
        m->add(1, sio_data(static_cast<unsigned>(100000 + i * 37)));
        m->add(2, sio_data(static_cast<unsigned short>(i % 20 + 1)));
        m->add(3, sio_data(item_names()[i]));
        m->add(4, sio_data(i % 3 == 0));
        // The list's value takes over the reference create() gave.
        items->add(sio_data::adopt(static_cast<sdata_map*>(m)));
    }
    return sio_data::adopt(static_cast<sio_list*>(items));
}

template <class List = sio_list, class Map = sdata_map>
std::vector<sio_data> sio_message() {
    const sio_data list = item_list<List, Map>();
    return {sio_data(123456),          sio_data(0x80000003u),
            sio_data(kTexts[0]),       sio_data(kTexts[1]),
            sio_data(short(58)),       sio_data(static_cast<unsigned char>(3)),
            sio_data::make_int64(9876543210ll), sio_data(true),
            sio_data(1024.5f),         sio_data(-311.25f),
            sio_data(1765699200.125),  sio_data(250000u),
            sio_data(kTexts[2]),       sio_data(4800),
            sio_data(1200),            sio_data(static_cast<unsigned short>(100)),
            list,                      sio_data::make_uint64(1765699200123ull),
            sio_data(kTexts[3]),       sio_data::make_long(-1)};
}

// ---- the same message, packed by msgpack-c ------------------------------------

void pack_text(msgpack_packer* pk, const std::string& s) {
    msgpack_pack_str(pk, s.size());
    msgpack_pack_str_body(pk, s.data(), s.size());
}

void pack_message(msgpack_packer* pk) {
    msgpack_pack_int32(pk, 123456);
    msgpack_pack_uint32(pk, 0x80000003u);
    pack_text(pk, kTexts[0]);
    pack_text(pk, kTexts[1]);
    msgpack_pack_short(pk, 58);
    msgpack_pack_uint8(pk, 3);
    msgpack_pack_int64(pk, 9876543210ll);
    msgpack_pack_true(pk);
    msgpack_pack_float(pk, 1024.5f);
    msgpack_pack_float(pk, -311.25f);
    msgpack_pack_double(pk, 1765699200.125);
    msgpack_pack_uint32(pk, 250000u);
    pack_text(pk, kTexts[2]);
    msgpack_pack_int32(pk, 4800);
    msgpack_pack_int32(pk, 1200);
    msgpack_pack_uint16(pk, 100);
    msgpack_pack_array(pk, kItems);
    for (int i = 0; i < kItems; ++i) {
        msgpack_pack_map(pk, 4);
        msgpack_pack_int32(pk, 1);
        msgpack_pack_uint32(pk, static_cast<unsigned>(100000 + i * 37));
        msgpack_pack_int32(pk, 2);
        msgpack_pack_uint16(pk, static_cast<unsigned short>(i % 20 + 1));
        msgpack_pack_int32(pk, 3);
        pack_text(pk, item_names()[i]);
        msgpack_pack_int32(pk, 4);
        if (i % 3 == 0)
            msgpack_pack_true(pk);
        else
            msgpack_pack_false(pk);
    }
    msgpack_pack_uint64(pk, 1765699200123ull);
    pack_text(pk, kTexts[3]);
    msgpack_pack_int32(pk, -1);
}

// ---- one round of each side -----------------------------------------------------

struct Sides {
    std::vector<sio_data> values = sio_message();
    std::string sio_bytes;
    std::string msgpack_bytes;
    Sides() {
        somem_stream out;
        for (const auto& v : values) sio_data_write(v, &out);
        sio_bytes.assign(reinterpret_cast<const char*>(out.get_data()), out.get_size());
        msgpack_sbuffer buf;
        msgpack_sbuffer_init(&buf);
        msgpack_packer pk;
        msgpack_packer_init(&pk, &buf, msgpack_sbuffer_write);
        pack_message(&pk);
        msgpack_bytes.assign(buf.data, buf.size);
        msgpack_sbuffer_destroy(&buf);
    }
};

const Sides& sides() {
    static const Sides s;
    return s;
}

// Builds the message's values and writes them, one message per call.
template <class List, class Map>
bool sio_build_encode(const Sides& s) {
    somem_stream out;
    for (const auto& v : sio_message<List, Map>())
        if (!sio_data_write(v, &out)) return false;
    benchmark::DoNotOptimize(out.get_data());
    return out.get_size() == s.sio_bytes.size();
}

bool sio_encode(const Sides& s) {
    somem_stream out;
    for (const auto& v : s.values)
        if (!sio_data_write(v, &out)) return false;
    benchmark::DoNotOptimize(out.get_data());
    return out.get_size() == s.sio_bytes.size();
}

bool msgpack_encode(const Sides& s) {
    msgpack_sbuffer buf;
    msgpack_sbuffer_init(&buf);
    msgpack_packer pk;
    msgpack_packer_init(&pk, &buf, msgpack_sbuffer_write);
    pack_message(&pk);
    benchmark::DoNotOptimize(buf.data);
    const bool ok = buf.size == s.msgpack_bytes.size();
    msgpack_sbuffer_destroy(&buf);
    return ok;
}

bool sio_decode(const Sides& s) {
    simem_stream in(s.sio_bytes.data(), static_cast<std::uint32_t>(s.sio_bytes.size()));
    for (int f = 0; f < kFields; ++f) {
        sio_data v;
        if (!sio_data_read(v, &in)) return false;
        benchmark::DoNotOptimize(v.get_raw());
    }
    return true;
}

bool sio_decode_lazy(const Sides& s) {
    simem_stream in(s.sio_bytes.data(), static_cast<std::uint32_t>(s.sio_bytes.size()));
    for (int f = 0; f < kFields; ++f) {
        sio_data_buf v;
        if (!sio_data_read(v, &in)) return false;
        if (sio_list_reader* items = v.get_list_reader()) {
            sio_data_buf item;
            while (items->next(item)) {
                sio_data key, value;
                if (sdata_map_reader* m = item.get_map_reader())
                    while (m->next(key, value)) benchmark::DoNotOptimize(value.get_raw());
            }
        }
    }
    return true;
}

bool msgpack_decode(const Sides& s, bool visit) {
    msgpack_unpacked result;
    msgpack_unpacked_init(&result);
    std::size_t off = 0;
    int fields = 0;
    while (msgpack_unpack_next(&result, s.msgpack_bytes.data(), s.msgpack_bytes.size(), &off) ==
           MSGPACK_UNPACK_SUCCESS) {
        ++fields;
        const msgpack_object& o = result.data;
        benchmark::DoNotOptimize(o.via.u64);
        if (visit && o.type == MSGPACK_OBJECT_ARRAY)
            for (std::uint32_t i = 0; i < o.via.array.size; ++i) {
                const msgpack_object& item = o.via.array.ptr[i];
                if (item.type != MSGPACK_OBJECT_MAP) continue;
                for (std::uint32_t k = 0; k < item.via.map.size; ++k)
                    benchmark::DoNotOptimize(item.via.map.ptr[k].val.via.u64);
            }
    }
    msgpack_unpacked_destroy(&result);
    return fields == kFields;
}

// Alternated rounds of `ours` and `theirs` (each round a batch of calls);
// medians of each side's throughput and their ratio as counters.
// This thread's processor time in seconds: time spent preempted by other
// programs is not counted.
double thread_seconds() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// The processors this thread may run on, in order; empty where that cannot
// be asked.
std::vector<int> allowed_cpus() {
    std::vector<int> cpus;
#ifdef __linux__
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        for (int c = 0; c < CPU_SETSIZE; ++c)
            if (CPU_ISSET(c, &set)) cpus.push_back(c);
#endif
    return cpus;
}

// Keeps the thread on one processor while it lives; the thread's former
// affinity comes back afterwards.
class pinned_to {
public:
    explicit pinned_to(int cpu) {
#ifdef __linux__
        CPU_ZERO(&old_);
        if (cpu < 0 || sched_getaffinity(0, sizeof old_, &old_) != 0) return;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        pinned_ = sched_setaffinity(0, sizeof one, &one) == 0;
#else
        (void)cpu;
#endif
    }
    ~pinned_to() {
#ifdef __linux__
        if (pinned_) sched_setaffinity(0, sizeof old_, &old_);
#endif
    }
    pinned_to(const pinned_to&) = delete;
    pinned_to& operator=(const pinned_to&) = delete;

private:
#ifdef __linux__
    cpu_set_t old_;
#endif
    bool pinned_ = false;
};

// A chain of steps each of which reloads what the step before stored; its
// thread time tells how fast this processor forwards a store to a load at
// the moment (see compare).
double calibration_seconds() {
    const double t0 = thread_seconds();
    volatile std::uint64_t chain = 0;
    for (std::uint64_t i = 0; i < 100000; ++i) chain = chain + i * 3;
    return thread_seconds() - t0;
}

// Rounds of `ours` then `theirs` (a batch of calls each), both on the same
// processor, the rounds going through every processor the process may use
// (twice, at least 16 rounds). Each batch is timed in the thread's
// processor time, so preemption by other programs is not counted.
//
// On this shared machine some processors forward stores to loads three
// times slower than others, for seconds at a time (it follows the physical
// core: a neighbour there, speculation settings of the host), and the two
// codecs do not slow alike: sio's decode loops lose about half their speed,
// msgpack's unpacker, bound by stores its loads cannot take forwarded
// anyway, about 15%. A process left on one processor measured that
// processor (a third of the runs showed a "slow mode"), and a mix of
// processors measures the mix. So each round is bracketed by a calibration
// (calibration_seconds) and only the rounds that ran at full speed count:
// those whose slower calibration is within 50% of the fastest one seen.
// Counters: both codecs' throughputs and `ratio` (sio messages per second
// over msgpack's), medians of the counted rounds; `full_speed_rounds` of
// `rounds`.
template <class Ours, class Theirs>
void compare(benchmark::State& state, std::size_t ourBytes, std::size_t theirBytes, Ours ours, Theirs theirs) {
    constexpr int kBatch = 2000;
    std::vector<int> cpus = allowed_cpus();
    if (cpus.empty()) cpus.push_back(-1);  // stay where the system puts us
    const int rounds = std::max<int>(16, 2 * static_cast<int>(cpus.size()));
    struct round {
        double ours, theirs, calibration;
    };
    std::vector<round> done;
    for (auto _ : state) {
        for (int r = 0; r < rounds; ++r) {
            pinned_to here(cpus[static_cast<std::size_t>(r) % cpus.size()]);
            // One untimed call each: the caches of the processor just moved to.
            if (!ours() || !theirs()) {
                state.SkipWithError("a side failed");
                return;
            }
            const double before = calibration_seconds();
            const double t0 = thread_seconds();
            for (int i = 0; i < kBatch; ++i)
                if (!ours()) {
                    state.SkipWithError("sio side failed");
                    return;
                }
            const double t1 = thread_seconds();
            for (int i = 0; i < kBatch; ++i)
                if (!theirs()) {
                    state.SkipWithError("msgpack side failed");
                    return;
                }
            const double t2 = thread_seconds();
            const double after = calibration_seconds();
            done.push_back({t1 - t0, t2 - t1, std::max(before, after)});
        }
    }
    double fastest = done.front().calibration;
    for (const round& r : done) fastest = std::min(fastest, r.calibration);
    std::vector<double> ourRates, theirRates, ratios;
    for (const round& r : done) {
        if (r.calibration > fastest * 1.5) continue;
        ourRates.push_back(double(ourBytes) * kBatch / r.ours / 1e6);
        theirRates.push_back(double(theirBytes) * kBatch / r.theirs / 1e6);
        ratios.push_back(r.theirs / r.ours);
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    state.counters["sio_MBps"] = median(ourRates);
    state.counters["msgpack_MBps"] = median(theirRates);
    state.counters["ratio"] = median(ratios);
    state.counters["full_speed_rounds"] = double(ratios.size());
    state.counters["rounds"] = double(done.size());
    state.counters["sio_bytes"] = double(ourBytes);
    state.counters["msgpack_bytes"] = double(theirBytes);
}

void BM_Encode(benchmark::State& state) {
    const Sides& s = sides();
    compare(
        state, s.sio_bytes.size(), s.msgpack_bytes.size(), [&] { return sio_encode(s); },
        [&] { return msgpack_encode(s); });
}

void BM_BuildEncode(benchmark::State& state) {
    const Sides& s = sides();
    compare(
        state, s.sio_bytes.size(), s.msgpack_bytes.size(), [&] { return sio_build_encode<sio_list, sdata_map>(s); },
        [&] { return msgpack_encode(s); });
}

void BM_BuildEncodeWriters(benchmark::State& state) {
    const Sides& s = sides();
    compare(
        state, s.sio_bytes.size(), s.msgpack_bytes.size(),
        [&] { return sio_build_encode<sio_list_writer, sdata_map_writer>(s); }, [&] { return msgpack_encode(s); });
}

void BM_Decode(benchmark::State& state) {
    const Sides& s = sides();
    compare(
        state, s.sio_bytes.size(), s.msgpack_bytes.size(), [&] { return sio_decode(s); },
        [&] { return msgpack_decode(s, false); });
}

void BM_DecodeLazy(benchmark::State& state) {
    const Sides& s = sides();
    compare(
        state, s.sio_bytes.size(), s.msgpack_bytes.size(), [&] { return sio_decode_lazy(s); },
        [&] { return msgpack_decode(s, true); });
}

}  // namespace

BENCHMARK(BM_Encode)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildEncode)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildEncodeWriters)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Decode)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeLazy)->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
