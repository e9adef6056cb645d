// The panel as a window listener: clicks and drags on the panel are its own, and the
// development keys (Escape, F9 to F11, Print Screen, the digits) and the controls' keys act.
#include "platform/CommonControlsInternal.hpp"
#include "platform/Timer.hpp"
#include <algorithm>

namespace FW {

namespace {

int digitOf(const String& key)
{
    const std::string& k = key.str();
    if (k.size() == 6 && k.compare(0, 5, "U+003") == 0 && k[5] >= '0' && k[5] <= '9')
        return k[5] - '0';
    return -1;
}

} // namespace

bool CommonControls::mouseOverPanel(const Vec2i& pos) const
{
    if (!m_showControls || !m_state->panelValid)
        return false;
    return (F32)pos.x >= m_state->panelMin.x && (F32)pos.x < m_state->panelMax.x && (F32)pos.y >= m_state->panelMin.y &&
           (F32)pos.y < m_state->panelMax.y;
}

bool CommonControls::handleEvent(const Window::Event& ev)
{
    switch (ev.type) {
    case Window::EventType_AddListener:
        m_window = ev.window;
        return false;
    case Window::EventType_RemoveListener:
        if (ev.window == m_window)
            m_window = nullptr;
        return false;
    case Window::EventType_Paint:
        onPaint();
        return false;
    case Window::EventType_KeyDown:
        return onKeyDown(ev);
    case Window::EventType_KeyUp: {
        int b = mouseButtonIndex(ev.key);
        if (b >= 0 && m_state->captured[b]) {
            m_state->captured[b] = false;
            if (m_window)
                m_window->repaint();
            return true;
        }
        return false;
    }
    case Window::EventType_Mouse:
        // While a press on the panel is held (a slider drag), the moves belong to the panel.
        if (m_state->captured[0] || m_state->captured[1] || m_state->captured[2]) {
            if (m_window)
                m_window->repaint();
            return true;
        }
        return false;
    default:
        return false;
    }
}

bool CommonControls::onKeyDown(const Window::Event& ev)
{
    const String& k = ev.key;
    if (isMouseKey(k)) {
        // Clicks on the visible panel are the panel's.
        if (ev.mouseKnown && mouseOverPanel(ev.mousePos)) {
            int b = mouseButtonIndex(k);
            if (b >= 0)
                m_state->captured[b] = true;
            if (m_window)
                m_window->repaint();
            return true;
        }
        return false;
    }
    if (!m_window)
        return false;
    // Typing into a slider's text field (Ctrl+click) must not fire the key bindings.
    if (ImGui::GetCurrentContext() && ImGui::GetIO().WantTextInput)
        return false;

    bool alt = m_window->isKeyDown("Alt");
    if ((m_features & Feature_CloseOnEsc) && k == "Escape") {
        m_window->requestClose();
        return true;
    }
    if ((m_features & Feature_CloseOnAltF4) && alt && k == "F4") {
        m_window->requestClose();
        return true;
    }

    bool handled = false;
    if ((m_features & Feature_RepaintOnF5) && k == "F5")
        handled = true;
    if ((m_features & Feature_ShowFPSOnF9) && k == "F9") {
        m_showFPS = !m_showFPS;
        handled = true;
    }
    if ((m_features & Feature_HideControlsOnF10) && k == "F10") {
        m_showControls = !m_showControls;
        handled = true;
    }
    if ((m_features & Feature_FullScreenOnF11) && k == "F11") {
        m_window->toggleFullScreen();
        handled = true;
    }
    if ((m_features & Feature_ScreenshotOnPrtScn) && k == "PrintScreen") {
        m_state->screenshotPending = true;
        handled = true;
    }

    int digit = digitOf(k);
    if (digit >= 0) {
        if (alt && (m_features & Feature_SaveStateOnAltNum)) {
            saveState(digit);
            m_window->repaint();
            return true;
        }
        if (!alt && (m_features & Feature_LoadStateOnNum)) {
            loadState(digit);
            handled = true;
        }
    }

    // Controls bound to the key; collected first, since a change may not alter the list
    // but a listener called later might.
    std::vector<Control*> hits;
    for (Control* c : m_controls) {
        if (c->kind == Control::Kind_Toggle && !c->key.isEmpty() && c->key == k)
            hits.push_back(c);
        else if (c->kind == Control::Kind_Slider && ((!c->increaseKey.isEmpty() && c->increaseKey == k) ||
                                                     (!c->decreaseKey.isEmpty() && c->decreaseKey == k)))
            handled = true;        // moved while held, at the paints
    }
    for (Control* c : hits) {
        trigger(c);
        handled = true;
    }
    if (handled)
        m_window->repaint();
    return handled;
}

void CommonControls::onPaint()
{
    F64 now = Timer::ticksToSecs(Timer::queryTicks());
    F64 dt = m_state->lastPaint < 0.0 ? 0.0 : std::min(now - m_state->lastPaint, 0.25);
    m_state->lastPaint = now;
    m_state->frameTimes.push_back(now);
    while (m_state->frameTimes.size() > 31)
        m_state->frameTimes.pop_front();

    stepSliderKeys(dt);
    m_state->batchOpen = false;

    // Before the panel is drawn: the screenshot shows the frame, not the panel.
    if (m_state->screenshotPending) {
        m_state->screenshotPending = false;
        takeScreenshot();
    }

    if (!Window::isUIFrameActive() || !ImGui::GetCurrentContext()) {
        m_state->panelValid = false;
        return;
    }
    if (m_showControls)
        drawPanel();
    else
        m_state->panelValid = false;
    if (m_showFPS)
        drawFPS();
}

} // namespace FW
