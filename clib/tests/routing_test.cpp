// Routing of packages by id sections: section ordering, the edges of
// neighbouring sections, replacement of overlapping modules, refusal of
// malformed sections, and the reference discipline of the module map.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <vector>

#include "clib/net/npackage.h"
#include "clib/net/sample_handle.h"
#include "clib/net/session.h"

using namespace clib;

namespace {

// Records what reaches it; counts the live modules so tests can see releases.
class recording_module : public nmodule {
public:
    recording_module(std::uint32_t lower, std::uint32_t upper, int* live) : nmodule(lower, upper), live_(live) {
        ++*live_;
    }
    void on_package(session* s, npackage* package) override {
        ids.push_back(package->get_header()->get_message_id());
        last_session = s;
    }
    std::vector<std::uint32_t> ids;
    session* last_session = nullptr;

protected:
    ~recording_module() override { --*live_; }

private:
    int* live_;
};

// A session that only records close(): the handler's side of the contract.
class closing_session : public session {
public:
    npackage_header* new_header() override { return new npackage_header(); }
    npackage* new_package() override { return new npackage(); }
    int send(npackage*) override { return 0; }
    void close() override { ++closes; }
    int closes = 0;
};

npackage* package_with_id(std::uint32_t id) {
    npackage* p = new npackage();
    npackage_header* h = new npackage_header();
    h->set_message_id(id);
    p->set_header(h);
    h->del_ref();
    return p;
}

class routing_test : public ::testing::Test {
protected:
    // Routes one package of that id; the index of the module that got it
    // among mods, or -1.
    int route(std::uint32_t id, const std::vector<recording_module*>& mods) {
        std::vector<std::size_t> before;
        for (auto* m : mods) before.push_back(m->ids.size());
        npackage* p = package_with_id(id);
        handle.on_package(&s, p);
        p->del_ref();
        int got = -1;
        for (std::size_t i = 0; i < mods.size(); ++i) {
            if (mods[i]->ids.size() != before[i]) {
                EXPECT_EQ(got, -1) << "id " << id << " reached two modules";
                got = static_cast<int>(i);
            }
        }
        return got;
    }

    // A module with an extra reference held by the test, so that its
    // release by the handle can be observed.
    recording_module* make(std::uint32_t lower, std::uint32_t upper) {
        auto* m = new recording_module(lower, upper, &live);
        m->add_ref();
        held.push_back(m);
        return m;
    }

    void TearDown() override {
        handle.release_modules();
        for (auto* m : held) m->del_ref();
        EXPECT_EQ(live, 0);
    }

    int live = 0;
    std::vector<recording_module*> held;
    closing_session s;
    sample_handle handle;
};

TEST(section_order, overlapping_sections_are_equivalent_and_malformed_ones_match_all) {
    struct row {
        section a, b;
        bool a_before_b, b_before_a;
    } rows[] = {
        {{970, 999}, {1000, 1010}, true, false},  // neighbours
        {{970, 999}, section(999), false, false},  // the upper edge is inside
        {{970, 999}, section(969), false, true},
        {{970, 999}, {980, 985}, false, false},   // nested
        {{970, 999}, {990, 1005}, false, false},  // overlapping
        {{10, 5}, {1, 2}, false, false},          // malformed: equivalent to all
        {{10, 5}, {100, 200}, false, false},
    };
    for (const row& r : rows) {
        EXPECT_EQ(r.a < r.b, r.a_before_b) << r.a.lower << "-" << r.a.upper << " vs " << r.b.lower << "-" << r.b.upper;
        EXPECT_EQ(r.b < r.a, r.b_before_a) << r.a.lower << "-" << r.a.upper << " vs " << r.b.lower << "-" << r.b.upper;
    }
    EXPECT_FALSE(section(10, 5).is_valid());
    EXPECT_TRUE(section(5, 5).is_valid());
}

TEST_F(routing_test, ids_at_the_edges_of_neighbouring_sections) {
    recording_module* low = make(970, 999);
    recording_module* high = make(1000, 1010);
    ASSERT_EQ(handle.add_module(low), 1);
    ASSERT_EQ(handle.add_module(high), 1);
    const std::vector<recording_module*> mods = {low, high};
    const std::map<std::uint32_t, int> expected = {
        {969, -1}, {970, 0}, {985, 0}, {999, 0}, {1000, 1}, {1010, 1}, {1011, -1}, {0, -1}, {0xFFFFFFFFu, -1}};
    for (const auto& e : expected) EXPECT_EQ(route(e.first, mods), e.second) << "id " << e.first;
    EXPECT_EQ(low->last_session, &s);
}

TEST_F(routing_test, an_overlapping_module_replaces_every_module_it_touches) {
    recording_module* a = make(970, 999);
    recording_module* b = make(1000, 1010);
    recording_module* c = make(2000, 2010);
    handle.add_module(a);
    handle.add_module(b);
    handle.add_module(c);
    EXPECT_EQ(a->get_ref_count(), 2);

    // Nested inside a: a goes.
    recording_module* nested = make(980, 985);
    ASSERT_EQ(handle.add_module(nested), 1);
    EXPECT_EQ(a->get_ref_count(), 1) << "the replaced module is released once";
    EXPECT_EQ(route(975, {nested}), -1) << "the rest of the old section is gone too";
    EXPECT_EQ(route(982, {nested}), 0);

    // Across nested and b: both go, c stays.
    recording_module* wide = make(984, 1005);
    ASSERT_EQ(handle.add_module(wide), 1);
    EXPECT_EQ(nested->get_ref_count(), 1);
    EXPECT_EQ(b->get_ref_count(), 1);
    EXPECT_EQ(c->get_ref_count(), 2);
    EXPECT_EQ(handle.get_module_count(), 2u);
    EXPECT_EQ(route(1008, {wide, c}), -1);
    EXPECT_EQ(route(984, {wide, c}), 0);
    EXPECT_EQ(route(2005, {wide, c}), 1);

    // The same section again replaces the module registered under it.
    recording_module* same = make(2000, 2010);
    ASSERT_EQ(handle.add_module(same), 1);
    EXPECT_EQ(c->get_ref_count(), 1);
    EXPECT_EQ(route(2000, {same}), 0);
}

TEST_F(routing_test, malformed_and_null_modules_are_refused) {
    recording_module* good = make(100, 199);
    handle.add_module(good);
    recording_module* bad = make(200, 150);  // upper below lower
    EXPECT_EQ(handle.add_module(bad), 0);
    EXPECT_EQ(bad->get_ref_count(), 2) << "a refused module stays the caller's";
    bad->del_ref();  // the reference the handle did not take
    EXPECT_EQ(handle.add_module(nullptr), 0);
    EXPECT_EQ(handle.get_module_count(), 1u);
    EXPECT_EQ(route(150, {good}), 0) << "the malformed section removed nothing";
}

TEST_F(routing_test, release_modules_empties_the_map) {
    recording_module* a = make(1, 10);
    recording_module* b = make(20, 30);
    handle.add_module(a);
    handle.add_module(b);
    handle.release_modules();
    EXPECT_EQ(handle.get_module_count(), 0u);
    EXPECT_EQ(a->get_ref_count(), 1);
    EXPECT_EQ(b->get_ref_count(), 1);
    EXPECT_EQ(route(5, {a, b}), -1) << "no released module is reached";
    handle.release_modules();  // nothing left to release twice
    EXPECT_EQ(a->get_ref_count(), 1);
}

TEST_F(routing_test, packages_without_header_or_module_are_ignored) {
    recording_module* a = make(1, 10);
    handle.add_module(a);
    npackage* bare = new npackage();
    handle.on_package(&s, bare);
    bare->del_ref();
    handle.on_package(&s, nullptr);
    EXPECT_TRUE(a->ids.empty());
}

TEST_F(routing_test, a_time_out_closes_the_session_and_other_events_do_nothing) {
    handle.on_connect(&s);
    handle.on_close(&s);
    handle.on_error(&s, 2);
    handle.on_send_empty(&s);
    EXPECT_EQ(s.closes, 0);
    handle.on_timeout(&s);
    EXPECT_EQ(s.closes, 1);
    handle.on_timeout(nullptr);
    EXPECT_EQ(handle.init(), 1);
}

TEST(sample_handle_life, the_destructor_releases_registered_modules) {
    int live = 0;
    {
        sample_handle handle;
        handle.add_module(new recording_module(1, 5, &live));
        handle.add_module(new recording_module(6, 9, &live));
        EXPECT_EQ(live, 2);
    }
    EXPECT_EQ(live, 0);
}

}  // namespace
