// The desktop platform layer: surfaces, frame drivers, clock, settings,
// the message box and the URL opener.
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>
#include <thread>

#include "engine/platform/clock.h"
#include "engine/platform/frame_driver.h"
#include "engine/platform/gl_surface.h"
#include "engine/platform/system.h"
#include "gl_fixture.h"
#include "test_support.h"

namespace pf = engine::platform;
using engine_test::pixelNear;
using engine_test::readPixel;
using engine_test::Rgba;

namespace {

// Both formats go through the same checks: RGB565 reports 5 red bits and no alpha, RGBA8 reports 8
// and 8, and both need at least 16 depth bits. Channels of 1 and 0 are exact in 5 and 6 bits, so
// the read-back is 255, 0, 255 either way.
TEST(HeadlessSurface, ClearsAndReadsBackInBothColourFormats) {
    for (pf::ColorFormat format : {pf::ColorFormat::RGBA8, pf::ColorFormat::RGB565}) {
        pf::SurfaceConfig config;
        config.width = 40;
        config.height = 30;
        config.color = format;
        std::string error;
        // Returns null on failure and writes the reason into error, which the assertion prints.
        auto surface = pf::createHeadlessSurface(config, &error);
        ASSERT_NE(surface, nullptr) << error;
        EXPECT_STREQ(surface->backendName(), "egl");
        EXPECT_TRUE(surface->isHeadless());
        EXPECT_EQ(surface->width(), 40);
        EXPECT_EQ(surface->height(), 30);
        surface->bindFramebuffer();
        GLint depthBits = 0, redBits = 0, alphaBits = 0;
        glGetIntegerv(GL_DEPTH_BITS, &depthBits);
        glGetIntegerv(GL_RED_BITS, &redBits);
        glGetIntegerv(GL_ALPHA_BITS, &alphaBits);
        EXPECT_GE(depthBits, 16);
        EXPECT_EQ(redBits, format == pf::ColorFormat::RGB565 ? 5 : 8);
        EXPECT_EQ(alphaBits, format == pf::ColorFormat::RGB565 ? 0 : 8);
        glViewport(0, 0, 40, 30);
        glClearColor(1, 0, 1, 1);  // representable exactly in RGB565 too
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        surface->present();
        EXPECT_EQ(surface->presentCount(), 1u);
        // Read after present at the centre and at the last pixel, 39,29, so the whole 40x30 area
        // must have been cleared.
        EXPECT_TRUE(pixelNear(readPixel(20, 15), Rgba{255, 0, 255, 255}));
        EXPECT_TRUE(pixelNear(readPixel(39, 29), Rgba{255, 0, 255, 255}));
        // A layout pass at a new size re-creates the storage.
        ASSERT_TRUE(surface->resize(64, 48));
        EXPECT_EQ(surface->width(), 64);
        EXPECT_EQ(surface->height(), 48);
        // A zero dimension is refused with false.
        EXPECT_FALSE(surface->resize(0, 10));
    }
}

// Clears surface a to green and then destroys b. The green read-back and the absence of a GL error
// show that tearing down one surface leaves the other's context and content in place.
TEST(HeadlessSurface, TwoSurfacesKeepTheirOwnContexts) {
    auto a = engine_test::makeHeadlessSurface(8, 8);
    auto b = engine_test::makeHeadlessSurface(8, 8);
    ASSERT_TRUE(a && b);
    ASSERT_TRUE(a->makeCurrent());
    a->bindFramebuffer();
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // Made current again just before b goes, so any later change of context could only come from
    // b's teardown.
    ASSERT_TRUE(a->makeCurrent());
    b.reset();  // the shared display stays up, and a stays current
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_TRUE(pixelNear(readPixel(4, 4), Rgba{0, 255, 0, 255}));
}

// Slow frames for the rasteriser: many blended full-screen triangles.
class SlowFrames {
public:
    // The vertex shader passes 2D positions through, and the fragment shader writes a fixed colour
    // with alpha 0.1. Shaders are deleted once attached; GL keeps them while the program holds
    // them. Attribute 0 is bound to p before linking, so draw can feed vertex array 0.
    SlowFrames() {
        const char* vs = "attribute vec2 p; void main() { gl_Position = vec4(p, 0.0, 1.0); }";
        const char* fs = "precision mediump float; void main() { gl_FragColor = vec4(0.5, 0.2, 0.1, 0.1); }";
        program_ = glCreateProgram();
        for (auto [type, source] : {std::pair<GLenum, const char*>{GL_VERTEX_SHADER, vs}, {GL_FRAGMENT_SHADER, fs}}) {
            const GLuint shader = glCreateShader(type);
            glShaderSource(shader, 1, &source, nullptr);
            glCompileShader(shader);
            glAttachShader(program_, shader);
            glDeleteShader(shader);
        }
        glBindAttribLocation(program_, 0, "p");
        glLinkProgram(program_);
    }
    ~SlowFrames() { glDeleteProgram(program_); }

    void draw(pf::GLSurface& surface) {
        // Corners at (-1,-1), (3,-1) and (-1,3) enclose the whole [-1,1] clip square, so each draw
        // shades every pixel once.
        static const GLfloat cover[] = {-1, -1, 3, -1, -1, 3};
        surface.bindFramebuffer();
        glViewport(0, 0, surface.width(), surface.height());
        glClear(GL_COLOR_BUFFER_BIT);
        glUseProgram(program_);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, cover);
        // 150 blended full-screen draws per frame give the rasteriser enough work that a frame can
        // still be in flight at present.
        for (int i = 0; i < 150; ++i) glDrawArrays(GL_TRIANGLES, 0, 3);
    }

private:
    GLuint program_ = 0;
};

// A headless surface has no swap to hold the program back, so its present
// must: when the next frame is presented, the one before it is drawn (the
// driver keeps memory for every frame still queued).
TEST(HeadlessSurface, PresentLetsAtMostOneFrameWait) {
    auto surface = engine_test::makeHeadlessSurface(960, 640);
    if (!surface) CLIENT_SKIP_WITHOUT_GL("no headless surface");
    const EGLDisplay display = eglGetCurrentDisplay();
    if (!std::strstr(eglQueryString(display, EGL_EXTENSIONS), "EGL_KHR_fence_sync")) GTEST_SKIP() << "no fences to look with";
    auto createFence = reinterpret_cast<PFNEGLCREATESYNCKHRPROC>(eglGetProcAddress("eglCreateSyncKHR"));
    auto fenceStatus = reinterpret_cast<PFNEGLGETSYNCATTRIBKHRPROC>(eglGetProcAddress("eglGetSyncAttribKHR"));
    auto destroyFence = reinterpret_cast<PFNEGLDESTROYSYNCKHRPROC>(eglGetProcAddress("eglDestroySyncKHR"));
    ASSERT_TRUE(createFence && fenceStatus && destroyFence);
    SlowFrames frames;
    for (int frame = 0; frame < 4; ++frame) {
        frames.draw(*surface);
        // The fence follows frame N's draws. Two presents later it must already be signalled,
        // showing that presenting frame N+1 waited for frame N.
        const EGLSyncKHR drawn = createFence(display, EGL_SYNC_FENCE_KHR, nullptr);
        ASSERT_NE(drawn, EGL_NO_SYNC_KHR);
        surface->present();
        frames.draw(*surface);
        surface->present();
        EGLint status = 0;
        ASSERT_TRUE(fenceStatus(display, drawn, EGL_SYNC_STATUS_KHR, &status));
        EXPECT_EQ(status, EGL_SIGNALED_KHR) << "frame " << frame << " was still queued when the next one was presented";
        destroyFence(display, drawn);
    }
    // Two presents per loop over four loops.
    EXPECT_EQ(surface->presentCount(), 8u);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Null and unknown names such as fullscreen give Auto. The Null surface has no GL but keeps its
// size and counts presents.
TEST(Surfaces, VideoModeSettingAndNullSurface) {
    EXPECT_EQ(pf::videoModeFromSetting(nullptr), pf::VideoMode::Auto);
    EXPECT_EQ(pf::videoModeFromSetting("headless"), pf::VideoMode::Headless);
    EXPECT_EQ(pf::videoModeFromSetting("window"), pf::VideoMode::Window);
    EXPECT_EQ(pf::videoModeFromSetting("null"), pf::VideoMode::Null);
    EXPECT_EQ(pf::videoModeFromSetting("fullscreen"), pf::VideoMode::Auto);
    pf::SurfaceConfig config;
    config.width = 12;
    config.height = 7;
    auto surface = pf::createSurface(config, pf::VideoMode::Null, nullptr);
    ASSERT_NE(surface, nullptr);
    EXPECT_FALSE(surface->hasGL());
    EXPECT_EQ(surface->width(), 12);
    surface->present();
    EXPECT_EQ(surface->presentCount(), 1u);
}

// A window under a virtual X server: opens, draws a few frames, exits.
TEST(WindowSurface, OpensAndSwapsUnderAVirtualDisplay) {
    // With no DISPLAY, the test reruns only itself under xvfb-run and judges the child's exit
    // status and output. An xvfb-run error, or a child that skipped, becomes a skip here instead
    // of a failure.
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) {
        const std::string tool = test_support::run_command("command -v xvfb-run").out;
        if (tool.empty()) CLIENT_SKIP_WITHOUT_GL("no display and no xvfb-run");
        // Run this test again inside a virtual X server.
        const std::string self = test_support::read_file("/proc/self/cmdline").c_str();
        const auto result = test_support::run_command(
            "xvfb-run -a -s '-screen 0 640x480x24' " + test_support::shell_quote(self) +
            " --gtest_filter=WindowSurface.OpensAndSwapsUnderAVirtualDisplay 2>&1");
        if (result.out.find("xvfb-run: error") != std::string::npos) CLIENT_SKIP_WITHOUT_GL(result.out);
        if (result.status == 0 && result.out.find("[  SKIPPED ]") != std::string::npos) CLIENT_SKIP_WITHOUT_GL(result.out);
        EXPECT_EQ(result.status, 0) << result.out;
        return;
    }
    pf::SurfaceConfig config;
    config.width = 160;
    config.height = 120;
    // vsync off so the three presents do not wait on the virtual screen's refresh.
    config.vsync = false;
    std::string error;
    auto surface = pf::createWindowSurface(config, &error);
    if (!surface) CLIENT_SKIP_WITHOUT_GL("no window could be had: " + error);
    EXPECT_STREQ(surface->backendName(), "sdl");
    EXPECT_FALSE(surface->isHeadless());
    EXPECT_GT(surface->width(), 0);
    for (int frame = 0; frame < 3; ++frame) {
        // pumpEvents must report the window still open on each frame before drawing.
        EXPECT_TRUE(surface->pumpEvents());
        surface->bindFramebuffer();
        glViewport(0, 0, surface->width(), surface->height());
        glClearColor(0, 0, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        EXPECT_TRUE(pixelNear(readPixel(10, 10), Rgba{0, 0, 255, 255}));
        surface->present();
    }
    EXPECT_EQ(surface->presentCount(), 3u);
}

TEST(Clock, FakeSourceFillsTimeValues) {
    // 5,250,000 microseconds splits into 5 s and 250,000 us, and passing null for the output still
    // returns 0. At -1 us the split floors to -1 s and 999,999 us, keeping microseconds
    // non-negative. From 1.9 s to 2.1 s is 0.2. A null source restores the real clock, which must
    // not run backwards.
    std::int64_t now = 5'250'000;
    pf::setClockSource([&now] { return now; });
    pf::TimeValue t;
    EXPECT_EQ(pf::getTime(&t), 0);
    EXPECT_EQ(t.seconds, 5);
    EXPECT_EQ(t.microseconds, 250000);
    EXPECT_EQ(pf::getTime(nullptr), 0);
    now = -1;  // floors below zero
    pf::getTime(&t);
    EXPECT_EQ(t.seconds, -1);
    EXPECT_EQ(t.microseconds, 999999);
    pf::TimeValue a{1, 900000}, b{2, 100000};
    EXPECT_NEAR(pf::secondsBetween(a, b), 0.2, 1e-9);
    pf::setClockSource(nullptr);
    const std::int64_t x = pf::monotonicMicros();
    EXPECT_GE(pf::monotonicMicros(), x);
}

TEST(FrameDrivers, ManualDriverTicksOnEveryIntervalthDisplayFrame) {
    struct Case {
        int interval, displayFrames, ticks;
    };
    // Ticks are whole multiples of the interval: 30 frames at 15 give 2, and 29 give 1. Interval 0
    // ticks on every frame, like 1.
    const Case cases[] = {{1, 10, 10}, {15, 30, 2}, {15, 29, 1}, {0, 3, 3}};
    for (const Case& c : cases) {
        pf::ManualFrameDriver driver;
        int ticks = 0;
        // Advancing before start ticks nothing and returns 0.
        EXPECT_EQ(driver.advanceDisplayFrames(5), 0);  // not started
        driver.start(c.interval, [&] { ++ticks; });
        EXPECT_EQ(driver.advanceDisplayFrames(c.displayFrames), c.ticks) << c.interval;
        EXPECT_EQ(ticks, c.ticks);
    }
    // A tick may stop its own driver.
    pf::ManualFrameDriver driver;
    int ticks = 0;
    // The tick stops its driver on its second call, so step(5) returns 2 rather than running all
    // five frames.
    driver.start(1, [&] {
        if (++ticks == 2) driver.stop();
    });
    EXPECT_EQ(driver.step(5), 2);
    EXPECT_FALSE(driver.isRunning());
}

TEST(FrameDrivers, RealTimeDriverPacesTicksWithTheClock) {
    std::int64_t now = 0;
    // Every clock read advances 1 ms, so time moves only as the driver looks at it, making the run
    // deterministic.
    pf::setClockSource([&now] { return now += 1000; });  // each read moves 1 ms
    pf::RealTimeFrameDriver driver;
    int pumps = 0, ticks = 0;
    std::int64_t firstTick = -1, lastTick = -1;
    // The pump reports quit only at its 1000th call; the tick limit of 4 is what is expected to
    // end this run.
    driver.setPump([&] { return ++pumps < 1000; });
    driver.setQuitHandler([&] { driver.stop(); });
    driver.start(2, [&] {
        if (firstTick < 0) firstTick = now;
        lastTick = now;
        ++ticks;
    });
    driver.setTickLimit(4);
    driver.run();
    pf::setClockSource(nullptr);
    EXPECT_EQ(ticks, 4);
    // Four ticks two display frames apart span three periods of 33.3 ms.
    EXPECT_GE(lastTick - firstTick, 3 * 2 * pf::kDisplayFrameMicros - 2000);
    EXPECT_LE(lastTick - firstTick, 3 * 2 * pf::kDisplayFrameMicros + 4000);
    // More pumps than ticks shows events are pumped between ticks, not once per tick.
    EXPECT_GT(pumps, ticks);

    // A pause and resume inside a frame (the director stops and restarts
    // its driver) keeps the next tick one interval away.
    pf::setClockSource([&now] { return now += 1000; });
    pf::RealTimeFrameDriver restarted;
    std::vector<std::int64_t> at;
    // The first tick stops the driver and starts it again with the same tick. The second tick must
    // still come at least one interval, two display frames, after the first, less 2 ms.
    pf::FrameDriver::Tick tick = [&] {
        at.push_back(now);
        if (at.size() == 1) {
            restarted.stop();
            restarted.start(2, tick);
        }
    };
    restarted.start(2, tick);
    restarted.setTickLimit(2);
    restarted.run();
    pf::setClockSource(nullptr);
    ASSERT_EQ(at.size(), 2u);
    EXPECT_GE(at[1] - at[0], 2 * pf::kDisplayFrameMicros - 2000);

    // A pump that reports quit ends the loop through the quit handler.
    pf::RealTimeFrameDriver quitting;
    bool quitCalled = false;
    // The pump reports quit on its first call, so the handler stops the driver before any tick
    // runs and ticks() stays 0.
    quitting.setPump([] { return false; });
    quitting.setQuitHandler([&] {
        quitCalled = true;
        quitting.stop();
    });
    quitting.start(1, [] {});
    quitting.run();
    EXPECT_TRUE(quitCalled);
    EXPECT_EQ(quitting.ticks(), 0u);
}

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Settings are read from values_ instead, and a missing name reads as null; TearDown
        // restores the default reader.
        pf::setSettingReader([this](const char* name) -> const char* {
            auto it = values_.find(name);
            return it == values_.end() ? nullptr : it->second.c_str();
        });
    }
    void TearDown() override { pf::setSettingReader(nullptr); }
    std::map<std::string, std::string> values_;
};

TEST_F(SettingsTest, LanguageFromTheLocaleEnvironment) {
    struct Case {
        std::map<std::string, std::string> env;
        engine::LanguageType expected;
    };
    // Precedence, as shown: GAMECLIENT_LANGUAGE, then LANGUAGE, LC_ALL, LC_MESSAGES and LANG. An
    // empty LANGUAGE or a C locale passes to the next source, as de_AT and ru_RU show. Only the
    // leading code counts, es:en gives Spanish, and unsupported or missing languages give English.
    const Case cases[] = {
        {{}, engine::kLanguageEnglish},
        {{{"LANG", "zh_CN.UTF-8"}}, engine::kLanguageChinese},
        {{{"LANG", "zh-Hans"}}, engine::kLanguageChinese},
        {{{"LANG", "pt_BR.UTF-8"}}, engine::kLanguageEnglish},
        {{{"LANG", "ru_RU"}}, engine::kLanguageRussian},
        {{{"LANG", "C.UTF-8"}}, engine::kLanguageEnglish},
        {{{"LANG", "de_DE"}, {"LC_MESSAGES", "fr_FR"}}, engine::kLanguageFrench},
        {{{"LC_MESSAGES", "fr_FR"}, {"LC_ALL", "it_IT"}}, engine::kLanguageItalian},
        {{{"LC_ALL", "it_IT"}, {"LANGUAGE", "es:en"}}, engine::kLanguageSpanish},
        {{{"LANGUAGE", ""}, {"LANG", "de_AT"}}, engine::kLanguageGerman},
        {{{"LC_ALL", "C"}, {"LANG", "ru_RU"}}, engine::kLanguageRussian},
        {{{"LANGUAGE", "es"}, {"GAMECLIENT_LANGUAGE", "zh"}}, engine::kLanguageChinese},
    };
    for (const Case& c : cases) {
        // Replaced wholesale per case so no name carries over from the previous case.
        values_ = c.env;
        std::string trace;
        for (const auto& kv : c.env) trace += kv.first + "=" + kv.second + " ";
        EXPECT_EQ(pf::currentLanguage(), c.expected) << trace;
    }
}

TEST_F(SettingsTest, TargetPlatformAndContentScale) {
    // Unset gives kTargetIphone, the value 5 gives kTargetIpad, and a non-numeric value falls back
    // to kTargetIphone.
    EXPECT_EQ(pf::targetPlatform(), engine::kTargetIphone);
    values_["GAMECLIENT_TARGET_PLATFORM"] = "5";
    EXPECT_EQ(pf::targetPlatform(), engine::kTargetIpad);
    values_["GAMECLIENT_TARGET_PLATFORM"] = "tablet";
    EXPECT_EQ(pf::targetPlatform(), engine::kTargetIphone);

    // 2 and 1.5 are taken. 0, non-numbers, trailing text such as 2x, and 100 all give 1.0, the
    // same as unset.
    const std::pair<const char*, float> scales[] = {{"2", 2.0f}, {"1.5", 1.5f}, {"0", 1.0f},
                                                    {"abc", 1.0f}, {"2x", 1.0f}, {"100", 1.0f}};
    EXPECT_EQ(pf::contentScaleSetting(), 1.0f);
    for (const auto& s : scales) {
        values_["GAMECLIENT_CONTENT_SCALE"] = s.first;
        EXPECT_EQ(pf::contentScaleSetting(), s.second) << s.first;
    }
}

// Each call writes exactly one log line, even with both texts null; the line reads title, a colon,
// then the message.
TEST(MessageBox, WritesOneLogLineAndReturns) {
    test_support::log_capture log;
    engine::MessageBox("Get data from file(x.png) failed!", "Notification");
    engine::MessageBox(nullptr, nullptr);
    EXPECT_TRUE(log.contains("Notification: Get data from file(x.png) failed!"));
    EXPECT_EQ(log.lines().size(), 2u);
}

TEST(OpenURL, OnlyHttpUrlsAreOpenable) {
    // Only http and https URLs with something after the scheme pass, in any letter case. Null,
    // empty, other schemes, a leading dash and inner whitespace are refused. Shell characters
    // alone are allowed.
    const std::pair<const char*, bool> cases[] = {
        {"http://example.com/a?b=c", true},
        {"HTTPS://example.com", true},
        {"https://", false},
        {nullptr, false},
        {"", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"-help", false},
        {"http://a.com/ b", false},
        {"http://a.com/\nb", false},
        {"http://a.com/;rm${IFS}-rf${IFS}~", true},  // one argument: nothing of it reaches a shell
    };
    for (const auto& c : cases) EXPECT_EQ(pf::isOpenableURL(c.first), c.second) << (c.first ? c.first : "(null)");
}

TEST(OpenURL, HandsTheUrlAsOneArgumentWithoutAShell) {
    test_support::temp_dir dir;
    const std::string out = dir.file("args.txt");
    // A stand-in opener that records its arguments, one per line.
    dir.write("opener", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > " + out + "\n");
    ASSERT_EQ(chmod(dir.file("opener").c_str(), 0755), 0);
    // Contains a space, so openURL refuses it before anything is launched.
    const std::string url = "https://example.com/a b'$(touch " + dir.file("pwned") + ")";
    // Spaces are refused; the shell characters alone pass as plain text.
    EXPECT_FALSE(pf::openURL(url.c_str(), true, dir.file("opener").c_str()));
    const std::string tricky = "https://example.com/x;$(touch${IFS}" + dir.file("pwned") + ")&y=`id`";
    test_support::log_capture log;
    // openURL may return before the opener has written its file, so the loop polls up to 200 times
    // at 10 ms, about 2 s.
    ASSERT_TRUE(pf::openURL(tricky.c_str(), true, dir.file("opener").c_str()));
    for (int i = 0; i < 200 && test_support::read_file(out).empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The whole URL arrives as one argument, unchanged, and the marker file does not exist, so
    // neither the $(...) nor the backticks were run.
    EXPECT_EQ(test_support::read_file(out), tricky + "\n");
    EXPECT_NE(access(dir.file("pwned").c_str(), F_OK), 0);

    // Not launched: only a log line. A refused URL is logged as refused.
    EXPECT_FALSE(pf::openURL("https://example.com/", false));
    EXPECT_TRUE(log.contains("openURL: https://example.com/"));
    EXPECT_FALSE(pf::openURL("file:///etc/passwd", true, dir.file("opener").c_str()));
    EXPECT_TRUE(log.contains("refused file:///etc/passwd"));
    // A missing opener program is reported, not fatal.
    EXPECT_FALSE(pf::openURL("https://example.com/", true, dir.file("missing-opener").c_str()));
}

}  // namespace
