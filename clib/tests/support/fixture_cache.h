#pragma once
// Fixture files made once per build tree and shared by every test process.
//
// Tests that make their fixtures with outside tools (python3, xz) pay the
// tools' start-up in every process CTest starts; a cached fixture folder is
// made by the first process that needs it and reused by the others.
#include <functional>
#include <string>

namespace test_support {

// The folder <base>/test-fixtures/<key>/ (ending with "/"). When it does not
// exist yet, make() fills a fresh folder next to it, which is then renamed
// into place; when another process got there first, its folder is used.
// The key must change whenever the fixture's inputs change: build it from a
// digest of them (fixture_key). Returns "" when make() fails.
std::string cached_fixture(const std::string& base, const std::string& key,
                           const std::function<bool(const std::string& dir)>& make);

// name + "-" + the MD5 (hex) of the parts, each followed by its length.
std::string fixture_key(const std::string& name, std::initializer_list<std::string> parts);

}  // namespace test_support
