#pragma once
// Every size counted in screen pixels (sprites and their clamps, blur spacing, ring radii,
// grain) was tuned on a 640 x 360 screen. Multiplied by the right scale of the target, each
// covers the same share of what it belongs to at any size, so a 1080-line screen shows what
// a 360-line one does, only sharper.
//
// Two kinds of size need two scales once the screen is not 16:9:
//  - sizes on the screen itself (the grain) follow its lines: screenScale (of the shorter
//    side, so that a panel turned to portrait keeps them);
//  - sizes in the scene (point sprites, bokeh, the glows round scene objects and the blur
//    radii of those glows and of the light shafts) follow what the projection does with
//    the scene: sceneScale. The projection keeps the horizontal field of view, so one unit
//    of the scene at a given depth spans pixels in proportion to the screen's width; a
//    21:9 screen sees less above and below than a 16:9 one of its width, a portrait one
//    more, and neither draws the scene any larger. At 16:9 both scales are the same.
#include "platform/Math.hpp"
#include "platform/Types.hpp"
#include <cmath>

namespace FW {

const F32 ReferenceLines = 360.0f;

// The target's height over the reference, never below 1: a smaller screen keeps the tuned
// sizes, as a sprite cannot shrink below a pixel nor blur taps come closer than a texel.
inline F32 screenScale(S32 height) { return height > (S32)ReferenceLines ? (F32)height / ReferenceLines : 1.0f; }

// The lines of the 16:9 screen as wide as this one: the height the scene's pixel sizes
// were tuned against, at every shape. At 16:9 it is the height itself, exactly.
inline F32 projectedLines(S32 width) { return (F32)width * (9.0f / 16.0f); }

// The scale of sizes in the scene: screenScale of the projected lines, never below 1 for
// the same reasons. width / 640 above 640 columns; at 16:9 exactly screenScale(height).
inline F32 sceneScale(S32 width)
{
    const F32 lines = projectedLines(width);
    return lines > ReferenceLines ? lines / ReferenceLines : 1.0f;
}

// The screen's height in heights of the 16:9 frame of its width: 1 at 16:9 (exactly),
// 4/3 at 4:3, 3/4 at 21:9. A full-screen pass that draws something round about a point of
// the scene scales its vertical screen coordinate by this (and the horizontal by 16/9) to
// measure in heights of that frame, which the scene's sizes keep.
inline F32 frameHeight(S32 width, S32 height) { return width > 0 ? (F32)height / projectedLines(width) : 1.0f; }

// Pixels a unit of the scene at distance 1 spans, as the level-of-detail budgets count
// them: half the projected lines over the tangent of half the field of view. That is 9/16
// of what the unit spans across the screen; the budgets were tuned with this count.
inline F32 budgetPixelsAtUnit(S32 width, F32 fovDegrees)
{
    return 0.5f * projectedLines(width) / std::tan(0.5f * fovDegrees * FW_PI / 180.0f);
}

// The scale of sizes in texels of a light's image that has the screen's size but a square
// lens (aspect 1): the scene spans the image's width across and its height down, so its
// texels per unit follow the longer side, over the 640 columns of the reference. At 16:9
// exactly screenScale(height); never below 1.
inline F32 squareLensScale(S32 width, S32 height) { return sceneScale(width > height ? width : height); }

} // namespace FW
