#pragma once
#include <functional>

namespace clib {

// The client's settings ("GAMECLIENT_*" and the like) are read through this
// one function, from the environment by default. Tests and embedders replace
// the reader; an empty function restores the environment. The text returned
// stays valid until the reader or the environment changes.
using setting_reader = std::function<const char*(const char* name)>;
void set_setting_reader(setting_reader reader);
const char* get_setting(const char* name);

}  // namespace clib
