// Sound through SDL2_mixer: the music stream plays the background track,
// mixer channels play the effects. Effect sounds are decoded once and kept
// by name until unloaded.
//
// Paths reach this backend resolved: the callers of the facade (the sound
// module, the button click) look game names up in the write and read roots,
// and the path they find is opened as it is, a relative one from the working
// folder. Looking it up again would put the read root in front of a path that
// already starts with it. The file is opened here and handed to the mixer as
// a stream, so that below the write root no link planted since the look-up is
// followed. A file that cannot be opened or decoded is a warning, never a
// crash.
#include <SDL.h>
#include <SDL_mixer.h>
#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "clib/base/log.h"
#include "clib/base/system_library.h"
#include "clib/file/anchored_paths.h"
#include "engine/audio/audio_backend.h"
#include "sdl_mixer/alsa_messages.h"

namespace audio {

namespace {

constexpr int kRate = 44100;
constexpr int kChannels = 2;
constexpr int kChunkSamples = 1024;
constexpr int kFirstMixChannels = 16;

bool g_open = false;  // SDL2_mixer is one per process

// SDL2_mixer, with its decoders (FluidSynth, GLib, FLAC, Opus, ...), is
// opened when the first sound needs the device, not at start-up.
#define MIXER_FUNCTIONS(X) \
    X(Mix_AllocateChannels) X(Mix_CloseAudio) X(Mix_FreeChunk) X(Mix_FreeMusic) X(Mix_GetChunk) \
    X(Mix_HaltChannel) X(Mix_HaltMusic) X(Mix_Init) X(Mix_LoadMUSType_RW) X(Mix_LoadWAV_RW) \
    X(Mix_OpenAudioDevice) X(Mix_Pause) X(Mix_PauseMusic) X(Mix_PausedMusic) X(Mix_PlayChannel) \
    X(Mix_PlayMusic) X(Mix_Playing) X(Mix_PlayingMusic) X(Mix_Quit) X(Mix_Resume) X(Mix_ResumeMusic) \
    X(Mix_RewindMusic) X(Mix_Volume) X(Mix_VolumeMusic)

struct mixer_functions {
    MIXER_FUNCTIONS(CLIB_LIBRARY_SLOT)
};

// The mixer's functions, loaded once; null with the reason when the library
// cannot be used. Set before a backend opens the device: every call below
// goes through it.
const mixer_functions* mix = nullptr;

const mixer_functions* loadMixer(std::string* error) {
    static const clib::library_functions<mixer_functions> table(
        CLIENT_SONAME_SDL2_MIXER,
        [](clib::system_library& lib, mixer_functions& f) { return true MIXER_FUNCTIONS(CLIB_LIBRARY_FIND); });
    return table.get(error);
}

int mixVolume(float v) { return static_cast<int>(v * MIX_MAX_VOLUME + 0.5f); }

// A stream over the file at path (closed with the stream), or null with the
// reason set as the mixer's error.
SDL_RWops* openStream(const char* path) {
    const int fd = clib::file_util::open_found_file(path, O_RDONLY);
    FILE* file = fd >= 0 ? fdopen(fd, "rb") : nullptr;
    if (!file) {
        const int reason = errno;
        if (fd >= 0) close(fd);
        Mix_SetError("cannot open the file: %s", std::strerror(reason));
        return nullptr;
    }
    SDL_RWops* stream = SDL_RWFromFP(file, SDL_TRUE);
    if (!stream) std::fclose(file);
    return stream;
}

// The music type a file name's extension names, as the mixer's own loader by
// name tells them; MUS_NONE lets the mixer tell the type from the bytes.
Mix_MusicType musicTypeOf(const char* path) {
    const char* dot = std::strrchr(path, '.');
    if (!dot || std::strchr(dot, '/')) return MUS_NONE;
    const char* ext = dot + 1;
    struct Named {
        const char* ext;
        Mix_MusicType type;
    };
    static const Named kTypes[] = {{"wav", MUS_WAV},   {"mid", MUS_MID},  {"midi", MUS_MID}, {"kar", MUS_MID},
                                   {"ogg", MUS_OGG},   {"opus", MUS_OPUS}, {"flac", MUS_FLAC}, {"mpg", MUS_MP3},
                                   {"mpeg", MUS_MP3},  {"mp3", MUS_MP3},  {"mad", MUS_MP3}};
    for (const Named& n : kTypes)
        if (strcasecmp(ext, n.ext) == 0) return n.type;
    return MUS_NONE;
}

class SdlMixerBackend : public AudioBackend {
public:
    ~SdlMixerBackend() override {
        if (!opened_) return;
        mix->Mix_HaltChannel(-1);
        mix->Mix_HaltMusic();
        for (auto& e : chunks_) mix->Mix_FreeChunk(e.second);
        if (current_.music) mix->Mix_FreeMusic(current_.music);
        if (preloaded_.music) mix->Mix_FreeMusic(preloaded_.music);
        mix->Mix_CloseAudio();
        mix->Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        g_open = false;
    }

    bool open(std::string* error) {
        if (g_open) {
            if (error) *error = "the mixer is already open";
            return false;
        }
        if (!(mix = loadMixer(error))) return false;
        routeAlsaMessagesToTheLog();
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            if (error) *error = std::string("SDL audio: ") + SDL_GetError();
            return false;
        }
        mix->Mix_Init(MIX_INIT_MP3 | MIX_INIT_OGG);
        // The exact format, so what reaches the device is what was mixed.
        if (mix->Mix_OpenAudioDevice(kRate, AUDIO_S16SYS, kChannels, kChunkSamples, nullptr, 0) != 0) {
            if (error) *error = std::string("SDL_mixer: ") + Mix_GetError();
            mix->Mix_Quit();
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            return false;
        }
        g_open = true;
        opened_ = true;
        mix->Mix_AllocateChannels(kFirstMixChannels);
        ids_.assign(kFirstMixChannels, 0);
        mix->Mix_VolumeMusic(mixVolume(musicVolume_));
        mix->Mix_Volume(-1, mixVolume(effectsVolume_));
        return true;
    }

    const char* name() const override { return "sdl_mixer"; }

    void preloadBackgroundMusic(const char* path) override {
        if (!path || current_.path == path || preloaded_.path == path) return;
        Mix_Music* music = loadMusic(path);
        if (!music) return;
        if (preloaded_.music) mix->Mix_FreeMusic(preloaded_.music);
        preloaded_ = Track{path, music};
    }

    void playBackgroundMusic(const char* path, bool loop) override {
        if (!path) return;
        if (current_.path != path) {
            Mix_Music* music = nullptr;
            if (preloaded_.path == path) {
                music = preloaded_.music;
                preloaded_ = Track{};
            } else {
                music = loadMusic(path);
            }
            if (!music) return;
            mix->Mix_HaltMusic();
            if (current_.music) mix->Mix_FreeMusic(current_.music);
            current_ = Track{path, music};
        }
        if (mix->Mix_PlayMusic(current_.music, loop ? -1 : 1) != 0)
            clib::debug_log("audio: cannot play %s: %s", path, Mix_GetError());
    }

    void stopBackgroundMusic() override { mix->Mix_HaltMusic(); }
    void pauseBackgroundMusic() override { mix->Mix_PauseMusic(); }
    void resumeBackgroundMusic() override { mix->Mix_ResumeMusic(); }
    void rewindBackgroundMusic() override {
        if (mix->Mix_PlayingMusic()) mix->Mix_RewindMusic();
    }
    bool willPlayBackgroundMusic() override { return true; }
    bool isBackgroundMusicPlaying() override { return mix->Mix_PlayingMusic() && !mix->Mix_PausedMusic(); }

    float getBackgroundMusicVolume() override { return musicVolume_; }
    void setBackgroundMusicVolume(float v) override {
        musicVolume_ = v;
        mix->Mix_VolumeMusic(mixVolume(v));
    }
    float getEffectsVolume() override { return effectsVolume_; }
    void setEffectsVolume(float v) override {
        effectsVolume_ = v;
        mix->Mix_Volume(-1, mixVolume(v));
    }

    std::uint32_t playEffect(const char* path, bool loop) override {
        Mix_Chunk* chunk = chunkFor(path);
        if (!chunk) return 0;
        int channel = mix->Mix_PlayChannel(-1, chunk, loop ? -1 : 0);
        if (channel < 0) {
            // Every channel busy: twice as many, then try again.
            const int count = static_cast<int>(ids_.size()) * 2;
            mix->Mix_AllocateChannels(count);
            ids_.resize(count, 0);
            mix->Mix_Volume(-1, mixVolume(effectsVolume_));
            channel = mix->Mix_PlayChannel(-1, chunk, loop ? -1 : 0);
        }
        if (channel < 0 || channel >= static_cast<int>(ids_.size())) {
            clib::debug_log("audio: cannot play %s: %s", path, Mix_GetError());
            return 0;
        }
        if (++nextId_ == 0) ++nextId_;
        ids_[channel] = nextId_;
        return nextId_;
    }

    void stopEffect(std::uint32_t id) override {
        const int ch = channelOf(id);
        if (ch >= 0) mix->Mix_HaltChannel(ch);
    }
    void pauseEffect(std::uint32_t id) override {
        const int ch = channelOf(id);
        if (ch >= 0) mix->Mix_Pause(ch);
    }
    void resumeEffect(std::uint32_t id) override {
        const int ch = channelOf(id);
        if (ch >= 0) mix->Mix_Resume(ch);
    }
    void pauseAllEffects() override { mix->Mix_Pause(-1); }
    void resumeAllEffects() override { mix->Mix_Resume(-1); }
    void stopAllEffects() override { mix->Mix_HaltChannel(-1); }

    void preloadEffect(const char* path) override { chunkFor(path); }

    void unloadEffect(const char* path) override {
        if (!path) return;
        auto it = chunks_.find(path);
        if (it == chunks_.end()) return;
        // A chunk must not be freed while a channel still plays it.
        for (int ch = 0; ch < static_cast<int>(ids_.size()); ++ch)
            if (mix->Mix_GetChunk(ch) == it->second) mix->Mix_HaltChannel(ch);
        mix->Mix_FreeChunk(it->second);
        chunks_.erase(it);
    }

private:
    struct Track {
        std::string path;
        Mix_Music* music = nullptr;
    };

    static Mix_Music* loadMusic(const char* path) {
        if (!*path) return nullptr;
        SDL_RWops* stream = openStream(path);
        Mix_Music* music = stream ? mix->Mix_LoadMUSType_RW(stream, musicTypeOf(path), 1) : nullptr;
        if (!music) clib::warning_log("cannot load the music %s: %s", path, Mix_GetError());
        return music;
    }

    Mix_Chunk* chunkFor(const char* path) {
        if (!path || !*path) return nullptr;
        auto it = chunks_.find(path);
        if (it != chunks_.end()) return it->second;
        SDL_RWops* stream = openStream(path);
        Mix_Chunk* chunk = stream ? mix->Mix_LoadWAV_RW(stream, 1) : nullptr;
        if (!chunk) {
            clib::warning_log("cannot load the sound %s: %s", path, Mix_GetError());
            return nullptr;
        }
        chunks_[path] = chunk;
        return chunk;
    }

    // The channel still playing the effect of that id, or -1.
    int channelOf(std::uint32_t id) const {
        if (id == 0) return -1;
        for (int ch = 0; ch < static_cast<int>(ids_.size()); ++ch)
            if (ids_[ch] == id) return mix->Mix_Playing(ch) ? ch : -1;
        return -1;
    }

    std::map<std::string, Mix_Chunk*> chunks_;
    Track current_;
    Track preloaded_;
    std::vector<std::uint32_t> ids_;  // per channel: id of its latest effect
    std::uint32_t nextId_ = 0;
    float musicVolume_ = 1.0f;
    float effectsVolume_ = 1.0f;
    bool opened_ = false;
};

}  // namespace

std::unique_ptr<AudioBackend> createSdlMixerBackend(std::string* error) {
    std::unique_ptr<SdlMixerBackend> backend(new SdlMixerBackend());
    if (!backend->open(error)) return nullptr;
    return backend;
}

}  // namespace audio
