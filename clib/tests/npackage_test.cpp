// Package headers, packages and the sample factory.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "clib/memory/memory_manager.h"
#include "clib/net/client.h"
#include "clib/net/npackage.h"
#include "clib/net/service_pool.h"
#include "clib/stream/mem_stream.h"

namespace {

using clib::npackage;
using clib::npackage_header;

TEST(PackageHeader, SetAndGetNeedEightBytesAndUseLittleEndian) {
    struct Case {
        std::uint32_t length;
        int result;
    };
    const Case cases[] = {{0, 0}, {7, 0}, {8, 1}, {12, 1}};
    const std::uint8_t wire[12] = {0x01, 0x02, 0x03, 0x04, 0x10, 0x20, 0x00, 0x00, 0xAA, 0xBB, 0xCC, 0xDD};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        npackage_header* h = new npackage_header();
        h->set_message_id(99);
        h->set_total_length(98);
        EXPECT_EQ(h->set(wire, c.length), c.result);
        EXPECT_EQ(h->get_message_id(), c.result ? 0x04030201u : 99u);
        EXPECT_EQ(h->get_total_length(), c.result ? 0x2010u : 98u);

        std::uint8_t out[12];
        std::memset(out, 0xEE, sizeof out);
        h->set_message_id(0x11223344);
        h->set_total_length(0x8);
        EXPECT_EQ(h->get(out, c.length), c.result);
        const std::uint8_t expect_written[8] = {0x44, 0x33, 0x22, 0x11, 0x08, 0, 0, 0};
        for (int i = 0; i < 12; ++i) {
            std::uint8_t want = (c.result && i < 8) ? expect_written[i] : 0xEE;
            EXPECT_EQ(out[i], want) << "byte " << i;
        }
        h->del_ref();
    }
}

TEST(PackageHeader, StreamReadAndWriteRoundTrip) {
    npackage_header* h = new npackage_header();
    h->set_message_id(970);
    h->set_total_length(1234);
    clib::smem_stream s;
    EXPECT_EQ(h->write(nullptr), 0);
    ASSERT_EQ(h->write(&s), 1);
    ASSERT_EQ(s.get_size(), 8u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(s.get_data()), 8), std::string("\xca\x03\0\0\xd2\x04\0\0", 8));
    npackage_header* back = new npackage_header();
    EXPECT_EQ(back->read(nullptr), 0);
    ASSERT_EQ(back->read(&s), 1);
    EXPECT_EQ(back->get_message_id(), 970u);
    EXPECT_EQ(back->get_total_length(), 1234u);
    EXPECT_EQ(back->read(&s), 0);  // nothing left
    h->del_ref();
    back->del_ref();
}

TEST(Package, TotalLengthFollowsTheBody) {
    npackage* p = new npackage();
    npackage_header* h = new npackage_header();
    h->set_message_id(7);
    p->set_header(h);
    EXPECT_EQ(h->get_total_length(), 8u);  // attached before any write
    EXPECT_EQ(p->write("", 0), 0);
    EXPECT_EQ(p->write(nullptr, 3), 0);
    EXPECT_EQ(h->get_total_length(), 8u);
    EXPECT_EQ(p->write("abc", 3), 1);
    EXPECT_EQ(h->get_total_length(), 11u);
    EXPECT_EQ(p->write_int(-1), 1);  // typed writes go through the same path
    EXPECT_EQ(p->write_string("hi"), 1);
    EXPECT_EQ(h->get_total_length(), 8u + 3 + 4 + 4);
    EXPECT_EQ(p->get_body_size(), 11u);

    // Detached: later writes change no length.
    p->set_header(nullptr);
    EXPECT_EQ(p->get_header(), nullptr);
    EXPECT_EQ(p->write("z", 1), 1);
    EXPECT_EQ(h->get_total_length(), 19u);

    // Attaching after the body sets the length from what is there.
    npackage* q = new npackage();
    q->write("0123456789", 10);
    q->set_header(h);
    EXPECT_EQ(h->get_total_length(), 18u);
    q->del_ref();
    h->del_ref();
    p->del_ref();
}

TEST(Package, ReplacingTheHeaderTakesTheNewReferenceFirst) {
    npackage* p = new npackage();
    npackage_header* a = new npackage_header();
    npackage_header* b = new npackage_header();
    p->set_header(a);
    EXPECT_EQ(a->get_ref_count(), 2);
    p->write("xy", 2);
    p->set_header(b);
    EXPECT_EQ(a->get_ref_count(), 1);  // released once
    EXPECT_EQ(b->get_ref_count(), 2);
    EXPECT_EQ(b->get_total_length(), 10u);
    a->del_ref();
    // The same header again, with the package holding the only reference.
    b->del_ref();
    ASSERT_EQ(b->get_ref_count(), 1);
    p->set_header(b);
    ASSERT_EQ(p->get_header(), b);
    EXPECT_EQ(b->get_ref_count(), 1);
    EXPECT_EQ(b->get_total_length(), 10u);
    p->del_ref();
}

TEST(Package, BodySizeForReceiving) {
    npackage* p = new npackage();
    ASSERT_EQ(p->set_body_size(5), 1);
    EXPECT_EQ(p->get_body_size(), 5u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(p->get_data()), 5), std::string(5, '\0'));
    std::memcpy(p->get_data(), "hello", 5);
    std::string s(5, ' ');
    ASSERT_EQ(p->read(&s[0], 5), 1);
    EXPECT_EQ(s, "hello");
    p->del_ref();
}

// The pool hands back an idle body only when it fits (holds the request,
// at most twice its size) and keeps at most its bounds, oldest dropped first.
TEST(BodyPool, ReusesFittingBodiesWithinItsBounds) {
    using clib::npackage_body_pool;
    {
        npackage_body_pool* pool = new npackage_body_pool();
        std::uint32_t cap = 0;
        std::uint8_t* a = pool->take(65600, &cap);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(cap % npackage_body_pool::body_step, 0u);
        EXPECT_GE(cap, 65600u);
        pool->give(a);
        EXPECT_EQ(pool->idle_count(), 1u);
        EXPECT_EQ(pool->idle_bytes(), cap);
        struct Case {
            std::uint32_t n;
            bool reused;
        };
        // Nearly the same size reuses it; larger or far smaller does not.
        const Case cases[] = {{65000, true}, {cap, true}, {cap + 1, false}, {cap / 2 - 1, false}, {cap / 2, true}};
        for (const Case& c : cases) {
            SCOPED_TRACE(c.n);
            std::uint32_t got = 0;
            std::uint8_t* b = pool->take(c.n, &got);
            ASSERT_NE(b, nullptr);
            EXPECT_EQ(b == a, c.reused);
            EXPECT_GE(got, c.n);
            std::memset(b, 0x5A, c.n);  // every byte is the caller's
            if (c.reused)
                pool->give(b);
            else  // kept out, so that the next case finds only the first body
                clib::memory_manager::get_mutable_instance().free(b);
        }
        pool->del_ref();  // frees what is idle
    }
    {  // count bound: the newest three stay
        npackage_body_pool* pool = new npackage_body_pool(1u << 30, 3);
        std::vector<std::uint8_t*> blocks;
        std::uint32_t cap = 0;
        for (int i = 0; i < 5; ++i) blocks.push_back(pool->take(8192, &cap));
        for (std::uint8_t* b : blocks) pool->give(b);
        EXPECT_EQ(pool->idle_count(), 3u);
        for (int i = 4; i >= 2; --i) {  // the smallest fitting: all equal, any of the kept ones
            std::uint8_t* b = pool->take(8192, &cap);
            EXPECT_TRUE(b == blocks[2] || b == blocks[3] || b == blocks[4]);
        }
        EXPECT_EQ(pool->idle_count(), 0u);
        for (int i = 2; i < 5; ++i) pool->give(blocks[i]);
        pool->del_ref();
    }
    {  // byte bound: what passes it is dropped, a body larger than it is never kept
        const std::size_t bound = 3 * 16384;
        npackage_body_pool* pool = new npackage_body_pool(bound, 64);
        std::uint32_t cap = 0;
        std::vector<std::uint8_t*> blocks;
        for (int i = 0; i < 5; ++i) blocks.push_back(pool->take(16384, &cap));
        for (std::uint8_t* b : blocks) pool->give(b);
        EXPECT_EQ(pool->idle_count(), 3u);
        EXPECT_LE(pool->idle_bytes(), bound);
        pool->give(pool->take(bound + 1, &cap));
        EXPECT_EQ(pool->idle_count(), 3u);
        EXPECT_EQ(pool->reused_count(), 0u);
        pool->del_ref();
    }
}

// A pooled body is exactly the size asked for, survives changes through the
// stream, and goes back to its pool with the package, even after the pool's
// creator let go of it.
TEST(Package, TakenBodiesReturnToTheirPool) {
    using clib::npackage_body_pool;
    npackage_body_pool* pool = new npackage_body_pool();
    struct Case {
        const char* name;
        std::uint32_t n;
        std::uint32_t extra;  // bytes written after the body was filled
        bool pooled;
    };
    const Case cases[] = {
        {"small body: zeroed, not pooled", 100, 0, false},
        {"one under the pool's minimum", npackage_body_pool::min_body - 1, 0, false},
        {"a chunk", 65600, 0, true},
        {"a chunk that grows afterwards", 65600, 100000, true},
        {"largest package", clib::npackage_max_length - 8, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        npackage* p = new npackage();
        npackage_header* h = new npackage_header();
        p->set_header(h);
        h->del_ref();
        ASSERT_EQ(p->take_body(c.n, pool), 1);
        const std::size_t idle = pool->idle_count();
        EXPECT_EQ(p->get_body_size(), c.n);
        EXPECT_EQ(h->get_total_length(), c.n + 8);
        if (!c.pooled) {
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(p->get_data()), c.n), std::string(c.n, '\0'));
        }
        std::string body(c.n, '\0');
        for (std::uint32_t i = 0; i < c.n; ++i) body[i] = static_cast<char>(i * 7);
        std::memcpy(p->get_data(), body.data(), c.n);
        if (c.extra) {
            std::string more(c.extra, 'x');
            ASSERT_EQ(p->write(more.data(), c.extra), 1);
            body += more;
        }
        std::string back(body.size(), '\0');
        ASSERT_EQ(p->read(&back[0], static_cast<std::uint32_t>(back.size())), 1);
        EXPECT_EQ(back, body);
        // A second call resizes the body it has (as set_body_size does).
        ASSERT_EQ(p->take_body(c.n, pool), 1);
        EXPECT_EQ(p->get_body_size(), c.n);
        EXPECT_EQ(h->get_total_length(), c.n + 8);
        p->del_ref();
        EXPECT_EQ(pool->idle_count(), idle + (c.pooled ? 1u : 0u));
    }
    // The package keeps the pool alive after its creator let go.
    npackage* p = new npackage();
    ASSERT_EQ(p->take_body(65600, pool), 1);
    pool->del_ref();
    std::memset(p->get_data(), 1, 65600);
    p->del_ref();
}

TEST(SampleFactory, MakesWhatItIsAskedFor) {
    clib::sample_factory* f = clib::sample_factory::create();
    npackage_header* h = f->create_header(nullptr);
    EXPECT_EQ(h->get_message_id(), 0u);
    EXPECT_EQ(h->get_total_length(), 0u);
    npackage* p = f->create_package(nullptr);
    EXPECT_EQ(p->get_header(), nullptr);
    EXPECT_EQ(p->get_body_size(), 0u);
    clib::service_pool* pool = new clib::service_pool(1);
    EXPECT_EQ(f->create_client(pool->get_service(0), nullptr, nullptr, f), nullptr);
    EXPECT_EQ(f->create_server(nullptr, nullptr, nullptr, f), nullptr);
    f->destroy_client(nullptr);
    f->destroy_server(nullptr);
    h->del_ref();
    p->del_ref();
    pool->del_ref();
    f->del_ref();
}

}  // namespace
