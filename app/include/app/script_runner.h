#pragma once
// Running a script file by name in the application's script engine.

// Runs the script of that name in "tessavine_script": a loose file (write
// path, then read path) when there is one, else the entry of that name in
// the registered "res.dat". Either may be plain Lua or a script container
// (44-byte header, body scrambled or not); a container runs its body. True
// when the script was found, loaded and ran without error; a null or empty
// name, no engine or state, a name found nowhere, or a failed run answer false.
bool run_script_file(const char* name);
