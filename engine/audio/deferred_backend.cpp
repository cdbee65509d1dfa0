// The backend that opens the sound device when a sound first needs it.
// Probing the device takes tens of milliseconds (longer when the driver has
// no device and gives up), and a game's start-up usually only sets volumes;
// so the device is left alone until something is loaded or played, or until
// a caller asks what can be heard. Until then the volumes are kept here and
// handed over when the device opens; operations on what is playing have
// nothing to act on and do nothing. The first sound opens the device and is
// then played on it, so it is not lost.
#include <functional>
#include <utility>

#include "engine/audio/audio_backend.h"

namespace audio {

namespace {

class DeferredBackend : public AudioBackend {
public:
    explicit DeferredBackend(std::function<std::unique_ptr<AudioBackend>()> open) : open_(std::move(open)) {}

    // The kind that plays: asking opens the device.
    const char* name() const override { return device()->name(); }

    void preloadBackgroundMusic(const char* path) override { device()->preloadBackgroundMusic(path); }
    void playBackgroundMusic(const char* path, bool loop) override { device()->playBackgroundMusic(path, loop); }
    void stopBackgroundMusic() override {
        if (opened_) opened_->stopBackgroundMusic();
    }
    void pauseBackgroundMusic() override {
        if (opened_) opened_->pauseBackgroundMusic();
    }
    void resumeBackgroundMusic() override {
        if (opened_) opened_->resumeBackgroundMusic();
    }
    void rewindBackgroundMusic() override {
        if (opened_) opened_->rewindBackgroundMusic();
    }
    bool willPlayBackgroundMusic() override { return device()->willPlayBackgroundMusic(); }
    bool isBackgroundMusicPlaying() override { return opened_ && opened_->isBackgroundMusicPlaying(); }

    float getBackgroundMusicVolume() override { return opened_ ? opened_->getBackgroundMusicVolume() : musicVolume_; }
    void setBackgroundMusicVolume(float v) override {
        if (opened_)
            opened_->setBackgroundMusicVolume(v);
        else
            musicVolume_ = v;
    }
    float getEffectsVolume() override { return opened_ ? opened_->getEffectsVolume() : effectsVolume_; }
    void setEffectsVolume(float v) override {
        if (opened_)
            opened_->setEffectsVolume(v);
        else
            effectsVolume_ = v;
    }

    std::uint32_t playEffect(const char* path, bool loop) override { return device()->playEffect(path, loop); }
    void stopEffect(std::uint32_t id) override {
        if (opened_) opened_->stopEffect(id);
    }
    void preloadEffect(const char* path) override { device()->preloadEffect(path); }
    void unloadEffect(const char* path) override {
        if (opened_) opened_->unloadEffect(path);
    }
    void pauseEffect(std::uint32_t id) override {
        if (opened_) opened_->pauseEffect(id);
    }
    void resumeEffect(std::uint32_t id) override {
        if (opened_) opened_->resumeEffect(id);
    }
    void pauseAllEffects() override {
        if (opened_) opened_->pauseAllEffects();
    }
    void resumeAllEffects() override {
        if (opened_) opened_->resumeAllEffects();
    }
    void stopAllEffects() override {
        if (opened_) opened_->stopAllEffects();
    }

private:
    // The opened backend, opened now if it is not yet, with the volumes set
    // so far. A device that does not open leaves the silent backend (the
    // opener says why), so this is tried once.
    AudioBackend* device() const {
        if (!opened_) {
            opened_ = open_ ? open_() : nullptr;
            if (!opened_) opened_ = createNullBackend();
            opened_->setBackgroundMusicVolume(musicVolume_);
            opened_->setEffectsVolume(effectsVolume_);
        }
        return opened_.get();
    }

    std::function<std::unique_ptr<AudioBackend>()> open_;
    mutable std::unique_ptr<AudioBackend> opened_;
    float musicVolume_ = 1.0f;
    float effectsVolume_ = 1.0f;
};

}  // namespace

std::unique_ptr<AudioBackend> createDeferredBackend(std::function<std::unique_ptr<AudioBackend>()> open) {
    return std::unique_ptr<AudioBackend>(new DeferredBackend(std::move(open)));
}

}  // namespace audio
