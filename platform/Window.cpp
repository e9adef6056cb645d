#include "platform/Window.hpp"
#include "platform/DriverCheck.hpp"
#include "platform/GL.hpp"
#include "platform/GLContext.hpp"
#include <SDL.h>
#include "imgui.h"
#include "imgui_impl_opengl3.h"
#include "imgui_impl_sdl.h"
#include <algorithm>
#include <cfloat>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#if defined(__linux__)
#include <dlfcn.h>
#include <link.h>
#endif

namespace FW {

// Declared in platform/Types.cpp (not in its header): fail() calls it in interactive sessions.
extern void (*g_showFatalBox)(const char* text);

namespace {

void keepGLDriverLoaded();

void showFatalBox(const char* text)
{
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Fatal error", text, nullptr);
}

struct InstallFatalBox {
    InstallFatalBox() { g_showFatalBox = showFatalBox; }
} s_installFatalBox;

const int DefaultWidth = 1024;
const int DefaultHeight = 768;
// How long a window waits for an X server that drops its connection: long enough for a
// server's reset (milliseconds), short enough that a display nobody serves is soon said.
const U32 XServerWaitMs = 2000;

String keyName(SDL_Keycode k)
{
    switch (k) {
    case SDLK_RETURN:
    case SDLK_RETURN2:
    case SDLK_KP_ENTER: return "Enter";
    case SDLK_ESCAPE: return "Escape";
    case SDLK_BACKSPACE: return "Backspace";
    case SDLK_TAB: return "Tab";
    case SDLK_DELETE: return "U+007F";
    case SDLK_SPACE: return "U+0020";
    case SDLK_UP: return "Up";
    case SDLK_DOWN: return "Down";
    case SDLK_LEFT: return "Left";
    case SDLK_RIGHT: return "Right";
    case SDLK_PAGEUP: return "PageUp";
    case SDLK_PAGEDOWN: return "PageDown";
    case SDLK_HOME: return "Home";
    case SDLK_END: return "End";
    case SDLK_INSERT: return "Insert";
    case SDLK_PRINTSCREEN: return "PrintScreen";
    case SDLK_PAUSE: return "Pause";
    case SDLK_SCROLLLOCK: return "ScrollLock";
    case SDLK_NUMLOCKCLEAR: return "NumLock";
    case SDLK_CAPSLOCK: return "CapsLock";
    case SDLK_LSHIFT:
    case SDLK_RSHIFT: return "Shift";
    case SDLK_LCTRL:
    case SDLK_RCTRL: return "Control";
    case SDLK_LALT:
    case SDLK_RALT: return "Alt";
    case SDLK_LGUI:
    case SDLK_RGUI: return "Win";
    case SDLK_APPLICATION: return "Apps";
    case SDLK_KP_PLUS: return "NumpadAdd";
    case SDLK_KP_MINUS: return "NumpadSubtract";
    case SDLK_KP_MULTIPLY: return "NumpadMultiply";
    case SDLK_KP_DIVIDE: return "NumpadDivide";
    case SDLK_KP_PERIOD: return "NumpadDecimal";
    default: break;
    }
    if (k >= SDLK_KP_1 && k <= SDLK_KP_9)
        return sprintf("Numpad%d", (int)(k - SDLK_KP_1 + 1));
    if (k == SDLK_KP_0)
        return "Numpad0";
    if (k >= SDLK_F1 && k <= SDLK_F12)
        return sprintf("F%d", (int)(k - SDLK_F1 + 1));
    if (k >= SDLK_F13 && k <= SDLK_F24)
        return sprintf("F%d", (int)(k - SDLK_F13 + 13));
    if (k > 0 && !(k & SDLK_SCANCODE_MASK)) {
        // Printable keys by code point; letters as capitals ("U+0051" is Q) whatever the case.
        U32 c = (U32)k;
        if (c >= 'a' && c <= 'z')
            c -= 'a' - 'A';
        return sprintf("U+%04X", c);
    }
    return "";
}

S32 keyCodePoint(const String& key)
{
    const std::string& s = key.str();
    if (s.size() > 2 && s[0] == 'U' && s[1] == '+')
        return (S32)std::strtol(s.c_str() + 2, nullptr, 16);
    return 0;
}

bool isNewestFirst(Window::EventType t)
{
    return t == Window::EventType_KeyDown || t == Window::EventType_KeyUp || t == Window::EventType_Char ||
           t == Window::EventType_Mouse;
}

// UTF-8 to the first code point.
S32 firstCodePoint(const char* s)
{
    const unsigned char* p = (const unsigned char*)s;
    if (!p[0])
        return 0;
    if (p[0] < 0x80)
        return p[0];
    if ((p[0] & 0xE0) == 0xC0 && p[1])
        return ((p[0] & 0x1F) << 6) | (p[1] & 0x3F);
    if ((p[0] & 0xF0) == 0xE0 && p[1] && p[2])
        return ((p[0] & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F);
    if ((p[0] & 0xF8) == 0xF0 && p[1] && p[2] && p[3])
        return ((p[0] & 0x07) << 18) | ((p[1] & 0x3F) << 12) | ((p[2] & 0x3F) << 6) | (p[3] & 0x3F);
    return 0;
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

int mouseButtonIndex(const String& key)
{
    if (key == "!MouseLeft")
        return 0;
    if (key == "!MouseRight")
        return 1;
    if (key == "!MouseMiddle")
        return 2;
    return -1;
}

bool isMouseKey(const String& key) { return key.str().compare(0, 1, "!") == 0; }

struct Window::Impl {
    SDL_Window* sdl = nullptr;
    SDL_GLContext glctx = nullptr;
    ImGuiContext* ui = nullptr;
    bool uiFrame = false;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    int depth = 0;                     // nesting of dispatches in progress
    bool closeRequested = false;
    bool closed = false;               // a Close went unconsumed: hidden, out of the loop
    std::set<std::string> keysDown;
    bool mouseDown[3] = {false, false, false};
    bool mouseLatch[3] = {false, false, false};   // pressed since the last UI frame
    bool mouseKnown = false;
    Vec2i windowedPos;
    Vec2i windowedSize = Vec2i(DefaultWidth, DefaultHeight);
    bool haveWindowedPos = false;
};

static std::vector<Window*> s_windows;
static Window* s_uiFrameWindow = nullptr;

struct WindowImpl {
    static void makeCurrent(Window& w)
    {
        Window::Impl* m = w.m_impl;
        if (m->glctx && (SDL_GL_GetCurrentContext() != m->glctx || SDL_GL_GetCurrentWindow() != m->sdl))
            SDL_GL_MakeCurrent(m->sdl, m->glctx);
        if (m->ui)
            ImGui::SetCurrentContext(m->ui);
    }

    static void trackInput(Window& w, const Window::Event& ev)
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
    static bool dispatch(Window& w, const Window::Event& ev)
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

    static bool deliverClose(Window& w)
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

    static Window::Event makeEvent(Window& w, Window::EventType type)
    {
        Window::Event ev;
        ev.type = type;
        ev.window = &w;
        ev.mouseKnown = w.m_impl->mouseKnown;
        ev.mousePos = w.m_mousePos;
        return ev;
    }

    static void beginUIFrame(Window& w)
    {
        Window::Impl* m = w.m_impl;
        ImGui::SetCurrentContext(m->ui);
        ImGui_ImplOpenGL3_NewFrame();
        ImGui_ImplSDL2_NewFrame();
        ImGuiIO& io = ImGui::GetIO();
        if (!(io.DeltaTime > 0.0f))
            io.DeltaTime = 1.0e-6f;
        // Mouse input comes from the events this window dispatched (real or sent by tests).
        io.MousePos = m->mouseKnown ? ImVec2((float)w.m_mousePos.x, (float)w.m_mousePos.y) : ImVec2(-FLT_MAX, -FLT_MAX);
        for (int i = 0; i < 3; ++i) {
            io.MouseDown[i] = m->mouseDown[i] || m->mouseLatch[i];
            m->mouseLatch[i] = false;
        }
        ImGui::NewFrame();
        m->uiFrame = true;
        s_uiFrameWindow = &w;
    }

    static void endUIFrame(Window& w)
    {
        Window::Impl* m = w.m_impl;
        ImGui::SetCurrentContext(m->ui);
        ImGui::Render();

        // The GL3 backend saves and restores the state it sets itself; the compatibility
        // state it does not know about, and the framebuffer, are handled here.
        GLint drawFbo = 0, readFbo = 0;
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFbo);
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFbo);
        GLboolean colorMask[4];
        glGetBooleanv(GL_COLOR_WRITEMASK, colorMask);
        const GLenum caps[] = {GL_ALPHA_TEST, GL_FRAMEBUFFER_SRGB, GL_COLOR_LOGIC_OP, GL_RASTERIZER_DISCARD,
                               GL_SAMPLE_ALPHA_TO_COVERAGE, GL_POLYGON_STIPPLE, GL_CLIP_DISTANCE0};
        const int numCaps = (int)(sizeof(caps) / sizeof(caps[0]));
        GLboolean capState[numCaps];
        for (int i = 0; i < numCaps; ++i) {
            capState[i] = glIsEnabled(caps[i]);
            if (capState[i])
                glDisable(caps[i]);
        }
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);

        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());

        glColorMask(colorMask[0], colorMask[1], colorMask[2], colorMask[3]);
        for (int i = 0; i < numCaps; ++i)
            if (capState[i])
                glEnable(caps[i]);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, (GLuint)drawFbo);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, (GLuint)readFbo);
        m->uiFrame = false;
        if (s_uiFrameWindow == &w)
            s_uiFrameWindow = nullptr;
    }

    // One paint: the UI frame is begun, the listeners get Paint (oldest first), the UI is
    // drawn on top and the back buffer is presented.
    static bool paint(Window& w, const Window::Event* given)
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

    static Window* findWindow(Uint32 id)
    {
        for (Window* w : s_windows)
            if (SDL_GetWindowID(w->m_impl->sdl) == id)
                return w;
        // Key events without a focus window id go to the only window there is.
        return id == 0 && s_windows.size() == 1 ? s_windows[0] : nullptr;
    }

    static void handleSDLEvent(const SDL_Event& e)
    {
        if (e.type == SDL_QUIT) {
            std::vector<Window*> ws = s_windows;
            for (Window* w : ws)
                if (Window::isAlive(w) && !w->m_impl->closed)
                    w->requestClose();
            failIfError();
            return;
        }

        Uint32 id = 0;
        switch (e.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP: id = e.key.windowID; break;
        case SDL_TEXTINPUT: id = e.text.windowID; break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: id = e.button.windowID; break;
        case SDL_MOUSEMOTION: id = e.motion.windowID; break;
        case SDL_MOUSEWHEEL: id = e.wheel.windowID; break;
        case SDL_WINDOWEVENT: id = e.window.windowID; break;
        default: return;
        }
        Window* w = findWindow(id);
        if (!w)
            return;
        if (w->m_impl->ui) {
            ImGui::SetCurrentContext(w->m_impl->ui);
            ImGui_ImplSDL2_ProcessEvent(&e);
        }

        switch (e.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            if (e.key.repeat)
                break;
            Window::Event ev = makeEvent(*w, e.type == SDL_KEYDOWN ? Window::EventType_KeyDown : Window::EventType_KeyUp);
            ev.key = keyName(e.key.keysym.sym);
            if (ev.key.isEmpty())
                break;
            ev.keyUnicode = keyCodePoint(ev.key);
            dispatch(*w, ev);
            break;
        }
        case SDL_TEXTINPUT: {
            Window::Event ev = makeEvent(*w, Window::EventType_Char);
            ev.chars = e.text.text;
            ev.keyUnicode = firstCodePoint(e.text.text);
            dispatch(*w, ev);
            break;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            const char* name = e.button.button == SDL_BUTTON_LEFT     ? "!MouseLeft"
                               : e.button.button == SDL_BUTTON_RIGHT  ? "!MouseRight"
                               : e.button.button == SDL_BUTTON_MIDDLE ? "!MouseMiddle"
                                                                      : nullptr;
            if (!name)
                break;
            Window::Event ev = makeEvent(*w, e.type == SDL_MOUSEBUTTONDOWN ? Window::EventType_KeyDown : Window::EventType_KeyUp);
            ev.key = name;
            ev.mouseKnown = true;
            ev.mousePos = Vec2i(e.button.x, e.button.y);
            dispatch(*w, ev);
            break;
        }
        case SDL_MOUSEWHEEL: {
            if (e.wheel.y == 0)
                break;
            std::shared_ptr<bool> alive = w->m_impl->alive;
            Window::Event ev = makeEvent(*w, Window::EventType_KeyDown);
            ev.key = e.wheel.y > 0 ? "!WheelUp" : "!WheelDown";
            dispatch(*w, ev);
            if (*alive) {
                ev.type = Window::EventType_KeyUp;
                dispatch(*w, ev);
            }
            break;
        }
        case SDL_MOUSEMOTION: {
            Window::Event ev = makeEvent(*w, Window::EventType_Mouse);
            ev.mouseKnown = true;
            ev.mousePos = Vec2i(e.motion.x, e.motion.y);
            ev.mouseDelta = Vec2i(e.motion.xrel, e.motion.yrel);
            ev.mouseDragging = e.motion.state != 0;
            dispatch(*w, ev);
            break;
        }
        case SDL_WINDOWEVENT:
            switch (e.window.event) {
            case SDL_WINDOWEVENT_CLOSE:
                w->requestClose();
                break;
            case SDL_WINDOWEVENT_SIZE_CHANGED: {
                Window::Event ev = makeEvent(*w, Window::EventType_Resize);
                std::shared_ptr<bool> alive = w->m_impl->alive;
                dispatch(*w, ev);
                if (*alive)
                    w->repaint();
                break;
            }
            case SDL_WINDOWEVENT_EXPOSED:
                w->repaint();
                break;
            case SDL_WINDOWEVENT_FOCUS_LOST: {
                // Keys held while the focus leaves would never see their KeyUp: release them.
                std::shared_ptr<bool> alive = w->m_impl->alive;
                std::set<std::string> held = w->m_impl->keysDown;
                for (const std::string& k : held) {
                    if (!*alive)
                        break;
                    Window::Event ev = makeEvent(*w, Window::EventType_KeyUp);
                    ev.key = k;
                    ev.keyUnicode = keyCodePoint(ev.key);
                    dispatch(*w, ev);
                }
                break;
            }
            default: break;
            }
            break;
        default: break;
        }
        failIfError();
    }

    static void initUI(Window& w)
    {
        Window::Impl* m = w.m_impl;
        IMGUI_CHECKVERSION();
        m->ui = ImGui::CreateContext();
        ImGui::SetCurrentContext(m->ui);
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;      // no imgui.ini in the working directory
        io.LogFilename = nullptr;
        // The application decides about the cursor (it hides it); the backend must not show it again.
        io.ConfigFlags |= ImGuiConfigFlags_NoMouseCursorChange;
        ImGui::StyleColorsDark();
        ImGui::GetStyle().Alpha = 0.92f;
        if (!ImGui_ImplSDL2_InitForOpenGL(m->sdl, m->glctx))
            fail("ImGui_ImplSDL2_InitForOpenGL failed!");
        if (!ImGui_ImplOpenGL3_Init("#version 330"))
            fail("ImGui_ImplOpenGL3_Init failed!");
        // Font texture and shaders now, while no application state is bound.
        if (!ImGui_ImplOpenGL3_CreateDeviceObjects())
            fail("ImGui_ImplOpenGL3_CreateDeviceObjects failed!");
    }
};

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

namespace {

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

void* Window::getHandle() const { return m_impl->sdl; }

void Window::showModalMessage(const String& msg)
{
    if (!m_visible || !m_gl || !m_impl->ui)
        return;
    WindowImpl::makeCurrent(*this);
    bool inFrame = m_impl->uiFrame;
    if (inFrame) {
        ImGui::EndFrame();
        m_impl->uiFrame = false;
        s_uiFrameWindow = nullptr;
    }

    GLint drawFbo = 0, viewport[4];
    GLfloat clear[4];
    GLboolean colorMask[4];
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFbo);
    glGetIntegerv(GL_VIEWPORT, viewport);
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    glGetBooleanv(GL_COLOR_WRITEMASK, colorMask);
    GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);

    Vec2i size = getSize();
    for (int i = 0; i < 3; ++i) {
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        glViewport(0, 0, size.x, size.y);
        glDisable(GL_SCISSOR_TEST);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        WindowImpl::beginUIFrame(*this);
        ImFont* font = ImGui::GetFont();
        float fontSize = ImGui::GetFontSize() * 2.0f;
        ImVec2 ts = font->CalcTextSizeA(fontSize, FLT_MAX, 0.0f, msg.getPtr());
        ImVec2 pos((float)size.x * 0.5f - ts.x * 0.5f, (float)size.y * 0.5f - ts.y * 0.5f);
        ImGui::GetForegroundDrawList()->AddText(font, fontSize, pos, IM_COL32_WHITE, msg.getPtr());
        WindowImpl::endUIFrame(*this);
        SDL_GL_SwapWindow(m_impl->sdl);
    }

    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, (GLuint)drawFbo);
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    glClearColor(clear[0], clear[1], clear[2], clear[3]);
    glColorMask(colorMask[0], colorMask[1], colorMask[2], colorMask[3]);
    if (scissor)
        glEnable(GL_SCISSOR_TEST);
    if (inFrame)
        WindowImpl::beginUIFrame(*this);
}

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
