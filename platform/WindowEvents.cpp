// SDL's events as the window's: keys by name, mouse buttons and the wheel as keys, text
// as characters, each delivered to the window it belongs to.
#include "platform/WindowInternal.hpp"
#include "imgui_impl_sdl.h"
#include <cstdlib>

namespace FW {

namespace {

// Turns an SDL keycode into the name listeners match on. Named keys come first; Delete and Space
// get code-point names instead. Then keypad digits, F1 to F24 and any other character keycode
// follow. An empty name means handleSDLEvent drops the key event. For example, SDLK_KP_3 gives 3 -
// 1 + 1 = 3, so "Numpad3".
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
    // Keypad 0 is matched on its own, outside the 1 to 9 range test above.
    if (k == SDLK_KP_0)
        return "Numpad0";
    if (k >= SDLK_F1 && k <= SDLK_F12)
        return sprintf("F%d", (int)(k - SDLK_F1 + 1));
    // For example, SDLK_F14 gives 1 + 13 = 14, so "F14".
    if (k >= SDLK_F13 && k <= SDLK_F24)
        return sprintf("F%d", (int)(k - SDLK_F13 + 13));
    // Keycodes with SDLK_SCANCODE_MASK set stand for keys without a character and fall through to
    // the empty name. Lowercase 'a' (0x61) becomes 0x41, so "U+0041".
    if (k > 0 && !(k & SDLK_SCANCODE_MASK)) {
        // Printable keys by code point; letters as capitals ("U+0051" is Q) whatever the case.
        U32 c = (U32)k;
        if (c >= 'a' && c <= 'z')
            c -= 'a' - 'A';
        return sprintf("U+%04X", c);
    }
    return "";
}

// UTF-8 to the first code point.
S32 firstCodePoint(const char* s)
{
    // The lead byte's bit pattern gives the sequence length. Each further byte must be non-zero,
    // so the read never passes the terminator. For example, C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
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
    // This also covers a sequence cut short by the terminator and a lead byte that starts no
    // sequence.
    return 0;
}

} // namespace

// Reads the hex digits after "U+", so "U+0020" gives 32. Names such as "Enter", "!MouseLeft" or a
// bare "U+" give 0.
S32 keyCodePoint(const String& key)
{
    const std::string& s = key.str();
    if (s.size() > 2 && s[0] == 'U' && s[1] == '+')
        return (S32)std::strtol(s.c_str() + 2, nullptr, 16);
    return 0;
}

// The wheel keys are mouse keys by isMouseKey but get -1 here. trackInput therefore puts them in
// keysDown without touching mouseDown or mouseLatch.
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

// A linear search over every window's SDL id.
Window* WindowImpl::findWindow(Uint32 id)
{
    for (Window* w : s_windows)
        if (SDL_GetWindowID(w->m_impl->sdl) == id)
            return w;
    // Key events without a focus window id go to the only window there is.
    return id == 0 && s_windows.size() == 1 ? s_windows[0] : nullptr;
}

// Routes one SDL event to its window and sends it to that window's ImGui context, if any, before
// any listener sees it. Event types not listed below are ignored.
void WindowImpl::handleSDLEvent(const SDL_Event& e)
{
    if (e.type == SDL_QUIT) {
        // This works on a copy because a Close listener may delete its window, which erases it
        // from s_windows. requestClose defers the Close while that window is inside a dispatch.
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
        // Auto-repeat is dropped, so a held key sends one KeyDown until its KeyUp.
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
        // Buttons other than these three produce no event.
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
        // A horizontal-only scroll is ignored. Each vertical notch becomes a KeyDown and KeyUp of
        // the same key, so the wheel never stays in keysDown. The KeyUp is sent only if the window
        // survived the KeyDown.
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
        // The state is a bitmask of held buttons, so any held button counts as dragging.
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
            // The repaint is asked for only if no Resize listener destroyed the window.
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
            // Each KeyUp dispatch erases its key from keysDown in trackInput, so looping over the
            // live set would invalidate the loop. A destroyed window stops the releases.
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
    // An error set by any listener of this event becomes fatal here, even when the window is gone
    // by now.
    failIfError();
}

} // namespace FW
