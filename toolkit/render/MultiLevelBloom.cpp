#include "toolkit/render/MultiLevelBloom.hpp"
#include "runtime/Globals.hpp"
#include "runtime/Uniforms.hpp"
#include "toolkit/render/FullScreenQuad.hpp"
#include "toolkit/render/GaussianBlur.hpp"
#include "toolkit/render/PassTimer.hpp"
#include "toolkit/render/ProgramTable.hpp"
#include "toolkit/render/RenderTarget.hpp"
#include "toolkit/render/TexturePool.hpp"
#include <cmath>
#include <cstdio>

namespace FW {

const char* const FourLevelCombine = "new_bloom_combine_4";

F32 bloomLevelSpacing(S32 level, F32 spread)
{
    if (!(spread > 1.0f))
        return 1.0f;
    if (level <= 0)
        return 1.0f;
    if (level == 1)
        return std::sqrt(2.0f * spread * spread - 1.0f);
    return spread;
}

BlurPassKernel bloomLevelKernel(S32 level, S32 levels, F32 spread)
{
    if (levels < 3 || spread != 1.0f)
        return sevenTapBlurKernel(bloomLevelSpacing(level, spread));
    // Level i keeps i + 1 times the one-pass variance, from level 1 on, which is all the
    // combine shows of three levels or more: level 0 five binomial taps one texel apart,
    // then kernels on every second texel, whose comb level 0 fills. Level 1 makes up what
    // level 0 lacks of one pass, in five taps, which vanish at a quarter of the texel rate;
    // the later levels hold one pass in three taps, which do not, but follow level 1.
    if (level <= 0)
        return binomialBlurKernel();
    return everySecondTexelKernel(level == 1 ? 2.0f * BlurPassVariance - 1.0f : BlurPassVariance);
}

MultiLevelBloom::MultiLevelBloom(GLContext* gl, GLuint outTexture, S32 w, S32 h)
    : combineProgram(nullptr), brightPassProgram(nullptr), output(outTexture), width(w), height(h), quadVao(0),
      quadVbo(0), levels{}, blur(nullptr), target(nullptr)
{
    for (S32 i = 0; i < MaxLevels; ++i)
        levels[i] = g_texturePool->acquire(TextureDesc{GL_RGBA32F, width, height, GL_RGBA, GL_FLOAT})->glTexture;
    GLuint depth =
        g_texturePool->acquire(TextureDesc{GL_DEPTH_COMPONENT32F, width, height, GL_DEPTH_COMPONENT, GL_FLOAT})
            ->glTexture;

    target = new RenderTarget(depth);
    target->addColorAttachment(0, output);

    const std::string display = "shaders/common/display_vertex.glsl";
    const std::string combine = "shaders/postprocess/bloom_combine.glsl";
    typedef ProgramRow R;
    loadPrograms(gl, programTable<ProgramRowCount>(
        R::vertexFragment(brightPassProgram, "new_bloom_brightpass", {display},
                          {"shaders/postprocess/brightpass.glsl"}),
        R::vertexFragment(combineProgram, "new_bloom_combine", {display}, {combine}),
        R::vertexFragment(nullptr, FourLevelCombine, {display},
                          {"shaders/postprocess/bloom_combine_4.glsl", combine})));

    blur = new GaussianBlur(gl, Vec2i(width, height));

    createFullScreenQuad(quadVao, quadVbo);
}

MultiLevelBloom::~MultiLevelBloom()
{
    delete blur;
    delete target;
}

void MultiLevelBloom::apply(GLContext* gl, GLuint inTexture, S32 numLevels, F32 luminance, F32 threshold,
                            F32 offset)
{
    const S32 n = numLevels < MaxLevels ? numLevels : MaxLevels;

    // Every instance registers its programs under the same two names, and registering a
    // name again deletes the program there: a second bloom (or anyone rebuilding these
    // names) would leave the kept pointers dangling. Refresh them from the registry.
    brightPassProgram = gl->getProgram("new_bloom_brightpass");
    combineProgram = gl->getProgram("new_bloom_combine");
    GLContext::Program* fourLevels = gl->getProgram(FourLevelCombine);
    if (!brightPassProgram || !combineProgram || !fourLevels)
        FW::fail("MultiLevelBloom: programs \"new_bloom_brightpass\", \"new_bloom_combine\" and \"%s\" are not built",
                 FourLevelCombine);

    glDisable(GL_DEPTH_TEST);

    // Bright pass: the input may be larger than the output (full-size scene, half-size glow).
    target->bind();
    glViewport(0, 0, width, height);
    glClear(GL_COLOR_BUFFER_BIT);
    brightPassProgram->use();
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, inTexture);
    sendSampler(brightPassProgram, "inImage", GL_SAMPLER_2D, 0);
    sendUniform1f(brightPassProgram, "LUMINANCE", luminance);
    sendUniform1f(brightPassProgram, "THRESHOLD", threshold);
    sendUniform1f(brightPassProgram, "OFFSET", offset * spread);
    drawFullScreenQuad(quadVao);
    target->unbind();
    passMark("bloom bright pass");

    // Each level is a further blurred copy of the one before.
    for (S32 i = 0; i < n; ++i)
        blur->applyKernel(gl, i == 0 ? output : levels[i - 1], levels[i], bloomLevelKernel(i, n, spread));
    passMark("bloom blur");

    // Combine the levels back into the output; the blur left the viewport at our size.
    target->bind();
    glClear(GL_COLOR_BUFFER_BIT);
    // The application's four levels have a program of their own, which knows the two it shows.
    GLContext::Program* combine = n == 4 ? fourLevels : combineProgram;
    combine->use();
    if (combine == combineProgram)
        sendUniform1i(combine, "numLevels", n);
    sendUniform1f(combine, "spread", spread);
    for (S32 i = 0; i < n; ++i) {
        glActiveTexture((GLenum)(GL_TEXTURE0 + i));
        glBindTexture(GL_TEXTURE_2D, levels[i]);
        char name[32];
        std::snprintf(name, sizeof(name), "blurLevels[%d]", (int)i);
        sendSampler(combine, name, GL_SAMPLER_2D, i);
    }
    drawFullScreenQuad(quadVao);
    target->unbind();
    passMark("bloom combine");

    glEnable(GL_DEPTH_TEST);
}

} // namespace FW
