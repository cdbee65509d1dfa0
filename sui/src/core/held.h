#pragma once
// Counted references held in slots and lists of the UI's own objects, and
// walks over such lists that call out to scripts.
#include <algorithm>
#include <cstddef>
#include <list>
#include <type_traits>
#include <vector>

#include "clib/object/refobject.h"

namespace sui {

// Releases the slot's object (if any) and clears the slot first, so the
// release may re-enter the holder safely.
template <class T>
void release_slot(T*& slot) {
    T* old = slot;
    slot = nullptr;
    if (old) old->del_ref();
}

// Removes one entry and releases the list's reference; false when absent.
template <class T>
bool remove_held(std::vector<T*>& list, T* w) {
    auto it = std::find(list.begin(), list.end(), w);
    if (it == list.end()) return false;
    list.erase(it);
    w->del_ref();
    return true;
}

// Holds w in the slot (a new reference; null clears) and releases the old
// object afterwards.
template <class T>
void hold_slot(T*& slot, T* w) {
    if (w == slot) return;
    if (w) w->add_ref();
    T* old = slot;
    slot = w;
    if (old) old->del_ref();
}

// Every object of the list, in order, with a reference of its own.
template <class List>
auto hold_all(const List& list) {
    using T = std::remove_pointer_t<typename List::value_type>;
    std::vector<clib::ref_ptr<T>> held;
    held.reserve(list.size());
    for (T* w : list) held.push_back(clib::ref_ptr<T>::share(w));
    return held;
}

// Whether w is still in the list, where a walk that began with it in place
// `index` looks first (the list usually has not changed).
template <class T>
bool still_listed(const std::vector<T*>& list, std::size_t index, const T* w) {
    if (index < list.size() && list[index] == w) return true;
    return std::find(list.begin(), list.end(), w) != list.end();
}

template <class T>
bool still_listed(const std::list<T*>& list, std::size_t, const T* w) {
    return std::find(list.begin(), list.end(), w) != list.end();
}

// Calls f on every object of a live member list, in order, for walks whose
// calls may run scripts. A script may change the list or drop the last
// other reference to an object: the walk goes over a copy, and an object
// is used only while it is still in the list (compared by address before it
// is touched); objects added meanwhile wait for the next walk. f must hold
// an object (a ref_ptr) before it calls anything that may run a script and
// uses it afterwards; for_each_held does that for every call. The list's
// owner must be held by the caller.
template <class List, class F>
void for_each_listed(const List& list, F&& f) {
    using T = std::remove_pointer_t<typename List::value_type>;
    const std::vector<T*> walk(list.begin(), list.end());
    for (std::size_t i = 0; i < walk.size(); ++i)
        if (still_listed(list, i, walk[i])) f(walk[i]);
}

// The same with each object held while f runs.
template <class List, class F>
void for_each_held(const List& list, F&& f) {
    using T = std::remove_pointer_t<typename List::value_type>;
    for_each_listed(list, [&f](T* w) {
        const clib::ref_ptr<T> hold = clib::ref_ptr<T>::share(w);
        f(w);
    });
}

}  // namespace sui
