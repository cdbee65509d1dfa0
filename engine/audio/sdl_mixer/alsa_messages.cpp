#include "sdl_mixer/alsa_messages.h"

#include <dlfcn.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

#include "clib/base/log.h"

namespace audio {

namespace {

// ALSA's snd_lib_error_handler_t.
void alsaMessage(const char* file, int line, const char* function, int err, const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format ? format : "", args);
    va_end(args);
    clib::debug_log("audio: ALSA %s:%d (%s) %s%s%s", file ? file : "?", line, function ? function : "?", text,
                    err ? ": " : "", err ? std::to_string(err).c_str() : "");
}

}  // namespace

void routeAlsaMessagesToTheLog() {
    static std::once_flag once;
    std::call_once(once, [] {
        // The library SDL loads for its ALSA driver, by the same name: both
        // get the one copy, and with it this handler. It stays loaded.
        void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
        if (!alsa) return;
        using handler = void (*)(const char*, int, const char*, int, const char*, ...);
        using set_handler = int (*)(handler);
        if (auto set = reinterpret_cast<set_handler>(dlsym(alsa, "snd_lib_error_set_handler"))) set(&alsaMessage);
    });
}

}  // namespace audio
