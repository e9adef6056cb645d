#pragma once
// Every size counted in screen pixels (sprites and their clamps, blur spacing, ring radii,
// grain) was tuned on a 360-line screen. Multiplied by screenScale of the target's height,
// each covers the same share of the picture at any size, so a 1080-line screen shows what a
// 360-line one does, only sharper.
#include "platform/Types.hpp"

namespace FW {

const F32 ReferenceLines = 360.0f;

// The target's height over the reference, never below 1: a smaller screen keeps the tuned
// sizes, as a sprite cannot shrink below a pixel nor blur taps come closer than a texel.
inline F32 screenScale(S32 height) { return height > (S32)ReferenceLines ? (F32)height / ReferenceLines : 1.0f; }

} // namespace FW
