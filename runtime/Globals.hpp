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

} // namespace FW
