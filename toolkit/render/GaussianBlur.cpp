#include "toolkit/render/GaussianBlur.hpp"
#include "runtime/Globals.hpp"
#include "runtime/Uniforms.hpp"
#include "toolkit/render/ProgramLoader.hpp"
#include "toolkit/render/TexturePool.hpp"
#include <algorithm>
#include <cmath>

namespace FW {

F32 blurPassSpacing(S32 pass, S32 passes, F32 spread)
{
    if (!(spread > 1.0f) || passes <= 1)
        return spread > 0.0f ? spread : 1.0f;
    if (pass == 0)
        return 1.0f;
    return std::sqrt(((F32)passes * spread * spread - 1.0f) / (F32)(passes - 1));
}

// The one-pass kernel: sigma 1.9, cut at 3 texels.
static const F32 s_gauss7[4] = {0.223934548f, 0.194970771f, 0.128681092f, 0.064380862f};
const F32 BlurPassVariance = 2.0f * (s_gauss7[1] + 4.0f * s_gauss7[2] + 9.0f * s_gauss7[3]);

// Binomial kernels: three taps (variance 1/2 in tap units) and five (variance 1).
static const F32 s_binomial3[4] = {0.5f, 0.25f, 0.0f, 0.0f};
static const F32 s_binomial5[4] = {0.375f, 0.25f, 0.0625f, 0.0f};

static BlurPassKernel makeKernel(S32 reach, F32 spacing, const F32* w)
{
    BlurPassKernel k{reach, spacing, {w[0], w[1], w[2], w[3]}};
    return k;
}

F32 blurKernelVariance(const BlurPassKernel& k)
{
    F32 v = 0.0f;
    for (S32 i = 1; i <= k.reach && i <= 3; ++i)
        v += 2.0f * k.weights[i] * ((F32)i * k.spacing) * ((F32)i * k.spacing);
    return v;
}

BlurPassKernel sevenTapBlurKernel(F32 spacing)
{
    return makeKernel(3, spacing, s_gauss7);
}

BlurPassKernel binomialBlurKernel()
{
    return makeKernel(2, 1.0f, s_binomial5);
}

BlurPassKernel everySecondTexelKernel(F32 variance)
{
    // Up to 8/3, three taps hold it (variance 8 side, the centre no lighter than a side);
    // beyond, variance 2 + 32 outer at two texels apart, 1/4 one tap out at every width.
    if (variance > 2.0f && variance <= 8.0f / 3.0f) {
        const F32 side = variance / 8.0f;
        const F32 w[4] = {1.0f - 2.0f * side, side, 0.0f, 0.0f};
        return makeKernel(1, 2.0f, w);
    }
    const F32 outer = std::min(std::max((variance - 2.0f) / 32.0f, 0.0f), 0.125f);
    if (outer <= 0.0f)
        return makeKernel(1, 2.0f, s_binomial3);
    const F32 w[4] = {0.5f - 2.0f * outer, 0.25f, outer, 0.0f};
    return makeKernel(2, 2.0f, w);
}

BlurPassKernel everyFourthTexelKernel(F32 variance)
{
    const F32 side = std::min(std::max(variance / 32.0f, 0.0f), 0.25f);
    const F32 w[4] = {1.0f - 2.0f * side, side, 0.0f, 0.0f};
    return makeKernel(1, 4.0f, w);
}

std::string blurProgramName(const std::string& base, S32 reach)
{
    return reach >= 3 ? base : base + "_reach" + std::to_string(reach < 0 ? 0 : reach);
}

BlurPassKernel copyKernel()
{
    static const F32 one[4] = {1.0f, 0.0f, 0.0f, 0.0f};
    return makeKernel(0, 1.0f, one);
}

BlurPassKernel blurPassKernel(S32 pass, S32 passes, F32 spread)
{
    if (passes < 2 || spread != 1.0f)
        return sevenTapBlurKernel(blurPassSpacing(pass, passes, spread));
    // The first pass: five binomial taps, variance 1. The later passes read every second
    // texel, three binomial taps (variance 2 texels squared) where that is enough, and
    // `wide` of them five taps with the rest of the variance shared out (2 to 4 more each).
    const S32 later = passes - 1;
    const F32 total = (F32)passes * BlurPassVariance;
    const F32 extra = total - 1.0f - 2.0f * (F32)later;
    const S32 wide = std::min(later, (S32)std::ceil(extra * 0.5f - 1e-4f));
    if (pass <= 0)
        return binomialBlurKernel();
    // From five passes on: two passes of three binomial taps on every second texel, then
    // three taps four texels apart (up to variance 8 each) for the rest, and the passes
    // left over copy. Two such passes already vanish at a quarter of the texel rate, all
    // that the four-apart comb lets through, and the copies read one texel where three
    // would only add width.
    if (later >= 4) {
        if (pass <= 2)
            return everySecondTexelKernel(2.0f);
        const F32 rest = total - 5.0f - 8.0f * (F32)(pass - 3);
        if (rest <= 1e-4f)
            return copyKernel();
        return everyFourthTexelKernel(std::min(rest, 8.0f));
    }
    const F32 rest = total - 1.0f - 2.0f * (F32)(later - 1);
    if (rest >= 2.0f && rest <= 6.0f)
        return everySecondTexelKernel(pass < later ? 2.0f : rest);
    if (pass <= later - wide)
        return everySecondTexelKernel(2.0f);
    return everySecondTexelKernel(2.0f + extra / (F32)wide);
}

static const F32 s_stripPos[16] = {-1, -1, 0, 1, 1, -1, 0, 1, -1, 1, 0, 1, 1, 1, 0, 1};
static const F32 s_stripTex[8] = {0, 0, 1, 0, 0, 1, 1, 1};

GaussianBlur::GaussianBlur(GLContext* gl, Vec2i sz)
    : programName("gaus_blur_1_pass"), size(sz), framebuffer(0), tempTexture(0)
{
    tempTexture = g_texturePool->acquire(TextureDesc{GL_RGBA32F, size.x, size.y, GL_RGBA, GL_FLOAT})->glTexture;
    // Every instance registers the same names; the newest replaces the others' programs,
    // which is why apply() looks them up each time.
    for (S32 reach = 0; reach <= 3; ++reach) {
        reachNames[reach] = blurProgramName(programName, reach);
        ShaderFiles fragment;
        if (reach < 3)
            fragment.push_back("shaders/postprocess/blur_reach_" + std::to_string(reach) + ".glsl");
        fragment.push_back("shaders/postprocess/fast_gaussian.glsl");
        loadProgram(gl, ShaderFiles{"shaders/raymarch/quad.vertex"}, fragment, reachNames[reach]);
    }
    glGenFramebuffers(1, &framebuffer);
}

GLContext::Program* GaussianBlur::program(GLContext* gl, S32 reach) const
{
    const std::string& name = reachNames[reach >= 0 && reach <= 3 ? reach : 3];
    GLContext::Program* prog = gl->getProgram(name.c_str());
    if (!prog)
        FW::fail("GaussianBlur: program \"%s\" is not built", name.c_str());
    return prog;
}

// Sets the state of a pass and the three textures' wrap modes.
void GaussianBlur::begin(GLuint in, GLuint out)
{
    // Clamped to the edge texel, not GL_CLAMP: the shader clamps its own texel coordinates
    // and every other reader of these textures (the bloom, the scenes' combines) stays
    // inside the image, so the two give the same texels, but the GL-over-Vulkan driver
    // emulates GL_CLAMP by clamping the coordinates of every lookup through the unit,
    // texelFetch's integer ones too, which then all read texel 0 (tools/gl_driver_check
    // shows it).
    const GLuint wrapped[3] = {in, tempTexture, out};
    for (GLuint t : wrapped) {
        glBindTexture(GL_TEXTURE_2D, t);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glViewport(0, 0, size.x, size.y);
    glActiveTexture(GL_TEXTURE0);
}

void GaussianBlur::end(GLContext* gl)
{
    gl->disableAttribs();
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void GaussianBlur::pass(GLContext* gl, GLuint source, GLuint out, const BlurPassKernel& k)
{
    GLContext::Program* prog = program(gl, k.reach);
    prog->use();
    gl->setAttrib(prog->getAttribLoc("posAttrib"), 4, GL_FLOAT, 0, s_stripPos);
    gl->setAttrib(prog->getAttribLoc("texAttrib"), 2, GL_FLOAT, 0, s_stripTex);
    sendSampler(prog, "inImage", GL_SAMPLER_2D, 0);
    // A copy reads no neighbours, but whether its spacing is active is the compiler's call
    // (0 * spacing is not 0 for every float): llvmpipe drops it, zink keeps it. Sent always.
    sendUniform1f(prog, "spacing", k.spacing);
    sendUniform4f(prog, "weights", Vec4f(k.weights[0], k.weights[1], k.weights[2], k.weights[3]));

    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tempTexture, 0);
    glBindTexture(GL_TEXTURE_2D, source);
    sendUniform2f(prog, "dir", 1.0f, 0.0f);
    sendUniform1f(prog, "step", 1.0f / (F32)size.x);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);

    glBindTexture(GL_TEXTURE_2D, tempTexture);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, out, 0);
    sendUniform2f(prog, "dir", 0.0f, 1.0f);
    sendUniform1f(prog, "step", 1.0f / (F32)size.y);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

void GaussianBlur::apply(GLContext* gl, GLuint in, GLuint out, S32 passes)
{
    begin(in, out);
    // Every program is looked up before the first draw, so a missing one fails at once.
    for (S32 reach = 0; reach <= 3; ++reach)
        program(gl, reach);
    for (S32 p = 0; p < passes; ++p)
        pass(gl, p == 0 ? in : out, out, blurPassKernel(p, passes, spread));
    end(gl);
}

void GaussianBlur::applyKernel(GLContext* gl, GLuint in, GLuint out, const BlurPassKernel& kernel)
{
    begin(in, out);
    pass(gl, in, out, kernel);
    end(gl);
}

} // namespace FW
