#pragma once
// The steps below a folder descriptor (see clib/file/anchored_paths.h).
#include <string>

#include "clib/file/anchored_paths.h"

namespace clib {
namespace file_util {

// Opens step of folder as a folder, never following a link (errno ELOOP when
// a link stands there, ENOTDIR for something else that is no folder).
// create: a missing step is made (0777) first; full is its path, whose
// location-cache entry is dropped.
unique_fd open_step(int folder, const std::string& step, bool create, const std::string& full);

// Walks the "/"-separated steps of rest below base (whose path is base_path)
// with open_step. With leaf, the last step is not walked but handed back
// (left empty when rest ends with "/"). ".." steps are refused (EACCES).
unique_fd walk_below(unique_fd base, const std::string& base_path, const std::string& rest, bool create,
                     std::string* leaf);

}  // namespace file_util
}  // namespace clib
