/*
 * Holds the full-screen strip's vertex data and draws its four vertices as a triangle strip from
 * client memory.
 */
#include "scenes_unsequenced/FullScreenStrip.hpp"

namespace FW {
namespace uni {

const F32 StripPositions[16] = {-1, -1, 0, 1, 1, -1, 0, 1, -1, 1, 0, 1, 1, 1, 0, 1};
const F32 StripTexCoords[8] = {0, 0, 1, 0, 0, 1, 1, 1};
const F32 StripTexCoordsMirrored[8] = {0, 1, 1, 1, 0, 0, 1, 0};

void drawStrip(GLContext* gl, const GLContext::Program* p, const F32* texCoords)
{
    gl->setAttrib(p->getAttribLoc("posAttrib"), 4, GL_FLOAT, 0, StripPositions);
    gl->setAttrib(p->getAttribLoc("texAttrib"), 2, GL_FLOAT, 0, texCoords);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    // Disabling the attributes afterwards keeps these client-memory pointers from staying on for
    // later draws.
    gl->disableAttribs();
}

} // namespace uni
} // namespace FW
