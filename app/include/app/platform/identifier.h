#pragma once
// The persistent device identifier: a UUID (36 upper-case characters) kept
// in the file "identifier" of a private folder under the write root, in
// place of the phone's keychain item of that name.
//
// The folder is made with mode 0700 and the file written with mode 0600 by
// a temporary file renamed over it. Only a missing or empty file makes a new
// identifier, which is then stored; any other failure to read it gives a
// new identifier for this run only and leaves the file as it is.
#include <string>

namespace platform {

// <write root>keychain/
std::string identifier_folder();

// The stored identifier of the folder, or a new one (see above).
std::string load_identifier(const std::string& folder);

// A new random UUID in upper case.
std::string new_identifier();

}  // namespace platform
