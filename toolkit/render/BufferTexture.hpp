#pragma once
// A buffer of vec4 records read by a vertex stage as a samplerBuffer of RGBA32F texels.
// On this software rasteriser a storage-buffer read costs the vertex stage several times a
// texel fetch of the same data: a knot pass that read its 170,000 vertices from a storage
// buffer spent a fifth of its time there. The units are kept for these textures alone.
#include "platform/GL.hpp"

namespace FW {

const GLuint BufferTextureUnitA = 14;
const GLuint BufferTextureUnitB = 15;

// Binds buffer as the RGBA32F buffer texture of unit; texture is made at the first call and
// kept by the caller (freed with releaseBufferTexture). Leaves GL_TEXTURE0 active.
void bindBufferTexture(GLuint& texture, GLuint unit, GLuint buffer);
// Takes the buffer texture off unit.
void unbindBufferTexture(GLuint unit);
void releaseBufferTexture(GLuint& texture);

} // namespace FW
