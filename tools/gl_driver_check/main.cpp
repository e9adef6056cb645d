// Three things GL itself settles that a driver may still get wrong, each shown by
// the smallest program that meets it, each in a process of its own (one of them crashes some
// drivers). It stands apart from the production's own layers on purpose: SDL2 for the
// window and context, libepoxy for GL, Xlib to look at the screen, nothing of ours between.
//     tool_gl_driver_check [CASE...]      every case when none is named
// Prints one line per case, "ok" or what went wrong, and exits 1 when any case is not ok.
// Run it under each driver, e.g. under Xvfb:
//     xvfb-run -a tool_gl_driver_check
//     LIBGL_ALWAYS_SOFTWARE=1 GALLIUM_DRIVER=zink XDG_RUNTIME_DIR=<private folder> xvfb-run -a tool_gl_driver_check
// Measured on Debian 12 (Mesa 22.3.6): llvmpipe passes all three; zink on lavapipe fails
// all three. The production takes the path that works on both for the first two (wrap
// GL_CLAMP_TO_EDGE where it fetches texels, one draw buffer for the shadow map); for the
// third, scripts/test-zink leaves the three tests that read the screen out of its run.
#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <epoxy/gl.h>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

SDL_Window* s_window = nullptr;

bool openContext(int w, int h, bool shown)
{
    if (SDL_Init(SDL_INIT_VIDEO) != 0)
        return false;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 5);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    s_window = SDL_CreateWindow("gl driver check", 0, 0, w, h,
                                SDL_WINDOW_OPENGL | (shown ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN));
    return s_window && SDL_GL_CreateContext(s_window);
}

GLuint program(const char* vertex, const char* fragment)
{
    GLuint p = glCreateProgram();
    const char* sources[2] = {vertex, fragment};
    const GLenum stages[2] = {GL_VERTEX_SHADER, GL_FRAGMENT_SHADER};
    for (int i = 0; i < 2; ++i) {
        GLuint s = glCreateShader(stages[i]);
        glShaderSource(s, 1, &sources[i], nullptr);
        glCompileShader(s);
        glAttachShader(p, s);
    }
    glLinkProgram(p);
    // A driver that rejects the test's own program would otherwise read as a wrong fetch.
    GLint linked = GL_FALSE;
    glGetProgramiv(p, GL_LINK_STATUS, &linked);
    return linked ? p : 0;
}

void drawStrip()
{
    static const float pos[8] = {-1, -1, 1, -1, -1, 1, 1, 1};
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, pos);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

GLuint floatTexture(int w, int h, GLenum format, const float* data)
{
    GLuint t = 0;
    glGenTextures(1, &t);
    glBindTexture(GL_TEXTURE_2D, t);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexStorage2D(GL_TEXTURE_2D, 1, format, w, h);
    if (data)
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RGBA, GL_FLOAT, data);
    return t;
}

// texelFetch reads the texel it names whatever the wrap mode (GL 4.5, "Texel
// Fetches": wrap modes apply to filtered lookups only). A 4 x 4 texture, 0 but
// texel (2, 1) = 1, wrap GL_CLAMP with linear filtering, copied by fetching the texel under
// each fragment. (With constant coordinates the driver's compiler folds the fault away.)
std::string texelFetchUnderGlClamp()
{
    if (!openContext(16, 16, false))
        return "no GL 4.5 compatibility context";
    float px[4 * 4 * 4] = {};
    for (int c = 0; c < 4; ++c)
        px[(1 * 4 + 2) * 4 + c] = 1.0f;
    GLuint in = floatTexture(4, 4, GL_RGBA32F, px);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
    GLuint out = floatTexture(4, 4, GL_RGBA32F, nullptr);
    GLuint fb = 0;
    glGenFramebuffers(1, &fb);
    glBindFramebuffer(GL_FRAMEBUFFER, fb);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, out, 0);
    glViewport(0, 0, 4, 4);
    GLuint copy = program("#version 450 compatibility\nlayout(location = 0) in vec2 p;\n"
                          "void main() { gl_Position = vec4(p, 0.0, 1.0); }\n",
                          "#version 450 compatibility\nuniform sampler2D s;\nout vec4 c;\n"
                          "void main() { c = texelFetch(s, ivec2(gl_FragCoord.xy), 0); }\n");
    if (!copy)
        return "the check's copy program did not build";
    glUseProgram(copy);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, in);
    drawStrip();
    float got[4] = {};
    glReadPixels(2, 1, 1, 1, GL_RGBA, GL_FLOAT, got);
    if (got[0] == 1.0f && got[3] == 1.0f)
        return "ok";
    char msg[160];
    std::snprintf(msg, sizeof msg, "WRONG: fetched (%g, %g, %g, %g), texel (2, 1) is (1, 1, 1, 1)", got[0], got[1],
                  got[2], got[3]);
    return msg;
}

// glDrawBuffers may name GL_NONE for any entry ("Selecting Buffers for Writing"). A
// framebuffer whose only colour attachment is 3, draw buffers {GL_NONE, GL_NONE, GL_NONE,
// GL_COLOR_ATTACHMENT3}, cleared to 0.25. (Measured on zink: any two GL_NONE in a row
// before a colour buffer crash it at the first clear or draw; one GL_NONE does not.)
std::string drawBuffersWithGaps()
{
    if (!openContext(16, 16, false))
        return "no GL 4.5 compatibility context";
    GLuint t = 0;
    glGenTextures(1, &t);
    glBindTexture(GL_TEXTURE_2D, t);
    glTexStorage2D(GL_TEXTURE_2D, 1, GL_R32F, 8, 8);
    GLuint fb = 0;
    glGenFramebuffers(1, &fb);
    glBindFramebuffer(GL_FRAMEBUFFER, fb);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT3, GL_TEXTURE_2D, t, 0);
    const GLenum buffers[4] = {GL_NONE, GL_NONE, GL_NONE, GL_COLOR_ATTACHMENT3};
    glDrawBuffers(4, buffers);
    glViewport(0, 0, 8, 8);
    glClearColor(0.25f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glFinish();
    float got[8 * 8] = {};
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RED, GL_FLOAT, got);
    if (got[27] == 0.25f)
        return "ok";
    char msg[80];
    std::snprintf(msg, sizeof msg, "WRONG: cleared to %g, not 0.25", got[27]);
    return msg;
}

// What a swap presents reaches the window on the X server: a window cleared to orange
// and swapped, then read back from the X server (here Xvfb, which offers no DRI3).
std::string presentedFrameReachesTheScreen()
{
    if (!openContext(64, 64, true))
        return "no GL 4.5 compatibility context";
    for (int i = 0; i < 10; ++i) {
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
        }
        glClearColor(1.0f, 0.5f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        SDL_GL_SwapWindow(s_window);
        SDL_Delay(20);
    }
    glFinish();
    SDL_Delay(200);
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(s_window, &info) || info.subsystem != SDL_SYSWM_X11)
        return "not an X11 window";
    XImage* img = XGetImage(info.info.x11.display, info.info.x11.window, 32, 32, 1, 1, AllPlanes, ZPixmap);
    if (!img)
        return "could not read the window";
    const unsigned long p = XGetPixel(img, 0, 0);
    const unsigned r = (unsigned)((p & img->red_mask) >> 16), g = (unsigned)((p & img->green_mask) >> 8),
                   b = (unsigned)(p & img->blue_mask);
    XDestroyImage(img);
    if (r > 240 && g > 110 && g < 145 && b < 15)
        return "ok";
    char msg[120];
    std::snprintf(msg, sizeof msg, "WRONG: the X server shows (%u, %u, %u), the frame was (255, 128, 0)", r, g, b);
    return msg;
}

struct Case {
    const char* name;
    std::string (*run)();
};

const Case s_cases[] = {
    {"texel-fetch-under-gl-clamp", texelFetchUnderGlClamp},
    {"draw-buffers-with-gaps", drawBuffersWithGaps},
    {"presented-frame-reaches-the-screen", presentedFrameReachesTheScreen},
};

// Runs one case in a child process, so that a crash is a result like any other.
bool runCase(const Case& c)
{
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return false;
    std::fflush(stdout);
    pid_t pid = fork();
    if (pid == 0) {
        close(pipeFds[0]);
        const std::string r = c.run();
        if (write(pipeFds[1], r.data(), r.size()) < 0)
            _exit(3);
        _exit(0);
    }
    close(pipeFds[1]);
    std::string result;
    char buf[256];
    ssize_t n;
    while ((n = read(pipeFds[0], buf, sizeof buf)) > 0)
        result.append(buf, (size_t)n);
    close(pipeFds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFSIGNALED(status))
        result = "CRASHED: signal " + std::to_string(WTERMSIG(status)) + (result.empty() ? "" : " after " + result);
    std::printf("%-36s %s\n", c.name, result.c_str());
    return result == "ok";
}

} // namespace

int main(int argc, char** argv)
{
    int failed = 0, ran = 0;
    for (const Case& c : s_cases) {
        bool wanted = argc < 2;
        for (int i = 1; i < argc; ++i)
            wanted = wanted || std::strcmp(argv[i], c.name) == 0;
        if (wanted) {
            ++ran;
            failed += !runCase(c);
        }
    }
    if (ran == 0) {
        std::printf("usage: tool_gl_driver_check [CASE...]; the cases:\n");
        for (const Case& c : s_cases)
            std::printf("  %s\n", c.name);
        return 2;
    }
    return failed ? 1 : 0;
}
