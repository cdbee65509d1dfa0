#pragma once
// Dictionary of retained engine objects under string keys or integer keys
// (never both in one dictionary). Walks visit the elements in insertion order.
#include <uthash.h>

#include <string>
#include <utility>

#include "engine/base/object.h"

namespace engine {

enum DictType { kDictNone = 0, kDictStr = 1, kDictInt = 2 };

class Dictionary;

class DictElement {
public:
    // A string element (the key is stored whole, whatever its length).
    DictElement(const char* key, Object* object);
    DictElement(const std::string& key, Object* object);
    // An integer element.
    DictElement(int key, Object* object);
    DictElement(const DictElement&) = delete;
    DictElement& operator=(const DictElement&) = delete;

    // The key of a string element / of an integer element (asserting the kind).
    const std::string& getStrKey() const;
    int getIntKey() const;
    Object* getObject() const { return m_pObject; }
    // The next element in insertion order, or null.
    DictElement* next() const { return static_cast<DictElement*>(hh.next); }

private:
    std::string m_szKey;  // empty for an integer element
    int m_iKey;
    Object* m_pObject;  // retained by the dictionary

public:
    UT_hash_handle hh;

    friend class Dictionary;
};

class Dictionary : public Object {
public:
    Dictionary();
    ~Dictionary() override;
    // Autoreleased.
    static Dictionary* create();

    unsigned count() const;
    DictType getDictType() const { return m_eDictType; }

    // The stored object or null; the caller gets no reference.
    Object* objectForKey(const std::string& key) const;
    Object* objectForKey(int key) const;
    // Inserts or replaces; the dictionary retains the object.
    void setObject(Object* pObject, const std::string& key);
    void setObject(Object* pObject, int key);
    void removeObjectForKey(const std::string& key);
    void removeObjectForKey(int key);
    void removeObjectForElement(DictElement* pElement);
    void removeAllObjects();

    // A new dictionary (one reference, not autoreleased) with the same keys
    // in the same order, each value a copy.
    Object* copyWithZone(Zone* pZone) override;

    // First element in insertion order, or null.
    DictElement* firstElement() const { return m_pElements; }
    // Calls f(DictElement*) for each element in insertion order. The next
    // element is taken before the call, so f may remove the element it got.
    template <class F>
    void forEach(F&& f) const {
        for (DictElement *e = m_pElements, *n = e ? e->next() : nullptr; e; e = n, n = e ? e->next() : nullptr) f(e);
    }

private:
    void addElement(DictElement* pElement);
    void unlinkAndRelease(DictElement* pElement);
    // Stores the object under the key in place of the element found for it
    // (null: none), which keeps its object when it is the same one.
    template <class Key>
    void replaceObject(Object* pObject, const Key& key, DictElement* found);

    DictElement* m_pElements;
    DictType m_eDictType;
    DictType m_eOldDictType;
};

}  // namespace engine
