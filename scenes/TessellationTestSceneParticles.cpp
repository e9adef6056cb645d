// The under-water scene's two particle systems: the bokeh field and the submarine drawn as
// its surface particles, each moved by its compute step, and where the submarine sits.
#include "scenes/TessellationTestScene.hpp"
#include "runtime/Globals.hpp"
#include "runtime/SyncTracks.hpp"
#include "runtime/Uniforms.hpp"
#include "scenes/TessellationTestSceneInternal.hpp"
#include "toolkit/compute/MeshParticles.hpp"
#include "toolkit/render/BufferTexture.hpp"
#include "toolkit/render/PointBatches.hpp"
#include "toolkit/render/ScreenScale.hpp"
#include <cmath>

namespace FW {

namespace {

const S32 ComputeGroupSize = 128;

} // namespace

// ---- Pure maths ----

Mat4f submarineTransform(F32 camIdx, F32 camTime, F32 subOff, const Vec4f& knob1, const Vec4f& knob2)
{
    const Mat4f scale = Mat4f::scale(Vec3f(2.5f));
    switch (truncToInt(camIdx)) {
    case 0:
    case 1:
        return Mat4f::translate(Vec3f(-2400.0f, 6600.0f, subOff + 8000.0f)) * rotationY(4.6f) * scale;
    case 2:
        if (camTime > 3.0f)
            return Mat4f::translate(Vec3f((F32)((F64)subOff + 4521.34), 8622.39f, 752.158f)) * scale;
        return Mat4f::translate(Vec3f(knob1.x + 307.0f, knob1.y + 7007.0f, knob1.z + 2712.0f)) * rotationY(knob2.x) *
               scale;
    default:
        return Mat4f();
    }
}

// ---- Bokeh and submarine particles ----

Mat4f TessellationTestScene::getSubmarineTransform() const
{
    return submarineTransform(g_track_cam_idx, g_track_cam_time, g_track_sub_off, knobs[0], knobs[1]);
}

// One time step of a particle buffer on storage binding 0: the bokeh's and the submarine's
// moves differ only in their program and buffer.
static void stepParticles(GLContext::Program* p, S32 count, GLuint buffer)
{
    p->use();
    sendUniform1i(p, "numParticles", particlesToMove(count));
    sendUniform1f(p, "dtUniform", g_frameTime);
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, buffer);
    glDispatchCompute((GLuint)((count + ComputeGroupSize - 1) / ComputeGroupSize), 1, 1);
    glMemoryBarrier(GL_ALL_BARRIER_BITS);
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, 0);
}

void TessellationTestScene::moveParticles(GLContext* gl)
{
    (void)gl;
    stepParticles(programs[Program_BokehUpdate].program, bokehCount, bokehVbo);
}

void TessellationTestScene::renderBokehParticles(GLContext* gl, const Mat4f& VP, const Vec3f& seaColor)
{
    (void)gl;
    GLContext::Program* p = programs[Program_BokehRender].program;
    p->use();
    sendUniformMatrix4(p, "toScreen", VP);
    sendSampler(p, "bokehTexture", GL_SAMPLER_2D, 0);
    sendUniform3f(p, "seaColor", seaColor);
    sendUniform1f(p, "sceneScale", sceneScale(width));
    bindTexture(0, bokehTex);
    glBindVertexArray(bokehVao);
    glEnable(GL_VERTEX_PROGRAM_POINT_SIZE);
    glEnable(GL_POINT_SPRITE);
    drawPointBatches(0, bokehCount);
    glDisable(GL_VERTEX_PROGRAM_POINT_SIZE);
    glDisable(GL_POINT_SPRITE);
    glBindVertexArray(0);
    bindTexture(0, 0);
}

void TessellationTestScene::moveSubmarineParticles()
{
    stepParticles(programs[Program_SubmarineMove].program, particleCount, particleBuffer);
}

void TessellationTestScene::renderSubmarine(GLContext* gl, const Mat4f& VP, const Vec3f& lightPos,
                                            const Vec3f& lightDir, const Vec3f& lightColor, const Vec3f& seaColor,
                                            const Vec3f& camPos)
{
    (void)gl;
    if (g_track_sub_expl > 0.0f)
        moveSubmarineParticles();
    const Mat4f S = getSubmarineTransform();
    GLContext::Program* p = programs[Program_Submarine].program;
    p->use();
    bindGBufferOutputs(p);
    sendUniformMatrix4(p, "toScreen", VP * S);
    sendUniformMatrix4(p, "posToWorld", S);
    sendUniformMatrix4(p, "normalToWorld", S.inverted().transposed());
    sendUniform3f(p, "lightPos", lightPos);
    sendUniform3f(p, "lightDirection", lightDir);
    sendUniform3f(p, "cameraPosition", camPos);
    sendUniform3f(p, "lightColor", lightColor);
    sendUniform3f(p, "seaColor", seaColor);
    sendUniform1f(p, "sceneLines", projectedLines(viewSize.x));
    sendUniform1f(p, "pixelScale", budgetPixelsAtUnit(viewSize.x, camera->m_fov));
    sendUniform1f(p, "particleArea", submarineParticleArea);

    // Smoothing, sprites and program point size are this draw's alone: the passes after it
    // (and the frame's bloom and tone mapper) expect all three off.
    GLboolean smooth = glIsEnabled(GL_POINT_SMOOTH);
    GLboolean sprite = glIsEnabled(GL_POINT_SPRITE);
    GLboolean programSize = glIsEnabled(GL_VERTEX_PROGRAM_POINT_SIZE);
    glEnable(GL_POINT_SMOOTH);
    glEnable(GL_VERTEX_PROGRAM_POINT_SIZE);
    // With sprites on, a point is rasterised as its square and the smoothing is not applied;
    // the fragment stage cuts the same disc the smoothing would (pixel centres within half
    // the size of the point's centre). The software rasteriser draws a smooth point as two
    // triangles with a coverage stage of its own, which cost the break-up's frames 4 to 5 ms.
    glEnable(GL_POINT_SPRITE);
    // The shader reads each particle's rest position from its record and its colour, both
    // as buffer textures.
    bindBufferTexture(submarineRecordTexture, BufferTextureUnitA, particleBuffer);
    bindBufferTexture(submarineAlbedoTexture, BufferTextureUnitB, particleAlbedoBuffer);
    glBindVertexArray(particleVao);
    drawPointBatches(0, particleCount);
    glBindVertexArray(0);
    unbindBufferTexture(BufferTextureUnitB);
    unbindBufferTexture(BufferTextureUnitA);
    if (!smooth)
        glDisable(GL_POINT_SMOOTH);
    if (!sprite)
        glDisable(GL_POINT_SPRITE);
    if (!programSize)
        glDisable(GL_VERTEX_PROGRAM_POINT_SIZE);
}

} // namespace FW
