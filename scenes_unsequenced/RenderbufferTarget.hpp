#pragma once
// The off-screen target the filters and the procedural texture scene draw into.
#include "platform/GL.hpp"
#include "platform/Math.hpp"

namespace FW {
namespace uni {

// A framebuffer of its own with a GL_RGBA renderbuffer of `size` on colour attachment 0,
// until the owner attaches its texture; the caller's framebuffer binding is kept.
void createRenderbufferTarget(const Vec2i& size, GLuint& framebuffer, GLuint& renderbuffer);

} // namespace uni
} // namespace FW
