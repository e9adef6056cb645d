// The space scene's development side: its page of the panel and its actions, the two
// ribbon paths picked with the mouse, moved with knob 6 and saved, and the parts no frame
// draws: the million-particle cloud, the ribbon meshes and a view of the paths.
#include "scenes/SpaceScene.hpp"
#include "runtime/Globals.hpp"
#include "runtime/SyncTracks.hpp"
#include "runtime/Uniforms.hpp"
#include "scenes/SpaceSceneInternal.hpp"
#include "toolkit/geometry/Curve.hpp"
#include "toolkit/geometry/PointFile.hpp"
#include "toolkit/render/PointBatches.hpp"
#include "toolkit/render/RenderTarget.hpp"
#include <cmath>

namespace FW {

namespace {

// A control point is picked when it shows within this many pixels of the mouse.
const F32 PickRadiusPixels = 12.0f;

} // namespace

// The ranges count strips between rings: with 5 points per ring a strip is 24 indices, and 100
// triangles give 300 indices, so floor(12.5) = 12 strips. A track of 2.7 .. 20 becomes rings 2 ..
// 12, giving first 48 and count 240.
bool ribbonIndexRange(F32 start, F32 end, S32 pointsPerRing, S32 triangles, S32& first, S32& count)
{
    first = 0;
    count = 0;
    // Fewer than two points per ring would make a strip zero indices long and the division below
    // meaningless.
    if (pointsPerRing < 2 || triangles <= 0 || !std::isfinite(start) || !std::isfinite(end))
        return false;
    const double perStrip = 6.0 * (pointsPerRing - 1);
    const double total = 3.0 * triangles;
    const double strips = std::floor(total / perStrip);
    // Both ends are clamped to 0 .. strips, so a range wholly past the end collapses to b == a and
    // is rejected.
    double a = truncToInt(start), b = truncToInt(end);
    a = a < 0.0 ? 0.0 : (a > strips ? strips : a);
    b = b < 0.0 ? 0.0 : (b > strips ? strips : b);
    if (b <= a)
        return false;
    first = (S32)(a * perStrip);
    count = (S32)(b * perStrip) - first;
    return count > 0;
}

bool pickScreenPoint(const std::vector<std::vector<Vec3f>>& paths, const Mat4f& toScreen, Vec2i mouse, Vec2i size,
                     F32 radiusPx, S32& path, S32& point)
{
    path = -1;
    point = -1;
    if (size.x <= 0 || size.y <= 0)
        return false;
    // Any accepted depth is at most 1, so the first point inside the radius always replaces this
    // start value.
    F32 best = 2.0f;
    for (size_t i = 0; i < paths.size(); ++i)
        for (size_t j = 0; j < paths[i].size(); ++j) {
            Vec4f c = toScreen * Vec4f(paths[i][j], 1.0f);
            // The negated test also drops a NaN w, as well as points behind the eye.
            if (!(c.w > 0.0f))
                continue;
            F32 depth = c.z / c.w;
            if (!(depth >= 0.0f && depth <= 1.0f))
                continue;
            // NDC is mapped to pixels with y flipped for the top-left origin, and the mouse is
            // taken at its pixel's centre.
            F32 px = (c.x / c.w * 0.5f + 0.5f) * (F32)size.x;
            F32 py = (0.5f - c.y / c.w * 0.5f) * (F32)size.y;
            F32 dx = px - ((F32)mouse.x + 0.5f), dy = py - ((F32)mouse.y + 0.5f);
            if (!(dx * dx + dy * dy <= radiusPx * radiusPx))
                continue;
            if (depth <= best) {
                best = depth;
                path = (S32)i;
                point = (S32)j;
            }
        }
    return path >= 0;
}

void SpaceScene::onAction(const S32& code, Window& window, CommonControls&)
{
    switch (code) {
    case ActionCode_ReloadShaders:
        buildPrograms(window.getGL());
        break;
    case ActionCode_SavePaths:
        saveRibbonPaths();
        break;
    case ActionCode_PickPoint:
        pickRibbonPoint(window.getMousePos());
        break;
    default:
        break;
    }
}

void SpaceScene::activate(Window& window, CommonControls& controls) { updateControls(window, controls); }

void SpaceScene::updateControls(Window& window, CommonControls& controls)
{
    // The old knob controls are removed first, so activating or refreshing the page again rebuilds
    // it rather than stacking a second set of sliders.
    removeControls(window, controls);
    controls.addSeparator();
    addKnobSliders(controls, knobs, knobRanges(KnobClass_SpaceScene));
    controls.addToggle(&g_sceneAction, ActionCode_SavePaths, "", actionTitle(ActionCode_SavePaths), true);
}

void SpaceScene::removeControls(Window&, CommonControls& controls) { removeKnobControls(controls, knobs, true); }

bool SpaceScene::saveRibbonPaths()
{
    // Each file is replaced whole or not at all; a failure is reported by the writer and
    // the other file is still saved.
    return writePointFiles("assets/space_ribbon_path_", ribbonPaths);
}

void SpaceScene::pickRibbonPoint(Vec2i mouse)
{
    // Before a new pick, the previous point keeps its moved position, base plus knob 6. The bounds
    // are checked because the paths can have changed since that pick.
    if (pickedPoint != -1 && pickedPath >= 0 && pickedPath < (S32)ribbonPaths.size() &&
        pickedPoint < (S32)ribbonPaths[(size_t)pickedPath].size())
        ribbonPaths[(size_t)pickedPath][(size_t)pickedPoint] = pickedBase + knobs[5].getXYZ();
    pickedPoint = pickedPath = -1;
    // Knob 6 is an offset from the picked point's original position, so it starts at zero for each
    // pick.
    knobs[5] = Vec4f(0.0f);
    S32 path, point;
    if (pickScreenPoint(ribbonPaths, toScreenMatrix(), mouse, Vec2i(width, height), PickRadiusPixels, path, point)) {
        pickedPath = path;
        pickedPoint = point;
        // The position at pick time is kept, so knob moves replace the offset rather than adding
        // to it.
        pickedBase = ribbonPaths[(size_t)path][(size_t)point];
    }
}

void SpaceScene::renderParticleCloud(GLContext*, const Mat4f& mvp, const Mat4f& posToWorld,
                                     const Mat4f& normalToWorld, const Vec3f& cameraPos)
{
    gbufferTarget->bind();
    GLContext::Program* p = programs[Program_RenderCloud].program;
    useLitProgram(p, mvp, posToWorld, normalToWorld, cameraPos);
    // buildParticleCloud runs before cloudVao and cloudCount are used.
    buildParticleCloud();
    glBindVertexArray(cloudVao);
    {
        PointPassState points(true, true, false);
        glEnable(GL_BLEND);
        // Result = src (1 - dst) + dst, a screen blend. With src 0.5 over dst 0.5 it gives 0.75,
        // and for inputs in 0 .. 1 it never passes 1.
        glBlendFunc(GL_ONE_MINUS_DST_COLOR, GL_ONE);
        drawPointBatches(0, cloudCount);
        glDisable(GL_BLEND);
    }
    glBindVertexArray(0);
    gbufferTarget->unbind();
}

void SpaceScene::moveParticleCloud(GLContext*)
{
    // Written as a negated test, a zero, negative or NaN step leaves the cloud where it is.
    if (!(g_track_cloud_p_step > 0.0f))
        return;
    buildParticleCloud();
    moveUnderAttractors(programs[Program_MoveCloud].program, cloudBuffer, cloudCount, g_track_cloud_curl_step,
                        g_track_cloud_p_step);
}

void SpaceScene::renderRibbons(GLContext*, const Mat4f& mvp)
{
    gbufferTarget->bind();
    surfaceProgram->use();
    sendUniformMatrix4(surfaceProgram, "toScreen", mvp);
    setLights(surfaceProgram);
    for (size_t k = 0; k < ribbonVaos.size(); ++k) {
        S32 first, count;
        // starPointCount serves as the ribbon's points per ring. Ribbons whose range is empty for
        // the current tracks are skipped.
        if (!ribbonIndexRange(g_track_ribbon_start, g_track_ribbon_end, starPointCount, ribbonTriangleCounts[k], first,
                              count))
            continue;
        glBindVertexArray(ribbonVaos[k]);
        // The offset is in bytes, 4 per GL_UNSIGNED_INT index.
        glDrawElements(GL_TRIANGLES, count, GL_UNSIGNED_INT, (const void*)((size_t)first * 4));
    }
    glBindVertexArray(0);
    gbufferTarget->unbind();
}

void SpaceScene::drawRibbonPaths()
{
    // The knob value at the first call is only recorded, so an offset already on the knob is not
    // applied as a move.
    if (!debugKnobTaken) {
        debugKnob = knobs[5];
        debugKnobTaken = true;
    }
    // The picked point follows knob 6 only on frames where the knob changed since the last applied
    // value.
    if (knobs[5] != debugKnob && pickedPath != -1 && pickedPoint != -1) {
        debugKnob = knobs[5];
        ribbonPaths[(size_t)pickedPath][(size_t)pickedPoint] = pickedBase + knobs[5].getXYZ();
    }

    // This view uses the fixed-function pipeline. The matrix mode, line width and point size are
    // read here and restored at the end, so later drawing sees them unchanged.
    glUseProgram(0);
    GLint mode = GL_MODELVIEW;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    GLfloat lineWidth = 1.0f, pointSize = 1.0f;
    glGetFloatv(GL_LINE_WIDTH, &lineWidth);
    glGetFloatv(GL_POINT_SIZE, &pointSize);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    // The legacy projection and modelview stacks are loaded from the camera so the lines match the
    // scene's view.
    Mat4f proj = Mat4f::perspective(camera->m_fov, camera->m_near, camera->m_far, camera->m_aspectRatio);
    glLoadMatrixf(proj.getPtr());
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadMatrixf(camera->getWorldToCamera().getPtr());
    glLineWidth(2.5f);

    glBegin(GL_LINES);
    glColor3f(0.0f, 0.2f, 0.0f);
    for (const std::vector<Vec3f>& path : ribbonPaths) {
        // A path with fewer than four control points gets no curve; its points are still drawn
        // below.
        if (path.size() < 4)
            continue;
        Curve c = evalCatmullRomspline(path, 60, false, 0.0f, 0.0f);
        for (size_t i = 1; i < c.size(); ++i) {
            glVertex3f(c[i - 1].V.x, c[i - 1].V.y, c[i - 1].V.z);
            glVertex3f(c[i].V.x, c[i].V.y, c[i].V.z);
        }
    }
    glEnd();
    glPointSize(9.0f);
    glBegin(GL_POINTS);
    glColor3f(1.0f, 0.0f, 0.0f);
    for (const std::vector<Vec3f>& path : ribbonPaths)
        for (const Vec3f& p : path)
            glVertex3f(p.x, p.y, p.z);
    glEnd();
    // The colour is reset to white so later fixed-function draws are not tinted red.
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);

    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode((GLenum)mode);
    glLineWidth(lineWidth);
    glPointSize(pointSize);
}

} // namespace FW
