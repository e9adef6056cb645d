#pragma once
// Separable Gaussian blur of one texture size: a horizontal pass into a private temporary
// texture, then a vertical pass into the output; more passes blur the output again.
#include "platform/GLContext.hpp"
#include <string>

namespace FW {

// What one pass reads: taps from -reach to reach, `spacing` texels apart, tap i weighted
// weights[|i|] (the weights sum to 1 over the taps).
struct BlurPassKernel {
    S32 reach;
    F32 spacing;
    F32 weights[4];
};

class GaussianBlur {
public:
    // Takes the temporary texture from g_texturePool and (re)builds "gaus_blur_1_pass".
    GaussianBlur(GLContext* gl, Vec2i size);

    // Blurs in into out (both of size); in is read by the first pass only and never
    // written; out must differ from in. Leaves framebuffer 0 bound and the viewport at size.
    // The whole blur is spread times as wide as its taps are at one texel apart (see
    // blurPassSpacing), for the same number of taps.
    void apply(GLContext* gl, GLuint in, GLuint out, S32 passes);
    // One pass of the given kernel (see blurPassKernel), from in into out, as apply does.
    void applyKernel(GLContext* gl, GLuint in, GLuint out, const BlurPassKernel& kernel);

    // How much wider the blur is than at one texel per tap: the owner sets it to the scale
    // of what it blurs (the scenes' glows and light shafts: sceneScale of the screen's
    // width), so that the blur covers the same share of it at every size and shape.
    F32 spread = 1.0f;

    std::string programName;   // "gaus_blur_1_pass", shared by every instance, with its
                               // shorter-reach twins (blurProgramName)
    Vec2i size;
    GLuint framebuffer;        // no depth attachment
    GLuint tempTexture;        // RGBA32F, size

private:
    std::string reachNames[4];   // blurProgramName of reach 0 (a copy) to 3, made once
    GLContext::Program* program(GLContext* gl, S32 reach) const;   // fails if it is not built
    void begin(GLuint in, GLuint out);
    void pass(GLContext* gl, GLuint source, GLuint out, const BlurPassKernel& k);
    void end(GLContext* gl);
};

// The tap spacing, in texels, of pass `pass` of `passes` for a blur spread times as wide
// as at one texel: the variances of the passes add up to spread squared times those of
// passes one texel apart. Taps further apart than a texel read a comb of texels; the first
// pass of several stays one texel apart and its Gaussian fills the comb of the later ones.
// A spread of 1 or less spaces every pass alike.
F32 blurPassSpacing(S32 pass, S32 passes, F32 spread);

// Pass `pass` of a blur of `passes`. Every blur is as wide as `passes` passes of the one-pass
// kernel (a Gaussian of sigma 1.9 cut at 3 texels), in variance; what differs is how few
// fetches get there. Several passes at a spread of 1 take the cheap course: the first pass
// five binomial taps, the later ones three or five taps on every second texel, whose comb
// the first fills exactly, and which make up the variance to the last bit. That is about
// 60 % of the fetches of seven taps a pass, and nearer a Gaussian. Only the last pass takes
// more than three. From five passes on, two three-tap passes on every second texel are
// followed by three taps four texels apart, whose comb those two fill, until the variance
// is made up, and the passes left over copy (one fetch): the five-pass blur reads 15 texels
// a direction instead of 17, the six-pass one 18 instead of 20, and both stay within 5 %
// of a Gaussian at their peak, as seven taps a pass does within 2 %. Other spreads keep
// seven taps a pass at blurPassSpacing.
BlurPassKernel blurPassKernel(S32 pass, S32 passes, F32 spread);

// The program of a reach: `base` itself for 3 (the one-pass Gaussian), base + "_reach0" (a
// copy), "_reach1" or "_reach2" for the shorter ones.
std::string blurProgramName(const std::string& base, S32 reach);

// The kernels blurPassKernel picks from: the seven-tap one-pass kernel at a spacing; five
// binomial taps one texel apart (variance 1), which put half their weight on the even
// texels and half on the odd, so they fill the comb of any kernel on every second texel;
// and such a kernel of a variance from 2 to 6 texels squared: three taps up to 8/3 (three
// binomial taps at 2, which vanish at a quarter of the texel rate; wider ones do not), five
// beyond.
BlurPassKernel sevenTapBlurKernel(F32 spacing);
BlurPassKernel binomialBlurKernel();
BlurPassKernel everySecondTexelKernel(F32 variance);
// Three taps four texels apart of a variance up to 8 texels squared (1/4 out each side at
// 8). Only a blur that has binomial passes on every second texel fills their comb: those
// vanish at a quarter of the texel rate, where these pass all.
BlurPassKernel everyFourthTexelKernel(F32 variance);
// One tap of weight 1: a pass that copies.
BlurPassKernel copyKernel();

// Variance in texels squared of a pass's kernel along its direction.
F32 blurKernelVariance(const BlurPassKernel& k);

// Variance in texels squared of the one-pass kernel, the unit of every blur's width.
extern const F32 BlurPassVariance;

} // namespace FW
