#pragma once
// Warnings about file names the file layer refuses: a name that would leave
// its root, or one whose place in the write root holds a symbolic link.
//
// A script may touch such a name every frame, so the warnings go through a
// rate_limited_reporter: each kind is one message, written in full the first
// time and then at most once a second with its count (and the latest name).
// Names come from scripts and downloads: they are made printable and cut
// before they reach the line.
#include <string>

#include "clib/base/rate_limited_reporter.h"

namespace clib {

// The limiter of these warnings (tests replace its clock and writer).
rate_limited_reporter& refused_name_warnings();

// "refused the file name <name>: a symbolic link stands at its place in the write path"
void warn_linked_name(const char* name);
// "refused <path>: a symbolic link stands on its way in the write path"
void warn_linked_path(const std::string& path);
// "refused the file name <name>: it leaves its folder"
void warn_leaving_name(const char* name);

}  // namespace clib
