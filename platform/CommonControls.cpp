#include "platform/CommonControls.hpp"
#include "platform/File.hpp"
#include "platform/GL.hpp"
#include "platform/Image.hpp"
#include "platform/Timer.hpp"
#include "imgui.h"
#include <algorithm>
#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <sys/stat.h>

namespace FW {

//------------------------------------------------------------------------
// Controls
//------------------------------------------------------------------------

struct CommonControls::Control {
    enum Kind { Kind_Toggle, Kind_Slider, Kind_Separator };
    Kind kind = Kind_Separator;
    String key;
    String title;
    bool* dirty = nullptr;
    int stack = -1;                  // slider stack index, -1 outside a stack

    // Toggles: an integer target with a value (button or radio entry), or a bool.
    S32* intTarget = nullptr;
    S32 value = 0;
    bool isButton = false;
    bool* boolTarget = nullptr;

    // Sliders: an F32 or an S32 target.
    F32* floatTarget = nullptr;
    S32* intSliderTarget = nullptr;
    F64 minValue = 0.0;
    F64 maxValue = 1.0;
    bool exponential = false;
    String increaseKey;
    String decreaseKey;
    String format;
    F32 speed = 0.25f;
    F64 keyCarry = 0.0;              // fractional key steps of an integer slider

    const void* target() const
    {
        if (intTarget)
            return intTarget;
        if (boolTarget)
            return boolTarget;
        if (floatTarget)
            return floatTarget;
        return intSliderTarget;
    }
};

struct CommonControls::State {
    bool panelValid = false;         // the panel was drawn in the last frame
    ImVec2 panelMin, panelMax;
    bool captured[3] = {false, false, false};   // presses the panel took: their releases too
    bool screenshotPending = false;
    F64 lastPaint = -1.0;
    std::deque<F64> frameTimes;      // the last paint times, for the frame-rate readout
    // The first control of the newest batch (controls added between two paints): the panel
    // scrolls to it once, so a knob page rebuilt below the fold comes into view.
    const void* reveal = nullptr;
    bool batchOpen = false;
};

namespace {

// The panel label: the slider's printf format applied to its value. Only the first
// conversion takes the value (as a double for floating conversions, as an integer
// otherwise); length modifiers are dropped so that the argument always fits.
String formatValue(const String& format, F64 value)
{
    const std::string& f = format.str();
    std::string out;
    bool used = false;
    for (size_t i = 0; i < f.size(); ++i) {
        char ch = f[i];
        if (ch != '%') {
            out += ch;
            continue;
        }
        if (i + 1 < f.size() && f[i + 1] == '%') {
            out += '%';
            ++i;
            continue;
        }
        size_t j = i + 1;
        while (j < f.size() && std::strchr("-+ #0", f[j]) && f[j])
            ++j;
        while (j < f.size() && std::isdigit((unsigned char)f[j]))
            ++j;
        if (j < f.size() && f[j] == '.') {
            ++j;
            while (j < f.size() && std::isdigit((unsigned char)f[j]))
                ++j;
        }
        size_t specEnd = j;
        while (j < f.size() && f[j] && std::strchr("hlLqjzt", f[j]))
            ++j;
        if (j >= f.size()) {
            out += f.substr(i);
            break;
        }
        char conv = f[j];
        std::string spec = f.substr(i, specEnd - i) + conv;
        char buf[512];
        buf[0] = 0;
        if (used || !std::strchr("diouxXcfFeEgGaA", conv)) {
            out += f.substr(i, j - i + 1);
        } else if (std::strchr("fFeEgGaA", conv)) {
            std::snprintf(buf, sizeof(buf), spec.c_str(), value);
            out += buf;
            used = true;
        } else if (std::strchr("ouxX", conv)) {
            std::snprintf(buf, sizeof(buf), spec.c_str(), (unsigned)(S64)std::llround(value));
            out += buf;
            used = true;
        } else {
            std::snprintf(buf, sizeof(buf), spec.c_str(), (int)std::llround(value));
            out += buf;
            used = true;
        }
        i = j;
    }
    return String(out);
}

// ImGui applies its format string itself; a label without conversions shows as it is.
std::string escapePercent(const String& s)
{
    std::string out;
    for (char c : s.str()) {
        out += c;
        if (c == '%')
            out += '%';
    }
    return out;
}

int digitOf(const String& key)
{
    const std::string& k = key.str();
    if (k.size() == 6 && k.compare(0, 5, "U+003") == 0 && k[5] >= '0' && k[5] <= '9')
        return k[5] - '0';
    return -1;
}

bool fileExists(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

} // namespace

CommonControls::CommonControls(U32 features) : m_features(features), m_state(new State) {}

CommonControls::~CommonControls()
{
    for (Control* c : m_controls)
        delete c;
    m_controls.clear();
    if (m_window && Window::isAlive(m_window))
        m_window->removeListener(this);
    delete m_state;
}

void CommonControls::addToggle(S32* target, S32 value, const String& key, const String& title, bool isButton,
                               bool* dirtyNotify)
{
    Control* c = addToggleControl(key, title, dirtyNotify);
    c->intTarget = target;
    c->value = value;
    c->isButton = isButton;
}

void CommonControls::addToggle(bool* target, const String& key, const String& title, bool* dirtyNotify)
{
    addToggleControl(key, title, dirtyNotify)->boolTarget = target;
}

// Everything of a toggle but its target, which the caller sets.
CommonControls::Control* CommonControls::addToggleControl(const String& key, const String& title, bool* dirtyNotify)
{
    Control* c = new Control;
    c->kind = Control::Kind_Toggle;
    c->key = key;
    c->title = title;
    c->dirty = dirtyNotify;
    appendControl(c);
    return c;
}

void CommonControls::addSlider(F32* target, F32 minValue, F32 maxValue, bool isExponential,
                               const String& increaseKey, const String& decreaseKey, const String& format,
                               F32 speed, bool* dirtyNotify)
{
    addSliderControl(minValue, maxValue, isExponential, increaseKey, decreaseKey, format, speed, dirtyNotify)
        ->floatTarget = target;
}

void CommonControls::addSlider(S32* target, S32 minValue, S32 maxValue, bool isExponential,
                               const String& increaseKey, const String& decreaseKey, const String& format,
                               F32 speed, bool* dirtyNotify)
{
    addSliderControl(minValue, maxValue, isExponential, increaseKey, decreaseKey, format, speed, dirtyNotify)
        ->intSliderTarget = target;
}

// Everything of a slider but its target, which the caller sets.
CommonControls::Control* CommonControls::addSliderControl(F64 minValue, F64 maxValue, bool isExponential,
                                                          const String& increaseKey, const String& decreaseKey,
                                                          const String& format, F32 speed, bool* dirtyNotify)
{
    Control* c = new Control;
    c->kind = Control::Kind_Slider;
    c->minValue = minValue;
    c->maxValue = maxValue;
    c->exponential = isExponential;
    c->increaseKey = increaseKey;
    c->decreaseKey = decreaseKey;
    c->format = format;
    c->title = format;
    c->speed = speed;
    c->dirty = dirtyNotify;
    c->stack = m_stackDepth > 0 ? m_nextStack - 1 : -1;
    appendControl(c);
    return c;
}

void CommonControls::beginSliderStack()
{
    if (m_stackDepth++ == 0)
        m_nextStack++;
}

void CommonControls::endSliderStack()
{
    if (m_stackDepth > 0)
        m_stackDepth--;
}

void CommonControls::addSeparator()
{
    Control* c = new Control;
    c->kind = Control::Kind_Separator;
    appendControl(c);
}

void CommonControls::appendControl(Control* c)
{
    if (!m_state->batchOpen) {
        m_state->reveal = c;
        m_state->batchOpen = true;
    }
    m_controls.push_back(c);
}

void CommonControls::removeControl(const void* target)
{
    if (!target)
        return;
    auto keep = m_controls.begin();
    for (auto it = m_controls.begin(); it != m_controls.end(); ++it) {
        if ((*it)->kind != Control::Kind_Separator && (*it)->target() == target) {
            if (m_state->reveal == *it)
                m_state->reveal = nullptr;
            delete *it;
        }
        else
            *keep++ = *it;
    }
    m_controls.erase(keep, m_controls.end());
}

int CommonControls::getNumControls() const { return (int)m_controls.size(); }

bool CommonControls::isShown(size_t index) const
{
    if (m_controls[index]->kind != Control::Kind_Separator)
        return true;
    if (index > 0 && m_controls[index - 1]->kind == Control::Kind_Separator)
        return false;
    for (size_t i = index + 1; i < m_controls.size(); ++i)
        if (m_controls[i]->kind != Control::Kind_Separator)
            return true;
    return false;
}

int CommonControls::getNumShownControls() const
{
    int n = 0;
    for (size_t i = 0; i < m_controls.size(); ++i)
        n += isShown(i) ? 1 : 0;
    return n;
}

void CommonControls::addStateObject(StateObject* obj)
{
    if (obj && std::find(m_stateObjects.begin(), m_stateObjects.end(), obj) == m_stateObjects.end())
        m_stateObjects.push_back(obj);
}

void CommonControls::removeStateObject(StateObject* obj)
{
    m_stateObjects.erase(std::remove(m_stateObjects.begin(), m_stateObjects.end(), obj), m_stateObjects.end());
}

void CommonControls::setStateFilePrefix(const String& prefix) { m_statePrefix = prefix; }

String CommonControls::getStateFileName(int idx) const
{
    if (m_statePrefix.isEmpty())
        return sprintf("state_%d.dat", idx);
    return m_statePrefix + sprintf("_state_%d.dat", idx);
}

bool CommonControls::loadState(int idx)
{
    StateDump d;
    String name = getStateFileName(idx);
    if (!d.load(name.str()))
        return false;
    // Every object reads once with nothing taken: a value refused leaves them all as they were.
    d.setChecking(true);
    for (StateObject* o : m_stateObjects)
        o->readState(d);
    d.setChecking(false);
    if (const char* why = d.refusal()) {
        FW::printf("Could not load state from '%s': %s; the current state is kept\n", name.getPtr(), why);
        return false;
    }
    for (StateObject* o : m_stateObjects)
        o->readState(d);
    if (m_window)
        m_window->repaint();
    return true;
}

bool CommonControls::saveState(int idx)
{
    StateDump d;
    for (StateObject* o : m_stateObjects)
        o->writeState(d);
    String name = getStateFileName(idx);
    bool ok = createParentDirectories(name.str()) && d.save(name.str());
    if (ok)
        FW::printf("Saved state to '%s'\n", name.getPtr());
    else
        FW::printf("Could not save state to '%s'\n", name.getPtr());
    return ok;
}

//------------------------------------------------------------------------
// Changes: one path for clicks, keys and the test hooks.
//------------------------------------------------------------------------

void CommonControls::trigger(Control* c)
{
    if (c->kind != Control::Kind_Toggle)
        return;
    if (c->boolTarget) {
        *c->boolTarget = !*c->boolTarget;
        if (c->dirty)
            *c->dirty = true;
    } else if (c->intTarget) {
        // A button is pressed every time; a radio entry changes only when it was not chosen.
        bool changed = *c->intTarget != c->value;
        if (c->isButton || changed) {
            *c->intTarget = c->value;
            if (c->dirty)
                *c->dirty = true;
        }
    }
    if (m_window)
        m_window->repaint();
}

bool CommonControls::applySlider(Control* c, F64 value)
{
    if (c->kind != Control::Kind_Slider || !(value == value))
        return false;
    F64 lo = std::min(c->minValue, c->maxValue), hi = std::max(c->minValue, c->maxValue);
    value = std::min(std::max(value, lo), hi);
    bool changed = false;
    if (c->floatTarget) {
        F32 v = (F32)value;
        if (v != *c->floatTarget) {
            *c->floatTarget = v;
            changed = true;
        }
    } else if (c->intSliderTarget) {
        S32 v = (S32)std::llround(value);
        if (v != *c->intSliderTarget) {
            *c->intSliderTarget = v;
            changed = true;
        }
    }
    if (changed) {
        if (c->dirty)
            *c->dirty = true;
        if (m_window)
            m_window->repaint();
    }
    return changed;
}

bool CommonControls::pressButton(const String& title)
{
    for (Control* c : m_controls) {
        if (c->kind == Control::Kind_Toggle && c->title == title) {
            trigger(c);
            return true;
        }
    }
    return false;
}

bool CommonControls::setSliderValue(F32* target, F32 value) { return setSliderAt(target, value); }

bool CommonControls::setSliderValue(S32* target, S32 value) { return setSliderAt(target, value); }

// The first slider bound to target, either kind: the two never share an address.
bool CommonControls::setSliderAt(const void* target, F64 value)
{
    for (Control* c : m_controls) {
        if (c->kind == Control::Kind_Slider && c->target() == target) {
            applySlider(c, value);
            return true;
        }
    }
    return false;
}

String CommonControls::getSliderLabel(const void* target) const
{
    for (const Control* c : m_controls)
        if (c->kind == Control::Kind_Slider && c->target() == target)
            return formatValue(c->format, c->floatTarget ? (F64)*c->floatTarget : (F64)*c->intSliderTarget);
    return String();
}

// Held increase and decrease keys move a slider by speed x its range per second (an
// exponential slider by that fraction of its range in log space).
void CommonControls::stepSliderKeys(F64 dt)
{
    if (!m_window || dt <= 0.0)
        return;
    for (size_t i = 0; i < m_controls.size(); ++i) {
        Control* c = m_controls[i];
        if (c->kind != Control::Kind_Slider)
            continue;
        int dir = 0;
        if (!c->increaseKey.isEmpty() && m_window->isKeyDown(c->increaseKey))
            dir++;
        if (!c->decreaseKey.isEmpty() && m_window->isKeyDown(c->decreaseKey))
            dir--;
        if (!dir)
            continue;
        F64 cur = c->floatTarget ? (F64)*c->floatTarget : (F64)*c->intSliderTarget;
        F64 step = (F64)c->speed * dt * dir;
        F64 next;
        if (c->exponential && c->minValue > 0.0 && c->maxValue > 0.0 && cur > 0.0)
            next = cur * std::pow(c->maxValue / c->minValue, step);
        else
            next = cur + (c->maxValue - c->minValue) * step;
        if (c->intSliderTarget) {
            c->keyCarry += next - cur;
            F64 whole = std::trunc(c->keyCarry);
            c->keyCarry -= whole;
            next = cur + whole;
        }
        applySlider(c, next);
    }
}

//------------------------------------------------------------------------
// Events
//------------------------------------------------------------------------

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

void CommonControls::drawPanel()
{
    ImGuiIO& io = ImGui::GetIO();
    const float margin = 8.0f;
    ImGui::SetNextWindowPos(ImVec2(margin, margin), ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSizeConstraints(ImVec2(160.0f, 0.0f),
                                        ImVec2(std::max(160.0f, io.DisplaySize.x - 2.0f * margin),
                                               std::max(60.0f, io.DisplaySize.y - 2.0f * margin)));
    ImGui::Begin("Controls", nullptr,
                 ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing);

    const float sliderWidth = 220.0f;
    int radiosInRow = 0;
    for (size_t i = 0; i < m_controls.size(); ++i) {
        Control* c = m_controls[i];
        Control* prev = i > 0 ? m_controls[i - 1] : nullptr;
        Control* next = i + 1 < m_controls.size() ? m_controls[i + 1] : nullptr;
        if (!isShown(i)) {
            if (c == m_state->reveal)
                m_state->reveal = next;   // a rebuilt page begins with its hidden separator
            continue;
        }
        ImGui::PushID(c);
        if (c->stack >= 0 && (!prev || prev->stack != c->stack))
            ImGui::Spacing();
        if (c == m_state->reveal) {
            ImGui::SetScrollHereY(0.0f);
            m_state->reveal = nullptr;
        }

        switch (c->kind) {
        case Control::Kind_Separator:
            radiosInRow = 0;
            ImGui::Separator();
            break;
        case Control::Kind_Toggle:
            if (c->boolTarget) {
                radiosInRow = 0;
                bool b = *c->boolTarget;
                if (ImGui::Checkbox(c->title.getPtr(), &b))
                    trigger(c);
            } else if (c->isButton) {
                radiosInRow = 0;
                if (ImGui::Button(c->title.getPtr()))
                    trigger(c);
            } else {
                // Radio entries of one target share rows, five to a row.
                bool sameGroup = prev && prev->kind == Control::Kind_Toggle && !prev->isButton &&
                                 prev->intTarget && prev->intTarget == c->intTarget;
                if (sameGroup && radiosInRow > 0 && radiosInRow < 5)
                    ImGui::SameLine();
                else
                    radiosInRow = 0;
                radiosInRow++;
                if (ImGui::RadioButton(c->title.getPtr(), *c->intTarget == c->value))
                    trigger(c);
            }
            break;
        case Control::Kind_Slider: {
            radiosInRow = 0;
            F64 cur = c->floatTarget ? (F64)*c->floatTarget : (F64)*c->intSliderTarget;
            std::string label = escapePercent(formatValue(c->format, cur));
            ImGuiSliderFlags flags = ImGuiSliderFlags_NoRoundToFormat | ImGuiSliderFlags_AlwaysClamp;
            if (c->exponential)
                flags |= ImGuiSliderFlags_Logarithmic;
            ImGui::SetNextItemWidth(sliderWidth);
            if (c->floatTarget) {
                float v = *c->floatTarget;
                if (ImGui::SliderFloat("##slider", &v, (float)c->minValue, (float)c->maxValue, label.c_str(), flags))
                    applySlider(c, v);
            } else {
                int v = *c->intSliderTarget;
                if (ImGui::SliderInt("##slider", &v, (int)c->minValue, (int)c->maxValue, label.c_str(), flags))
                    applySlider(c, v);
            }
            break;
        }
        }

        if (c->stack >= 0 && (!next || next->stack != c->stack))
            ImGui::Spacing();
        ImGui::PopID();
    }

    ImVec2 pos = ImGui::GetWindowPos();
    ImVec2 size = ImGui::GetWindowSize();
    m_state->panelMin = pos;
    m_state->panelMax = ImVec2(pos.x + size.x, pos.y + size.y);
    m_state->panelValid = true;
    ImGui::End();
}

F64 CommonControls::framesPerSecond(F64 firstPaint, F64 lastPaint, size_t paints)
{
    F64 span = lastPaint - firstPaint;
    return paints >= 2 && span > 0.0 ? (F64)(paints - 1) / span : 0.0;
}

void CommonControls::drawFPS()
{
    const std::deque<F64>& t = m_state->frameTimes;
    if (t.size() < 2)
        return;
    F64 fps = framesPerSecond(t.front(), t.back(), t.size());
    String text = sprintf("%.1f FPS", fps);
    ImGuiIO& io = ImGui::GetIO();
    ImVec2 ts = ImGui::CalcTextSize(text.getPtr());
    ImVec2 p(io.DisplaySize.x - ts.x - 8.0f, 6.0f);
    ImDrawList* dl = ImGui::GetForegroundDrawList();
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            if (dx || dy)
                dl->AddText(ImVec2(p.x + (float)dx, p.y + (float)dy), IM_COL32(0, 0, 0, 255), text.getPtr());
    dl->AddText(p, IM_COL32(255, 255, 160, 255), text.getPtr());
}

String CommonControls::nextScreenshotName()
{
    for (int n = 0; n < 100000; ++n) {
        String name = sprintf("%s/screenshot_%03d.png", CaptureDirectory, n);
        if (!fileExists(name.str()))
            return name;
    }
    return sprintf("%s/screenshot.png", CaptureDirectory);
}

void CommonControls::takeScreenshot()
{
    if (!m_window || !m_window->getGL())
        return;
    Vec2i size = m_window->getSize();
    if (size.x <= 0 || size.y <= 0)
        return;

    Image image = readBackBuffer(size);
    String name = nextScreenshotName();
    bool hadError = getError() != nullptr;
    if (createParentDirectories(name.str()) && exportImage(name, &image)) {
        FW::printf("Saved screenshot '%s'\n", name.getPtr());
    } else {
        // A screenshot that cannot be written is not worth ending the program for.
        FW::printf("Could not save screenshot '%s'\n", name.getPtr());
        if (!hadError)
            clearError();
    }
}

} // namespace FW
