// Receive buffers of downloads: a large block comes back for the next large
// download, starts empty there, and is not handed to a download of a very
// different size.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "clib/stream/mem_stream.h"
#include "supdate/receive_buffer.h"
#include "supdate/update.h"

namespace {

constexpr std::uint32_t mib = 1u << 20;

// A download that announced size bytes and received the first fill of them,
// each byte being mark.
supdate::update* receiving(std::uint32_t size, std::uint32_t fill, char mark) {
    auto* u = new supdate::update();
    u->set_name("big/file");
    u->begin_receive(size, "");
    std::vector<std::uint8_t> chunk(fill, static_cast<std::uint8_t>(mark));
    if (fill) u->append(fill, chunk.data(), "");
    return u;
}

// The buffer written and let go, as the background write does with it.
const std::uint8_t* finish(supdate::update* u) {
    clib::smem_stream* b = u->take_buffer();
    const std::uint8_t* block = b ? b->get_data() : nullptr;
    delete b;
    u->del_ref();
    return block;
}

class ReceiveBufferTest : public ::testing::Test {
protected:
    void SetUp() override { supdate::release_kept_receive_buffer(); }
    void TearDown() override { supdate::release_kept_receive_buffer(); }
};

TEST_F(ReceiveBufferTest, NextLargeDownloadStartsEmptyOnTheKeptBlock) {
    const std::uint8_t* first = finish(receiving(4 * mib, 4 * mib, 'a'));
    ASSERT_NE(first, nullptr);
    EXPECT_GE(supdate::kept_receive_bytes(), std::size_t(4) * mib);

    supdate::update* u = receiving(4 * mib, mib, 'b');
    clib::smem_stream* b = u->get_buffer();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->get_data(), first);
    EXPECT_EQ(supdate::kept_receive_bytes(), 0u);
    // Only what this download received counts, none of the old bytes.
    EXPECT_EQ(u->received, mib);
    EXPECT_EQ(b->get_size(), mib);
    EXPECT_EQ(b->get_data()[mib - 1], 'b');
    // A block short of its size still fails the write's size check.
    EXPECT_NE(b->get_size(), u->size);
    finish(u);
}

TEST_F(ReceiveBufferTest, KeptBlockServesOnlyNearSizes) {
    struct size_case {
        std::uint32_t kept, next;
        bool reused;
    };
    const size_case cases[] = {
        {4 * mib, 4 * mib, true},
        {4 * mib, 3 * mib, true},
        {4 * mib, mib, false},       // would waste more than it needs
        {4 * mib, 8 * mib, false},   // too small
        {mib / 2, mib / 2, false},   // small buffers are not kept
    };
    for (const size_case& c : cases) {
        supdate::release_kept_receive_buffer();
        const std::uint8_t* kept = finish(receiving(c.kept, c.kept, 'k'));
        const bool keeps = c.kept >= supdate::receive_buffer::keep_from;
        EXPECT_EQ(supdate::kept_receive_bytes() > 0, keeps) << c.kept;
        supdate::update* u = receiving(c.next, 0, 'n');
        ASSERT_NE(u->get_buffer(), nullptr);
        if (keeps) {
            EXPECT_EQ(u->get_buffer()->get_data() == kept, c.reused) << c.kept << " then " << c.next;
            EXPECT_EQ(supdate::kept_receive_bytes() == 0, c.reused) << c.kept << " then " << c.next;
        }
        EXPECT_GE(u->get_buffer()->get_capacity(), c.next);
        EXPECT_EQ(u->get_buffer()->get_size(), 0u);
        finish(u);
    }
}

TEST_F(ReceiveBufferTest, ReleaseFreesTheKeptBlock) {
    finish(receiving(2 * mib, 0, 'x'));
    EXPECT_GT(supdate::kept_receive_bytes(), 0u);
    supdate::release_kept_receive_buffer();
    EXPECT_EQ(supdate::kept_receive_bytes(), 0u);
}

}  // namespace
