// The panel drawn with Dear ImGui: its controls in a window of their own, slider labels
// from their formats, and the frame-rate readout.
#include "platform/CommonControlsInternal.hpp"
#include <algorithm>
#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace FW {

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
        // A doubled percent prints one percent and does not use up the value.
        if (i + 1 < f.size() && f[i + 1] == '%') {
            out += '%';
            ++i;
            continue;
        }
        size_t j = i + 1;
        // Skips flags, then width, then precision; strchr also matches the terminating zero, so
        // f[j] must be nonzero for a match to count.
        while (j < f.size() && std::strchr("-+ #0", f[j]) && f[j])
            ++j;
        while (j < f.size() && std::isdigit((unsigned char)f[j]))
            ++j;
        if (j < f.size() && f[j] == '.') {
            ++j;
            while (j < f.size() && std::isdigit((unsigned char)f[j]))
                ++j;
        }
        // The spec given to snprintf ends before any length modifier, so %ld becomes %d and takes
        // the int that is passed.
        size_t specEnd = j;
        while (j < f.size() && f[j] && std::strchr("hlLqjzt", f[j]))
            ++j;
        // A format ending inside a conversion, such as a trailing %, is copied as it stands.
        if (j >= f.size()) {
            out += f.substr(i);
            break;
        }
        char conv = f[j];
        std::string spec = f.substr(i, specEnd - i) + conv;
        char buf[512];
        buf[0] = 0;
        // After the first conversion, or for one not formatted here such as %s, the text is copied
        // verbatim: "%d of %d" with 2.6 gives "3 of %d".
        if (used || !std::strchr("diouxXcfFeEgGaA", conv)) {
            out += f.substr(i, j - i + 1);
        } else if (std::strchr("fFeEgGaA", conv)) {
            // "%5.2f m" with 3.14159 gives " 3.14 m"; output beyond the 512-byte buffer is cut
            // off.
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

namespace {

// ImGui applies its format string itself; a label without conversions shows as it is.
std::string escapePercent(const String& s)
{
    std::string out;
    // Every percent is doubled so that ImGui's own formatting prints the label as it is: "50%"
    // becomes "50%%".
    for (char c : s.str()) {
        out += c;
        if (c == '%')
            out += '%';
    }
    return out;
}

} // namespace

void CommonControls::drawPanel()
{
    ImGuiIO& io = ImGui::GetIO();
    const float margin = 8.0f;
    // The window is placed at the margin only on first use, after which its position is kept; its
    // size is bounded by the display less both margins, and it is at least 160 wide.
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
            // When the control to scroll to is hidden, the next one takes its place, so the scroll
            // still lands on the rebuilt page.
            if (c == m_state->reveal)
                m_state->reveal = next;   // a rebuilt page begins with its hidden separator
            continue;
        }
        // IDs are scoped by the control's address, so two controls with the same title stay
        // distinct to ImGui.
        ImGui::PushID(c);
        // Spacing sets off a stack: before its first slider here, and after its last one below.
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
                // Seven radio entries of one target in a row draw as five on the first line and
                // two on the next; any other control in between starts a new row.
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
            F64 cur = c->sliderValue();
            std::string label = escapePercent(formatValue(c->format, cur));
            // NoRoundToFormat keeps the dragged value unrounded by the label's precision;
            // AlwaysClamp keeps values typed with Ctrl+click within the range.
            ImGuiSliderFlags flags = ImGuiSliderFlags_NoRoundToFormat | ImGuiSliderFlags_AlwaysClamp;
            if (c->exponential)
                flags |= ImGuiSliderFlags_Logarithmic;
            ImGui::SetNextItemWidth(sliderWidth);
            if (c->floatTarget) {
                float v = *c->floatTarget;
                // Changes go through applySlider, so the clamp, change flag and repaint match the
                // keys and test hooks.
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

    // The rectangle is read before End, while this window is current; mouseOverPanel uses it to
    // claim clicks on the panel.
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
    // This needs two paints and a positive span: 31 paint times over 0.5 seconds give 30 / 0.5 =
    // 60 frames per second.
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
    // Eight black copies, each offset by one pixel, outline the text before it is drawn on top, so
    // it stays readable over any frame.
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            if (dx || dy)
                dl->AddText(ImVec2(p.x + (float)dx, p.y + (float)dy), IM_COL32(0, 0, 0, 255), text.getPtr());
    dl->AddText(p, IM_COL32(255, 255, 160, 255), text.getPtr());
}

} // namespace FW
