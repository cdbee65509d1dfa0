/*
 * Maps either string or int keys to Objects in a uthash table whose memory comes from the pooled
 * allocator. The first setObject fixes the key kind, and a later call of the other kind fails an
 * assertion; lookups before any insertion return null. Each element retains its object.
 * Replacement and removal unlink the element before releasing the object, so a destructor that
 * reaches back into the dictionary finds a consistent table.
 */
#include "engine/containers/dictionary.h"

#include <cstring>

#include "engine/base/assert.h"
// Last: routes the table's memory to the pooled allocator.
#include "base/pooled_uthash.h"

namespace engine {

DictElement::DictElement(const char* key, Object* object)
    : m_szKey(key ? key : ""), m_iKey(0), m_pObject(object), hh() {}

DictElement::DictElement(const std::string& key, Object* object) : m_szKey(key), m_iKey(0), m_pObject(object), hh() {}

// m_szKey stays empty, which is what marks this element as int-keyed.
DictElement::DictElement(int key, Object* object) : m_iKey(key), m_pObject(object), hh() {}

const std::string& DictElement::getStrKey() const {
    ENGINE_ASSERT(!m_szKey.empty());
    return m_szKey;
}

int DictElement::getIntKey() const {
    ENGINE_ASSERT(m_szKey.empty());
    return m_iKey;
}

Dictionary::Dictionary() : m_pElements(nullptr), m_eDictType(kDictNone), m_eOldDictType(kDictNone) {}

Dictionary::~Dictionary() { removeAllObjects(); }

Dictionary* Dictionary::create() {
    Dictionary* d = new Dictionary();
    d->autorelease();
    return d;
}

// HASH_COUNT on an empty table, whose head is null, gives 0.
unsigned Dictionary::count() const { return HASH_COUNT(m_pElements); }

namespace {
// uthash takes 32-bit key lengths; no stored key is that long.
bool hashableLength(const std::string& key) { return key.size() < 0x80000000u; }
}  // namespace

Object* Dictionary::objectForKey(const std::string& key) const {
    // kDictNone means nothing was ever set, so no key kind has been fixed yet.
    if (m_eDictType == kDictNone) return nullptr;
    ENGINE_ASSERT(m_eDictType == kDictStr);
    if (!hashableLength(key)) return nullptr;
    DictElement* e = nullptr;
    HASH_FIND(hh, m_pElements, key.data(), static_cast<unsigned>(key.size()), e);
    return e ? e->m_pObject : nullptr;
}

Object* Dictionary::objectForKey(int key) const {
    if (m_eDictType == kDictNone) return nullptr;
    ENGINE_ASSERT(m_eDictType == kDictInt);
    DictElement* e = nullptr;
    HASH_FIND_INT(m_pElements, &key, e);
    return e ? e->m_pObject : nullptr;
}

template <class Key>
void Dictionary::replaceObject(Object* pObject, const Key& key, DictElement* found) {
    // Storing the object the key already holds changes nothing, not even reference counts.
    if (found && found->m_pObject == pObject) return;
    // The old object stays alive until the new element is in (it may be
    // what holds the new one).
    Object* old = found ? found->m_pObject : nullptr;
    if (old) {
        old->retain();
        unlinkAndRelease(found);
    }
    pObject->retain();
    // A fresh element always replaces the old one. Example: key a holds X and is set to Y. X is
    // retained and its element dropped, Y is retained for the new element, and then X is released.
    addElement(new DictElement(key, pObject));
    if (old) old->release();
}

void Dictionary::setObject(Object* pObject, const std::string& key) {
    ENGINE_ASSERT(key.length() > 0 && pObject != nullptr);
    ENGINE_ASSERT(hashableLength(key));
    // The first setter fixes the kind in m_eOldDictType. m_eDictType follows each call, so a call
    // of the other kind fails the assertion below.
    if (m_eOldDictType == kDictNone) m_eOldDictType = kDictStr;
    m_eDictType = kDictStr;
    ENGINE_ASSERT(m_eDictType == m_eOldDictType);

    DictElement* e = nullptr;
    HASH_FIND(hh, m_pElements, key.data(), static_cast<unsigned>(key.size()), e);
    replaceObject(pObject, key, e);
}

void Dictionary::setObject(Object* pObject, int key) {
    ENGINE_ASSERT(pObject != nullptr);
    if (m_eOldDictType == kDictNone) m_eOldDictType = kDictInt;
    m_eDictType = kDictInt;
    ENGINE_ASSERT(m_eDictType == m_eOldDictType);

    DictElement* e = nullptr;
    HASH_FIND_INT(m_pElements, &key, e);
    replaceObject(pObject, key, e);
}

void Dictionary::addElement(DictElement* pElement) {
    // A string element is keyed by the bytes of its own m_szKey, which live as long as the element
    // does.
    if (pElement->m_szKey.empty()) {
        HASH_ADD_INT(m_pElements, m_iKey, pElement);
    } else {
        HASH_ADD_KEYPTR(hh, m_pElements, pElement->m_szKey.data(), static_cast<unsigned>(pElement->m_szKey.size()),
                        pElement);
    }
}

void Dictionary::unlinkAndRelease(DictElement* pElement) {
    HASH_DEL(m_pElements, pElement);
    Object* o = pElement->m_pObject;
    delete pElement;
    // Released last: the object's destructor may look at this dictionary.
    o->release();
}

void Dictionary::removeObjectForKey(const std::string& key) {
    // Nothing was ever stored, so there is nothing to remove.
    if (m_eOldDictType == kDictNone) return;
    ENGINE_ASSERT(m_eDictType == kDictStr);
    if (key.empty() || !hashableLength(key)) return;
    DictElement* e = nullptr;
    HASH_FIND(hh, m_pElements, key.data(), static_cast<unsigned>(key.size()), e);
    if (e) unlinkAndRelease(e);
}

void Dictionary::removeObjectForKey(int key) {
    if (m_eOldDictType == kDictNone) return;
    ENGINE_ASSERT(m_eDictType == kDictInt);
    DictElement* e = nullptr;
    HASH_FIND_INT(m_pElements, &key, e);
    if (e) unlinkAndRelease(e);
}

void Dictionary::removeObjectForElement(DictElement* pElement) {
    if (pElement) unlinkAndRelease(pElement);
}

void Dictionary::removeAllObjects() {
    // Always from the current head, so a destructor that removes other
    // elements while this runs leaves nothing dangling.
    while (m_pElements) unlinkAndRelease(m_pElements);
}

Object* Dictionary::copyWithZone(Zone* pZone) {
    ENGINE_ASSERT(pZone == nullptr);
    auto* copy = new Dictionary();
    // Walks the table in its own order. Each copy() result is retained by setObject and released
    // here, leaving the new dictionary's reference.
    for (DictElement* e = m_pElements; e; e = e->next()) {
        Object* value = e->m_pObject->copy();
        if (m_eDictType == kDictStr) {
            copy->setObject(value, e->getStrKey());
        } else {
            copy->setObject(value, e->getIntKey());
        }
        value->release();
    }
    return copy;
}

}  // namespace engine
