#pragma once
// The one rule the texture loaders use to pick a decoder from a file name:
// its suffix, compared without regard to case, so a folder or base name that
// merely contains ".gz" or ".png" picks nothing.
#include <cctype>
#include <cstring>

namespace engine {

inline bool hasFileSuffix(const char* path, const char* suffix) {
    if (!path || !suffix) return false;
    const std::size_t n = std::strlen(path), k = std::strlen(suffix);
    if (n < k) return false;
    for (std::size_t i = 0; i < k; ++i)
        if (std::tolower(static_cast<unsigned char>(path[n - k + i])) !=
            std::tolower(static_cast<unsigned char>(suffix[i])))
            return false;
    return true;
}

}  // namespace engine
