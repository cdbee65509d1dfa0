#pragma once
// The engine's one entry point for sound: one background-music track and any
// number of short sound effects. A thin facade: each operation forwards to the
// shared audio backend (audio_backend.h), after clamping volumes to [0, 1]
// (NaN gives 0). Paths are UTF-8 file paths. Main thread only.
#include <cstdint>

namespace audio {

class AudioEngine {
public:
    // The one facade object, made on first use; it lives for the process.
    static AudioEngine* sharedEngine();

    void preloadBackgroundMusic(const char* pszFilePath);
    void playBackgroundMusic(const char* pszFilePath, bool bLoop = false);
    // The release flag is accepted and not passed on.
    void stopBackgroundMusic(bool bReleaseData = false);
    void pauseBackgroundMusic();
    void resumeBackgroundMusic();
    void rewindBackgroundMusic();
    bool willPlayBackgroundMusic();
    bool isBackgroundMusicPlaying();

    float getBackgroundMusicVolume();
    void setBackgroundMusicVolume(float volume);
    float getEffectsVolume();
    void setEffectsVolume(float volume);

    // The backend's id of the started effect (0 when nothing started).
    std::uint32_t playEffect(const char* pszFilePath, bool bLoop = false);
    void stopEffect(std::uint32_t nSoundId);
    void preloadEffect(const char* pszFilePath);
    void unloadEffect(const char* pszFilePath);
    void pauseEffect(std::uint32_t nSoundId);
    void resumeEffect(std::uint32_t nSoundId);
    void pauseAllEffects();
    void resumeAllEffects();
    void stopAllEffects();

    // The clamp of both volume setters: above 1 gives 1, not above 0 (and NaN) gives 0.
    static float clampVolume(float volume);

private:
    AudioEngine() = default;
};

}  // namespace audio
