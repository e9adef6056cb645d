#pragma once
// What the panel's files share: a control as the panel keeps it, the panel's own state
// and the label of a slider. CommonControls.cpp holds the list of controls and the changes
// they make, CommonControlsEvents.cpp the development keys and the mouse,
// CommonControlsPanel.cpp the drawing with Dear ImGui, and CommonControlsCaptures.cpp the
// files the panel writes and reads: state snapshots and screenshots.
#include "platform/CommonControls.hpp"
#include "imgui.h"
#include <deque>

namespace FW {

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

    // A slider's value as the panel shows it, whichever type its target is.
    F64 sliderValue() const { return floatTarget ? (F64)*floatTarget : (F64)*intSliderTarget; }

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

// The panel label: the slider's printf format applied to its value (CommonControlsPanel.cpp).
String formatValue(const String& format, F64 value);

} // namespace FW
