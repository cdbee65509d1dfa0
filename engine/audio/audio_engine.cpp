/*
 * A facade whose methods each forward to the shared backend, fetched again on every call so that a
 * backend replaced through setShared takes effect at once. Only the two volume setters change what
 * they pass: they clamp the volume to 0..1 first. stopBackgroundMusic drops its flag, and
 * playEffect passes back the backend's id unchanged.
 */
#include "engine/audio/audio_engine.h"

#include "engine/audio/audio_backend.h"

namespace audio {

namespace {
AudioBackend* backend() { return AudioBackend::shared(); }
}  // namespace

AudioEngine* AudioEngine::sharedEngine() {
    // Allocated on first call and never deleted, so the pointer stays valid until the process
    // ends.
    static AudioEngine* engine = new AudioEngine();
    return engine;
}

float AudioEngine::clampVolume(float volume) {
    const double v = volume;
    if (v > 1.0) return 1.0f;
    if (!(v > 0.0)) return 0.0f;
    return static_cast<float>(v);
}

void AudioEngine::preloadBackgroundMusic(const char* p) { backend()->preloadBackgroundMusic(p); }
void AudioEngine::playBackgroundMusic(const char* p, bool loop) { backend()->playBackgroundMusic(p, loop); }
// The flag is ignored because the backend's stop takes no argument.
void AudioEngine::stopBackgroundMusic(bool) { backend()->stopBackgroundMusic(); }
void AudioEngine::pauseBackgroundMusic() { backend()->pauseBackgroundMusic(); }
void AudioEngine::resumeBackgroundMusic() { backend()->resumeBackgroundMusic(); }
void AudioEngine::rewindBackgroundMusic() { backend()->rewindBackgroundMusic(); }
bool AudioEngine::willPlayBackgroundMusic() { return backend()->willPlayBackgroundMusic(); }
bool AudioEngine::isBackgroundMusicPlaying() { return backend()->isBackgroundMusicPlaying(); }
float AudioEngine::getBackgroundMusicVolume() { return backend()->getBackgroundMusicVolume(); }
void AudioEngine::setBackgroundMusicVolume(float v) { backend()->setBackgroundMusicVolume(clampVolume(v)); }
float AudioEngine::getEffectsVolume() { return backend()->getEffectsVolume(); }
void AudioEngine::setEffectsVolume(float v) { backend()->setEffectsVolume(clampVolume(v)); }
// An id of 0 means nothing was started.
std::uint32_t AudioEngine::playEffect(const char* p, bool loop) { return backend()->playEffect(p, loop); }
void AudioEngine::stopEffect(std::uint32_t id) { backend()->stopEffect(id); }
void AudioEngine::preloadEffect(const char* p) { backend()->preloadEffect(p); }
void AudioEngine::unloadEffect(const char* p) { backend()->unloadEffect(p); }
void AudioEngine::pauseEffect(std::uint32_t id) { backend()->pauseEffect(id); }
void AudioEngine::resumeEffect(std::uint32_t id) { backend()->resumeEffect(id); }
void AudioEngine::pauseAllEffects() { backend()->pauseAllEffects(); }
void AudioEngine::resumeAllEffects() { backend()->resumeAllEffects(); }
void AudioEngine::stopAllEffects() { backend()->stopAllEffects(); }

}  // namespace audio
