// libFuzzer target for the client's settings file: arbitrary text applied as
// a settings file must either be refused with a message naming the file and
// line, or set only the client's own GAMECLIENT_ settings, never one already set, each to the
// text after its first "=", which the check of the settings then takes or
// names in one line each. The settings it made are taken away again after
// every input.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "settings_check.h"
#include "shell.h"
#include "fuzz_support.h"

extern char** environ;

namespace {

using fuzz::check;

std::set<std::string> environment() {
    std::set<std::string> out;
    for (char** e = environ; *e; ++e) out.insert(*e);
    return out;
}

const std::string& file() {
    static const std::string path = [] {
        char tmpl[] = "/tmp/settings_fuzz.XXXXXX";
        const char* made = ::mkdtemp(tmpl);
        if (!made) std::abort();
        static std::string folder = std::string(made);
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(folder, ec);
        });
        // One setting the file must never override.
        ::setenv("GAMECLIENT_FUZZ_KEPT", "kept", 1);
        return folder + "/settings";
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& path = file();
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    const std::set<std::string> before = environment();
    std::string error;
    const bool ok = apply_settings_file(path, &error);
    const std::set<std::string> after = environment();
    if (!ok) check(error.compare(0, path.size() + 1, path + ":") == 0);
    check(std::string(std::getenv("GAMECLIENT_FUZZ_KEPT")) == "kept");
    for (const std::string& entry : before) check(after.count(entry) == 1);
    // Whatever the file set, the check of the settings names each refused
    // one on a line of its own.
    for (const std::string& line : check_settings()) {
        check(line.compare(0, 11, "GAMECLIENT_") == 0 && line.find('=') != std::string::npos);
        for (char c : line) check(static_cast<unsigned char>(c) >= 0x20 && c != 0x7f);
    }
    const std::string text(reinterpret_cast<const char*>(data), size);
    static const std::vector<std::string> known = client_setting_names();
    for (const std::string& entry : after) {
        if (before.count(entry)) continue;
        const std::size_t eq = entry.find('=');
        const std::string name = entry.substr(0, eq);
        check(name.compare(0, 11, "GAMECLIENT_") == 0 && name.size() > 11);
        check(std::find(known.begin(), known.end(), name) != known.end());
        // The line it came from is in the text.
        check(text.find(name + "=" + entry.substr(eq + 1)) != std::string::npos);
        ::unsetenv(name.c_str());
    }
    return 0;
}
