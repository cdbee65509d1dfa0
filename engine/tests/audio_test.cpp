// The audio facade: the volume clamp and forwarding against a recording
// backend, and real playback through SDL2_mixer on SDL's disk audio driver,
// which writes the mixed samples (44100 Hz, 16-bit, stereo) to a file in real
// time. The sound files are made by sox at test time.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "clib/file/paths.h"
#include "engine/audio/audio_backend.h"
#include "engine/audio/audio_engine.h"
#include "engine/platform/system.h"
#include "recording_audio_backend.h"
#include "test_support.h"

namespace {

using audio::AudioBackend;
using audio::AudioEngine;
using test_support::RecordingBackend;

class FacadeTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto backend = std::make_unique<RecordingBackend>(&log);
        recorder = backend.get();
        AudioBackend::setShared(std::move(backend));
    }
    void TearDown() override { AudioBackend::shutdown(); }
    std::vector<std::string> log;
    RecordingBackend* recorder = nullptr;
};

TEST_F(FacadeTest, VolumesAreClampedBeforeTheyReachTheBackend) {
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        float in, out;
    } cases[] = {
        {1.5f, 1.0f}, {-0.2f, 0.0f}, {0.25f, 0.25f}, {0.0f, 0.0f}, {1.0f, 1.0f},
        {std::nanf(""), 0.0f}, {inf, 1.0f}, {-inf, 0.0f}, {1e-30f, 1e-30f},
    };
    AudioEngine* engine = AudioEngine::sharedEngine();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        engine->setEffectsVolume(c.in);
        engine->setBackgroundMusicVolume(c.in);
        EXPECT_EQ(recorder->effects, c.out);
        EXPECT_EQ(recorder->music, c.out);
        EXPECT_EQ(engine->getEffectsVolume(), c.out);
    }
}

TEST_F(FacadeTest, OneSharedObjectForwardingEveryCall) {
    AudioEngine* engine = AudioEngine::sharedEngine();
    EXPECT_EQ(engine, AudioEngine::sharedEngine());
    engine->stopBackgroundMusic(true);
    engine->stopBackgroundMusic(false);
    engine->playBackgroundMusic("m.mp3", true);
    EXPECT_EQ(engine->playEffect("sound/0.mp3", false), 77u);
    engine->pauseEffect(5);
    engine->resumeEffect(5);
    engine->stopEffect(5);
    const std::vector<std::string> want = {"stopBackgroundMusic", "stopBackgroundMusic",
                                           "playBackgroundMusic m.mp3 loop", "playEffect sound/0.mp3 once",
                                           "pauseEffect 5", "resumeEffect 5", "stopEffect 5"};
    EXPECT_EQ(log, want);
}

TEST(AudioBackendChoice, SettingOffOrNoDeviceGivesTheSilentBackend) {
    engine::platform::setSettingReader(
        [](const char* name) -> const char* { return std::strcmp(name, "GAMECLIENT_AUDIO") == 0 ? "off" : nullptr; });
    EXPECT_STREQ(audio::createDefaultBackend()->name(), "null");
    engine::platform::setSettingReader(nullptr);

    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    std::string error;
    EXPECT_EQ(audio::createSdlMixerBackend(&error), nullptr);
    EXPECT_FALSE(error.empty());
    auto fallback = audio::createDefaultBackend();
    EXPECT_STREQ(fallback->name(), "null");
    fallback->setEffectsVolume(0.5f);
    EXPECT_EQ(fallback->getEffectsVolume(), 0.5f);
    EXPECT_EQ(fallback->playEffect("x.wav", false), 0u);
    unsetenv("SDL_AUDIODRIVER");
}

// The probe run of this program (see below): opens the default backend as
// the client would and prints the kind it got.
const bool g_audio_probe = [] {
    if (!std::getenv("CLIENT_AUDIO_PROBE")) return false;
    std::printf("%s\n", audio::createDefaultBackend()->name());
    std::fflush(stdout);
    std::_Exit(0);
}();

// No device: ALSA's own lines stay out of the way and one line of ours says
// the game runs silent. The program runs itself with an ALSA configuration
// that names no default device (ALSA then complains on stderr on any
// machine, with or without a sound card).
TEST(AudioBackendChoice, NoDeviceIsOneLineOfOursAndNothingFromTheDriver) {
    test_support::temp_dir dir;
    dir.write("alsa.conf", "");
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    self[n] = '\0';
    const std::string program = self;
    const std::string name = program.substr(program.rfind('/') + 1);
    const test_support::command_result r = test_support::run_command(
        "CLIENT_AUDIO_PROBE=1 SDL_AUDIODRIVER=alsa ALSA_CONFIG_PATH=" + test_support::shell_quote(dir.file("alsa.conf")) +
        " " + test_support::shell_quote(program) + " 2>" + test_support::shell_quote(dir.file("err")));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "null\n");
    const std::string err = test_support::read_file(dir.file("err"));
    const std::string line = name + ": warning: no sound device (";
    EXPECT_EQ(err.compare(0, line.size(), line), 0) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find("); the game runs silent\n"), std::string::npos) << err;
}

// Playback written to a file by SDL's disk driver.
class DiskAudioTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = new test_support::temp_dir();
        // 0.15 s tones; the mp3 one at another pitch.
        for (const char* cmd : {"sox -n -r 44100 -c 1 -b 16 %s synth 0.15 sine 440 vol 0.5",
                                "sox -n -r 44100 -c 1 %s synth 0.15 sine 660 vol 0.5"}) {
            const std::string file = dir->file(std::strstr(cmd, "-b 16") ? "tone.wav" : "tone.mp3");
            char line[256];
            std::snprintf(line, sizeof line, cmd, test_support::shell_quote(file).c_str());
            ASSERT_EQ(test_support::run_command(line).status, 0) << line;
        }
    }
    static void TearDownTestSuite() {
        delete dir;
        dir = nullptr;
    }
    void SetUp() override { open(); }
    void TearDown() override {
        backend.reset();
        unsetenv("SDL_AUDIODRIVER");
        unsetenv("SDL_DISKAUDIOFILE");
    }
    void open() {
        backend.reset();
        output = dir->file("out" + std::to_string(++runs) + ".raw");
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", output.c_str(), 1);
        std::string error;
        backend = audio::createSdlMixerBackend(&error);
        ASSERT_NE(backend, nullptr) << error;
    }
    // Closes the device (the file is complete then) and returns its samples.
    std::vector<std::int16_t> finish() {
        backend.reset();
        return samplesFrom(0);
    }
    std::vector<std::int16_t> samplesFrom(size_t byteOffset) const {
        const std::string bytes = test_support::read_file(output);
        std::vector<std::int16_t> s;
        for (size_t i = byteOffset & ~size_t(3); i + 1 < bytes.size(); i += 2) {
            std::int16_t v;
            std::memcpy(&v, bytes.data() + i, 2);
            s.push_back(v);
        }
        return s;
    }
    size_t bytesWritten() const {
        struct stat st;
        return ::stat(output.c_str(), &st) == 0 ? static_cast<size_t>(st.st_size) : 0;
    }
    static int peak(const std::vector<std::int16_t>& s, size_t from = 0, size_t to = SIZE_MAX) {
        int p = 0;
        for (size_t i = from; i < s.size() && i < to; ++i) p = std::max(p, std::abs(int(s[i])));
        return p;
    }
    // Lets the device write `ms` more of audio. It writes in real time,
    // silence included, so this waits on the device's progress, not on the
    // clock: a loaded machine only makes it slower.
    void play(int ms) const {
        const size_t target = bytesWritten() + static_cast<size_t>(ms) * 44100 * 4 / 1000;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (bytesWritten() < target) {
            if (std::chrono::steady_clock::now() > end) {
                ADD_FAILURE() << "the audio device stopped writing";
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    static test_support::temp_dir* dir;
    static int runs;
    std::unique_ptr<AudioBackend> backend;
    std::string output;
};
test_support::temp_dir* DiskAudioTest::dir = nullptr;
int DiskAudioTest::runs = 0;

// One mixer buffer of the device: 1024 frames of 4 bytes.
constexpr size_t kBufferBytes = 4096;

TEST_F(DiskAudioTest, WavAndMp3EffectsAreHeardAndVolumeZeroIsSilent) {
    const struct {
        const char* file;
        float volume;
        bool heard;
    } cases[] = {{"tone.wav", 1.0f, true}, {"tone.mp3", 1.0f, true}, {"tone.wav", 0.0f, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " at " + std::to_string(c.volume));
        open();
        backend->setEffectsVolume(c.volume);
        const std::uint32_t id = backend->playEffect(dir->file(c.file).c_str(), false);
        EXPECT_NE(id, 0u);
        play(250);
        const std::vector<std::int16_t> s = finish();
        ASSERT_GT(s.size(), 44100u / 10);
        if (c.heard)
            EXPECT_GT(peak(s), 8000);
        else
            EXPECT_EQ(peak(s), 0);
    }
}

TEST_F(DiskAudioTest, StaleIdsLeaveTheReusedChannelAndAStoppedLoopStops) {
    const std::string tone = dir->file("tone.wav");
    const std::uint32_t first = backend->playEffect(tone.c_str(), false);
    play(220);  // it has ended; its channel is free again
    const std::uint32_t loop = backend->playEffect(tone.c_str(), true);
    ASSERT_NE(first, 0u);
    ASSERT_NE(loop, 0u);
    EXPECT_NE(first, loop);
    backend->stopEffect(first);  // names the ended effect: the loop plays on
    play(200);
    const size_t stoppedAt = bytesWritten();
    backend->stopEffect(loop);
    play(150);
    const std::vector<std::int16_t> s = finish();
    const size_t loopFrom = stoppedAt / 2 - (44100 * 2) / 10;  // the last 0.1 s before the stop
    EXPECT_GT(peak(s, loopFrom, stoppedAt / 2), 8000);
    // Silence once the buffers mixed before the stop are out.
    const size_t quietFrom = (stoppedAt + 3 * kBufferBytes) / 2;
    ASSERT_LT(quietFrom, s.size());
    EXPECT_EQ(peak(s, quietFrom), 0);
}

TEST_F(DiskAudioTest, MusicPausesForTheBackgroundAndResumes) {
    const std::string music = dir->file("tone.mp3");
    EXPECT_TRUE(backend->willPlayBackgroundMusic());
    backend->preloadBackgroundMusic(music.c_str());
    EXPECT_FALSE(backend->isBackgroundMusicPlaying());
    backend->playBackgroundMusic(music.c_str(), true);
    EXPECT_TRUE(backend->isBackgroundMusicPlaying());
    play(120);
    backend->pauseBackgroundMusic();
    EXPECT_FALSE(backend->isBackgroundMusicPlaying());
    play(100);
    const size_t pausedAt = bytesWritten();
    play(120);
    const size_t resumedAt = bytesWritten();
    backend->resumeBackgroundMusic();
    EXPECT_TRUE(backend->isBackgroundMusicPlaying());
    play(120);
    backend->stopBackgroundMusic();
    EXPECT_FALSE(backend->isBackgroundMusicPlaying());
    const std::vector<std::int16_t> s = finish();
    EXPECT_GT(peak(s, 0, pausedAt / 2), 8000);
    EXPECT_EQ(peak(s, pausedAt / 2, resumedAt / 2), 0);
    EXPECT_GT(peak(s, resumedAt / 2 + 2 * kBufferBytes / 2), 8000);
}

// As the application uses the facade: a button click plays "sound/0.mp3",
// found under the read root, once; entering the background pauses the
// music, returning resumes it.
TEST_F(DiskAudioTest, ClickSoundAndMusicAcrossTheBackgroundThroughTheFacade) {
    dir->write("read/sound/0.mp3", test_support::read_file(dir->file("tone.mp3")));
    const std::string readRoot = clib::get_read_path();
    clib::set_read_path(dir->file("read/").c_str());
    std::string click;
    ASSERT_TRUE(clib::get_file_path("sound/0.mp3", click));
    clib::set_read_path(readRoot.c_str());
    AudioBackend::setShared(std::move(backend));
    AudioEngine* engine = AudioEngine::sharedEngine();
    engine->playBackgroundMusic(dir->file("tone.wav").c_str(), true);
    EXPECT_NE(engine->playEffect(click.c_str(), false), 0u);
    EXPECT_TRUE(engine->isBackgroundMusicPlaying());
    engine->pauseBackgroundMusic();
    EXPECT_FALSE(engine->isBackgroundMusicPlaying());
    engine->resumeBackgroundMusic();
    EXPECT_TRUE(engine->isBackgroundMusicPlaying());
    play(150);
    AudioBackend::shutdown();
    EXPECT_GT(peak(samplesFrom(0)), 8000);
}

// The backend opens the path it is given as it is: a relative one (what a
// relative read root such as "demo/" resolves to) from the working folder.
// It never looks the path up in the roots a second time, which would find
// "read/read/..." or a game name's file where the caller found none.
TEST_F(DiskAudioTest, PathsAreOpenedAsGivenRelativeOnesFromTheWorkingFolder) {
    const std::string readRoot = clib::get_read_path();
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    dir->write("rel/read/sound/shipped.wav", test_support::read_file(dir->file("tone.wav")));
    ASSERT_EQ(chdir(dir->file("rel").c_str()), 0);
    clib::set_read_path("read/");
    std::string resolved;
    EXPECT_TRUE(clib::get_file_path("sound/shipped.wav", resolved));
    EXPECT_EQ(resolved, "read/sound/shipped.wav");
    const struct {
        std::string path;
        bool plays;
    } cases[] = {
        {resolved, true},
        {dir->file("rel/read/sound/shipped.wav"), true},
        {"sound/shipped.wav", false},  // a game name, not a path from here
        {"read/sound/none.wav", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        test_support::stderr_capture err;
        EXPECT_EQ(backend->playEffect(c.path.c_str(), false) != 0, c.plays);
        if (c.plays)
            EXPECT_EQ(err.text(), "");
        else
            EXPECT_NE(err.text().find("warning: cannot load the sound " + c.path), std::string::npos) << err.text();
    }
    EXPECT_EQ(chdir(cwd), 0);
    clib::set_read_path(readRoot.c_str());
}

TEST_F(DiskAudioTest, MissingFilesStartNothingAndASecondMixerIsRefused) {
    EXPECT_EQ(backend->playEffect(dir->file("none.wav").c_str(), false), 0u);
    EXPECT_EQ(backend->playEffect("", false), 0u);
    backend->playBackgroundMusic(dir->file("none.mp3").c_str(), true);
    EXPECT_FALSE(backend->isBackgroundMusicPlaying());
    std::string error;
    EXPECT_EQ(audio::createSdlMixerBackend(&error), nullptr);
    EXPECT_NE(error.find("already open"), std::string::npos);
    // Unloading a sound that plays stops it first.
    const std::string tone = dir->file("tone.wav");
    backend->playEffect(tone.c_str(), true);
    backend->unloadEffect(tone.c_str());
    play(100);
    const size_t at = bytesWritten();
    play(100);
    const std::vector<std::int16_t> s = finish();
    EXPECT_EQ(peak(s, (at + 3 * kBufferBytes) / 2), 0);
}

}  // namespace
