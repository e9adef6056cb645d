#include "toolkit/render/GaussianBlur.hpp"
#include "runtime/Globals.hpp"
#include "toolkit/render/ProgramLoader.hpp"
#include "toolkit/render/TexturePool.hpp"
#include "toolkit/render/UniformLog.hpp"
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

static const F32 s_stripPos[16] = {-1, -1, 0, 1, 1, -1, 0, 1, -1, 1, 0, 1, 1, 1, 0, 1};
static const F32 s_stripTex[8] = {0, 0, 1, 0, 0, 1, 1, 1};

GaussianBlur::GaussianBlur(GLContext* gl, Vec2i sz)
    : programName("gaus_blur_1_pass"), size(sz), framebuffer(0), tempTexture(0)
{
    tempTexture = g_texturePool->acquire(TextureDesc{GL_RGBA32F, size.x, size.y, GL_RGBA, GL_FLOAT})->glTexture;
    // Every instance registers the same name; the newest replaces the others' program,
    // which is why apply() looks it up each time.
    loadProgram(gl, "shaders/raymarch/quad.vertex", "shaders/postprocess/fast_gaussian.glsl", programName);
    glGenFramebuffers(1, &framebuffer);
}

void GaussianBlur::apply(GLContext* gl, GLuint in, GLuint out, S32 passes)
{
    // The shader keeps its taps half a texel inside the image, so the black border that
    // GL_CLAMP blends in on some drivers never reaches the result.
    const GLuint wrapped[3] = {in, tempTexture, out};
    for (GLuint t : wrapped) {
        glBindTexture(GL_TEXTURE_2D, t);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
    }

    GLContext::Program* prog = gl->getProgram(programName.c_str());
    if (!prog)
        FW::fail("GaussianBlur: program \"%s\" is not built", programName.c_str());
    prog->use();

    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glViewport(0, 0, size.x, size.y);

    gl->setAttrib(prog->getAttribLoc("posAttrib"), 4, GL_FLOAT, 0, s_stripPos);
    gl->setAttrib(prog->getAttribLoc("texAttrib"), 2, GL_FLOAT, 0, s_stripTex);

    glActiveTexture(GL_TEXTURE0);
    sendSampler(prog, "inImage", GL_SAMPLER_2D, 0);

    GLuint source = in;
    for (S32 p = 0; p < passes; ++p) {
        sendUniform1f(prog, "spacing", blurPassSpacing(p, passes, spread));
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

        source = out;
    }

    gl->disableAttribs();
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

} // namespace FW
