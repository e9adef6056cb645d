// The window's GL context: a 4.5 compatibility context, made at the first getGL, the
// driver checked for what the program needs before anything is compiled, and the driver
// kept loaded for the life of the process.
#include "platform/WindowInternal.hpp"
#include "platform/DriverCheck.hpp"
#include "platform/GL.hpp"
#include "platform/GLContext.hpp"
#include <cstring>
#include <memory>
#if defined(__linux__)
#include <dlfcn.h>
#include <link.h>
#endif

namespace FW {

// The GL driver (Mesa's *_dri.so) is loaded when the first window picks its visual, or at
// the latest when the first context is made, and unloaded again when the display closes.
// Keeping it for the life of the process spares a second window the reload, and keeps the
// driver's own allocations traceable to it at exit, a window's that never made a context too.
void keepGLDriverLoaded()
{
#if defined(__linux__)
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            const char* name = info->dlpi_name;
            size_t n = name ? std::strlen(name) : 0;
            if (n > 7 && std::strcmp(name + n - 7, "_dri.so") == 0)
                dlopen(name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            return 0;
        },
        nullptr);
#endif
}

namespace {

// What the driver offers when asked for no version at all (its highest compatibility
// context, on most drivers), for the message that says why the program cannot run.
std::unique_ptr<DriverOffer> offerWithoutVersion(SDL_Window* window)
{
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, 0);
    SDL_GLContext ctx = SDL_GL_CreateContext(window);
    if (!ctx)
        return nullptr;
    SDL_GL_MakeCurrent(window, ctx);
    std::unique_ptr<DriverOffer> offer(new DriverOffer(queryDriverOffer()));
    SDL_GL_MakeCurrent(window, nullptr);
    SDL_GL_DeleteContext(ctx);
    return offer;
}

} // namespace

GLContext* Window::getGL()
{
    if (m_gl)
        return m_gl;
    const std::string program = m_title.isEmpty() ? std::string("This program") : m_title.str();
    SDL_GLContext ctx = SDL_GL_CreateContext(m_impl->sdl);
    if (!ctx) {
        std::string why = std::string("SDL: ") + SDL_GetError();
        fail("%s", noContextMessage(program, why, offerWithoutVersion(m_impl->sdl).get()).c_str());
    }
    m_impl->glctx = ctx;
    keepGLDriverLoaded();
    SDL_GL_MakeCurrent(m_impl->sdl, ctx);
    SDL_GL_SetSwapInterval(0);     // frames follow one another without waiting for vsync

    // Before anything is compiled: a driver short of 4.5 would otherwise stop at the first
    // shader with a log that names no version.
    DriverOffer offer = queryDriverOffer();
    std::vector<std::string> shortfalls = driverShortfalls(offer);
    if (!shortfalls.empty())
        fail("%s", driverShortfallMessage(program, offer, shortfalls).c_str());

    m_gl = new GLContext();
    WindowImpl::initUI(*this);
    return m_gl;
}

} // namespace FW
