#pragma once
// The GL side of the tests: the display check, a hidden window with its context current, a
// small colour target to read pixels from, and the fixture of tests that draw in every case.
#include "platform/GLContext.hpp"
#include "platform/Window.hpp"
#include <cstdlib>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <string>
#include <vector>

// Skips the test when there is no X display to open a window on.
#define NEED_DISPLAY()                                                                                   \
    do {                                                                                                 \
        if (!std::getenv("DISPLAY"))                                                                     \
            GTEST_SKIP() << "needs an X display (scripts/test runs the tests under xvfb-run)";           \
    } while (0)

namespace FW {
class RenderTarget;
}

namespace vtest {

// Death tests run the test again in a fresh process: a forked child would share the
// parent's GL driver threads and context.
inline void useThreadsafeDeathTests() { GTEST_FLAG_SET(death_test_style, "threadsafe"); }

// A window with its GL context current. It stays hidden: the tests draw into targets of
// their own, so nothing depends on what a window manager does with it.
struct GLWindow {
    explicit GLWindow(FW::Vec2i size = FW::Vec2i(64, 64));
    FW::Window window;
    FW::GLContext* gl = nullptr;
};

// An RGBA8 texture on a framebuffer of its own, bound with the viewport on it: reading
// pixels from it does not depend on the window's visibility.
struct ColourTarget {
    ColourTarget(int width, int height);
    ~ColourTarget();
    ColourTarget(const ColourTarget&) = delete;
    ColourTarget& operator=(const ColourTarget&) = delete;
    // One pixel as R | G << 8 | B << 16 | A << 24.
    FW::U32 pixel(int x, int y) const;
    // Every pixel so, bottom row first, in one read: a driver that waits for the GPU at
    // each read makes a read per pixel of a whole target take minutes.
    std::vector<FW::U32> pixels() const;

    GLuint fbo = 0, tex = 0;
    int w, h;
};

// The program's active uniforms of the default block (no block members, no gl_ built-ins)
// by name, an array under its name without "[0]".
struct ActiveUniform {
    GLenum type;
    GLint size;    // elements: 1, or the array's active length
    bool array;
};
std::map<std::string, ActiveUniform> activeUniforms(GLuint program);

// A complete 1 x 1 RGBA8 texture of one opaque colour, nearest filtering.
GLuint solidTexture(FW::U8 r, FW::U8 g, FW::U8 b);

// The scenes' shared target as the application builds it: a depth and an RGBA32F colour
// texture of the global pool (which must exist), the colour on attachment 0.
FW::RenderTarget* newSceneTarget(int width, int height, GLuint* color);

// The fixture of tests that draw in every case: SetUp opens a hidden 32 x 32 window,
// TearDown closes it. A fixture that prepares something first, or wants another size or the
// texture pool, calls openWindow and closeWindow from its own SetUp and TearDown.
class GLTest : public ::testing::Test {
protected:
    void SetUp() override { openWindow(); }
    void TearDown() override { closeWindow(); }

    void openWindow(FW::Vec2i size = FW::Vec2i(32, 32));
    // The global texture pool the renderers take their textures from; after openWindow.
    void openTexturePool();
    // The pool first, while the context its textures belong to still exists, then the window.
    void closeWindow();
    // Starts from no GL error and no pending framework error.
    static void clearErrors();

    // An RGBA32F texture of the global pool, and its level 0 written and read as floats.
    static GLuint texture(FW::Vec2i size);
    static void upload(GLuint tex, FW::Vec2i size, const std::vector<FW::F32>& rgba);
    static std::vector<FW::F32> download(GLuint tex, FW::Vec2i size);

    std::unique_ptr<FW::Window> window;
    FW::GLContext* gl = nullptr;

private:
    bool m_ownsTexturePool = false;
};

} // namespace vtest
