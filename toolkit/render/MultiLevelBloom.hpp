#pragma once
// The frame's glow: a bright pass of the scene colour into a (half-size) output texture, a
// chain of up to five ever more blurred copies of it, and a combine of those copies back
// into the output, which the tone mapper adds to the picture.
#include "platform/GLContext.hpp"

namespace FW {

class GaussianBlur;
class RenderTarget;

class MultiLevelBloom {
public:
    static const S32 MaxLevels = 5;

    MultiLevelBloom(GLContext* gl, GLuint outTexture, S32 width, S32 height);
    ~MultiLevelBloom();

    // One bloom of inTexture (any size) into the output, with min(levels, 5) blur levels.
    // luminance scales the glow, threshold is where the picture starts to bloom, offset
    // widens the footprint of the bright pass. Leaves the depth test on and framebuffer 0 bound.
    void apply(GLContext* gl, GLuint inTexture, S32 levels, F32 luminance, F32 threshold, F32 offset);

    GLContext::Program* combineProgram;      // "new_bloom_combine"
    GLContext::Program* brightPassProgram;   // "new_bloom_brightpass"
    GLuint output;
    S32 width;
    S32 height;
    GLuint quadVao;
    GLuint quadVbo;
    GLuint levels[MaxLevels];
    GaussianBlur* blur;                      // owned
    RenderTarget* target;                    // owned; colour attachment 0 = output
};

} // namespace FW
