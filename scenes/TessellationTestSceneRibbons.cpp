// The under-water scene's ribbon tubes, the missile that rides the first of them, and the
// city: its place, its logo and the lens flares at the ribbon heads.
#include "scenes/TessellationTestScene.hpp"
#include "platform/CameraControls.hpp"
#include "runtime/SyncTracks.hpp"
#include "runtime/Uniforms.hpp"
#include "scenes/TessellationTestSceneInternal.hpp"
#include "toolkit/geometry/MeshData.hpp"
#include "toolkit/render/BufferTexture.hpp"
#include "toolkit/render/MeshDrawing.hpp"
#include "toolkit/render/ScreenScale.hpp"
#include <algorithm>
#include <cmath>
#include <cstdint>

namespace FW {

namespace {
// How far a thinned tube may stray from the full one on screen.
const F32 RibbonMaxDeviationPixels = 0.25f;
} // namespace

// ---- Pure maths ----

RingRange ribbonRingRange(F32 ribbonStart, F32 ribbonEnd, S32 starPointCount, S32 pathSamples)
{
    // The track range becomes ring and index spans. rings is the number of ring steps a path of
    // pathSamples samples has. r0 is the start's integer part and r1 the end's, clamped to [r0,
    // rings], so the span is never negative. Each step between two rings is s - 1 quads of 6
    // indices. With start 2.7, end 5.2, s = 9 and 20 samples: r0 = 2, r1 = 5, firstIndex = 96,
    // indexCount = 144 and lastIndex = 45, the first vertex of ring 5.
    const S32 rings = std::max(pathSamples - 1, 0);
    const S32 s = std::max(starPointCount, 0);
    S32 r0 = std::min(std::max(truncToInt(ribbonStart), 0), rings);
    S32 r1 = std::min(std::max(truncToInt(ribbonEnd), r0), rings);
    RingRange r;
    r.firstRing = r0;
    r.endRing = r1;
    r.firstIndex = 6 * std::max(s - 1, 0) * r0;
    r.indexCount = 6 * std::max(s - 1, 0) * (r1 - r0);
    r.lastIndex = (F32)s * (F32)r1;
    return r;
}

S32 ribbonRingVertex(S32 id, S32 ringSize, S32 stride, S32 firstRing, S32 endRing,
                     const std::vector<S32>& sectionStrides)
{
    // Without a ring size, or for a negative id, the vertex is returned unchanged.
    if (ringSize < 1 || id < 0)
        return id;
    // The ring goes through thinnedGridSample with the path stride, then the place round the ring
    // goes through it with that kept ring's section stride. The section stride comes from
    // sectionStrides by the ring's offset from firstRing; rings outside that list use stride 1.
    const S32 ring = id / ringSize;
    const S32 kept = thinnedGridSample(ring, stride, firstRing, endRing);
    const S32 slot = kept - firstRing;
    const S32 section = slot >= 0 && slot < (S32)sectionStrides.size() ? sectionStrides[(size_t)slot] : 1;
    return kept * ringSize + thinnedGridSample(id - ring * ringSize, section, 0, ringSize - 1);
}

std::vector<F32> ribbonStrideDeviation(const std::vector<Vec3f>& positions, S32 ringSize, S32 stride)
{
    // Only whole rings are counted, so a trailing partial ring is ignored.
    const S32 rings = ringSize > 0 ? (S32)(positions.size() / (size_t)ringSize) : 0;
    std::vector<F32> out((size_t)rings, 0.0f);
    if (stride < 2)
        return out;
    // Each ring off the stride grid is measured against the straight blend of the kept rings
    // around it. a is the ring rounded down to a multiple of stride, and b the next kept ring, cut
    // to the last ring. With stride 4 and 10 rings, ring 5 has a = 4, b = 8, t = 0.25. Ring 9 has
    // a = 8, b = 9 and t = 1, so it has no error. Rings on the grid, and every ring when stride <
    // 2, stay 0.
    for (S32 r = 0; r < rings; ++r) {
        const S32 a = r - r % stride;
        const S32 b = std::min(a + stride, rings - 1);
        if (r == a || b <= a)
            continue;
        const F32 t = (F32)(r - a) / (F32)(b - a);
        F32 worst = 0.0f;
        for (S32 j = 0; j < ringSize; ++j) {
            const Vec3f& pa = positions[(size_t)a * ringSize + j];
            const Vec3f& pb = positions[(size_t)b * ringSize + j];
            const Vec3f& p = positions[(size_t)r * ringSize + j];
            worst = std::max(worst, (p - (pa * (1.0f - t) + pb * t)).length());
        }
        out[(size_t)r] = worst;
    }
    return out;
}

S32 pickRibbonStride(const std::vector<std::vector<F32>>& deviations, const Curve& centres, F32 radius,
                     S32 firstRing, S32 endRing, const Vec3f& camPos, F32 pixelsAtUnit, F32 maxPixels)
{
    // A stride along the path is chosen from RibbonStrides for one tube over the rings [firstRing,
    // endRing].
    return pickGridStride(RibbonStrides, RibbonStrideCount, deviations, centres, radius, firstRing, endRing, camPos,
                          pixelsAtUnit, maxPixels);
}

S32 pickGridStride(const S32* strides, S32 strideCount, const std::vector<std::vector<F32>>& deviations,
                   const Curve& centres, F32 radius, S32 firstRing, S32 endRing, const Vec3f& camPos,
                   F32 pixelsAtUnit, F32 maxPixels)
{
    // A non-positive or NaN scale or budget turns thinning off.
    if (!(pixelsAtUnit > 0.0f) || !(maxPixels > 0.0f))
        return 1;
    // The table is tried from its last entry back to its first, and the first stride every ring in
    // range passes is returned; if none passes, the stride is 1. With no ring in range, the first
    // entry tried is returned.
    for (S32 i = std::min(strideCount, (S32)deviations.size()) - 1; i >= 0; --i) {
        const std::vector<F32>& dev = deviations[(size_t)i];
        // A one-value list holds a single deviation for every ring, as ribbonSectionDeviations
        // builds it; otherwise rings past the list's end are not checked.
        const bool everyRing = dev.size() == 1;
        const S32 known = everyRing ? (S32)centres.size() : std::min((S32)dev.size(), (S32)centres.size());
        const S32 last = std::min(endRing, known - 1);
        bool fits = true;
        for (S32 r = std::max(firstRing, 0); r <= last && fits; ++r) {
            const F32 distance = (centres[(size_t)r].V - camPos).length() - radius;
            // Within a ring's reach of the camera nothing is far enough to thin.
            if (!(distance > 0.0f))
                return 1;
            // The projected error, deviation times pixelsAtUnit over distance, is compared with
            // maxPixels, multiplied through to avoid dividing. With a deviation of 2 units, 1000
            // pixels at unit distance and a 0.25-pixel budget, a ring passes only at 8000 units or
            // more.
            fits = dev[everyRing ? 0 : (size_t)r] * pixelsAtUnit <= maxPixels * distance;
        }
        if (fits)
            return strides[i];
    }
    return 1;
}

std::vector<std::vector<F32>> ribbonSectionDeviations(const Curve& profile)
{
    // The cross-section profile is treated as a path of one-sample rings, so ribbonStrideDeviation
    // measures how far each skipped profile point strays from the chord between its kept
    // neighbours. Each section stride keeps its worst value as a one-element list, which
    // pickGridStride applies to every ring.
    std::vector<Vec3f> samples(profile.size());
    for (size_t j = 0; j < profile.size(); ++j)
        samples[j] = profile[j].V;
    std::vector<std::vector<F32>> out((size_t)RibbonSectionStrideCount);
    for (S32 i = 0; i < RibbonSectionStrideCount; ++i) {
        F32 worst = 0.0f;
        for (F32 d : ribbonStrideDeviation(samples, 1, RibbonSectionStrides[i]))
            worst = std::max(worst, d);
        out[(size_t)i].assign(1, worst);
    }
    return out;
}

std::vector<S32> ribbonSectionStrides(const std::vector<std::vector<F32>>& deviations, const Curve& centres,
                                      F32 radius, S32 firstRing, S32 endRing, const Vec3f& camPos, F32 pixelsAtUnit,
                                      F32 maxPixels)
{
    // There is one entry per ring from firstRing, at most RibbonSectionRings of them and none when
    // endRing < firstRing. Each ring picks its own section stride over a range of just itself, so
    // near rings can keep more of their round than far ones.
    std::vector<S32> out((size_t)std::max(std::min(endRing - firstRing + 1, RibbonSectionRings), 0), 1);
    for (size_t i = 0; i < out.size(); ++i) {
        const S32 ring = firstRing + (S32)i;
        out[i] = pickGridStride(RibbonSectionStrides, RibbonSectionStrideCount, deviations, centres, radius, ring, ring,
                                camPos, pixelsAtUnit, maxPixels);
    }
    return out;
}

S32 missileSampleIndex(F32 ribbonEnd, S32 samples)
{
    if (samples <= 0)
        return 0;
    // The integer part of ribbonEnd is clamped to a valid sample; the index is 0 when there are
    // none.
    return std::min(std::max(truncToInt(ribbonEnd), 0), samples - 1);
}

S32 missileDrawCount(F32 rocketTriangles, S32 vertexCount)
{
    // The track is clamped to [0, vertexCount], and the result is used as the vertex count of
    // glDrawArrays.
    return std::min(std::max(truncToInt(rocketTriangles), 0), std::max(vertexCount, 0));
}

Mat4f curveFrameMatrix(const CurvePoint& p)
{
    Mat4f f;
    // Columns B, N and T become the model's x, y and z axes, so a model built along z points down
    // the curve's tangent, and V becomes its origin.
    f.setCol(0, Vec4f(p.B, 0.0f));
    f.setCol(1, Vec4f(p.N, 0.0f));
    f.setCol(2, Vec4f(p.T, 0.0f));
    f.setCol(3, Vec4f(p.V, 1.0f));
    return f;
}

Mat4f missileModelMatrix(const Curve& curve, F32 ribbonEnd)
{
    // The scale is applied in model space first, so the 29 lengthens the missile along the
    // tangent. With no curve only the scale is returned, leaving the missile at the origin. The
    // sample is the integer part of ribbonEnd, so the missile steps from sample to sample.
    Mat4f scale = Mat4f::scale(Vec3f(20.0f, 20.0f, 29.0f));
    if (curve.empty())
        return scale;
    return curveFrameMatrix(curve[missileSampleIndex(ribbonEnd, (S32)curve.size())]) * scale;
}

Mat4f underwaterCityTransform()
{
    // The translation acts first and the scale then multiplies it too, so the model origin lands
    // at 50 times (50, 20, 66), which is (2500, 1000, 3300).
    return Mat4f::scale(Vec3f(50.0f)) * Mat4f::translate(Vec3f(50.0f, 20.0f, 66.0f));
}

// ---- Ribbons, missile and city ----

void TessellationTestScene::renderRibbons(GLContext* gl, const Mat4f& VP, const Vec3f& lightPos,
                                          const Vec3f& lightDir, const Vec3f& lightColor, const Vec3f& seaColor,
                                          const Vec3f& camPos)
{
    (void)gl;
    GLContext::Program* p = programs[Program_Ribbon].program;
    p->use();
    bindGBufferOutputs(p);
    sendUniformMatrix4(p, "toScreen", VP);
    // With identity world matrices, the ribbon vertices are taken as world positions.
    sendUniformMatrix4(p, "posToWorld", Mat4f());
    sendUniformMatrix4(p, "normalToWorld", Mat4f());
    sendUniform3f(p, "lightPos", lightPos);
    sendUniform3f(p, "lightDirection", lightDir);
    sendUniform3f(p, "cameraPosition", camPos);
    sendUniform3f(p, "lightColor", lightColor);
    sendUniform3f(p, "seaColor", seaColor);
    // With no camera the lens falls back to 70 degrees; the budget is built from the scene's
    // width, and the camera's eye thins the tubes.
    const F32 fov = camera ? camera->m_fov : 70.0f;
    drawVisibleRibbons(p, true, camera ? camera->m_position : Vec3f(0.0f), budgetPixelsAtUnit(width, fov));
}

void TessellationTestScene::renderRibbonsLight(GLContext* gl, const Mat4f& lightMatrix)
{
    (void)gl;
    GLContext::Program* p = programs[Program_RibbonLight].program;
    p->use();
    sendUniformMatrix4(p, "toScreen", lightMatrix);
    // The tubes cast shadows (on the city, through the shafts) but take none, so the light
    // view is thinned for the light's own eye, 12,000 units above, whose lens spans 90
    // degrees over the light target's longer side: the outlines they cast move by at most
    // the same quarter pixel, in the light's image.
    drawVisibleRibbons(p, false, UnderwaterLightPos, 0.5f * (F32)std::max(width, height));
}

// The visible stretch of every tube, in both views. The tubes are closed round their length:
// their inner faces never show, and culling them halves the fill of a tube that passes close
// to the camera. The G-buffer's program also takes the stretch's last index. Each view thins
// the tubes for its own eye, along the path and round each kept ring, within the pixel budget.
void TessellationTestScene::drawVisibleRibbons(GLContext::Program* p, bool sendLastIndex, const Vec3f& eye,
                                               F32 pixelsAtUnit)
{
    sendUniform1i(p, "ringSize", starPointCount);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    // For each tube this finds its visible ring span, a path stride and per-ring section strides
    // for this eye, then makes one indexed draw of that span.
    for (size_t k = 0; k < ribbonVaos.size(); ++k) {
        RingRange r = ribbonRingRange(g_track_ribbon_start, g_track_ribbon_end, starPointCount, ribbonSamples[k]);
        const S32 stride = pickRibbonStride(ribbonDeviations[k], ribbonCurves[k], starRadius, r.firstRing, r.endRing,
                                            eye, pixelsAtUnit, RibbonMaxDeviationPixels);
        const std::vector<S32> sections = ribbonSectionStrides(sectionDeviations, ribbonCurves[k], starRadius,
                                                               r.firstRing, r.endRing, eye, pixelsAtUnit,
                                                               RibbonMaxDeviationPixels);
        glBindVertexArray(ribbonVaos[k]);
        bindBufferTexture(ribbonTexture, BufferTextureUnitA, ribbonVbos[k]);
        // Each tube carries its own winding, so the front face is set per tube before culling acts
        // on it.
        glFrontFace(ribbonFrontFaces[k]);
        sendUniform1i(p, "ringStride", stride);
        // An empty stride list is not sent; sectionRings tells the shader how many entries are
        // valid, which is 0 in that case.
        if (!sections.empty())
            sendUniform1iv(p, "sectionStrides", (S32)sections.size(), sections.data());
        sendUniform1i(p, "sectionRings", (S32)sections.size());
        sendUniform1i(p, "firstRing", r.firstRing);
        sendUniform1i(p, "endRing", r.endRing);
        if (sendLastIndex)
            sendUniform1f(p, "lastIndex", r.lastIndex);
        // The byte offset of the span's first index is 4 bytes per unsigned int index.
        glDrawElements(GL_TRIANGLES, r.indexCount, GL_UNSIGNED_INT, (const void*)(uintptr_t)(4 * (size_t)r.firstIndex));
    }
    unbindBufferTexture(BufferTextureUnitA);
    glBindVertexArray(0);
    // Winding and culling go back to GL's defaults for the passes after.
    glFrontFace(GL_CCW);
    glDisable(GL_CULL_FACE);
}

void TessellationTestScene::renderMissile(GLContext* gl, const Mat4f& VP, const Vec3f& lightColor,
                                          const Vec3f& seaColor, const Vec3f& lightPos, const Vec3f& lightDir,
                                          const Vec3f& camPos)
{
    (void)gl;
    GLContext::Program* p = programs[Program_Missile].program;
    p->use();
    bindGBufferOutputs(p);
    bindTexture(0, missileTex);
    sendSampler(p, "diffuseTex", GL_SAMPLER_2D, 0);
    sendUniform4f(p, "specularColor", missileSpecular);
    sendUniform3f(p, "lightColor", lightColor);
    sendUniform3f(p, "seaColor", seaColor);
    sendUniform3f(p, "lightPos", lightPos);
    sendUniform3f(p, "lightDir", lightDir);
    sendUniform3f(p, "cameraPosition", camPos);
    // The missile rides the first ribbon at ribbonEnd; with no ribbons an empty curve gives the
    // scale alone.
    const Mat4f M = missileModelMatrix(ribbonCurves.empty() ? Curve() : ribbonCurves[0], g_track_ribbon_end);
    sendUniformMatrix4(p, "toScreen", VP * M);
    sendUniformMatrix4(p, "toWorld", M);
    // The missile's scale (20, 20, 29) is not uniform, so normals need the inverse transpose; M
    // itself would tilt them towards the long axis.
    sendUniformMatrix4(p, "normalToWorld", M.inverted().transposed());
    glBindVertexArray(missileVao);
    glDrawArrays(GL_TRIANGLES, 0, missileDrawCount(g_track_rocket_triangles, missileVertexCount));
    glBindVertexArray(0);
    // The texture is unbound on the active unit, which bindTexture above left at 0.
    glBindTexture(GL_TEXTURE_2D, 0);
}

void TessellationTestScene::renderMissileLight(GLContext* gl, const Mat4f& lightMatrix)
{
    (void)gl;
    GLContext::Program* p = programs[Program_MissileLight].program;
    p->use();
    bindOutput(p, 0, "position");
    // The model matrix and vertex count match renderMissile, so the shadow matches the drawn
    // missile.
    const Mat4f M = missileModelMatrix(ribbonCurves.empty() ? Curve() : ribbonCurves[0], g_track_ribbon_end);
    sendUniformMatrix4(p, "toScreen", lightMatrix * M);
    sendUniformMatrix4(p, "toWorld", M);
    glBindVertexArray(missileVao);
    glDrawArrays(GL_TRIANGLES, 0, missileDrawCount(g_track_rocket_triangles, missileVertexCount));
    glBindVertexArray(0);
}

void TessellationTestScene::renderCityLogo(GLContext* gl, const Mat4f& VP, const Vec3f& lightPos,
                                           const Vec3f& lightDir, const Vec3f& lightColor, const Vec3f& seaColor,
                                           const Vec3f& camPos)
{
    const Vec4f& k6 = knobs[5];
    // The logo is rotated, then scaled by 40, then moved to its fixed place plus knobs[5]'s
    // offset, so the knob moves it in world units.
    const Mat4f L = Mat4f::translate(Vec3f(k6.x + 3899.0f, k6.y + 5751.0f, k6.z + 1117.0f)) *
                    Mat4f::scale(Vec3f(40.0f)) * rotationY(2.24f);
    GLContext::Program* p = programs[Program_CityLogo].program;
    p->use();
    sendUniformMatrix4(p, "toWorld", L);
    sendUniformMatrix4(p, "normalToWorld", L.inverted().transposed());
    sendUniformMatrix4(p, "toScreen", VP * L);
    sendUniform3f(p, "seaColor", seaColor);
    sendUniform3f(p, "lightColor", lightColor);
    sendUniform3f(p, "lightDirection", lightDir);
    sendUniform3f(p, "lightPosition", lightPos);
    sendUniform3f(p, "cameraPosition", camPos);
    glBindVertexArray(0);
    drawMeshWithMaterials(gl, logoMeshes[0], p);
    releaseMeshAttributes(p);
}

void TessellationTestScene::renderLensFlares(GLContext* gl, const Mat4f& VP)
{
    (void)gl;
    GLContext::Program* p = programs[Program_LensFlare].program;
    p->use();
    bindTexture(0, sparkleTex);
    sendUniformMatrix4(p, "toScreen", VP);
    sendSampler(p, "flareTex", GL_SAMPLER_2D, 0);
    sendUniform1f(p, "sceneScale", sceneScale(width));
    Vec4f points[4];
    for (S32 i = 0; i < 4; ++i) {
        // Only the first four ribbons get flares. A missing or too-short ribbon leaves its point
        // at the origin, which is still drawn as one of the four.
        points[i] = Vec4f(0.0f, 0.0f, 0.0f, 1.0f);
        if (i >= (S32)ribbonCurves.size() || ribbonCurves[i].size() < 2)
            continue;
        const Curve& c = ribbonCurves[i];
        // The flare sits one sample ahead of the look-at point. With ribbonEnd 3.25, h = 4.25, e =
        // 4 and f = 0.25, so it is a quarter of the way from sample 3 to sample 4. The fraction is
        // clamped to [0, 1] and the index to [1, size - 1].
        F32 h = g_track_ribbon_end + 1.0f;
        S32 e = truncToInt(h);
        F32 f = std::min(std::max(fractionOf(h), 0.0f), 1.0f);
        S32 j = std::min(std::max(e, 1), (S32)c.size() - 1);
        points[i] = Vec4f(c[j - 1].V * (1.0f - f) + c[j].V * f, 1.0f);
    }
    glBindVertexArray(flareVao);
    glBindBuffer(GL_ARRAY_BUFFER, flareVbo);
    // The four points are uploaded again each frame as dynamic data.
    glBufferData(GL_ARRAY_BUFFER, sizeof(points), points, GL_DYNAMIC_DRAW);
    glEnable(GL_BLEND);
    // The blend gives src times (1 - dst) plus dst, so with inputs in [0, 1] each channel
    // brightens towards 1 but never passes it.
    glBlendFunc(GL_ONE_MINUS_DST_COLOR, GL_ONE);
    glEnable(GL_POINT_SPRITE);
    glEnable(GL_VERTEX_PROGRAM_POINT_SIZE);
    glDrawArrays(GL_POINTS, 0, 4);
    glDisable(GL_POINT_SPRITE);
    glDisable(GL_VERTEX_PROGRAM_POINT_SIZE);
    // Blending, sprites and program point size are switched back off, and the buffers and texture
    // unbound, for the draws that follow.
    glDisable(GL_BLEND);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindVertexArray(0);
    glBindTexture(GL_TEXTURE_2D, 0);
}

} // namespace FW
