#pragma once
// Empties a registry of live objects and its queue of pending additions into
// one list, each under its own lock, for a shutdown that must close them all.
#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace clib {
namespace detail {

template <class T>
std::vector<T*> take_all(std::mutex& pending_lock, std::vector<T*>& pending, std::mutex& live_lock,
                         std::unordered_map<std::uint32_t, T*>& live) {
    std::vector<T*> all;
    {
        std::lock_guard<std::mutex> lock(pending_lock);
        all.swap(pending);
    }
    {
        std::lock_guard<std::mutex> lock(live_lock);
        for (auto& kv : live) all.push_back(kv.second);
        live.clear();
    }
    return all;
}

}  // namespace detail
}  // namespace clib
