// libFuzzer target for configuration files: arbitrary text parsed as a
// configuration must keep its groups and values through a save and a load
// (the saved text read back gives the same values, but for spaces that
// ended a value before a carriage return), and every value must
// read as an integer without overflow.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <unistd.h>

#include "clib/file/config_file.h"
#include "clib/file/paths.h"
#include "fuzz_support.h"

namespace {

using fuzz::check;

// A private write root, removed at exit; the saves and loads go there.
const std::string& root() {
    static const std::string path = [] {
        char tmpl[] = "/tmp/config_fuzz.XXXXXX";
        const char* made = ::mkdtemp(tmpl);
        if (!made) std::abort();
        static std::string folder = std::string(made) + "/";
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(folder, ec);
        });
        clib::set_read_path((folder + "r/").c_str());
        clib::set_write_path((folder + "w/").c_str());
        return folder;
    }();
    return path;
}

// The groups, keys and values of a configuration, sorted. Group lines of
// the saved text are the only ones that start with "[" (a key never does).
std::set<std::string> contents(const clib::config_file& c) {
    std::set<std::string> out;
    const std::string text = c.to_text();
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        if (line.size() < 2 || line[0] != '[' || line.back() != ']') continue;
        const std::string name = line.substr(1, line.size() - 2);
        const clib::config_group* g = c.find_group(name.c_str());
        check(g != nullptr);
        out.insert("[" + name);
        for (const auto& kv : g->values()) {
            // A stored value is never empty and never holds a line break;
            // its integer reading clamps.
            check(!kv.second.empty() && kv.second.find_first_of("\r\n") == std::string::npos);
            clib::parse_config_int(kv.second.c_str());
            // Spaces before a carriage return stay in a value but do not
            // survive a save (the saved line has no carriage return).
            std::string value = kv.second;
            value.erase(value.find_last_not_of(' ') + 1);
            out.insert(name + '\0' + kv.first + '\0' + value);
        }
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    root();
    const std::string text(reinterpret_cast<const char*>(data), size);

    clib::config_file parsed;
    parsed.parse(text);
    // The saved text reads back to the same groups and values.
    clib::config_file again;
    again.parse(parsed.to_text());
    const std::set<std::string> first = contents(parsed);
    check(first.size() >= parsed.group_count());
    check(contents(again) == first);

    // The same through the file: a set (checked), a save and a load.
    {
        clib::config_file file;
        check(file.load("fuzz.cfg") == 1);
        file.clear();
        file.parse(text);
        file.set("g", "k", "v");
        check(file.save("fuzz.cfg", 0) == 1);
    }
    clib::config_file loaded;
    check(loaded.load("fuzz.cfg") == 1);
    check(std::string(loaded.get("g", "k", "")) == "v");
    clib::config_file expected;
    expected.parse(text);
    expected.set("g", "k", "v");
    check(contents(loaded) == contents(expected));
    loaded.clear();
    return 0;
}
