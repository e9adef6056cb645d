/*
 * Creates an off-screen framebuffer with a GL_RGBA colour renderbuffer and then binds the previous
 * framebuffer again, so making a target mid-frame does not change where the caller draws.
 */
#include "scenes_unsequenced/RenderbufferTarget.hpp"

namespace FW {
namespace uni {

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
    // Restores the binding read at the start.
    glBindFramebuffer(GL_FRAMEBUFFER, (GLuint)previous);
}

} // namespace uni
} // namespace FW
