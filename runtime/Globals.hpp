#pragma once
// Frame values the application sets up and every scene reads.
#include "platform/Timer.hpp"
#include "platform/Types.hpp"

namespace FW {

class TexturePool;

extern F32 g_frameTime;             // seconds between the last two frames
extern F32 g_aspectRatio;           // client height / width, after full screen
extern Timer g_timer;               // started with playback
extern TexturePool* g_texturePool;  // the one pool
// Set while the application draws a frame only to have the driver build the code of its
// draws (the warm-up): a scene then draws and dispatches as always but carries nothing into
// its next frame (no previous track value taken, no particle moved, no mesh replaced).
extern bool g_warmingUp;
// The particle count a move step tells its shader: none in a warm-up frame, so that the
// dispatch builds the step's code and moves nothing.
inline S32 particlesToMove(S32 count) { return g_warmingUp ? 0 : count; }

} // namespace FW
