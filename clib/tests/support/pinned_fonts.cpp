/*
 * Writes a fontconfig file limited to two system font folders, with its cache inside the test's
 * temporary folder. It then points FONTCONFIG_FILE at that file and sets or clears the client's
 * font variables.
 */
#include "pinned_fonts.h"

#include <cstdlib>

namespace test_support {

void pinned_fonts::SetUp() {
    const std::string config = dir_.file("fonts.conf");
    write_file(config,
               "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n"
               "  <dir>/usr/share/fonts/truetype/dejavu</dir>\n"
               "  <dir>/usr/share/fonts/truetype/wqy</dir>\n"
               "  <cachedir>" + dir_.file("cache") + "</cachedir>\n</fontconfig>\n");
    setenv("FONTCONFIG_FILE", config.c_str(), 1);
    if (aliases_.empty())
        unsetenv("GAMECLIENT_FONT_ALIASES");
    else
        setenv("GAMECLIENT_FONT_ALIASES", aliases_.c_str(), 1);
    unsetenv("GAMECLIENT_FONT_FALLBACK");
}

}  // namespace test_support
