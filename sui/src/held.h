#pragma once
// Counted references held in slots and lists of the UI's own objects.
#include <algorithm>
#include <vector>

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

}  // namespace sui

namespace sui {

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

}  // namespace sui
