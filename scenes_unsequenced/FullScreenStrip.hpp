#pragma once
// The full-screen strip the unsequenced scenes and filters draw from client memory, with
// either of the two texture-coordinate orders their shaders expect.
#include "platform/GLContext.hpp"

namespace FW {
namespace uni {

// The four-vertex full-screen strip from client memory: corners (-1, -1) to (1, 1) on
// "posAttrib" and one of the two texture-coordinate orders on "texAttrib".
extern const F32 StripPositions[16];
extern const F32 StripTexCoords[8];          // (0, 0), (1, 0), (0, 1), (1, 1)
extern const F32 StripTexCoordsMirrored[8];  // (0, 1), (1, 1), (0, 0), (1, 0)
void drawStrip(GLContext* gl, const GLContext::Program* p, const F32* texCoords);

} // namespace uni
} // namespace FW
