// Chunks copied on the I/O thread as they arrive and chunks the main thread
// takes meet in one receive buffer: whatever the order, the file's bytes come
// out exact, chunks of another transfer or out of place never land, and
// nothing lands once the buffer was handed on.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "clib/stream/mem_stream.h"
#include "supdate/chunk_target.h"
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
// k, 'o' it offers chunk k of another transfer (bytes 'X'), 'm' the main
// thread takes chunk k.
struct step {
    char what;
    std::uint32_t k;
};

TEST(ChunkTarget, BytesComeOutExactInAnyOrder) {
    struct Case {
        const char* name;
        std::vector<step> steps;
    };
    std::vector<step> io_ahead{{'a', 0}};
    for (std::uint32_t k = 0; k < chunks; ++k) io_ahead.push_back({'i', k});
    for (std::uint32_t k = 0; k < chunks; ++k) io_ahead.push_back({'m', k});
    std::vector<step> main_only{{'a', 0}};
    for (std::uint32_t k = 0; k < chunks; ++k) main_only.push_back({'m', k});
    const Case cases[] = {
        {"the I/O thread ahead by the whole file", io_ahead},
        {"the main thread alone", main_only},
        // Chunks that came before the file info are not copied; the I/O
        // thread takes over once the main thread has caught up.
        {"early chunks, then the I/O thread resumes",
         {{'i', 0}, {'i', 1}, {'a', 0}, {'i', 2}, {'m', 0}, {'m', 1}, {'m', 2}, {'i', 3}, {'i', 4}, {'m', 3},
          {'i', 5}, {'m', 4}, {'m', 5}}},
        {"chunks of another transfer and out of place never land",
         {{'a', 0}, {'o', 0}, {'i', 1}, {'i', 0}, {'o', 1}, {'m', 0}, {'m', 1}, {'i', 3}, {'i', 2}, {'o', 3},
          {'m', 2}, {'m', 3}, {'i', 4}, {'i', 5}, {'m', 4}, {'m', 5}}},
    };
    const std::vector<std::uint8_t> src = source();
    const std::vector<std::uint8_t> other(chunk, 'X');
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        supdate::update* u = receiving();
        for (const step& s : c.steps) {
            switch (s.what) {
            case 'a': u->begin_receive(chunk * chunks, ""); break;
            case 'i': chunk_target::instance().offer(tid, s.k * chunk, src.data() + s.k * chunk, chunk); break;
            case 'o': chunk_target::instance().offer(tid + 1, s.k * chunk, other.data(), chunk); break;
            case 'm': u->append(chunk, src.data() + s.k * chunk, ""); break;
            }
        }
        EXPECT_EQ(u->received, chunk * chunks);
        EXPECT_EQ(taken(u), std::string(src.begin(), src.end()));
        u->del_ref();
    }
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

}  // namespace
