/*
 * Checks the engine's reference-counted objects and the containers built on them, using Probe
 * objects whose live count and deletion log show exactly when, and in what order, objects die. The
 * fixture snapshots the live count before each test and purges the shared PoolManager afterward.
 * Any pool a test left pushed is therefore drained before the leak check runs. Pools behave as the
 * tests show: autorelease pushes a pool on demand, and pop drains the current pool in reverse
 * order of addition. Array, Set and the C-style arrays are checked for the reference each takes
 * and gives back.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/base/autorelease_pool.h"
#include "engine/containers/array.h"
#include "engine/containers/carray.h"
#include "engine/containers/set.h"
#include "engine/containers/string.h"
#include "engine_probe.h"

using engine::Array;
using engine::Object;
using engine::PoolManager;
using engine::Set;
using engine_test::Probe;

namespace {

class EngineObjects : public ::testing::Test {
protected:
    // Clears the deletion log so each test's expected names start from empty, and records the live
    // count so TearDown compares against the starting value rather than assuming zero.
    void SetUp() override {
        Probe::deleted().clear();
        base_live = Probe::live();
    }
    void TearDown() override {
        // Purging first drains any pool still pushed, so probes owned only by a pool are deleted
        // before the count is compared; the message covers a mismatch in either direction.
        PoolManager::purgePoolManager();
        EXPECT_EQ(Probe::live(), base_live) << "probes leaked or deleted twice";
    }
    int base_live = 0;
};

// Ids rise by one per construction, so b's id is a's plus one. A copy-constructed probe is a fresh
// object with its own ids and a count of 1. The retain on a is released before scope exit, putting
// the stack object back at 1.
TEST_F(EngineObjects, IdsCountUpAndCopiesAreNewObjects) {
    Probe a("a");
    Probe b("b");
    EXPECT_EQ(b.getEngineId(), a.getEngineId() + 1);
    EXPECT_NE(a.get_id(), 0u);
    EXPECT_EQ(a.retainCount(), 1u);
    EXPECT_TRUE(a.isSingleReference());
    a.retain();
    EXPECT_FALSE(a.isSingleReference());
    Probe c(a);
    EXPECT_EQ(c.retainCount(), 1u);
    EXPECT_GT(c.getEngineId(), b.getEngineId());
    EXPECT_NE(c.get_id(), a.get_id());
    EXPECT_TRUE(a.isEqual(&a));
    EXPECT_FALSE(a.isEqual(&b));
    a.release();
}

// Pushes its own pool and autoreleases both probes, with an extra retain on kept only. The pop
// releases each once: dropped goes 1 to 0 and is deleted, while kept goes 2 to 1 and is no longer
// managed.
TEST_F(EngineObjects, AutoreleasedObjectLivesUntilThePop) {
    PoolManager::sharedPoolManager()->push();
    auto* kept = new Probe("kept");
    auto* dropped = new Probe("dropped");
    dropped->autorelease();
    kept->autorelease();
    EXPECT_EQ(dropped->retainCount(), 1u);  // the pool owns the only reference
    EXPECT_TRUE(dropped->isManaged());
    kept->retain();
    EXPECT_TRUE(Probe::deleted().empty());

    PoolManager::sharedPoolManager()->pop();
    EXPECT_EQ(Probe::joined(Probe::deleted()), "dropped");
    EXPECT_EQ(kept->retainCount(), 1u);
    EXPECT_FALSE(kept->isManaged());
    // Gives back the test's reference; kept is deleted here, outside any pool.
    kept->release();
}

TEST_F(EngineObjects, PopDeletesLastAddedFirst) {
    // No pool is pushed: the first autorelease pushes one, and the pop deletes 3, 2, 1, the
    // reverse of autorelease order.
    for (const char* n : {"1", "2", "3"}) (new Probe(n))->autorelease();
    PoolManager::sharedPoolManager()->pop();
    EXPECT_EQ(Probe::joined(Probe::deleted()), "3 2 1");
}

TEST_F(EngineObjects, AutoreleaseWithoutAPoolPushesOne) {
    EXPECT_EQ(PoolManager::sharedPoolManager()->poolCount(), 0u);
    (new Probe("x"))->autorelease();
    EXPECT_EQ(PoolManager::sharedPoolManager()->poolCount(), 1u);
    // No pop is made, so the log entry for x proves the purge drained the pool itself.
    PoolManager::purgePoolManager();  // the purge drains the pools too
    EXPECT_EQ(Probe::joined(Probe::deleted()), "x");
}

// Pop with no pool does nothing. Pop with two pools drains and removes the upper one. Pop on the
// last pool only drains it: that pool stays current with count 0, so later autoreleases land in
// it.
TEST_F(EngineObjects, PopKeepsTheLastPoolAndDropsUpperOnes) {
    PoolManager* pm = PoolManager::sharedPoolManager();
    pm->pop();  // no pool yet: nothing happens
    EXPECT_EQ(pm->poolCount(), 0u);

    pm->push();
    engine::AutoreleasePool* first = pm->getCurReleasePool();
    (new Probe("low"))->autorelease();
    pm->push();
    EXPECT_NE(pm->getCurReleasePool(), first);
    (new Probe("high"))->autorelease();

    // The upper pool is drained and dropped, making first current again with low still in it.
    pm->pop();
    EXPECT_EQ(Probe::joined(Probe::deleted()), "high");
    EXPECT_EQ(pm->poolCount(), 1u);
    EXPECT_EQ(pm->getCurReleasePool(), first);
    EXPECT_EQ(first->count(), 1u);

    // Last pool: drained but kept, so poolCount stays 1 and the same pool object remains current.
    pm->pop();
    EXPECT_EQ(Probe::joined(Probe::deleted()), "high low");
    EXPECT_EQ(pm->poolCount(), 1u);
    EXPECT_EQ(pm->getCurReleasePool(), first);
    EXPECT_EQ(first->count(), 0u);
}

// An object released by mistake until it dies must leave its pool, so the
// pool never releases a deleted object (ASan reports it otherwise). This also
// holds when the object sits in a pool below the current one.
TEST_F(EngineObjects, ObjectDeletedEarlyLeavesItsPool) {
    // Each probe holds 2 references, one for the test and one for its pool, before the second
    // push.
    PoolManager* pm = PoolManager::sharedPoolManager();
    pm->push();
    auto* inCurrent = new Probe("current");
    inCurrent->retain();
    inCurrent->autorelease();
    auto* inLower = new Probe("lower");
    inLower->retain();
    inLower->autorelease();
    pm->push();

    // Count 2 to 1 to 0 while a higher pool is current: the probe must leave the lower pool as it
    // dies, or that pool's later drain would touch freed memory.
    inLower->release();
    inLower->release();
    EXPECT_EQ(Probe::joined(Probe::deleted()), "lower");
    // Pops the upper, empty pool; the lower pool becomes current and must now hold only inCurrent.
    pm->pop();
    inCurrent->release();
    inCurrent->release();
    pm->pop();
    EXPECT_EQ(Probe::joined(Probe::deleted()), "lower current");
    // The kept bottom pool is empty, showing both early-deleted probes were taken out rather than
    // left as entries to release.
    EXPECT_EQ(pm->getCurReleasePool()->count(), 0u);
}

// A destructor run by the drain may autorelease further objects; they are
// drained in the same pass.
TEST_F(EngineObjects, DestructorAutoreleasingDuringTheDrain) {
    // Spawner's destructor autoreleases a new probe while the pool is being drained. The log order
    // "spawner spawned" shows the new probe was deleted by the same pop, after the spawner.
    struct Spawner : Probe {
        using Probe::Probe;
        ~Spawner() override { (new Probe("spawned"))->autorelease(); }
    };
    (new Spawner("spawner"))->autorelease();
    PoolManager::sharedPoolManager()->pop();
    EXPECT_EQ(Probe::joined(Probe::deleted()), "spawner spawned");
}

// Array::create autoreleases the array into a pool pushed on demand. The member starts at 1, and
// the array raises it to 2. The explicit release hands the test's reference over, so popping
// deletes the array, which takes the member to 0.
TEST_F(EngineObjects, CreatedArrayWithoutRetainGoesAtThePop) {
    Array* a = Array::create();
    a->addObject(new Probe("member"));  // the array takes the second reference
    a->objectAtIndex(0)->release();
    PoolManager::sharedPoolManager()->pop();
    EXPECT_EQ(Probe::joined(Probe::deleted()), "member");
}

// EXPECT_DEATH runs each block in a child and matches the assertion text. The cases are: a read
// past the end, copy on a plain Object, copy with a non-null zone, an insert past count (equal to
// count is allowed), and adding null.
TEST_F(EngineObjects, AssertionsEndTheProcess) {
    EXPECT_DEATH(
        {
            Array a;
            a.objectAtIndex(0);
        },
        "index < data->num");
    EXPECT_DEATH(
        {
            Object o;
            o.copy();
        },
        "Assertion failed: 0");
    EXPECT_DEATH(
        {
            Array a;
            engine::Zone z;
            a.copyWithZone(&z);
        },
        "pZone == nullptr");
    EXPECT_DEATH(
        {
            Array a;
            a.insertObject(&a, 1);
        },
        "index <= arr->num");
    EXPECT_DEATH(
        {
            Array a;
            a.addObject(nullptr);
        },
        "object != nullptr");
}

// Reference balance of Array, as a table of operations on three probes that
// the test owns once each. After each step: the contents and every count.
struct array_step {
    const char* op;  // add, insert, remove, remove_keep, remove_at, remove_all, init
    // Key into the probes map; 0 for steps that take no object, which makes p null.
    char obj;
    // Read only by insert and remove_at.
    unsigned index;
    // Expected names in array order, each probe's name being one letter.
    const char* contents;
    // Expected retain counts of a, b and c after the step; each starts at 1 for the test's own
    // reference.
    unsigned ca, cb, cc;
};

TEST_F(EngineObjects, ArrayReferenceBalance) {
    // Traced: after "caba" a is 3. remove a drops only the first a, giving "cba" with a at 2.
    // remove_keep b takes b out without releasing it, so b stays 2, and remove_all later leaves b
    // at 2, not 1. init on a non-empty array empties it and releases c back to 1.
    const array_step steps[] = {
        {"add", 'a', 0, "a", 2, 1, 1},
        {"add", 'b', 0, "ab", 2, 2, 1},
        {"insert", 'c', 0, "cab", 2, 2, 2},
        {"insert", 'a', 3, "caba", 3, 2, 2},  // index == count appends
        {"remove", 'a', 0, "cba", 2, 2, 2},    // first occurrence only
        {"remove", 'x', 0, "cba", 2, 2, 2},    // absent: nothing
        {"remove_keep", 'b', 0, "ca", 2, 2, 2},
        {"remove_at", 0, 0, "a", 2, 2, 1},
        {"add", 'b', 0, "ab", 2, 3, 1},
        {"remove_all", 0, 0, "", 1, 2, 1},
        {"add", 'c', 0, "c", 1, 2, 2},
        {"init", 0, 0, "", 1, 2, 1},
    };
    Probe a("a"), b("b"), c("c"), x("x");
    std::map<char, Probe*> probes{{'a', &a}, {'b', &b}, {'c', &c}, {'x', &x}};
    // Heap-allocated so the final release is seen to release each element the array still holds.
    auto* arr = new Array();
    for (const auto& s : steps) {
        SCOPED_TRACE(std::string(s.op) + " " + (s.obj ? std::string(1, s.obj) : std::string()));
        std::string op = s.op;
        Probe* p = s.obj ? probes[s.obj] : nullptr;
        if (op == "add") arr->addObject(p);
        else if (op == "insert") arr->insertObject(p, s.index);
        else if (op == "remove") arr->removeObject(p);
        else if (op == "remove_keep") arr->removeObject(p, false);
        else if (op == "remove_at") arr->removeObjectAtIndex(s.index);
        else if (op == "remove_all") arr->removeAllObjects();
        else if (op == "init") {
            EXPECT_TRUE(arr->init());
        }
        std::string contents;
        // The cast reads each one-letter name so the contents compare as a string.
        for (Object* o : *arr) contents += static_cast<Probe*>(o)->name;
        EXPECT_EQ(contents, s.contents);
        EXPECT_EQ(a.retainCount(), s.ca);
        EXPECT_EQ(b.retainCount(), s.cb);
        EXPECT_EQ(c.retainCount(), s.cc);
    }
    // The reference kept by remove_keep is the caller's to give back.
    b.release();
    // Refilled so the array's own release must give back every element's reference, not just those
    // removed step by step.
    arr->addObject(&a);
    arr->addObject(&c);
    arr->release();  // releases every element
    EXPECT_EQ(a.retainCount(), 1u);
    EXPECT_EQ(c.retainCount(), 1u);
    EXPECT_EQ(x.retainCount(), 1u);
}

// copy() fills a new array with element copies, not shared pointers. Each copy has count 1 and a
// name ending in a quote mark, and the new capacity equals the source count of 2. Releasing the
// source deletes q then p, last element first.
TEST_F(EngineObjects, ArrayCopyHoldsDistinctCopies) {
    auto* src = new Array();
    for (const char* n : {"p", "q"}) {
        auto* p = new Probe(n);
        src->addObject(p);
        // Hands the test's reference to the array, so src is the sole owner and its release
        // deletes both probes.
        p->release();
    }
    auto* dup = static_cast<Array*>(src->copy());
    ASSERT_EQ(dup->count(), 2u);
    EXPECT_EQ(dup->capacity(), 2u);
    EXPECT_EQ(dup->retainCount(), 1u);
    EXPECT_FALSE(dup->isManaged());
    for (unsigned i = 0; i < 2; ++i) {
        EXPECT_NE(dup->objectAtIndex(i), src->objectAtIndex(i));
        EXPECT_EQ(dup->objectAtIndex(i)->retainCount(), 1u);
    }
    EXPECT_EQ(static_cast<Probe*>(dup->objectAtIndex(1))->name, "q'");
    src->release();
    EXPECT_EQ(Probe::joined(Probe::deleted()), "q p");
    dup->release();

    Array empty;
    auto* emptyCopy = static_cast<Array*>(empty.copy());
    EXPECT_EQ(emptyCopy->count(), 0u);
    // A copy of an empty array still gets one slot.
    EXPECT_EQ(emptyCopy->capacity(), 1u);
    emptyCopy->release();
}

// objectArrayNew(0) allocates one null slot, and appending with resize doubles max only when full:
// 1, 2, 4, 4, 8 for five appends. The object array retains on append and releases on free, so
// every probe ends at 1. Both free calls set the caller's pointer to null, and freeing null does
// nothing.
TEST(EngineCArrays, GrowthAndRemoval) {
    engine::ObjectArray* oa = engine::objectArrayNew(0);
    EXPECT_EQ(oa->max, 1u);
    EXPECT_EQ(oa->arr[0], nullptr);
    Probe ps[5] = {Probe("0"), Probe("1"), Probe("2"), Probe("3"), Probe("4")};
    std::vector<unsigned> caps;
    for (auto& p : ps) {
        engine::objectArrayAppendObjectWithResize(oa, &p);
        caps.push_back(oa->max);
    }
    EXPECT_EQ(caps, (std::vector<unsigned>{1, 2, 4, 4, 8}));
    // The true flag releases the removed element, taking ps[1] from 2 back to 1.
    engine::objectArrayRemoveObjectAtIndex(oa, 1, true);
    EXPECT_EQ(oa->arr[1], &ps[2]);  // the tail moved down in order
    EXPECT_EQ(ps[1].retainCount(), 1u);
    EXPECT_FALSE(engine::objectArrayContainsObject(oa, &ps[1]));
    engine::objectArrayFree(oa);
    EXPECT_EQ(oa, nullptr);
    for (auto& p : ps) EXPECT_EQ(p.retainCount(), 1u);

    // valueArrayNew(1) starts at max 1 and stores raw pointers with no retain; max reaches 2 after
    // the first append and 4 after the third.
    engine::ValueArray* va = engine::valueArrayNew(1);
    int v[3];
    engine::valueArrayAppendValue(va, &v[0]);
    EXPECT_EQ(va->max, 2u);  // the first append already makes room for the next
    engine::valueArrayAppendValue(va, &v[1]);
    engine::valueArrayAppendValue(va, &v[2]);
    EXPECT_EQ(va->max, 4u);
    // Removes the match and shifts the rest down, so v[1] moves to slot 0.
    engine::valueArrayRemoveValue(va, &v[0]);
    engine::valueArrayRemoveValue(va, &v[0]);  // absent: nothing
    ASSERT_EQ(va->num, 2u);
    EXPECT_EQ(va->arr[0], &v[1]);
    EXPECT_TRUE(engine::valueArrayContainsValue(va, &v[2]));
    EXPECT_FALSE(engine::valueArrayContainsValue(va, &v[0]));
    engine::valueArrayFree(va);
    EXPECT_EQ(va, nullptr);
    engine::valueArrayFree(va);  // null: nothing
}

// Random appends, inserts and removals (front first in long runs, which
// leaves free slots in front of the elements) against a plain vector: same
// order, every element held exactly once, capacity never shrinking.
TEST_F(EngineObjects, ArrayRandomEditsFollowAVector) {
    // The fixed seed makes the 4000 steps reproducible. Out of ten draws, 3 append, 2 insert, 2
    // remove a front run, 2 remove at an index and 1 removes by value. An empty reference forces
    // an append, so every modulo of ref.size() below has a non-zero divisor.
    std::mt19937 rng(7);
    // Each unique_ptr owns one probe, holding the test's reference; p is drawn with replacement,
    // so the array may hold duplicates.
    std::vector<std::unique_ptr<Probe>> probes;
    for (int i = 0; i < 64; ++i) probes.push_back(std::make_unique<Probe>(std::to_string(i)));
    auto* arr = new Array();
    std::vector<Probe*> ref;
    unsigned capacity = arr->capacity();
    for (int step = 0; step < 4000; ++step) {
        const unsigned op = rng() % 10;
        Probe* p = probes[rng() % probes.size()].get();
        if (op < 3 || ref.empty()) {
            arr->addObject(p);
            ref.push_back(p);
        } else if (op < 5) {
            // at may equal ref.size(), which appends.
            const unsigned at = rng() % (ref.size() + 1);
            arr->insertObject(p, at);
            ref.insert(ref.begin() + at, p);
        } else if (op < 7) {
            // A run from the front, as a parent dropping its children.
            for (unsigned n = 1 + rng() % 8; n > 0 && !ref.empty(); --n) {
                arr->removeObjectAtIndex(0);
                ref.erase(ref.begin());
            }
        } else if (op < 9) {
            const unsigned at = rng() % ref.size();
            arr->removeObjectAtIndex(at);
            ref.erase(ref.begin() + at);
        } else {
            Probe* q = ref[rng() % ref.size()];
            arr->removeObject(q);
            // removeObject drops only the first occurrence of q, matching std::find on the
            // reference vector.
            ref.erase(std::find(ref.begin(), ref.end(), q));
        }
        ASSERT_EQ(arr->count(), ref.size());
        for (unsigned i = 0; i < ref.size(); ++i) ASSERT_EQ(arr->objectAtIndex(i), ref[i]) << "step " << step;
        // Compared with the previous step's capacity, so any shrink fails.
        ASSERT_GE(arr->capacity(), capacity);
        capacity = arr->capacity();
    }
    for (auto& p : probes)
        EXPECT_EQ(p->retainCount(), 1u + std::count(ref.begin(), ref.end(), p.get())) << p->name;
    arr->release();
    for (auto& p : probes) EXPECT_EQ(p->retainCount(), 1u);
}

// Reference balance of Set. Adding a member again takes no second reference,
// and removing something that is not a member releases nothing.
TEST_F(EngineObjects, SetReferenceBalance) {
    struct set_step {
        const char* op;  // add, remove
        char obj;
        unsigned size;
        unsigned ca, cb;
    };
    // Adding a twice leaves size 1 and a at 2, and removing b twice releases it once. '0' maps to
    // null, and both removing and adding null change nothing.
    const set_step steps[] = {
        {"add", 'a', 1, 2, 1},    {"add", 'a', 1, 2, 1},    {"add", 'b', 2, 2, 2},    {"remove", 'b', 1, 2, 1},
        {"remove", 'b', 1, 2, 1}, {"remove", '0', 1, 2, 1}, {"add", '0', 1, 2, 1},    {"add", 'b', 2, 2, 2},
    };
    Probe a("a"), b("b");
    auto* set = new Set();
    for (const auto& s : steps) {
        SCOPED_TRACE(std::string(s.op) + " " + s.obj);
        // Any other letter, here '0', gives null.
        Probe* p = s.obj == 'a' ? &a : s.obj == 'b' ? &b : nullptr;
        if (std::string(s.op) == "add") {
            set->addObject(p);
        } else {
            set->removeObject(p);
        }
        EXPECT_EQ(set->count(), s.size);
        EXPECT_EQ(a.retainCount(), s.ca);
        EXPECT_EQ(b.retainCount(), s.cb);
    }
    EXPECT_TRUE(set->containsObject(&a));
    // The set copy shares members rather than copying them: a rises to 3, with one reference for
    // each set, and iterating dup finds both a and b.
    Set* dup = set->copy();
    EXPECT_EQ(dup->retainCount(), 1u);
    EXPECT_EQ(a.retainCount(), 3u);
    unsigned seen = 0;
    for (Object* o : *dup) seen += (o == &a || o == &b);
    EXPECT_EQ(seen, 2u);
    // Releasing both sets gives back each set's reference, returning a and b to the test's 1.
    dup->release();
    set->release();
    EXPECT_EQ(a.retainCount(), 1u);
    EXPECT_EQ(b.retainCount(), 1u);
}

// copy() of a String or an Integer returns a new object holding the same value, which the test
// releases; s from create is not released here.
TEST_F(EngineObjects, StringAndIntegerValues) {
    auto* s = engine::String::create("frame_01.png");
    EXPECT_STREQ(s->getCString(), "frame_01.png");
    auto* sc = static_cast<engine::String*>(s->copy());
    EXPECT_STREQ(sc->getCString(), "frame_01.png");
    sc->release();
    engine::Integer i(-7);
    auto* ic = static_cast<engine::Integer*>(i.copy());
    EXPECT_EQ(ic->getValue(), -7);
    ic->release();
}

}  // namespace
