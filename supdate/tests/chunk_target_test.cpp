// Chunks copied on the I/O thread as they arrive and chunks the main thread
// takes meet in one receive buffer: whatever the order, the file's bytes come
// out exact, chunks of another transfer or out of place never land, an
// offset sent twice leaves the chunk the main thread took, copies hold their
// packages only until taken, and nothing lands once the buffer was handed on.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "clib/net/npackage.h"
#include "clib/net/session.h"
#include "clib/sio/sio_data.h"
#include "clib/stream/mem_stream.h"
#include "supdate/chunk_target.h"
#include "supdate/nupdate.h"
#include "supdate/update.h"

namespace {

using supdate::chunk_target;

constexpr std::uint32_t chunk = 1000;
constexpr std::uint32_t chunks = 6;
constexpr std::uint32_t tid = 41;

std::vector<std::uint8_t> source() {
    std::vector<std::uint8_t> s(chunk * chunks);
    for (std::size_t i = 0; i < s.size(); ++i) s[i] = static_cast<std::uint8_t>(i * 7 + 3);
    return s;
}

supdate::update* receiving() {
    auto* u = new supdate::update();
    u->set_name("chunks/file");
    u->transfer_id = tid;
    return u;
}

std::string taken(supdate::update* u) {
    clib::smem_stream* b = u->take_buffer();
    std::string out = b ? std::string(reinterpret_cast<const char*>(b->get_data()), b->get_size()) : "";
    delete b;
    return out;
}

// Steps: 'a' the file info arms the buffer, 'i' the I/O thread offers chunk
// k, 'o' it offers chunk k of another transfer (bytes 'X'), 'd' it offers
// other bytes ('X') at chunk k's offset, n chunks long (the server sent that
// offset twice), 'm' the main thread takes chunk k.
struct step {
    char what;
    std::uint32_t k;
    std::uint32_t n = 1;
};

// Where two byte strings first differ, as text ("same" when they do not),
// so that a failure names a place instead of printing both.
std::string difference(const std::string& got, const std::vector<std::uint8_t>& want) {
    if (got.size() != want.size()) return "size " + std::to_string(got.size()) + " of " + std::to_string(want.size());
    for (std::size_t i = 0; i < got.size(); ++i)
        if (static_cast<std::uint8_t>(got[i]) != want[i]) return "byte " + std::to_string(i);
    return "same";
}

// A sequence of steps, and how many chunks the main thread must copy itself
// (the others it takes as the I/O thread copied them).
struct steps_case {
    const char* name;
    std::vector<step> steps;
    std::uint64_t main_copies;
};

// Runs each case on a fresh download: the file must come out exact.
void run_cases(const std::vector<steps_case>& cases) {
    const std::vector<std::uint8_t> src = source();
    const std::vector<std::uint8_t> other(chunk * chunks, 'X');
    chunk_target& target = chunk_target::instance();
    for (const steps_case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::uint64_t main_before = target.copied_by_main();
        supdate::update* u = receiving();
        for (const step& s : c.steps) {
            switch (s.what) {
            case 'a': u->begin_receive(chunk * chunks, ""); break;
            case 'i': target.offer(tid, s.k * chunk, src.data() + s.k * chunk, chunk); break;
            case 'o': target.offer(tid + 1, s.k * chunk, other.data(), chunk); break;
            case 'd': target.offer(tid, s.k * chunk, other.data(), s.n * chunk); break;
            case 'm': u->append(chunk, src.data() + s.k * chunk, ""); break;
            }
        }
        EXPECT_EQ(u->received, chunk * chunks);
        EXPECT_EQ(difference(taken(u), src), "same");
        EXPECT_EQ(target.copied_by_main() - main_before, c.main_copies);
        u->del_ref();
    }
}

TEST(ChunkTarget, BytesComeOutExactInAnyOrder) {
    std::vector<step> io_ahead{{'a', 0}};
    for (std::uint32_t k = 0; k < chunks; ++k) io_ahead.push_back({'i', k});
    for (std::uint32_t k = 0; k < chunks; ++k) io_ahead.push_back({'m', k});
    std::vector<step> main_only{{'a', 0}};
    for (std::uint32_t k = 0; k < chunks; ++k) main_only.push_back({'m', k});
    run_cases({
        {"the I/O thread ahead by the whole file", io_ahead, 0},
        {"the main thread alone", main_only, chunks},
        // Chunks that came before the file info are not copied; the I/O
        // thread takes over once the main thread has caught up.
        {"early chunks, then the I/O thread resumes",
         {{'i', 0}, {'i', 1}, {'a', 0}, {'i', 2}, {'m', 0}, {'m', 1}, {'m', 2}, {'i', 3}, {'i', 4}, {'m', 3},
          {'i', 5}, {'m', 4}, {'m', 5}},
         3},
        {"chunks of another transfer and out of place never land",
         {{'a', 0}, {'o', 0}, {'i', 1}, {'i', 0}, {'o', 1}, {'m', 0}, {'m', 1}, {'i', 3}, {'i', 2}, {'o', 3},
          {'m', 2}, {'m', 3}, {'i', 4}, {'i', 5}, {'m', 4}, {'m', 5}},
         2},
    });
}

// A server that sends one offset twice with other bytes: the main thread
// takes the first chunk at each offset, and the file holds exactly the
// chunks it took, whichever of the two the I/O thread copied. (The file's
// check then decides whether they were right.)
TEST(ChunkTarget, AnOffsetSentTwiceLeavesTheChunkTakenInPlace) {
    auto then_rest = [](std::vector<step> steps, std::uint32_t from) {
        for (std::uint32_t k = from; k < chunks; ++k) {
            steps.push_back({'i', k});
            steps.push_back({'m', k});
        }
        return steps;
    };
    run_cases({
        // Chunk 0 came with the file info, before the buffer was named: the
        // I/O thread passed it over, then copied the other bytes sent next.
        {"the first passed over, the second copied", then_rest({{'a', 0}, {'d', 0}, {'m', 0}}, 1), 1},
        // The other bytes also cover chunk 1's place, so chunk 1 (passed
        // over: not where the copies end) must not count them as its own.
        {"the second twice as long", then_rest({{'a', 0}, {'d', 0, 2}, {'i', 1}, {'m', 0}, {'m', 1}}, 2), 2},
        {"the first copied, the second refused", then_rest({{'a', 0}, {'i', 0}, {'d', 0}, {'m', 0}}, 1), 0},
        // Chunks 0 and 1 came before the buffer was named; once the main
        // thread took chunk 0 the copies go on from its end.
        {"a later offset, after the main thread caught up", then_rest({{'a', 0}, {'m', 0}, {'d', 1}, {'m', 1}}, 2),
         2},
    });
}

TEST(ChunkTarget, NothingLandsOnceTheBufferIsHandedOn) {
    const std::vector<std::uint8_t> src = source();
    supdate::update* u = receiving();
    u->begin_receive(chunk * chunks, "");
    ASSERT_TRUE(chunk_target::instance().offer(tid, 0, src.data(), chunk));
    u->append(chunk, src.data(), "");
    clib::smem_stream* b = u->take_buffer();
    ASSERT_NE(b, nullptr);
    const std::uint8_t marker = b->get_data()[chunk];
    // A late chunk of the same transfer, and the next one: the buffer is the
    // background write's now (or freed).
    std::vector<std::uint8_t> late(chunk, static_cast<std::uint8_t>(marker + 1));
    EXPECT_FALSE(chunk_target::instance().offer(tid, chunk, late.data(), chunk));
    EXPECT_EQ(b->get_data()[chunk], marker);
    EXPECT_EQ(chunk_target::instance().stored(), 0u);
    delete b;
    // A dropped download disarms too.
    u->begin_receive(chunk * chunks, "");
    u->drop_received();
    EXPECT_FALSE(chunk_target::instance().offer(tid, 0, src.data(), chunk));
    u->del_ref();
}

// The I/O thread and the main thread at once, as in a download: every byte
// exact (and, under ThreadSanitizer, no unguarded access).
TEST(ChunkTarget, BothThreadsAtOnce) {
    constexpr std::uint32_t many = 400;
    std::vector<std::uint8_t> src(chunk * many);
    for (std::size_t i = 0; i < src.size(); ++i) src[i] = static_cast<std::uint8_t>(i * 13 + i / 997);
    for (int round = 0; round < 5; ++round) {
        supdate::update* u = receiving();
        u->begin_receive(chunk * many, "");
        std::atomic<std::uint32_t> arrived{0};
        std::thread io([&] {
            for (std::uint32_t k = 0; k < many; ++k) {
                chunk_target::instance().offer(tid, k * chunk, src.data() + k * chunk, chunk);
                arrived.store(k + 1);
            }
        });
        // The main thread takes each chunk once it has arrived, as process()
        // delivers it.
        for (std::uint32_t k = 0; k < many; ++k) {
            while (arrived.load() <= k && round % 2 == 0) std::this_thread::yield();
            u->append(chunk, src.data() + k * chunk, "");
        }
        io.join();
        EXPECT_EQ(taken(u), std::string(src.begin(), src.end()));
        u->del_ref();
    }
}

// Packages as the wire brings them: the session's I/O thread offers each
// one, and the protocol hands its chunk to the main thread, which appends it
// when it continues the file (as the update manager does).
class quiet_session : public clib::session {
public:
    clib::npackage_header* new_header() override { return new clib::npackage_header(); }
    clib::npackage* new_package() override { return new clib::npackage(); }
    int send(clib::npackage*) override { return 1; }
};

class appending_module : public supdate::nupdate {
public:
    supdate::update* u = nullptr;
    bool on_file_data(clib::session*, clib::npackage*, std::uint32_t id, std::uint32_t offset, std::uint32_t length,
                      const std::uint8_t* bytes) override {
        if (id == u->transfer_id && offset == u->received) u->append(length, bytes, "");
        return true;
    }
    bool on_error_info(clib::session*, clib::npackage*, const std::string&, const std::string&) override { return true; }
    bool on_op_version(clib::session*, clib::npackage*, std::uint32_t, std::uint32_t) override { return true; }
    bool on_op_list(clib::session*, clib::npackage*, const std::vector<supdate::op_data>&) override { return true; }
    bool on_file_info(clib::session*, clib::npackage*, const std::string&, std::uint64_t, std::uint32_t) override {
        return true;
    }
    bool on_file_end(clib::session*, clib::npackage*, const std::string&, std::uint32_t, std::uint32_t) override {
        return true;
    }
};

clib::npackage* chunk_package(std::uint32_t offset, const std::uint8_t* bytes, std::uint32_t length) {
    auto* h = new clib::npackage_header();
    h->set_message_id(supdate::msg_file_data);
    auto* p = new clib::npackage();
    p->set_header(h);
    h->del_ref();
    for (const clib::sio_data& v : {clib::sio_data(tid), clib::sio_data(offset), clib::sio_data(length),
                                    clib::sio_data::make_bytes(bytes, length)})
        clib::sio_data_write(v, p);
    return p;
}

TEST(ChunkTarget, PackagesCopiedOnArrivalAreTakenOnceAndLetGo) {
    const std::vector<std::uint8_t> src = source();
    const std::vector<std::uint8_t> other(chunk, 'X');
    quiet_session s;
    auto* m = new appending_module();
    supdate::update* u = receiving();
    m->u = u;
    std::vector<clib::npackage*> wire;
    for (std::uint32_t k = 0; k < chunks; ++k) wire.push_back(chunk_package(k * chunk, src.data() + k * chunk, chunk));
    clib::npackage* again = chunk_package(0, other.data(), chunk);

    chunk_target& target = chunk_target::instance();
    const std::uint64_t copied_before = target.taken_as_copied();
    const std::uint64_t main_before = target.copied_by_main();
    u->begin_receive(chunk * chunks, "");
    // Chunk 0 came with the file info, before the buffer was named, and was
    // passed over; other bytes at offset 0 came next and were copied.
    EXPECT_TRUE(target.offer(again));
    EXPECT_EQ(again->get_ref_count(), 2);  // held by its copy
    m->dispatch(&s, wire[0]);
    EXPECT_EQ(again->get_ref_count(), 1);
    m->dispatch(&s, again);  // its offset was reached: ignored
    // The rest arrive in order and are copied as they come, then taken
    // without a second copy; none is held once taken.
    for (std::uint32_t k = 1; k < chunks; ++k) EXPECT_TRUE(target.offer(wire[k])) << k;
    for (std::uint32_t k = 1; k < chunks; ++k) {
        m->dispatch(&s, wire[k]);
        EXPECT_EQ(wire[k]->get_ref_count(), 1) << k;
    }
    EXPECT_EQ(u->received, chunk * chunks);
    EXPECT_EQ(difference(taken(u), src), "same");
    EXPECT_EQ(target.copied_by_main() - main_before, 1u);
    EXPECT_EQ(target.taken_as_copied() - copied_before, chunks - 1);
    again->del_ref();

    // A copy not taken yet lets its package go when the buffer is dropped.
    supdate::update* v = receiving();
    v->begin_receive(chunk * chunks, "");
    EXPECT_TRUE(target.offer(wire[0]));
    EXPECT_EQ(wire[0]->get_ref_count(), 2);
    v->drop_received();
    EXPECT_EQ(wire[0]->get_ref_count(), 1);
    v->del_ref();
    for (clib::npackage* p : wire) p->del_ref();
    u->del_ref();
    m->del_ref();
}

// Copies hold their packages, so the I/O thread stops copying once it is
// max_ahead bytes past what the main thread took; it goes on when the main
// thread takes them.
TEST(ChunkTarget, CopiesStopFarAheadOfTheMainThread) {
    constexpr std::uint32_t big = 1u << 20;
    constexpr std::uint32_t ahead_chunks = chunk_target::max_ahead / big;
    const std::vector<std::uint8_t> bytes(big, 'b');
    supdate::update* u = receiving();
    u->begin_receive(big * (ahead_chunks + 2), "");
    for (std::uint32_t k = 0; k < ahead_chunks; ++k)
        ASSERT_TRUE(chunk_target::instance().offer(tid, k * big, bytes.data(), big)) << k;
    EXPECT_FALSE(chunk_target::instance().offer(tid, ahead_chunks * big, bytes.data(), big));
    u->append(big, bytes.data(), "");
    EXPECT_TRUE(chunk_target::instance().offer(tid, ahead_chunks * big, bytes.data(), big));
    u->del_ref();
}

}  // namespace
