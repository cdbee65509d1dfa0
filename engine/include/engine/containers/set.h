#pragma once
// Unordered set of engine objects; holds one reference on each member.
#include <boost/unordered_set.hpp>

#include "clib/memory/memory_allocator.h"
#include "engine/base/object.h"

namespace engine {

using SetType = boost::unordered_set<Object*, boost::hash<Object*>, std::equal_to<Object*>,
                                     clib::memory_allocator<Object*>>;
using SetIterator = SetType::iterator;

class Set : public Object {
public:
    Set();
    // Same members, each retained again.
    Set(const Set& other);
    Set& operator=(const Set&) = delete;
    ~Set() override;

    // A new set with the same members (one reference, not autoreleased).
    Set* copy();
    Set* mutableCopy();

    unsigned count() const;
    // Adds and retains a non-null object that is not yet a member; adding a
    // member again changes nothing.
    void addObject(Object* pObject);
    // Removes and releases a member; anything else changes nothing.
    void removeObject(Object* pObject);
    void removeAllObjects();
    bool containsObject(Object* pObject) const;
    // Any member, or null when empty.
    Object* anyObject() const;

    // Iteration order is unspecified. Members must not be added or removed
    // while iterating.
    SetIterator begin();
    SetIterator end();

private:
    SetType* m_pSet;
};

}  // namespace engine
