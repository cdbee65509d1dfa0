#pragma once
// The audio package under the facade: decodes and plays one background-music
// track and any number of sound effects. Two kinds:
//   SDL2_mixer  MP3, OGG and WAV files through SDL's audio device;
//   silent      used when no device opens (or GAMECLIENT_AUDIO is "off"):
//               keeps the volumes, plays nothing.
//
// Effect ids are never 0 for a started effect; each play gets a new id (a
// generation count), so the id of an effect that has ended never reaches
// the effect that later plays on the same mixer channel. 0 means nothing was
// started (missing or unreadable file, silent backend).
//
// Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace audio {

class AudioBackend {
public:
    virtual ~AudioBackend() = default;

    virtual const char* name() const = 0;  // "sdl_mixer", "null", ...

    virtual void preloadBackgroundMusic(const char* path) = 0;
    virtual void playBackgroundMusic(const char* path, bool loop) = 0;
    virtual void stopBackgroundMusic() = 0;
    virtual void pauseBackgroundMusic() = 0;
    virtual void resumeBackgroundMusic() = 0;
    virtual void rewindBackgroundMusic() = 0;
    // True when background music can be heard (an output device is open).
    virtual bool willPlayBackgroundMusic() = 0;
    // True while a track plays and is not paused.
    virtual bool isBackgroundMusicPlaying() = 0;
    virtual float getBackgroundMusicVolume() = 0;
    // 0 to 1 (the facade clamps).
    virtual void setBackgroundMusicVolume(float volume) = 0;
    virtual float getEffectsVolume() = 0;
    virtual void setEffectsVolume(float volume) = 0;

    virtual std::uint32_t playEffect(const char* path, bool loop) = 0;
    virtual void stopEffect(std::uint32_t soundId) = 0;
    virtual void preloadEffect(const char* path) = 0;
    virtual void unloadEffect(const char* path) = 0;
    virtual void pauseEffect(std::uint32_t soundId) = 0;
    virtual void resumeEffect(std::uint32_t soundId) = 0;
    virtual void pauseAllEffects() = 0;
    virtual void resumeAllEffects() = 0;
    virtual void stopAllEffects() = 0;

    // The backend the facade forwards to: made on first use (createDefaultBackend).
    static AudioBackend* shared();
    // Replaces the shared backend (null: the next use makes a default one again).
    static void setShared(std::unique_ptr<AudioBackend> backend);
    // Closes the shared backend (the device goes at once).
    static void shutdown();
};

// SDL2_mixer on SDL's audio device (SDL_AUDIODRIVER picks the driver):
// 44100 Hz, signed 16-bit, stereo. Only one can be open at a time. Null and
// *error filled when the device cannot be opened.
std::unique_ptr<AudioBackend> createSdlMixerBackend(std::string* error = nullptr);
std::unique_ptr<AudioBackend> createNullBackend();
// A backend that calls `open` when a sound first needs the device: the first
// load or play, willPlayBackgroundMusic or name(). Volumes set before are
// kept and given to the opened backend; stopping, pausing or resuming before
// has nothing to act on. A null result (or no `open`) gives the silent backend.
std::unique_ptr<AudioBackend> createDeferredBackend(std::function<std::unique_ptr<AudioBackend>()> open);
// GAMECLIENT_AUDIO "off" gives the silent backend; otherwise SDL2_mixer,
// opened when a sound first needs it (createDeferredBackend), falling back
// to the silent backend, with one warning line naming SDL's reason, when no
// device opens.
std::unique_ptr<AudioBackend> createDefaultBackend();

}  // namespace audio
