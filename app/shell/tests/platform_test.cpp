// The client program's platform stand-ins as its scripts see them: the
// identifier kept between runs under the write root, the locale of the
// environment, and the reachability setting.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <string>

#include "engine/textures/image.h"
#include "test_support.h"

namespace {

using test_support::shell_quote;

const std::string program = test_support::client_program();

const char* report_main =
    "local d = s_system.get_device_info_utf8()\n"
    "local l = s_system.get_locale_info_utf8()\n"
    "print('identifier=' .. d.identifier)\n"
    "print('country=[' .. l.country .. '] language=[' .. l.language .. ']')\n"
    "print('reach=' .. s_system.get_reach_internet())\n"
    "print('platform=' .. sapp.get_platform())\n";

std::string value_after(const std::string& text, const std::string& key) {
    const std::size_t at = text.find(key);
    if (at == std::string::npos) return "<none>";
    const std::size_t end = text.find('\n', at);
    return text.substr(at + key.size(), end - at - key.size());
}

test_support::command_result run(const test_support::temp_dir& dir, const std::string& env) {
    return test_support::run_command(env + " GAMECLIENT_WRITE_ROOT=" + shell_quote(dir.file("write")) + " " +
                                     shell_quote(program) + " --headless --frames 1 --size 32x32 --read-root " +
                                     shell_quote(dir.file("read")) + " 2>&1");
}

TEST(ClientPlatform, IdentifierLocaleAndReachability) {
    test_support::temp_dir dir;
    dir.write("read/logic/e.sdt", report_main);
    const test_support::command_result first = run(dir, "LC_ALL=C GAMECLIENT_REACHABILITY=fixed:1");
    ASSERT_EQ(first.status, 0) << first.out;
    const std::string id = value_after(first.out, "identifier=");
    EXPECT_EQ(id.size(), 36u) << first.out;
    EXPECT_EQ(value_after(first.out, "country="), "[] language=[]");
    EXPECT_EQ(value_after(first.out, "reach="), "2");  // Wi-Fi, in the scripts' coding

    const std::string kept = dir.file("write/keychain/identifier");
    struct stat st;
    ASSERT_EQ(stat(kept.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // The second run shares it.
    const test_support::command_result second =
        run(dir, "LANG=fr_CA.UTF-8 GAMECLIENT_REACHABILITY=fixed:2 GAMECLIENT_TARGET_PLATFORM=5");
    ASSERT_EQ(second.status, 0) << second.out;
    EXPECT_EQ(value_after(second.out, "identifier="), id);
    EXPECT_EQ(value_after(second.out, "country="), "[CA] language=[fr]");
    EXPECT_EQ(value_after(first.out, "platform="), "4");  // a phone
    EXPECT_EQ(value_after(second.out, "platform="), "5");  // a tablet
    EXPECT_EQ(value_after(second.out, "reach="), "1");  // cellular

    // Without the file, a new identifier.
    ASSERT_EQ(::unlink(kept.c_str()), 0);
    const test_support::command_result third = run(dir, "GAMECLIENT_REACHABILITY=fixed:0");
    ASSERT_EQ(third.status, 0) << third.out;
    EXPECT_NE(value_after(third.out, "identifier="), id);
    EXPECT_EQ(value_after(third.out, "reach="), "0");
}

}  // namespace

namespace {

// The store sign-in end to end: the script's request shows the simulated
// kit, whose sign-in is checked (refused here: no login service is set, so
// the notice is printed), then a sign-out and a new sign-in restart the
// scripts through the platform call.
TEST(ClientPlatform, StoreSignInReachesTheScripts) {
    test_support::temp_dir dir;
    dir.write("read/logic/e.sdt",
              "platform = {}\n"
              "function platform.call(...) print('platform call ' .. table.concat({...}, ',')) end\n"
              "sapp.set_script_platform_call('platform.call')\n"
              "sapp.open_platform_login('tok')\n");
    const test_support::command_result r = test_support::run_command(
        "GAMECLIENT_STORE_KIT='show>sign-in:K1@10;sign-in>sign-out:P9@200;sign-out>sign-in:K2@10' "
        "GAMECLIENT_REACHABILITY=fixed:1 GAMECLIENT_WRITE_ROOT=" + shell_quote(dir.file("write")) + " " +
        shell_quote(program) + " --headless --frames 90 --size 32x32 --read-root " + shell_quote(dir.file("read")) +
        " 2>&1");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("gameclient: 提示: 登陆失败，请重新登陆"), std::string::npos) << r.out;
    const std::size_t call = r.out.find("platform call 3,0,0,0,0");
    EXPECT_NE(call, std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("platform call", call + 1), std::string::npos) << r.out;
}

// A refused check while signed in shows the notice with its button, which
// stays until tapped: the last frame has it over the (black) scene, a dark
// box with white text in the middle of a window that is otherwise dimmed.
TEST(ClientPlatform, SignInNoticeIsDrawnOverTheScene) {
    test_support::temp_dir dir;
    dir.write("read/logic/e.sdt",
              "platform = {}\n"
              "function platform.call(code) if code == 3 then sapp.open_platform_login('again') end end\n"
              "sapp.set_script_platform_call('platform.call')\n"
              "sapp.open_platform_login('tok')\n");
    const std::string shot = dir.file("shot.png");
    const test_support::command_result r = test_support::run_command(
        "GAMECLIENT_STORE_KIT='show>sign-in:K1@10;sign-in>sign-out:P9@100;sign-out>sign-in:K2@10' "
        "GAMECLIENT_REACHABILITY=fixed:1 GAMECLIENT_WRITE_ROOT=" + shell_quote(dir.file("write")) + " " +
        shell_quote(program) + " --headless --frames 60 --size 320x240 --screenshot " + shell_quote(shot) +
        " --read-root " + shell_quote(dir.file("read")) + " 2>&1");
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string png = test_support::read_file(shot);
    engine::Image* image = new engine::Image();
    ASSERT_TRUE(image->initWithImageData(png.data(), static_cast<int>(png.size())));
    ASSERT_EQ(image->getWidth(), 320);
    auto at = [image](int x, int y) {  // y down
        const unsigned char* p = image->getData() + (std::size_t(y) * 320 + x) * 4;
        return std::array<int, 3>{p[0], p[1], p[2]};
    };
    int bright = 0, box = 0;
    for (int y = 60; y < 180; ++y)
        for (int x = 20; x < 300; ++x) {
            const auto p = at(x, y);
            bright += p[0] > 180 && p[1] > 180 && p[2] > 180;
            box += p[2] > 30 && p[2] < 90 && p[2] > p[0];
        }
    EXPECT_GT(bright, 300) << r.out;
    EXPECT_GT(box, 10000) << r.out;
    EXPECT_EQ(at(2, 237)[2], 0);  // a corner: the black scene, dimmed
    image->release();
}

}  // namespace
