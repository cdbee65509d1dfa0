#pragma once
#include <cstdint>
#include <functional>
#include <string>

namespace clib {

// The client's settings ("GAMECLIENT_*" and the like) are read through this
// one function, from the environment by default. Tests and embedders replace
// the reader; an empty function restores the environment. The text returned
// stays valid until the reader or the environment changes.
using setting_reader = std::function<const char*(const char* name)>;
void set_setting_reader(setting_reader reader);
const char* get_setting(const char* name);

// Parsers shared by the settings' readers and the program's check of them at
// start-up. Each answers false for text that is not a value of its kind,
// with what was expected in *why (when why is not null); out is then left
// as it was.

// A decimal number from lo to hi (both included), finite, nothing after it.
bool parse_setting_number(const char* text, double lo, double hi, double* out, std::string* why);
// A whole decimal number from lo to hi (digits only, no sign).
bool parse_setting_count(const char* text, std::uint64_t lo, std::uint64_t hi, std::uint64_t* out,
                         std::string* why);
// "on" or "1" (true), "off" or "0" (false).
bool parse_setting_switch(const char* text, bool* out, std::string* why);

}  // namespace clib
