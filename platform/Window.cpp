// The window: made hidden, sized, shown and made full screen, its listeners, the dispatch
// of its events and paints to them, and the message loop over every window.
#include "platform/WindowInternal.hpp"
#include "platform/GLContext.hpp"
#include "imgui_impl_opengl3.h"
#include "imgui_impl_sdl.h"
#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace FW {

// Declared in platform/Types.cpp (not in its header): fail() calls it in interactive sessions.
extern void (*g_showFatalBox)(const char* text);

namespace {

void showFatalBox(const char* text)
{
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Fatal error", text, nullptr);
}

struct InstallFatalBox {
    InstallFatalBox() { g_showFatalBox = showFatalBox; }
} s_installFatalBox;

// How long a window waits for an X server that drops its connection: long enough for a
// server's reset (milliseconds), short enough that a display nobody serves is soon said.
const U32 XServerWaitMs = 2000;

bool isNewestFirst(Window::EventType t)
{
    return t == Window::EventType_KeyDown || t == Window::EventType_KeyUp || t == Window::EventType_Char ||
           t == Window::EventType_Mouse;
}

// The bounds of the display the window is on, or of the first display.
bool displayBounds(SDL_Window* sdl, SDL_Rect& r)
{
    int display = SDL_GetWindowDisplayIndex(sdl);
    if (display >= 0 && SDL_GetDisplayBounds(display, &r) == 0)
        return true;
    return SDL_GetDisplayBounds(0, &r) == 0;
}

} // namespace

std::vector<Window*> s_windows;
Window* s_uiFrameWindow = nullptr;

void WindowImpl::makeCurrent(Window& w)
{
    Window::Impl* m = w.m_impl;
    if (m->glctx && (SDL_GL_GetCurrentContext() != m->glctx || SDL_GL_GetCurrentWindow() != m->sdl))
        SDL_GL_MakeCurrent(m->sdl, m->glctx);
    if (m->ui)
        ImGui::SetCurrentContext(m->ui);
}

void WindowImpl::trackInput(Window& w, const Window::Event& ev)
{
    Window::Impl* m = w.m_impl;
    int button = mouseButtonIndex(ev.key);
    if (ev.type == Window::EventType_KeyDown && !ev.key.isEmpty()) {
        m->keysDown.insert(ev.key.str());
        if (button >= 0) {
            m->mouseDown[button] = true;
            m->mouseLatch[button] = true;
        }
    } else if (ev.type == Window::EventType_KeyUp && !ev.key.isEmpty()) {
        m->keysDown.erase(ev.key.str());
        if (button >= 0)
            m->mouseDown[button] = false;
    }
    bool mouseEvent = ev.type == Window::EventType_Mouse ||
                      ((ev.type == Window::EventType_KeyDown || ev.type == Window::EventType_KeyUp) &&
                       isMouseKey(ev.key));
    if (mouseEvent && ev.mouseKnown) {
        w.m_mousePos = ev.mousePos;
        m->mouseKnown = true;
    }
}

// Listener order: key, char and mouse events newest first, the rest oldest first; the
// first listener that returns true ends the dispatch. The window may be destroyed by a
// listener (the application deletes itself, and its window, on Close): after every call
// only the shared alive flag is read until it says the window still exists.
bool WindowImpl::dispatch(Window& w, const Window::Event& ev)
{
    std::shared_ptr<bool> alive = w.m_impl->alive;
    trackInput(w, ev);
    std::vector<Window::Listener*> order = w.m_listeners;
    if (isNewestFirst(ev.type))
        std::reverse(order.begin(), order.end());
    w.m_impl->depth++;
    bool handled = false;
    for (Window::Listener* l : order) {
        if (!*alive)
            return true;
        if (std::find(w.m_listeners.begin(), w.m_listeners.end(), l) == w.m_listeners.end())
            continue;      // removed by an earlier listener of this dispatch
        if (l->handleEvent(ev)) {
            handled = true;
            break;
        }
    }
    if (!*alive)
        return true;
    w.m_impl->depth--;
    if (w.m_impl->depth == 0 && w.m_impl->closeRequested)
        deliverClose(w);
    return handled;
}

bool WindowImpl::deliverClose(Window& w)
{
    std::shared_ptr<bool> alive = w.m_impl->alive;
    w.m_impl->closeRequested = false;
    Window::Event ev = makeEvent(w, Window::EventType_Close);
    bool handled = dispatch(w, ev);
    if (*alive && !handled) {
        w.setVisible(false);
        w.m_impl->closed = true;
    }
    return handled;
}

Window::Event WindowImpl::makeEvent(Window& w, Window::EventType type)
{
    Window::Event ev;
    ev.type = type;
    ev.window = &w;
    ev.mouseKnown = w.m_impl->mouseKnown;
    ev.mousePos = w.m_mousePos;
    return ev;
}

// One paint: the UI frame is begun, the listeners get Paint (oldest first), the UI is
// drawn on top and the back buffer is presented.
bool WindowImpl::paint(Window& w, const Window::Event* given)
{
    std::shared_ptr<bool> alive = w.m_impl->alive;
    w.m_repaintPending = false;
    Window::Event ev = given ? *given : makeEvent(w, Window::EventType_Paint);
    ev.type = Window::EventType_Paint;
    ev.window = &w;
    if (s_uiFrameWindow)   // a paint inside a paint: the outer one presents
        return dispatch(w, ev);
    bool hadGL = w.m_gl != nullptr;
    if (hadGL)
        makeCurrent(w);
    bool ui = hadGL && w.m_impl->ui;
    if (ui)
        beginUIFrame(w);
    bool handled = dispatch(w, ev);
    if (!*alive)
        return handled;
    if (!w.m_gl)
        return handled;
    makeCurrent(w);
    if (w.m_impl->uiFrame)
        endUIFrame(w);
    SDL_GL_SwapWindow(w.m_impl->sdl);
    return handled;
}

void Window::initWindowSystem()
{
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) {
        SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
        SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
        // Without a Wayland session, ask for X11 alone: probing the other drivers only
        // prints their own complaints (libwayland's about the runtime directory) and ends
        // on the offscreen driver, where the production would play where nobody sees it.
        auto given = [](const char* name) {
            const char* v = std::getenv(name);
            return v && *v;
        };
        const char* display = std::getenv("DISPLAY");
        const bool chosenDriver = given("SDL_VIDEODRIVER");
        const bool wayland = given("WAYLAND_DISPLAY");
        if (!chosenDriver && !wayland) {
            if (!given("DISPLAY"))
                fail("No display to open a window on (DISPLAY is not set); scripts/run plays under a virtual one.");
            SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
        }
        if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
            if (chosenDriver || wayland)
                fail("SDL_Init(SDL_INIT_VIDEO) failed: %s", SDL_GetError());
            // An X server resets itself when its last client leaves (Xvfb does, unless told
            // -noreset) and drops a connection that arrives meanwhile: a window opened right
            // after the previous client closed tries again until the reset is over.
            const U32 start = SDL_GetTicks();
            bool up = false;
            while (!up && SDL_GetTicks() - start < XServerWaitMs) {
                SDL_Delay(20);
                up = SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0;
            }
            if (!up)
                fail("No X server answers on DISPLAY=%s (SDL: %s; tried for %.0f s): start one there, or unset "
                     "DISPLAY and use scripts/run, which plays under a virtual one.",
                     display, SDL_GetError(), XServerWaitMs / 1000.0);
        }
        // Only an explicit request gets the offscreen driver.
        const char* driver = SDL_GetCurrentVideoDriver();
        if (driver && std::strcmp(driver, "offscreen") == 0 && !chosenDriver)
            fail("No display to open a window on (DISPLAY is not set); scripts/run plays under a virtual one.");
    }
}

Window::Window()
{
    initWindowSystem();
    m_impl = new Impl;

    // A compatibility context: the renderers use GL_GENERATE_MIPMAP, GL_CLAMP, client arrays,
    // glBegin and the matrix stacks, point sprites and point smoothing.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 5);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);

    // The default size, within the display's usable area.
    int width = DefaultWidth, height = DefaultHeight;
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0) {
        width = std::min(width, usable.w);
        height = std::min(height, usable.h);
    }
    m_impl->windowedSize = Vec2i(width, height);
    m_impl->sdl = SDL_CreateWindow("", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                   SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE);
    if (!m_impl->sdl)
        fail("SDL_CreateWindow failed: %s", SDL_GetError());
    keepGLDriverLoaded();
    s_windows.push_back(this);
}

Window::~Window()
{
    *m_impl->alive = false;
    s_windows.erase(std::remove(s_windows.begin(), s_windows.end(), this), s_windows.end());

    if (m_impl->glctx)
        SDL_GL_MakeCurrent(m_impl->sdl, m_impl->glctx);
    if (m_impl->ui) {
        ImGui::SetCurrentContext(m_impl->ui);
        if (m_impl->uiFrame)
            ImGui::EndFrame();
        ImGui_ImplOpenGL3_Shutdown();
        ImGui_ImplSDL2_Shutdown();
        ImGui::DestroyContext(m_impl->ui);
        m_impl->ui = nullptr;
    }
    if (s_uiFrameWindow == this)
        s_uiFrameWindow = nullptr;
    // The registry deletes every program while its context is still current.
    delete m_gl;
    m_gl = nullptr;
    if (m_impl->glctx) {
        SDL_GL_MakeCurrent(m_impl->sdl, nullptr);
        SDL_GL_DeleteContext(m_impl->glctx);
    }
    SDL_DestroyWindow(m_impl->sdl);
    m_listeners.clear();
    delete m_impl;
    // With the last window gone the video subsystem goes too; a later window starts it
    // again (on the display DISPLAY names then).
    if (s_windows.empty())
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

void Window::setTitle(const String& title)
{
    m_title = title;
    SDL_SetWindowTitle(m_impl->sdl, title.getPtr());
}

void Window::setSize(const Vec2i& size)
{
    if (size.x <= 0 || size.y <= 0)
        return;
    m_impl->windowedSize = size;
    if (!m_fullScreen) {
        SDL_SetWindowSize(m_impl->sdl, size.x, size.y);
        // Until it is shown, the window stays centred on its display.
        if (!m_visible)
            SDL_SetWindowPosition(m_impl->sdl, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
    }
}

Vec2i Window::getSize() const
{
    int w = 0, h = 0;
    SDL_GetWindowSize(m_impl->sdl, &w, &h);
    return Vec2i(w, h);
}

Vec2i Window::getDisplaySize() const
{
    SDL_Rect r;
    if (!displayBounds(m_impl->sdl, r))
        return getSize();
    return Vec2i(r.w, r.h);
}

void Window::setVisible(bool visible)
{
    if (visible == m_visible)
        return;
    m_visible = visible;
    if (visible) {
        m_impl->closed = false;
        SDL_ShowWindow(m_impl->sdl);
        repaint();
    } else {
        SDL_HideWindow(m_impl->sdl);
    }
}

void Window::setFullScreen(bool enable)
{
    if (enable == m_fullScreen)
        return;
    SDL_Window* sdl = m_impl->sdl;
    if (enable) {
        // A borderless window over the whole display rather than SDL's desktop full screen:
        // without a window manager (Xvfb) SDL would report the display size while the X
        // window kept its old size. This way the client size is the display size everywhere.
        int x = 0, y = 0, w = 0, h = 0;
        SDL_GetWindowPosition(sdl, &x, &y);
        SDL_GetWindowSize(sdl, &w, &h);
        m_impl->windowedPos = Vec2i(x, y);
        m_impl->haveWindowedPos = true;
        if (w > 0 && h > 0)
            m_impl->windowedSize = Vec2i(w, h);
        SDL_Rect r;
        if (!displayBounds(sdl, r))
            return;
        SDL_SetWindowBordered(sdl, SDL_FALSE);
        SDL_SetWindowResizable(sdl, SDL_FALSE);
        SDL_SetWindowPosition(sdl, r.x, r.y);
        SDL_SetWindowSize(sdl, r.w, r.h);
        if (m_visible)
            SDL_RaiseWindow(sdl);
    } else {
        SDL_SetWindowBordered(sdl, SDL_TRUE);
        SDL_SetWindowResizable(sdl, SDL_TRUE);
        SDL_SetWindowSize(sdl, m_impl->windowedSize.x, m_impl->windowedSize.y);
        if (m_impl->haveWindowedPos)
            SDL_SetWindowPosition(sdl, m_impl->windowedPos.x, m_impl->windowedPos.y);
    }
    m_fullScreen = enable;
    repaint();
}

void Window::showCursor(bool visible)
{
    m_cursorVisible = visible;
    SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
}

void Window::repaint() { m_repaintPending = true; }

void* Window::getHandle() const { return m_impl->sdl; }

void Window::requestClose()
{
    m_impl->closeRequested = true;
    if (m_impl->depth == 0)
        WindowImpl::deliverClose(*this);
}

void Window::addListener(Listener* l)
{
    if (!l || std::find(m_listeners.begin(), m_listeners.end(), l) != m_listeners.end())
        return;
    m_listeners.push_back(l);
    Event ev = WindowImpl::makeEvent(*this, EventType_AddListener);
    l->handleEvent(ev);
}

void Window::removeListener(Listener* l)
{
    auto it = std::find(m_listeners.begin(), m_listeners.end(), l);
    if (it == m_listeners.end())
        return;
    m_listeners.erase(it);
    Event ev = WindowImpl::makeEvent(*this, EventType_RemoveListener);
    l->handleEvent(ev);
}

void Window::removeAllListeners()
{
    std::vector<Listener*> ls = m_listeners;
    for (Listener* l : ls)
        removeListener(l);
}

bool Window::isKeyDown(const String& key) const { return m_impl->keysDown.count(key.str()) != 0; }

bool Window::sendEvent(Event ev)
{
    ev.window = this;
    bool mouseEvent = ev.type == EventType_Mouse ||
                      ((ev.type == EventType_KeyDown || ev.type == EventType_KeyUp) && isMouseKey(ev.key));
    if (mouseEvent)
        ev.mouseKnown = true;
    else if (!ev.mouseKnown) {
        ev.mouseKnown = m_impl->mouseKnown;
        ev.mousePos = m_mousePos;
    }
    if ((ev.type == EventType_KeyDown || ev.type == EventType_KeyUp) && ev.keyUnicode == 0)
        ev.keyUnicode = keyCodePoint(ev.key);

    bool handled;
    if (ev.type == EventType_Paint)
        handled = WindowImpl::paint(*this, &ev);
    else if (ev.type == EventType_Close && m_impl->depth == 0)
        handled = WindowImpl::deliverClose(*this);
    else
        handled = WindowImpl::dispatch(*this, ev);
    // As in the message loop; the window may be gone by now.
    failIfError();
    return handled;
}

void Window::runMessageLoop()
{
    while (getNumOpen() > 0)
        pollOnce();
}

bool Window::pollOnce()
{
    if (getNumOpen() == 0)
        return false;
    bool pending = false;
    for (Window* w : s_windows)
        pending = pending || (w->m_repaintPending && !w->m_impl->closed);

    SDL_Event e;
    bool have = pending ? SDL_PollEvent(&e) != 0 : SDL_WaitEventTimeout(&e, 20) != 0;
    int count = 0;
    while (have) {
        WindowImpl::handleSDLEvent(e);
        if (getNumOpen() == 0)
            return false;
        if (++count >= 1000)   // a flood of events must not starve the frames
            break;
        have = SDL_PollEvent(&e) != 0;
    }

    std::vector<Window*> ws = s_windows;
    for (Window* w : ws) {
        if (!isAlive(w) || !w->m_repaintPending || w->m_impl->closed)
            continue;
        WindowImpl::paint(*w, nullptr);
        failIfError();
    }
    return getNumOpen() > 0;
}

int Window::getNumOpen()
{
    int n = 0;
    for (Window* w : s_windows)
        if (!w->m_impl->closed)
            ++n;
    return n;
}

bool Window::isAlive(const Window* w)
{
    return w && std::find(s_windows.begin(), s_windows.end(), w) != s_windows.end();
}

bool Window::isUIFrameActive() { return s_uiFrameWindow != nullptr; }

} // namespace FW
