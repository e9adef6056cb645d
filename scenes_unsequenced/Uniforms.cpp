/*
 * Shared helpers: the full-screen strip drawn from client-side arrays, the camera basis for the
 * full-screen marchers, and the creation of an off-screen target.
 */
#include "scenes_unsequenced/Uniforms.hpp"

namespace FW {
namespace uni {

// Four xyzw corners in strip order (bottom-left, bottom-right, top-left, top-right), each with w =
// 1.
const F32 StripPositions[16] = {-1, -1, 0, 1, 1, -1, 0, 1, -1, 1, 0, 1, 1, 1, 0, 1};
const F32 StripTexCoords[8] = {0, 0, 1, 0, 0, 1, 1, 1};
// The same corners with v flipped, so the top of the screen samples v = 0.
const F32 StripTexCoordsMirrored[8] = {0, 1, 1, 1, 0, 0, 1, 0};

void drawStrip(GLContext* gl, const GLContext::Program* p, const F32* texCoords)
{
    gl->setAttrib(p->getAttribLoc("posAttrib"), 4, GL_FLOAT, 0, StripPositions);
    gl->setAttrib(p->getAttribLoc("texAttrib"), 2, GL_FLOAT, 0, texCoords);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    // Turns off the client-memory attributes so the next draw does not read them.
    gl->disableAttribs();
}

void cameraBasis(const Vec3f& forward, const Vec3f& up, Vec3f& horizontal, Vec3f& vertical)
{
    // For example, f = (0, 0, -1) and u = (0, 1, 0) give horizontal (1, 0, 0); then vertical = (1,
    // 0, 0) x (0, 0, -1) = (0, 1, 0).
    horizontal = cross(forward, up).normalized();
    vertical = cross(horizontal, forward).normalized();
}

// Keeps the caller's framebuffer binding, in the same way as the RenderbufferTarget version.
void createRenderbufferTarget(const Vec2i& size, GLuint& framebuffer, GLuint& renderbuffer)
{
    GLint previous = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glGenRenderbuffers(1, &renderbuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA, size.x, size.y);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, (GLuint)previous);
}

} // namespace uni
} // namespace FW
