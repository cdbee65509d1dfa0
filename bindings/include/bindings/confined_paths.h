#pragma once
// Paths that scripts hand to the file module, kept inside the path roots
// that were in force when the module opened (the start-up roots).
#include <string>

namespace bindings {

// Remembers the current read, write and temp roots as the start-up roots.
void remember_startup_roots();

// Which root a script sets.
enum class root_kind { read, write, temp };

// Sets the root when the path, made absolute with its "." and ".." steps
// and symbolic links resolved, is one of the start-up roots it may use or
// lies inside one: the write root only the start-up write root, the temp
// root the start-up write and temp roots, the read root any start-up root.
// It is stored in that resolved form, ending with "/". Anything else (null,
// empty, outside those roots) is refused and logged: false.
bool set_confined_root(root_kind kind, const char* path);

// A folder named relative to a root: the root as it is set, and the name
// below it. Work on it goes through the root's folder descriptor
// (clib::file_util::remove_folder_below), so no link below the root is
// followed, even one swapped in after the folder was found.
struct confined_folder {
    std::string root;
    std::string relative;
    bool found() const { return !root.empty(); }
};

// The folder a relative name stands for under the write root, else under
// the temp root: the first of the two where a real folder (not a link) of
// that name exists, with every folder above it inside that root once links
// are resolved. Not found (and logged when the name was refused) for null,
// unsafe names, names of a root itself (the temp root within the write root
// too) and names found in neither root.
confined_folder find_confined_folder(const char* what, const char* name);

}  // namespace bindings
