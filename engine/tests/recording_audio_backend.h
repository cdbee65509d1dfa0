/*
 * Records every call made through the audio backend interface as one text line in a vector that
 * the caller owns, so tests can compare the exact sequence of calls. Calls that take a path append
 * it. Calls that take a loop flag append "loop" or "once", and calls that take an id append it in
 * decimal. The two volumes live in public fields that start at -1, so a test can tell whether a
 * setter ran. The playback queries give fixed answers.
 */
#pragma once
// An audio backend that records what reaches it, one line per call
// ("playEffect sound/0.mp3 once", "stopEffect 5"), for tests of the audio
// facade and of its callers. playEffect answers 77.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/audio/audio_backend.h"

namespace test_support {

// Records what reaches the backend.
class RecordingBackend : public audio::AudioBackend {
public:
    // The log is not owned and every recorded call writes through it, so it must outlive the
    // backend.
    explicit RecordingBackend(std::vector<std::string>* log) : log_(log) {}
    const char* name() const override { return "recording"; }
    void preloadBackgroundMusic(const char* p) override { add("preloadBackgroundMusic", p); }
    void playBackgroundMusic(const char* p, bool loop) override { add("playBackgroundMusic", p, loop); }
    void stopBackgroundMusic() override { add("stopBackgroundMusic"); }
    void pauseBackgroundMusic() override { add("pauseBackgroundMusic"); }
    void resumeBackgroundMusic() override { add("resumeBackgroundMusic"); }
    void rewindBackgroundMusic() override { add("rewindBackgroundMusic"); }
    // Fixed answers: these never reflect earlier play or stop calls.
    bool willPlayBackgroundMusic() override { return true; }
    bool isBackgroundMusicPlaying() override { return false; }
    float getBackgroundMusicVolume() override { return music; }
    void setBackgroundMusicVolume(float v) override { music = v; }
    float getEffectsVolume() override { return effects; }
    void setEffectsVolume(float v) override { effects = v; }
    std::uint32_t playEffect(const char* p, bool loop) override {
        add("playEffect", p, loop);
        return 77;
    }
    // The id goes into the text itself, and no path or loop is passed, so no suffix follows it.
    void stopEffect(std::uint32_t id) override { add("stopEffect " + std::to_string(id)); }
    void preloadEffect(const char* p) override { add("preloadEffect", p); }
    void unloadEffect(const char* p) override { add("unloadEffect", p); }
    void pauseEffect(std::uint32_t id) override { add("pauseEffect " + std::to_string(id)); }
    void resumeEffect(std::uint32_t id) override { add("resumeEffect " + std::to_string(id)); }
    void pauseAllEffects() override { add("pauseAllEffects"); }
    void resumeAllEffects() override { add("resumeAllEffects"); }
    void stopAllEffects() override { add("stopAllEffects"); }

    // -1 marks a volume that no setter has touched.
    float music = -1, effects = -1;

private:
    // A loop of -1 means no loop suffix; a bool argument converts to 0 or 1. For example,
    // ("playEffect", "a.mp3", true) gives "playEffect a.mp3 loop".
    void add(const std::string& what, const char* path = nullptr, int loop = -1) {
        std::string line = what;
        if (path) line += std::string(" ") + path;
        if (loop >= 0) line += loop ? " loop" : " once";
        log_->push_back(line);
    }
    std::vector<std::string>* log_;
};

}  // namespace test_support
