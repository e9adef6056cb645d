#pragma once
// Passes that draw into a target of their own and then hand back to the caller: the draw
// (and read) framebuffer and viewport the caller had are saved on entry and put back on
// exit, so an owner drawing into its own target keeps it.
#include "platform/GL.hpp"
#include "platform/Math.hpp"

namespace FW {

struct DrawTargetScope {
    DrawTargetScope()
    {
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &framebuffer);
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFramebuffer);
        glGetIntegerv(GL_VIEWPORT, viewport);
    }
    ~DrawTargetScope() { restore(); }
    DrawTargetScope(const DrawTargetScope&) = delete;
    DrawTargetScope& operator=(const DrawTargetScope&) = delete;

    // Binds a target for drawing with the viewport over all of it.
    static void bind(GLuint fbo, Vec2i size)
    {
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glViewport(0, 0, size.x, size.y);
    }
    // Back to the caller's framebuffer and viewport.
    void restore() const
    {
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, (GLuint)framebuffer);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, (GLuint)readFramebuffer);
        glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    }

    GLint framebuffer = 0;
    GLint readFramebuffer = 0;
    GLint viewport[4] = {0, 0, 0, 0};
};

} // namespace FW
