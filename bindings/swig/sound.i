// sound: one background music track and any number of sound effects, over
// the engine's audio facade. Files are found in the write path first, then
// the read path; a file that is found nowhere on disk (or only in the
// packed resource database) is not played.
%module sound
%include "binding.swg"
%include "io.swg"

%{
#include <string>

#include "bindings/lua_binding.h"
#include "clib/base/log.h"
#include "clib/file/paths.h"
#include "engine/audio/audio_engine.h"

namespace {

audio::AudioEngine* facade() { return audio::AudioEngine::sharedEngine(); }

// The full path of a sound file on disk; empty (with a warning) when the
// name is refused or no file of that name is on disk. The backend takes the
// full path as it is.
std::string sound_path(const char* what, const char* name) {
    std::string path;
    if (!name || bindings::refuse_name(what, name)) return path;
    if (!clib::get_file_path(name, path) || path.empty()) {
        path.clear();
        clib::warning_log("%s: sound %s not found as a file (write root, read root %s)", what, name,
                          clib::get_read_path().c_str());
    }
    return path;
}

void preload_bg_music(const char* file) {
    const std::string path = sound_path("preload_bg_music", file);
    if (!path.empty()) facade()->preloadBackgroundMusic(path.c_str());
}

void play_bg_music(const char* file, bool loop) {
    const std::string path = sound_path("play_bg_music", file);
    if (!path.empty()) facade()->playBackgroundMusic(path.c_str(), loop);
}

void play_bg_music(const char* file) { play_bg_music(file, false); }
void stop_bg_music(bool release) { facade()->stopBackgroundMusic(release); }
void stop_bg_music() { facade()->stopBackgroundMusic(false); }
void pause_bg_music() { facade()->pauseBackgroundMusic(); }
void resume_bg_music() { facade()->resumeBackgroundMusic(); }
void rewind_bg_music() { facade()->rewindBackgroundMusic(); }
// Scripts are told that music will not play by itself.
bool willplay_bg_music() { return false; }
bool is_bg_music_playing() { return facade()->isBackgroundMusicPlaying(); }
float get_bg_music_volume() { return facade()->getBackgroundMusicVolume(); }
void set_bg_music_volume(float volume) { facade()->setBackgroundMusicVolume(volume); }
float get_effect_volume() { return facade()->getEffectsVolume(); }
void set_effect_volume(float volume) { facade()->setEffectsVolume(volume); }

unsigned int play_effect(const char* file, bool loop) {
    const std::string path = sound_path("play_effect", file);
    return path.empty() ? 0 : facade()->playEffect(path.c_str(), loop);
}

unsigned int play_effect(const char* file) { return play_effect(file, false); }
void pause_effect(unsigned int id) { facade()->pauseEffect(id); }
void pause_all_effect() { facade()->pauseAllEffects(); }
void resume_effect(unsigned int id) { facade()->resumeEffect(id); }
void resume_all_effect() { facade()->resumeAllEffects(); }
void stop_effect(unsigned int id) { facade()->stopEffect(id); }
void stop_all_effect() { facade()->stopAllEffects(); }

void preload_effect(const char* file) {
    const std::string path = sound_path("preload_effect", file);
    if (!path.empty()) facade()->preloadEffect(path.c_str());
}

void unload_effect(const char* file) {
    const std::string path = sound_path("unload_effect", file);
    if (!path.empty()) facade()->unloadEffect(path.c_str());
}

}  // namespace
%}

void preload_bg_music(const char* NAME);
void play_bg_music(const char* NAME, bool loop);
void play_bg_music(const char* NAME);
void stop_bg_music(bool release);
void stop_bg_music();
void pause_bg_music();
void resume_bg_music();
void rewind_bg_music();
bool willplay_bg_music();
bool is_bg_music_playing();
float get_bg_music_volume();
void set_bg_music_volume(float volume);
float get_effect_volume();
void set_effect_volume(float volume);
unsigned int play_effect(const char* NAME, bool loop);
unsigned int play_effect(const char* NAME);
void pause_effect(unsigned int id);
void pause_all_effect();
void resume_effect(unsigned int id);
void resume_all_effect();
void stop_effect(unsigned int id);
void stop_all_effect();
void preload_effect(const char* NAME);
void unload_effect(const char* NAME);
