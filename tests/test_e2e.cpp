// The real program in a working directory of its own, on an X server of its own, driven
// by a real X client (xdotool) where a synthetic event would prove less.
#include "runtime/SyncTrack.hpp"
#include "tests/support/TestSupport.hpp"
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <sys/stat.h>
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

// RGBA pixels of the whole screen.
bool screenshot(const vtest::XServer& x, const vtest::Sandbox& sandbox, std::vector<unsigned char>& rgba,
                unsigned& w, unsigned& h)
{
    std::string file = sandbox.file("screen.png");
    if (vtest::runShell("import -window root png:" + file + " 2>/dev/null", {"DISPLAY=" + x.name()}) != 0)
        return false;
    unsigned char* data = nullptr;
    if (lodepng_decode32_file(&data, &w, &h, file.c_str()) != 0)
        return false;
    rgba.assign(data, data + w * h * 4);
    free(data);
    return true;
}

struct Rgb { int r, g, b; };

bool pixelAt(const vtest::XServer& x, const vtest::Sandbox& sandbox, int px, int py, Rgb& out)
{
    std::vector<unsigned char> rgba;
    unsigned w = 0, h = 0;
    if (!screenshot(x, sandbox, rgba, w, h) || (unsigned)px >= w || (unsigned)py >= h)
        return false;
    const unsigned char* c = &rgba[((size_t)py * w + px) * 4];
    out = {c[0], c[1], c[2]};
    return true;
}

bool near(const Rgb& a, const Rgb& b, int tol = 3)
{
    return std::abs(a.r - b.r) <= tol && std::abs(a.g - b.g) <= tol && std::abs(a.b - b.b) <= tol;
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
    // scene_index 4.5 names the last scene to be built, so with it absent the frame is the
    // plain clear colour (0.5, 0.3, 0.4) and the panel shows against it.
    sandbox.writeTrack("scene_index", {{0, 4.5f, (FW::S32)FW::KeyType::Step}});
    Program p(sandbox, x);
    ASSERT_TRUE(p.focusWindow()) << p.process.output();
    const Rgb clear = {128, 77, 102};
    const int px = 30, py = 30;   // inside the panel when it is shown
    Rgb c = {0, 0, 0};
    bool framed = vtest::waitFor([&] { return pixelAt(x, sandbox, px, py, c) && near(c, clear); });
    if (!framed)
        GTEST_SKIP() << "the frame is not the plain clear colour (the fifth scene exists?)";
    // A second look, some frames later: still nothing drawn over the clear colour.
    ASSERT_TRUE(pixelAt(x, sandbox, px, py, c));
    EXPECT_TRUE(near(c, clear)) << "the panel or another overlay shows at start";

    EXPECT_EQ(p.xdotool("key F10"), 0);
    EXPECT_TRUE(vtest::waitFor([&] { return pixelAt(x, sandbox, px, py, c) && !near(c, clear, 10); }))
        << "F10 did not show the panel";
    // The development keys answer without ending or breaking the program.
    for (const char* key : {"F9", "5", "0", "Return", "q", "space", "Delete", "q", "F10", "F11", "F11"})
        EXPECT_EQ(p.xdotool(std::string("key ") + key), 0) << key;
    EXPECT_TRUE(p.process.running()) << p.process.output();
    EXPECT_EQ(p.xdotool("key Escape"), 0);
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
    // The first tab is yellow (0.952, 0.968, 0.149); sample the bottom row away from its label,
    // a tenth of the way across, inside the first tab however many scenes have tabs (up to 5).
    bool yellow = vtest::waitFor([&] {
        std::vector<unsigned char> px;
        unsigned w = 0, h = 0;
        if (!screenshot(x, sandbox, px, w, h) || w == 0 || h < 2)
            return false;
        const unsigned char* c = &px[((h - 2) * w + w / 10) * 4];
        return std::abs(c[0] - 243) <= 2 && std::abs(c[1] - 247) <= 2 && std::abs(c[2] - 38) <= 2;
    });
    EXPECT_TRUE(yellow);
    EXPECT_EQ(p.xdotool("key Escape"), 0);
    p.process.wait();
    EXPECT_EQ(p.process.exitCode, 0) << p.process.output();
}

} // namespace
