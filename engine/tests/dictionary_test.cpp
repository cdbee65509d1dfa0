/*
 * Exercises the engine's Dictionary container with engine_test::Probe values, whose retain counts
 * and live count make reference balance visible. Each fixture test records Probe::live() in SetUp
 * and, after purging the autorelease pools in TearDown, expects the same count, so a leaked or
 * over-released value fails the test that caused it. The tests cover empty lookups, string and
 * integer keys, insertion order under replacement and removal during iteration, whole-key storage
 * of long strings, deep copies, and the assertions that end the process on misuse.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/base/autorelease_pool.h"
#include "engine/containers/dictionary.h"
#include "engine/containers/string.h"
#include "engine_probe.h"

using engine::Dictionary;
using engine::DictElement;
using engine::Object;
using engine_test::Probe;

namespace {

// Joins the string keys with commas in forEach order, so keys k2 then k give "k2,k" and an empty
// dictionary gives "".
std::string strKeys(const Dictionary& d) {
    std::string s;
    d.forEach([&](DictElement* e) { s += (s.empty() ? "" : ",") + e->getStrKey(); });
    return s;
}

class DictionaryTest : public ::testing::Test {
protected:
    void SetUp() override { base_live = Probe::live(); }
    void TearDown() override {
        // Purging first frees anything still waiting in an autorelease pool, so only objects
        // really kept alive count against base_live.
        engine::PoolManager::purgePoolManager();
        EXPECT_EQ(Probe::live(), base_live);
    }
    int base_live = 0;
};

TEST_F(DictionaryTest, EmptyDictionaryAnswersNothing) {
    Dictionary d;
    EXPECT_EQ(d.objectForKey("a"), nullptr);
    EXPECT_EQ(d.objectForKey(1), nullptr);
    // Removing absent keys of either kind from a dictionary whose type is still kDictNone does not
    // assert.
    d.removeObjectForKey(5);
    d.removeObjectForKey("a");
    EXPECT_EQ(d.count(), 0u);
    EXPECT_EQ(d.getDictType(), engine::kDictNone);
}

// Reference balance as a table: after each step the key order and the counts
// of the two values (the test owns one reference of each).
TEST_F(DictionaryTest, StringKeyReferenceBalance) {
    // ca and cb are the expected retain counts of a and b after the step; each starts at 1, the
    // test's own reference.
    struct step {
        const char* op;  // set, remove, clear
        const char* key;
        char obj;
        const char* keys;
        unsigned ca, cb;
    };
    const step steps[] = {
        {"set", "k", 'a', "k", 2, 1},
        {"set", "k", 'a', "k", 2, 1},          // the same object again: nothing
        {"set", "k2", 'b', "k,k2", 2, 2},
        {"set", "k", 'b', "k2,k", 1, 3},       // replace: old loses one, new gains one, key moves last
        {"set", "k3", 'a', "k2,k,k3", 2, 3},
        {"remove", "absent", 0, "k2,k,k3", 2, 3},
        {"remove", "k2", 0, "k,k3", 2, 2},
        {"clear", "", 0, "", 1, 1},
        {"set", "again", 'a', "again", 2, 1},
    };
    Probe a("a"), b("b");
    // Heap-allocated because the test ends it with release(), which must drop the dictionary's
    // remaining reference to a.
    auto* d = new Dictionary();
    for (const auto& s : steps) {
        SCOPED_TRACE(std::string(s.op) + " " + s.key);
        std::string op = s.op;
        if (op == "set") d->setObject(s.obj == 'a' ? &a : &b, s.key);
        if (op == "remove") d->removeObjectForKey(s.key);
        if (op == "clear") d->removeAllObjects();
        EXPECT_EQ(strKeys(*d), s.keys);
        EXPECT_EQ(a.retainCount(), s.ca);
        EXPECT_EQ(b.retainCount(), s.cb);
    }
    EXPECT_EQ(d->objectForKey("again"), &a);
    EXPECT_EQ(d->objectForKey("k"), nullptr);
    d->release();
    EXPECT_EQ(a.retainCount(), 1u);
}

TEST_F(DictionaryTest, IntegerKeys) {
    Dictionary d;
    std::vector<Probe*> probes;
    // Enough keys for the table to grow its buckets several times.
    for (int i = -500; i < 1500; ++i) {
        auto* p = new Probe(std::to_string(i));
        d.setObject(p, i * 7919);
        // After this release the dictionary holds the only reference, so probes keeps non-owning
        // pointers and the TearDown live check proves they are freed with d.
        p->release();
        probes.push_back(p);
    }
    EXPECT_EQ(d.count(), 2000u);
    // probes[i + 500] maps i = -500 to index 0.
    for (int i = -500; i < 1500; ++i) ASSERT_EQ(d.objectForKey(i * 7919), probes[i + 500]);
    EXPECT_EQ(d.objectForKey(1), nullptr);
    // 12345678 exceeds the largest key, 1499 * 7919 = 11870581, so it is absent.
    d.removeObjectForKey(12345678);  // absent: nothing
    EXPECT_EQ(d.count(), 2000u);
    d.removeObjectForKey(0);
    EXPECT_EQ(d.count(), 1999u);
    EXPECT_EQ(d.objectForKey(0), nullptr);
    // Walk in insertion order, removing odd values on the way.
    int expect = -500, visited = 0;
    // Removing the current element inside forEach must not break the walk. Key 0 was removed, so
    // 1999 elements are visited; the odd values -499..-1 (250) and 1..1499 (750) make 1000
    // removals, leaving 999.
    d.forEach([&](DictElement* e) {
        if (expect == 0) ++expect;
        EXPECT_EQ(e->getIntKey(), expect * 7919);
        if (expect % 2) d.removeObjectForElement(e);
        ++expect;
        ++visited;
    });
    EXPECT_EQ(visited, 1999);
    EXPECT_EQ(d.count(), 999u);
    d.removeAllObjects();
    // Even when empty again, the dictionary keeps the integer kind set by its first key.
    EXPECT_EQ(d.getDictType(), engine::kDictInt);  // the kind stays fixed
}

// Keys are stored whole: paths longer than 256 characters that share their
// last 256 characters are different keys.
TEST_F(DictionaryTest, LongKeysStayDistinct) {
    const std::string tail(256, 'x');
    // Both keys are 299 characters long and differ only in their second character.
    const std::string k1 = "/a/" + std::string(40, 'p') + tail;
    const std::string k2 = "/b/" + std::string(40, 'p') + tail;
    Probe a("a"), b("b");
    Dictionary d;
    d.setObject(&a, k1);
    d.setObject(&b, k2);
    EXPECT_EQ(d.count(), 2u);
    EXPECT_EQ(d.objectForKey(k1), &a);
    EXPECT_EQ(d.objectForKey(k2), &b);
    EXPECT_EQ(d.objectForKey(tail), nullptr);
    EXPECT_EQ(d.firstElement()->getStrKey(), k1);
    EXPECT_EQ(a.retainCount(), 2u);
    d.removeAllObjects();
}

// copy() gives a new unmanaged dictionary with retain count 1, in the same key order. Each value
// is a separate copy of its original; a Probe copy carries its name with an apostrophe appended.
TEST_F(DictionaryTest, CopyKeepsKeysAndOrderWithDistinctValues) {
    Dictionary d;
    for (const char* k : {"zeta", "alpha", "mid"}) {
        auto* p = new Probe(k);
        d.setObject(p, k);
        p->release();
    }
    auto* c = static_cast<Dictionary*>(d.copy());
    EXPECT_EQ(c->retainCount(), 1u);
    EXPECT_FALSE(c->isManaged());
    EXPECT_EQ(strKeys(*c), "zeta,alpha,mid");
    for (const char* k : {"zeta", "alpha", "mid"}) {
        Object* v = c->objectForKey(k);
        ASSERT_NE(v, nullptr);
        EXPECT_NE(v, d.objectForKey(k));
        EXPECT_EQ(v->retainCount(), 1u);
        EXPECT_EQ(static_cast<Probe*>(v)->name, std::string(k) + "'");
    }
    c->release();

    // Integer keys with an Integer value copy the same way.
    Dictionary ints;
    engine::Integer* seven = new engine::Integer(7);
    ints.setObject(seven, 3);
    seven->release();
    auto* ic = static_cast<Dictionary*>(ints.copy());
    EXPECT_EQ(static_cast<engine::Integer*>(ic->objectForKey(3))->getValue(), 7);
    ic->release();
}

// The second argument of each EXPECT_DEATH is a regular expression matched against the assertion
// text, so the parentheses in the empty-key case are escaped.
TEST_F(DictionaryTest, MisuseEndsTheProcess) {
    // A dictionary fixed to string keys by its first setObject asserts when given an integer key,
    // and the reverse holds for lookups.
    EXPECT_DEATH(
        {
            Dictionary d;
            Probe p;
            d.setObject(&p, "s");
            d.setObject(&p, 1);
        },
        "m_eDictType == m_eOldDictType");
    EXPECT_DEATH(
        {
            Dictionary d;
            Probe p;
            d.setObject(&p, "s");
            d.objectForKey(1);
        },
        "m_eDictType == kDictInt");
    EXPECT_DEATH(
        {
            Dictionary d;
            Probe p;
            d.setObject(&p, 2);
            d.objectForKey("s");
        },
        "m_eDictType == kDictStr");
    EXPECT_DEATH(
        {
            Dictionary d;
            Probe p;
            d.setObject(&p, "");
        },
        "key.length\\(\\) > 0");
    EXPECT_DEATH(
        {
            Dictionary d;
            d.setObject(nullptr, 4);
        },
        "pObject != nullptr");
}

}  // namespace
