#pragma once
// The text of the one warning a UI file that would not load gets: where a
// missing file was looked for, or which file is there but unreadable.
#include <string>

namespace sui {

// "<what> <name> not found; searched the write root W and the read root R"
// (", the read root R and res.dat" while a resource database is open), or,
// when a file of that name is found, "<what> <name> cannot be read (<file>
// is damaged or not <kind>)". The name (a script's text) is made printable
// and cut.
std::string file_failure_text(const char* what, const char* name, const char* kind);

}  // namespace sui
