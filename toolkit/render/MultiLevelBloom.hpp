#pragma once
// The frame's glow: a bright pass of the scene colour into a (half-size) output texture, a
// chain of up to five ever more blurred copies of it, and a combine of those copies back
// into the output, which the tone mapper adds to the picture.
#include "platform/GLContext.hpp"
#include "toolkit/render/GaussianBlur.hpp"

namespace FW {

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

    // Rows of the program table the constructor builds: brightPassProgram, combineProgram
    // and the four-level combine, which apply looks up by name.
    static const S32 ProgramRowCount = 3;

    GLContext::Program* combineProgram;      // "new_bloom_combine"; four levels use "new_bloom_combine_4"
    GLContext::Program* brightPassProgram;   // "new_bloom_brightpass"
    GLuint output;
    S32 width;
    S32 height;
    GLuint quadVao;
    GLuint quadVbo;
    GLuint levels[MaxLevels];
    GaussianBlur* blur;                      // owned
    RenderTarget* target;                    // owned; colour attachment 0 = output
    // How much wider the glow is than at one texel per blur tap: the owner sets it to
    // sceneScale of the screen's width, so that the glow keeps its size beside the scene's
    // bright parts at every size and shape (the bright pass's footprint, the levels and the
    // rings).
    F32 spread = 1.0f;
};

// The tap spacing, in texels, of the one blur pass that makes level `level` from the level
// before, for a glow spread times as wide: each level keeps the variance it has at one
// texel, times spread squared, from level 1 on. Level 0 stays one texel apart, so its
// Gaussian fills the comb of the wider-spaced taps after it; the combine reads only the
// widest levels.
F32 bloomLevelSpacing(S32 level, F32 spread);

// The blur pass that makes level `level` of `levels`: seven taps a level at
// bloomLevelSpacing, or at a spread of 1 (sceneScale of a screen at most 640 columns wide)
// with three levels or more, fewer taps of the same widths where the combine reads them
// (see the definition).
BlurPassKernel bloomLevelKernel(S32 level, S32 levels, F32 spread);

} // namespace FW
