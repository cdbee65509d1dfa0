/*
 * Builds message-description files in a cached fixture folder. The key digests the descriptions,
 * the generator and the three tool scripts, so editing any of them yields a new folder, and the
 * generator runs only when that folder is missing.
 */
#include "description_files.h"

#include "fixture_cache.h"
#include "test_support.h"

namespace test_support {

std::string generated_descriptions(const std::string& base, const std::string& name, const std::string& descriptions,
                                   const std::string& generator) {
    const std::string tools = tools_dir();
    const std::string key = fixture_key(name, {descriptions, generator, read_file(tools + "/mkdes.py"),
                                               read_file(tools + "/mkresdb.py"), read_file(tools + "/sio.py")});
    return cached_fixture(base, key, [&](const std::string& d) {
        write_file(d + "descriptions.json", descriptions);
        write_file(d + "gen.py", generator);
        auto r = run_command("python3 " + shell_quote(d + "gen.py") + " " + shell_quote(tools) + " " + shell_quote(d) +
                             " " + shell_quote(d + "descriptions.json"));
        // A nonzero exit makes cached_fixture delete the fresh folder and return "", so a failed
        // run is never cached.
        return r.status == 0;
    });
}

}  // namespace test_support
