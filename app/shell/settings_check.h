#pragma once
// The check of the client's settings before anything starts. Every setting
// follows one rule: unset or empty means its default; any other value must
// be one the setting takes, else the client names it and exits with status
// 2 (exit_bad_options) instead of running with something else.
#include <string>
#include <vector>

// One line per setting whose value is refused, "GAMECLIENT_NAME=value:
// what it expects" (the value with control bytes shown as '?' and long ones
// cut), in the order of the settings' table. Empty when all are usable.
// Read through clib::get_setting.
std::vector<std::string> check_settings();

// Every GAMECLIENT_ setting the client reads.
std::vector<std::string> client_setting_names();
// What to say of a name that is none of them: "NAME is not a setting of
// the client", with the known name it is closest to when one is at most two
// edits away (a misspelling).
std::string unknown_setting_text(const std::string& name);
