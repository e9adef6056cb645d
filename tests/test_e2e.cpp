// The real program in a working directory of its own, on an X server of its own, driven
// by a real X client (xdotool) where a synthetic event would prove less.
#include "runtime/SyncTrack.hpp"
#include "tests/support/TestSupport.hpp"
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <functional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <gtest/gtest.h>
#include <lodepng.h>

namespace {

const char* const Title = "Velmora by Quistrel";
const int ScreenW = 320;
const int ScreenH = 180;

struct Program {
    Program(const vtest::Sandbox& sandbox, const vtest::XServer& x)
        : display("DISPLAY=" + x.name()),
          process({VELMORA_BINARY}, sandbox.path, {display, "VELMORA_TEST=1"})
    {
    }
    // xdotool against this program's server; its exit status.
    int xdotool(const std::string& args) { return vtest::runShell("timeout 60 xdotool " + args, {display}); }
    // Waits until the window is mapped, then gives it the keyboard focus.
    bool focusWindow()
    {
        return xdotool(std::string("search --sync --onlyvisible --name '^") + Title + "$' windowfocus --sync") == 0;
    }

    std::string display;
    vtest::Process process;
};

// The whole screen as the X server shows it, RGBA.
struct Screen {
    std::vector<unsigned char> rgba;
    unsigned w = 0, h = 0;
    const unsigned char* at(unsigned x, unsigned y) const { return &rgba[((size_t)y * w + x) * 4]; }
};

bool screenshot(const vtest::XServer& x, const vtest::Sandbox& sandbox, Screen& s)
{
    std::string file = sandbox.file("screen.png");
    if (vtest::runShell("import -window root png:" + file + " 2>/dev/null", {"DISPLAY=" + x.name()}) != 0)
        return false;
    unsigned char* data = nullptr;
    if (lodepng_decode32_file(&data, &s.w, &s.h, file.c_str()) != 0)
        return false;
    s.rgba.assign(data, data + s.w * s.h * 4);
    free(data);
    return s.w > 0 && s.h > 0;
}

// Pixels of the rectangle [x0, x1) x [y0, y1), clipped to the screen, for which test holds.
template <class F> int countPixels(const Screen& s, int x0, int y0, int x1, int y1, F test)
{
    int n = 0;
    for (int y = std::max(y0, 0); y < std::min(y1, (int)s.h); ++y)
        for (int x = std::max(x0, 0); x < std::min(x1, (int)s.w); ++x)
            n += test(s.at((unsigned)x, (unsigned)y)) ? 1 : 0;
    return n;
}

bool isWhite(const unsigned char* c) { return c[0] == 255 && c[1] == 255 && c[2] == 255; }

// The first tab is yellow (0.952, 0.968, 0.149): the bottom row away from its label, a tenth
// of the way across, inside the first tab however many scenes have tabs (up to 5).
bool firstTabShown(const Screen& s)
{
    const unsigned char* c = s.at(s.w / 10, s.h - 2);
    return std::abs(c[0] - 243) <= 2 && std::abs(c[1] - 247) <= 2 && std::abs(c[2] - 38) <= 2;
}

TEST(EndToEnd, MissingEmptyOrNonMp3MusicExitsWithCodeOneAndSaysSo)
{
    vtest::XServer x(ScreenW, ScreenH);
    ASSERT_TRUE(x.ok());
    struct Case {
        const char* what;
        std::string bytes;      // the music file's contents; "-" for no file
    };
    std::string wav = std::string("RIFF\x24\x00\x01\x00WAVEfmt ", 16) + std::string(4096, '\x11');
    const Case cases[] = {{"missing", "-"}, {"empty", ""}, {"wav", wav}};
    for (const Case& c : cases) {
        vtest::Sandbox sandbox(false);
        if (c.bytes != "-") {
            FILE* f = std::fopen(sandbox.file("assets/trance_12.mp3").c_str(), "wb");
            ASSERT_NE(f, nullptr);
            std::fwrite(c.bytes.data(), 1, c.bytes.size(), f);
            std::fclose(f);
        }
        Program p(sandbox, x);
        p.process.wait();
        ASSERT_FALSE(p.process.timedOut) << c.what;
        EXPECT_EQ(p.process.exitCode, 1) << c.what;
        EXPECT_NE(p.process.output().find("coult not load mp3\n"), std::string::npos) << c.what << ": " << p.process.output();
    }
}

// The sandbox's link to one asset folder becomes a folder of links to each file but one,
// which is left out ("-"), made a folder ("/") or written with the given bytes.
void replaceAssetFile(const vtest::Sandbox& sandbox, const std::string& folder, const std::string& name,
                      const std::string& bytes)
{
    const std::string src = std::string(VELMORA_SOURCE_DIR) + "/assets/" + folder;
    const std::string dst = sandbox.file("assets/" + folder);
    unlink(dst.c_str());
    mkdir(dst.c_str(), 0755);
    unlink((dst + "/" + name).c_str());   // the sandbox's own link, for a file directly in assets/
    if (bytes == "/") {
        mkdir((dst + "/" + name).c_str(), 0755);
        return;
    }
    if (DIR* d = opendir(src.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string n = e->d_name;
            if (n != "." && n != ".." && n != name)
                symlink((src + "/" + n).c_str(), (dst + "/" + n).c_str());
        }
        closedir(d);
    }
    if (bytes != "-") {
        FILE* f = std::fopen((dst + "/" + name).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
}

TEST(EndToEnd, AMissingOrDamagedSceneFileStopsWithItsName)
{
    // Meshes, images and sweep inputs are read on workers from the start: each failure must
    // still stop the program with code 1 and the file's name, where the scene loads it.
    vtest::XServer x(ScreenW, ScreenH);
    ASSERT_TRUE(x.ok());
    struct Case {
        const char* folder;
        const char* name;
        std::string bytes;      // "-" for no file
    } cases[] = {
        {"logo", "logo8.obj", "-"},
        {"Submarine", "sub_hull.png", "not a png"},
        {"skybox", "3.png", "-"},
        {"city", "city_lightmapped.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 9\n"},
        {"", "ribbon_path_4.txt", "/"},   // read on a worker first, where a stream would throw
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vtest::Sandbox sandbox;
        replaceAssetFile(sandbox, c.folder, c.name, c.bytes);
        Program p(sandbox, x);
        p.process.wait();
        ASSERT_FALSE(p.process.timedOut);
        EXPECT_EQ(p.process.exitCode, 1) << p.process.output();
        EXPECT_NE(p.process.output().find(std::string(c.folder) + "/" + c.name), std::string::npos)
            << p.process.output();
    }
}

TEST(EndToEnd, WithoutAnXServerItSaysWhichCaseInsteadOfPlayingUnseen)
{
    struct Case {
        const char* display;
        const char* message;
    };
    // No DISPLAY at all, and a DISPLAY that no server answers on.
    const Case cases[] = {{"DISPLAY=", "No display to open a window on (DISPLAY is not set)"},
                          {"DISPLAY=:1987", "No X server answers on DISPLAY=:1987"}};
    for (const Case& c : cases) {
        vtest::Sandbox sandbox;
        vtest::Process p({VELMORA_BINARY}, sandbox.path, {c.display, "WAYLAND_DISPLAY=", "VELMORA_TEST=1"});
        p.wait();
        ASSERT_FALSE(p.timedOut) << c.display;
        EXPECT_EQ(p.exitCode, 1) << c.display;
        EXPECT_NE(p.output().find(c.message), std::string::npos) << p.output();
        // Other display drivers' probes stay off the console.
        EXPECT_EQ(p.output().find("XDG_RUNTIME_DIR"), std::string::npos) << p.output();
    }
}

TEST(EndToEnd, EscapeClosesWithExitCodeZero)
{
    vtest::XServer x(ScreenW, ScreenH);
    ASSERT_TRUE(x.ok());
    vtest::Sandbox sandbox;
    sandbox.writeTrack("scene_index", {{0, 0.0f, (FW::S32)FW::KeyType::Step}});
    Program p(sandbox, x);
    ASSERT_TRUE(p.focusWindow()) << p.process.output();
    EXPECT_TRUE(p.process.running()) << "the program ended on its own: " << p.process.output();
    EXPECT_EQ(p.xdotool("key Escape"), 0);
    p.process.wait();
    ASSERT_FALSE(p.process.timedOut);
    EXPECT_EQ(p.process.exitCode, 0) << p.process.output();
}

TEST(EndToEnd, SceneIndexPastFiveEndsTheProgramWithCodeZero)
{
    vtest::XServer x(ScreenW, ScreenH);
    ASSERT_TRUE(x.ok());
    vtest::Sandbox sandbox;
    // 0 for the first second of music, then 6.
    sandbox.writeTrack("scene_index", {{0, 0.0f, (FW::S32)FW::KeyType::Step}, {20, 6.0f, (FW::S32)FW::KeyType::Step}});
    Program p(sandbox, x);
    p.process.wait();
    ASSERT_FALSE(p.process.timedOut) << "still running: " << p.process.output();
    EXPECT_EQ(p.process.exitCode, 0) << p.process.output();
}

TEST(EndToEnd, PanelHiddenAtStartF10ShowsItOtherKeysAnswerEscapeCloses)
{
    vtest::XServer x(ScreenW, ScreenH);
    ASSERT_TRUE(x.ok());
    vtest::Sandbox sandbox;
    // The first scene plays, faded all the way to white: the tone mapper's last step makes
    // every pixel exactly the fade's colour, so whatever else shows is drawn over the frame.
    sandbox.writeTrack("scene_index", {{0, 0.0f, (FW::S32)FW::KeyType::Step}});
    sandbox.writeTrack("fade_mix", {{0, 1.0f, (FW::S32)FW::KeyType::Step}});
    sandbox.writeTrack("fade_color", {{0, 1.0f, (FW::S32)FW::KeyType::Step}});
    Program p(sandbox, x);
    ASSERT_TRUE(p.focusWindow()) << p.process.output();
    const int W = ScreenW, H = ScreenH;
    Screen s;
    auto shot = [&] { return screenshot(x, sandbox, s); };
    auto wait = [&](const std::function<bool()>& cond) { return vtest::waitFor([&] { return shot() && cond(); }); };
    auto key = [&](const char* k) { EXPECT_EQ(p.xdotool(std::string("key ") + k), 0) << k; };
    auto allWhite = [&] { return countPixels(s, 0, 0, W, H, isWhite) == W * H; };
    // The panel's top left corner, below its title bar; the frame rate's place, top right.
    auto panelShown = [&] { return countPixels(s, 10, 30, 110, 80, isWhite) < 100 * 50 / 4; };
    auto isReadout = [](const unsigned char* c) { return c[0] > 200 && c[1] > 200 && c[2] < 200; };
    auto fpsShown = [&] { return countPixels(s, W - 100, 0, W, 26, isReadout) > 10; };
    auto tabsShown = [&] { return firstTabShown(s); };

    // At start nothing is drawn over the frame, and a second look some frames later agrees.
    ASSERT_TRUE(wait(allWhite)) << "the panel, the frame rate or something else shows at start: "
                                << p.process.output();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_TRUE(shot());
    EXPECT_TRUE(allWhite()) << "something shows over the frame a little after start";

    key("F10");
    EXPECT_TRUE(wait(panelShown)) << "F10 did not show the panel";
    // A knob key rebuilds the panel's page (the first scene's knob sliders come in): the
    // panel, still for two looks in a row, changes.
    EXPECT_TRUE(vtest::waitFor([&] {
        Screen last = s;
        return shot() && s.rgba == last.rgba;
    })) << "the panel does not settle";
    const Screen before = s;
    key("5");
    EXPECT_TRUE(wait([&] { return s.rgba != before.rgba; })) << "the knob key changed nothing on the panel";
    EXPECT_TRUE(panelShown());

    EXPECT_FALSE(fpsShown());
    key("F9");
    EXPECT_TRUE(wait(fpsShown)) << "F9 did not show the frame rate";
    key("F9");
    EXPECT_TRUE(wait([&] { return !fpsShown(); })) << "F9 did not hide the frame rate";

    key("q");
    EXPECT_TRUE(wait(tabsShown)) << "Q did not show the scene tabs";
    key("q");
    EXPECT_TRUE(wait([&] { return !tabsShown(); })) << "Q did not hide the scene tabs";

    key("F10");
    EXPECT_TRUE(wait(allWhite)) << "F10 did not hide the panel";

    // The keys without a mark of their own on the screen answer without ending or breaking
    // the program: after them it still draws the whole frame, full screen.
    for (const char* k : {"0", "Return", "space", "Delete", "F11", "F11"})
        key(k);
    EXPECT_TRUE(p.process.running()) << p.process.output();
    EXPECT_TRUE(wait(allWhite)) << "the frame is not whole after the other keys";

    key("Escape");
    p.process.wait();
    ASSERT_FALSE(p.process.timedOut);
    EXPECT_EQ(p.process.exitCode, 0) << p.process.output();
}

TEST(EndToEnd, QShowsTheTabBar)
{
    vtest::XServer x(ScreenW, ScreenH);
    ASSERT_TRUE(x.ok());
    vtest::Sandbox sandbox;
    sandbox.writeTrack("scene_index", {{0, 0.0f, (FW::S32)FW::KeyType::Step}});
    Program p(sandbox, x);
    ASSERT_TRUE(p.focusWindow()) << p.process.output();
    EXPECT_EQ(p.xdotool("key q"), 0);
    Screen s;
    EXPECT_TRUE(vtest::waitFor([&] { return screenshot(x, sandbox, s) && s.h >= 2 && firstTabShown(s); }));
    EXPECT_EQ(p.xdotool("key Escape"), 0);
    p.process.wait();
    EXPECT_EQ(p.process.exitCode, 0) << p.process.output();
}

} // namespace
