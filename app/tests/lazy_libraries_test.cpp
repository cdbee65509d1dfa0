// The client starts without the libraries only some features need: the
// HTTPS client, the sound mixer and the TIFF and JPEG readers are opened by
// the feature that first needs them (each with what it needs in turn).
#include <gtest/gtest.h>
#include <link.h>
#include <stdlib.h>

#include <cstring>
#include <functional>
#include <string>

#include "app/login_check.h"
#include "engine/audio/audio_backend.h"
#include "engine/platform/image_decoder.h"
#include "test_support.h"

namespace {

bool loaded(const char* prefix) {
    struct search {
        const char* prefix;
        bool found;
    } s{prefix, false};
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            auto* s = static_cast<search*>(data);
            const char* name = info->dlpi_name ? std::strrchr(info->dlpi_name, '/') : nullptr;
            if (name && std::strncmp(name + 1, s->prefix, std::strlen(s->prefix)) == 0) s->found = true;
            return 0;
        },
        &s);
    return s.found;
}

void decodeFixture(const char* name) {
    const std::string bytes = test_support::read_file(test_support::source_dir() + "/engine/tests/fixtures/images/" + name);
    ASSERT_FALSE(bytes.empty()) << name;
    engine::platform::DecodedImage image;
    std::string error;
    EXPECT_TRUE(engine::platform::decodeImage(bytes.data(), bytes.size(), &image, &error)) << error;
    image.freePixels();
}

TEST(LazyLibraries, EachIsOpenedByTheFeatureThatNeedsIt) {
    const struct {
        const char* library;
        std::function<void()> use;
    } cases[] = {
        {"libjpeg.so", [] { decodeFixture("baseline.jpg"); }},
        {"libtiff.so", [] { decodeFixture("rgb.tif"); }},
        {"libSDL2_mixer-2.0.so",
         [] {
             // No device is needed: the mixer is opened before the device is asked for.
             setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
             std::string error;
             EXPECT_EQ(audio::createSdlMixerBackend(&error), nullptr);
             unsetenv("SDL_AUDIODRIVER");
         }},
        {"libcurl.so",
         [] {
             login_check_settings settings;
             settings.url = "ftp://127.0.0.1/login";
             std::string reason;
             EXPECT_FALSE(run_login_check(settings, "token", "key", &reason));
             EXPECT_EQ(reason, "the login service address is not https");
         }},
    };
    for (const auto& c : cases) EXPECT_FALSE(loaded(c.library)) << c.library << " is loaded at start";
    for (const auto& c : cases) {
        c.use();
        EXPECT_TRUE(loaded(c.library)) << c.library;
    }
}

}  // namespace
