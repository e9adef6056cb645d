#pragma once
// What the unsequenced scenes and filters share beside the uniform setters: the
// full-screen strip and the camera basis of the full-screen marchers.
#include "platform/GLContext.hpp"
#include "toolkit/render/Uniforms.hpp"

namespace FW {
namespace uni {

// The four-vertex full-screen strip from client memory: corners (-1, -1) to (1, 1) on
// "posAttrib" and one of the two texture-coordinate orders on "texAttrib".
extern const F32 StripPositions[16];
extern const F32 StripTexCoords[8];          // (0, 0), (1, 0), (0, 1), (1, 1)
extern const F32 StripTexCoordsMirrored[8];  // (0, 1), (1, 1), (0, 0), (1, 0)
void drawStrip(GLContext* gl, const GLContext::Program* p, const F32* texCoords);

// The camera basis the full-screen marchers read: horizontal = normalize(f x u),
// vertical = normalize(horizontal x f); a zero-length vector normalises to zero.
void cameraBasis(const Vec3f& forward, const Vec3f& up, Vec3f& horizontal, Vec3f& vertical);

// A framebuffer of its own with a GL_RGBA renderbuffer of `size` on colour attachment 0,
// until the owner attaches its texture; the caller's framebuffer binding is kept.
void createRenderbufferTarget(const Vec2i& size, GLuint& framebuffer, GLuint& renderbuffer);

} // namespace uni
} // namespace FW
