#include "engine/containers/set.h"

#include "engine/base/assert.h"

namespace engine {

Set::Set() : m_pSet(new SetType(11)) {}

Set::Set(const Set& other) : clib::object(), Object(other), m_pSet(new SetType(*other.m_pSet)) {
    for (Object* o : *m_pSet) o->retain();
}

Set::~Set() {
    removeAllObjects();
    delete m_pSet;
}

Set* Set::copy() { return new Set(*this); }

Set* Set::mutableCopy() { return copy(); }

unsigned Set::count() const { return static_cast<unsigned>(m_pSet->size()); }

void Set::addObject(Object* pObject) {
    if (!pObject) return;
    // A member is held once: adding it again must not take another reference
    // that no removal would ever give back.
    if (m_pSet->insert(pObject).second) pObject->retain();
}

void Set::removeObject(Object* pObject) {
    // Only a member actually taken out loses the set's reference.
    if (pObject && m_pSet->erase(pObject) > 0) pObject->release();
}

void Set::removeAllObjects() {
    // Emptied first, so a destructor run by a release sees a consistent set.
    SetType members;
    members.swap(*m_pSet);
    for (Object* o : members) o->release();
}

bool Set::containsObject(Object* pObject) const { return m_pSet->find(pObject) != m_pSet->end(); }

Object* Set::anyObject() const { return m_pSet->empty() ? nullptr : *m_pSet->begin(); }

SetIterator Set::begin() { return m_pSet->begin(); }

SetIterator Set::end() { return m_pSet->end(); }

}  // namespace engine
