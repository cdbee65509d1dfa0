// The silent backend: keeps the volumes it is given and plays nothing.
#include "engine/audio/audio_backend.h"

namespace audio {

namespace {

// Plays, pauses and loads do nothing; only the two volumes are kept, so reading one back gives
// what was last set, with 1 before any set.
class NullBackend : public AudioBackend {
public:
    const char* name() const override { return "null"; }
    void preloadBackgroundMusic(const char*) override {}
    void playBackgroundMusic(const char*, bool) override {}
    void stopBackgroundMusic() override {}
    void pauseBackgroundMusic() override {}
    void resumeBackgroundMusic() override {}
    void rewindBackgroundMusic() override {}
    // Both report false, since nothing can be heard here.
    bool willPlayBackgroundMusic() override { return false; }
    bool isBackgroundMusicPlaying() override { return false; }
    float getBackgroundMusicVolume() override { return musicVolume_; }
    void setBackgroundMusicVolume(float v) override { musicVolume_ = v; }
    float getEffectsVolume() override { return effectsVolume_; }
    void setEffectsVolume(float v) override { effectsVolume_ = v; }
    // Always 0, the id that means no effect started, so stopping, pausing or resuming it has
    // nothing to act on.
    std::uint32_t playEffect(const char*, bool) override { return 0; }
    void stopEffect(std::uint32_t) override {}
    void preloadEffect(const char*) override {}
    void unloadEffect(const char*) override {}
    void pauseEffect(std::uint32_t) override {}
    void resumeEffect(std::uint32_t) override {}
    void pauseAllEffects() override {}
    void resumeAllEffects() override {}
    void stopAllEffects() override {}

private:
    float musicVolume_ = 1.0f;
    float effectsVolume_ = 1.0f;
};

}  // namespace

// Each call makes a separate backend with its own volumes at 1; the deferred backend falls back to
// it when its opener gives nothing.
std::unique_ptr<AudioBackend> createNullBackend() { return std::unique_ptr<AudioBackend>(new NullBackend()); }

}  // namespace audio
