#pragma once
// What the window's files share: its private state, the list of windows, and the steps
// of a dispatch, a paint and a UI frame that more than one of them takes. Window.cpp holds
// the window and the dispatch to its listeners, WindowEvents.cpp turns SDL's events into
// the window's, WindowGLContext.cpp makes the GL context and checks the driver, and
// WindowImGui.cpp is the glue to Dear ImGui, which draws the panel.
#include "platform/Window.hpp"
#include <SDL.h>
#include "imgui.h"
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace FW {

const int DefaultWidth = 1024;
const int DefaultHeight = 768;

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

extern std::vector<Window*> s_windows;
extern Window* s_uiFrameWindow;

// The code point a key name "U+XXXX" stands for; 0 for other names.
S32 keyCodePoint(const String& key);
// Keeps the GL driver a window has loaded for the life of the process.
void keepGLDriverLoaded();

struct WindowImpl {
    // Window.cpp
    static void makeCurrent(Window& w);
    static void trackInput(Window& w, const Window::Event& ev);
    static bool dispatch(Window& w, const Window::Event& ev);
    static bool deliverClose(Window& w);
    static Window::Event makeEvent(Window& w, Window::EventType type);
    static bool paint(Window& w, const Window::Event* given);
    // WindowEvents.cpp
    static Window* findWindow(Uint32 id);
    static void handleSDLEvent(const SDL_Event& e);
    // WindowImGui.cpp
    static void initUI(Window& w);
    static void beginUIFrame(Window& w);
    static void endUIFrame(Window& w);
};

} // namespace FW
