/*
 * Keeps the one process-wide backend that the facade forwards to, and builds the default one.
 * shared() builds it on first use through createDefaultBackend. setShared and shutdown replace or
 * drop it, and a slot left empty gets a new default on the next shared() call.
 */
#include "engine/audio/audio_backend.h"

#include <cstring>

#include "clib/base/log.h"
#include "clib/base/settings.h"
#include "engine/platform/system.h"

namespace audio {

namespace {
std::unique_ptr<AudioBackend>& sharedSlot() {
    // A function-local static, so the slot exists on the first call whatever the order of static
    // initialisation.
    static std::unique_ptr<AudioBackend> slot;
    return slot;
}
}  // namespace

AudioBackend* AudioBackend::shared() {
    std::unique_ptr<AudioBackend>& slot = sharedSlot();
    if (!slot) slot = createDefaultBackend();
    return slot.get();
}

void AudioBackend::setShared(std::unique_ptr<AudioBackend> backend) {
    sharedSlot().reset();  // the old device closes before a new one opens
    sharedSlot() = std::move(backend);
}

void AudioBackend::shutdown() { sharedSlot().reset(); }

std::unique_ptr<AudioBackend> createDefaultBackend() {
    bool on = true;
    const char* setting = engine::platform::getSetting("GAMECLIENT_AUDIO");
    // Only a non-empty setting is parsed, so an unset or empty one leaves the audio on.
    if (setting && *setting) clib::parse_setting_switch(setting, &on, nullptr);
    if (!on) return createNullBackend();
    // The opener runs only when the deferred backend first needs the device; its null result turns
    // into the silent backend there.
    return createDeferredBackend([]() -> std::unique_ptr<AudioBackend> {
        std::string error;
        if (std::unique_ptr<AudioBackend> backend = createSdlMixerBackend(&error)) return backend;
        clib::warning_log("no sound device (%s); the game runs silent", error.c_str());
        return nullptr;
    });
}

}  // namespace audio
