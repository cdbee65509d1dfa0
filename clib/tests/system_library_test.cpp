// Libraries opened when a feature first needs them: the functions found work,
// and a missing library or function is a reason to report, never a crash.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>

#include "clib/base/system_library.h"

namespace {

#define ZLIB_TEST_FUNCTIONS(X) X(zlibVersion) X(crc32)

struct zlib_functions {
    ZLIB_TEST_FUNCTIONS(CLIB_LIBRARY_SLOT)
};

TEST(SystemLibrary, FoundFunctionsAreTheLibrarysOwn) {
    clib::system_library lib("libz.so.1");
    zlib_functions f;
    ASSERT_TRUE(lib.open() ZLIB_TEST_FUNCTIONS(CLIB_LIBRARY_FIND)) << lib.error();
    EXPECT_TRUE(lib.error().empty());
    EXPECT_STREQ(f.zlibVersion(), zlibVersion());
    const unsigned char text[] = "start-up";
    EXPECT_EQ(f.crc32(0, text, 8), crc32(0, text, 8));
    // Opening again keeps the library open.
    EXPECT_TRUE(lib.open());
}

TEST(SystemLibrary, WhatIsMissingIsNamed) {
    const struct {
        const char* what;
        const char* soname;
        const char* function;
        const char* reason;  // the start of the error
    } cases[] = {
        {"no such library", "libgameclient-missing.so.7", "zlibVersion", "cannot load libgameclient-missing.so.7: "},
        {"no such function", "libz.so.1", "gameclient_missing", "libz.so.1 has no function gameclient_missing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        clib::system_library lib(c.soname);
        const char* (*slot)() = nullptr;
        const bool found = lib.open() && lib.find(c.function, slot);
        EXPECT_FALSE(found);
        EXPECT_EQ(slot, nullptr);
        EXPECT_EQ(lib.error().compare(0, std::strlen(c.reason), c.reason), 0) << lib.error();
    }
    // A look-up in a library that did not open says so too.
    clib::system_library missing("libgameclient-missing.so.7");
    const char* (*slot)() = nullptr;
    EXPECT_FALSE(missing.find("zlibVersion", slot));
    EXPECT_EQ(missing.error(), "libgameclient-missing.so.7 is not loaded");
}

// A function table is usable only when the library opened and every function
// was found; otherwise it is null with the reason, asked as often as wanted.
TEST(SystemLibrary, AFunctionTableIsWholeOrAbsent) {
    const auto fill = [](clib::system_library& lib, zlib_functions& f) {
        return true ZLIB_TEST_FUNCTIONS(CLIB_LIBRARY_FIND);
    };
    const clib::library_functions<zlib_functions> zlib("libz.so.1", fill);
    std::string error;
    const zlib_functions* f = zlib.get(&error);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(error, "");
    EXPECT_STREQ(f->zlibVersion(), zlibVersion());

    const clib::library_functions<zlib_functions> missing("libgameclient-missing.so.7", fill);
    for (int ask = 0; ask < 2; ++ask) {
        EXPECT_EQ(missing.get(&error), nullptr);
        EXPECT_EQ(error.rfind("cannot load libgameclient-missing.so.7: ", 0), 0u) << error;
    }
    EXPECT_EQ(missing.get(nullptr), nullptr);

    const clib::library_functions<zlib_functions> partial(
        "libz.so.1", [](clib::system_library& lib, zlib_functions& f) { return lib.find("gameclient_missing", f.crc32); });
    EXPECT_EQ(partial.get(&error), nullptr);
    EXPECT_EQ(error, "libz.so.1 has no function gameclient_missing");
}

}  // namespace
