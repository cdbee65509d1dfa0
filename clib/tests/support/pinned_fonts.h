#pragma once
// Text tests pin their fonts: a fontconfig file of the program's own that
// offers only Debian's DejaVu fonts and WenQuanYi Micro Hei (the fallback for
// CJK), with its cache in a temporary folder. Registered as a gtest
// environment, it is set before the first fontconfig call of the process;
// the font settings of the client (aliases, fallback) are cleared, and
// aliases may be given instead.
#include <gtest/gtest.h>

#include <string>

#include "test_support.h"

namespace test_support {

class pinned_fonts : public ::testing::Environment {
public:
    // "Name=Installed name;..." for GAMECLIENT_FONT_ALIASES, or empty for none.
    explicit pinned_fonts(std::string aliases = std::string()) : aliases_(std::move(aliases)) {}
    void SetUp() override;

private:
    std::string aliases_;
    temp_dir dir_;
};

}  // namespace test_support
