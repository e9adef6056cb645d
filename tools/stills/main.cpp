// Frames of the production at chosen music times, drawn by the application itself at the
// size of the X screen it runs on (it opens full screen, as the program does):
//     tool_stills OUTDIR NAME=SECONDS...      writes OUTDIR/NAME.png for each
// Run from the repository root, under a virtual X server of the size wanted, e.g.
//     xvfb-run -a -s "-screen 0 1280x720x24" build/tools/stills/tool_stills /tmp/s logo=14
// Nothing depends on the machine's speed: the music position and the clock are pinned at
// each frame, and each still is the last of --warm-up frames (45) of FrameSeconds each that
// lead up to its time, so the particles have moved as they do while the music plays. Only
// where each particle starts differs from run to run: the scenes scatter them from a
// clock-seeded generator.
#include "app/App.hpp"
#include "platform/Bass.hpp"
#include "platform/Image.hpp"
#include "runtime/Globals.hpp"
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace FW;

namespace {

const F32 FrameSeconds = 1.0f / 30.0f;

struct Still {
    std::string name;
    double seconds;
};

int usage()
{
    std::printf("usage: tool_stills OUTDIR NAME=SECONDS... [--warm-up=FRAMES]\n"
                "  writes OUTDIR/NAME.png, the frame at each music time, at the X screen's size\n");
    return 2;
}

bool parseStill(const char* arg, Still& out)
{
    const char* eq = std::strchr(arg, '=');
    if (!eq || eq == arg)
        return false;
    char* end = nullptr;
    out.seconds = std::strtod(eq + 1, &end);
    if (end == eq + 1 || *end != '\0' || !(out.seconds >= 0.0))
        return false;
    out.name.assign(arg, eq);
    return out.name.find('/') == std::string::npos;
}

// One frame at music time t, drawn as the frame loop draws it, into the back buffer.
void drawAt(App& app, double t)
{
    bassTestSetPosition(app.music, t);
    g_timer.setStopped(t);
    app.render(app.window.getGL());
}

bool saveBackBuffer(const Vec2i& size, const std::string& path)
{
    glFinish();
    Image img = readBackBuffer(size);
    return exportImage(path.c_str(), &img);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return usage();
    std::string outDir = argv[1];
    int warmUp = 45;
    std::vector<Still> stills;
    for (int i = 2; i < argc; ++i) {
        Still s;
        if (std::strncmp(argv[i], "--warm-up=", 10) == 0) {
            warmUp = std::max(1, std::atoi(argv[i] + 10));
        } else if (parseStill(argv[i], s)) {
            stills.push_back(s);
        } else {
            std::printf("tool_stills: \"%s\" is not NAME=SECONDS\n", argv[i]);
            return usage();
        }
    }
    // In music order, as the program meets them.
    std::stable_sort(stills.begin(), stills.end(), [](const Still& a, const Still& b) { return a.seconds < b.seconds; });

    // Silent, and no message box that would wait for a person.
    setenv("VELMORA_TEST", "1", 0);
    App::s_testFrameSeconds = FrameSeconds;
    App* app = new App;
    failIfError();
    app->window.setVisible(true);
    // Before the clock is pinned: the window settles at its full-screen size (each poll
    // draws one frame of the music as it plays, which the warm-up frames then replace).
    for (int i = 0; i < 5; ++i)
        Window::pollOnce();
    Vec2i size = app->window.getSize();

    for (const Still& s : stills) {
        for (int k = warmUp - 1; k >= 0; --k) {
            drawAt(*app, std::max(0.0, s.seconds - k * (double)FrameSeconds));
        }
        std::string path = outDir + "/" + s.name + ".png";
        if (!saveBackBuffer(size, path)) {
            std::printf("tool_stills: could not write %s\n", path.c_str());
            return 1;
        }
        std::printf("%s %dx%d at %.2f s\n", path.c_str(), size.x, size.y, s.seconds);
        std::fflush(stdout);
    }
    // The scenes and GL objects live until the process ends, as in the program.
    std::fflush(stdout);
    std::_Exit(0);
}
