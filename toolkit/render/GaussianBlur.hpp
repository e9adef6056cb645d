#pragma once
// Separable Gaussian blur of one texture size: a horizontal pass into a private temporary
// texture, then a vertical pass into the output; more passes blur the output again.
#include "platform/GLContext.hpp"
#include <string>

namespace FW {

class GaussianBlur {
public:
    // Takes the temporary texture from g_texturePool and (re)builds "gaus_blur_1_pass".
    GaussianBlur(GLContext* gl, Vec2i size);

    // Blurs in into out (both of size); in is read by the first pass only and never
    // written; out must differ from in. Leaves framebuffer 0 bound and the viewport at size.
    // The whole blur is spread times as wide as its taps are at one texel apart (see
    // blurPassSpacing), for the same number of taps.
    void apply(GLContext* gl, GLuint in, GLuint out, S32 passes);

    // How much wider the blur is than at one texel per tap: the owner sets it to
    // screenScale of the screen's height, so that the blur covers the same share of the
    // picture at every size.
    F32 spread = 1.0f;

    std::string programName;   // "gaus_blur_1_pass", shared by every instance
    Vec2i size;
    GLuint framebuffer;        // no depth attachment
    GLuint tempTexture;        // RGBA32F, size
};

// The tap spacing, in texels, of pass `pass` of `passes` for a blur spread times as wide
// as at one texel: the variances of the passes add up to spread squared times those of
// passes one texel apart. Taps further apart than a texel read a comb of texels; the first
// pass of several stays one texel apart and its Gaussian fills the comb of the later ones.
// A spread of 1 or less spaces every pass alike.
F32 blurPassSpacing(S32 pass, S32 passes, F32 spread);

} // namespace FW
