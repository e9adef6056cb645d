// The list of controls: adding and removing them, and the one path by which a click, a key
// or a test hook changes what a control is bound to.
#include "platform/CommonControlsInternal.hpp"
#include <algorithm>
#include <cmath>

namespace FW {

// The State is created here and deleted in the destructor, so every member function can use
// m_state without checking it.
CommonControls::CommonControls(U32 features) : m_features(features), m_state(new State) {}

CommonControls::~CommonControls()
{
    for (Control* c : m_controls)
        delete c;
    m_controls.clear();
    // The window may be destroyed before the panel, so only a live window is asked to drop this
    // listener.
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
    // Outside any stack a slider gets -1; inside one it gets the index of the stack opened last,
    // e.g. 0 for sliders between the first begin and its end.
    c->stack = m_stackDepth > 0 ? m_nextStack - 1 : -1;
    appendControl(c);
    return c;
}

void CommonControls::beginSliderStack()
{
    // Only the outermost begin opens a new stack; nested begins just deepen it, and an end at
    // depth 0 is ignored.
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
    // batchOpen is cleared at each paint, so the first control added after a paint becomes the one
    // the panel scrolls to, and later controls in the same batch do not replace it.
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
    // Compacts in place: survivors move down to keep, removed controls are deleted, and the tail
    // is erased once, so the rest keep their order.
    auto keep = m_controls.begin();
    for (auto it = m_controls.begin(); it != m_controls.end(); ++it) {
        if ((*it)->kind != Control::Kind_Separator && (*it)->target() == target) {
            // reveal is only compared by address, so it is cleared to keep a control later
            // allocated at the freed address from being taken for it.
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
    // Every toggle and slider is shown. For [sep, A, sep, sep, B, sep], indices 0 and 2 are shown,
    // 3 is hidden because it follows a separator, and 5 is hidden because only separators follow
    // it.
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
    // Null and duplicates are ignored, so an object reads and writes its state once per snapshot.
    if (obj && std::find(m_stateObjects.begin(), m_stateObjects.end(), obj) == m_stateObjects.end())
        m_stateObjects.push_back(obj);
}

void CommonControls::removeStateObject(StateObject* obj)
{
    m_stateObjects.erase(std::remove(m_stateObjects.begin(), m_stateObjects.end(), obj), m_stateObjects.end());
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
    // The window repaints after any trigger, even when a radio entry was already chosen and
    // nothing changed.
    if (m_window)
        m_window->repaint();
}

bool CommonControls::applySlider(Control* c, F64 value)
{
    // value == value is false only for NaN, which is refused before clamping.
    if (c->kind != Control::Kind_Slider || !(value == value))
        return false;
    // The bounds are ordered first, so a slider added with min above max still clamps: min 10, max
    // 0 and value 12 give 10.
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
        // Integer targets take the nearest whole value, with halves away from zero: 2.5 becomes 3
        // and -2.5 becomes -3.
        S32 v = (S32)std::llround(value);
        if (v != *c->intSliderTarget) {
            *c->intSliderTarget = v;
            changed = true;
        }
    }
    // The change flag and repaint follow only a real change, so dragging a slider onto its current
    // value notifies nobody.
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
        // The search stops at the first match, so of several toggles sharing a title only the
        // earliest added responds.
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
            // True means a slider was found, not that its value changed: NaN or an equal value
            // still returns true.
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
            return formatValue(c->format, c->sliderValue());
    return String();
}

// Held increase and decrease keys move a slider by speed x its range per second (an
// exponential slider by that fraction of its range in log space).
void CommonControls::stepSliderKeys(F64 dt)
{
    // Without a window no keys can be read, and a zero dt, as on the first paint, moves nothing.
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
        F64 cur = c->sliderValue();
        F64 step = (F64)c->speed * dt * dir;
        F64 next;
        // Exponential steps multiply: range 0.1 to 1000, speed 0.25 and dt 1 give step 0.25 and
        // factor 10000^0.25 = 10. A bound or current value at or below zero falls back to the
        // linear step.
        if (c->exponential && c->minValue > 0.0 && c->maxValue > 0.0 && cur > 0.0)
            next = cur * std::pow(c->maxValue / c->minValue, step);
        else
            next = cur + (c->maxValue - c->minValue) * step;
        // Rounding would lose an integer slider's fractional steps, so they collect in keyCarry
        // and only whole units move it: range 0 to 10, speed 0.25 and dt 0.1 add 0.25 a paint, so
        // the value rises by 1 every fourth paint.
        if (c->intSliderTarget) {
            c->keyCarry += next - cur;
            F64 whole = std::trunc(c->keyCarry);
            c->keyCarry -= whole;
            next = cur + whole;
        }
        applySlider(c, next);
    }
}

} // namespace FW
