#pragma once
// Thin framebuffer classes. They bind textures to attachment points and set the draw
// buffers; they neither create nor own what is drawn. Every operation but bind() leaves
// framebuffer 0 bound.
#include "platform/GL.hpp"
#include "platform/Types.hpp"
#include <vector>

namespace FW {

// A framebuffer with one depth texture and colour textures attached by index; the draw
// buffers are every colour attachment in the order added, so fragment output 0 goes to the
// attachment added first.
class RenderTarget {
public:
    explicit RenderTarget(GLuint depthTexture);
    ~RenderTarget();

    void bind();     // the viewport is the caller's
    void unbind();
    // Attaches at GL_COLOR_ATTACHMENT0 + index; an index used twice ends the process with
    // "GL_COLOR_ATTACHMENT%d is already in use\n".
    void addColorAttachment(S32 index, GLuint texture);
    // The texture of the i-th attachment added (not of attachment index i).
    GLuint getTexture(S32 i) const;
    // Replaces the texture of the i-th attachment added.
    void setTexture(S32 i, GLuint texture);

    std::vector<GLenum> attachments;   // GL_COLOR_ATTACHMENT0 + index, in insertion order
    std::vector<GLuint> textures;      // the texture of each entry of attachments
    GLuint framebuffer;
};

// The deferred-shading target: outputs 0..3 go to diffuse, normal, position (RGBA32F) and
// depthValue (R32F), plus a 32-bit float depth texture; all textures from the pool.
class GBuffer {
public:
    GBuffer(S32 width, S32 height);

    // Attaches the four colour textures again and restores the draw buffers.
    void reattach();
    // Construction again: a new framebuffer and five new pool textures of width x height.
    void init();

    S32 width;
    S32 height;
    GLuint framebuffer;
    GLuint depthValue;   // GL_COLOR_ATTACHMENT3
    GLuint diffuse;      // GL_COLOR_ATTACHMENT0
    GLuint normal;       // GL_COLOR_ATTACHMENT1
    GLuint position;     // GL_COLOR_ATTACHMENT2
    GLuint depth;        // GL_DEPTH_ATTACHMENT
};

// Turns the writes of a G-buffer's normal and depth-value layers (draw buffers 1 and 3) off
// or back on for the draws that follow. A scene whose later passes read only the colour and
// the position spares the rasteriser 20 bytes a fragment that way, and those two layers keep
// what they were cleared to. The mask belongs to the draw buffer index, not to the
// framebuffer, so it is put back before the next pass.
void writeGBufferNormalAndDepthValue(bool on);

} // namespace FW
