#pragma once
// Animation files for the tests, written by tools/mksad.py from JSON
// descriptions (see the tool's documentation) in one python run per set and
// cached per build tree.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "fixture_cache.h"
#include "test_support.h"

namespace sad_fixtures {

// name -> JSON description.
using file_set = std::map<std::string, std::string>;

// Writes every file of the set under one cached folder and returns it
// (ending with "/"); "" when the tool fails.
inline std::string make(const std::string& set_name, const file_set& files) {
    std::string json = "{";
    for (const auto& f : files) {
        if (json.size() > 1) json += ",";
        json += "\"" + f.first + "\":" + f.second;
    }
    json += "}";
    const std::string tool = test_support::tools_dir() + "/mksad.py";
    const std::string key = test_support::fixture_key(
        set_name, {json, test_support::read_file(tool), test_support::read_file(test_support::tools_dir() + "/mkresdb.py")});
    return test_support::cached_fixture(test_support::binary_dir(), key, [&](const std::string& dir) {
        auto r = test_support::run_command("python3 " + test_support::shell_quote(tool) + " many " +
                                               test_support::shell_quote(dir),
                                           json);
        return r.status == 0;
    });
}

// A one-layer state: id, interval and one image per frame at (0, 0).
inline std::string state(int id, int interval, std::initializer_list<int> images) {
    std::string frames;
    for (int im : images) {
        if (!frames.empty()) frames += ",";
        frames += "[[" + std::to_string(im) + ",0,0,0,255]]";
    }
    return "{\"id\":" + std::to_string(id) + ",\"interval\":" + std::to_string(interval) + ",\"frames\":[" + frames +
           "]}";
}

// A 64 x 16 PNG texture of four 16 x 16 blocks: red, green, blue, white.
inline const std::string& blocks_texture() {
    static const std::string t =
        R"({"format":0,"png":{"w":64,"h":16,"rects":[[0,0,16,16,[255,0,0,255]],[16,0,16,16,[0,255,0,255]],)"
        R"([32,0,16,16,[0,0,255,255]],[48,0,16,16,[255,255,255,255]]]}})";
    return t;
}

}  // namespace sad_fixtures
