// The under-water scene's controls and actions, and the ribbon paths' editing: picking a
// control point, moving it with knob 6, adding and removing points, drawing and saving them.
#include "scenes/TessellationTestScene.hpp"
#include "toolkit/geometry/PointFile.hpp"
#include <cmath>

namespace FW {

namespace {

// The step count handed to evalCatmullRomspline whenever an edited path's curve is rebuilt, both
// after a knob-6 edit and when the debug view is switched on.
const U32 EditSteps = 80;

// Picking: the radius of each control point's sphere.
const F32 PickRadius = 125.0f;

// Line colours of the debug curves, chosen by curve index modulo 4, so a fifth path repeats the
// first path's colour.
const F32 DebugColors[4][3] = {
    {0.3f, 0.45f, 1.0f}, {0.3f, 0.9f, 1.0f}, {1.0f, 0.2f, 0.45f}, {0.75f, 0.5f, 0.0f}};

} // namespace

// ---- Pure maths ----

bool pickControlPoint(const std::vector<std::vector<Vec3f>>& paths, const Vec3f& o, const Vec3f& d, S32& path,
                      S32& point)
{
    // Both outputs start at -1, so a miss leaves them there and the return value follows from path
    // alone.
    path = point = -1;
    const F32 dd = d.dot(d);
    // A zero-length or NaN direction gives no ray: the negated test also catches NaN.
    if (!(dd > 0.0f))
        return false;
    // Only hits with t in [0, 1] count. Each hit at a t no greater than the best so far replaces
    // the pick, so the later point wins a tie.
    F32 best = 1.0f;
    for (size_t i = 0; i < paths.size(); ++i) {
        for (size_t j = 0; j < paths[i].size(); ++j) {
            Vec3f s = paths[i][j] - o;
            // This solves |s - t d|^2 = r^2 as dd t^2 + b t + c = 0. Example: o at the origin, d =
            // (0, 0, 1000), point (0, 0, 500), r = 125 give t = 0.375 and 0.625, which is entry at
            // z = 375 and exit at z = 625.
            F32 b = -2.0f * d.dot(s);
            F32 c = s.dot(s) - PickRadius * PickRadius;
            F32 D = b * b - 4.0f * dd * c;
            // A negative or NaN discriminant means the ray passes this sphere by.
            if (!(D >= 0.0f))
                continue;
            F32 sq = std::sqrt(D);
            F32 t1 = (-b - sq) / (2.0f * dd);
            F32 t2 = (sq - b) / (2.0f * dd);
            bool hit = false;
            // t1 is the entry and t2 the exit. When o lies inside the sphere, t1 is negative and
            // the exit still picks the point.
            if (t1 >= 0.0f && t1 <= best) {
                best = t1;
                hit = true;
            }
            if (t2 >= 0.0f && t2 <= best) {
                best = t2;
                hit = true;
            }
            if (hit) {
                path = (S32)i;
                point = (S32)j;
            }
        }
    }
    return path != -1;
}

// ---- Editing, picking, saving ----

bool TessellationTestScene::pickIsValid() const
{
    // Both indices are checked against the current sizes, since popping a point can leave a stored
    // pick pointing past its path.
    return pickedPath >= 0 && pickedPath < (S32)ribbonPaths.size() && pickedPoint >= 0 &&
           pickedPoint < (S32)ribbonPaths[pickedPath].size();
}

bool TessellationTestScene::popPathPoint()
{
    // A pathIndex outside the paths changes nothing.
    if (pathIndex < 0 || pathIndex >= (S32)ribbonPaths.size())
        return false;
    std::vector<Vec3f>& path = ribbonPaths[pathIndex];
    // The limit applies at equality: a path of five points drops to four, and a path of four keeps
    // all four.
    if (path.size() <= MinPathPoints) {
        FW::printf("Path %d keeps its %d points: a curve needs at least %d.\n", (int)pathIndex, (int)path.size(),
                   (int)MinPathPoints);
        return false;
    }
    path.pop_back();
    // The picked point may just have gone: the live edit must not write where it was.
    if (!pickIsValid())
        pickedPath = pickedPoint = -1;
    return true;
}

void TessellationTestScene::saveRibbonPaths()
{
    // The tunnel's first four camera paths, which it reads at the next start; this scene
    // reads its ribbons from elsewhere and never reads these back.
    writePointFiles("assets/particle_city/cam_path_water_", ribbonPaths);
}

void TessellationTestScene::drawRibbonPaths(GLContext* gl)
{
    (void)gl;
    // On the first call the knob's current value is taken as the baseline, so it does not count as
    // an edit.
    if (!lastKnob6Set) {
        lastKnob6 = knobs[5];
        lastKnob6Set = true;
    }
    // A pick whose point has gone (the path was shortened) is forgotten, never written.
    if ((pickedPath != -1 || pickedPoint != -1) && !pickIsValid())
        pickedPath = pickedPoint = -1;
    const Vec4f& k6 = knobs[5];
    bool changed = k6.x != lastKnob6.x || k6.y != lastKnob6.y || k6.z != lastKnob6.z || k6.w != lastKnob6.w;
    if (changed && pickedPath != -1 && pickedPoint != -1) {
        lastKnob6 = k6;
        std::vector<Vec3f>& path = ribbonPaths[pickedPath];
        // The knob is an offset from the point's position at pick time, not a step.
        // pickRibbonPoint zeroes it, so a fresh pick starts where the point was.
        path[pickedPoint] = pickedBase + Vec3f(k6.x, k6.y, k6.z);
        // The curve is rebuilt only when the path still has enough points for it.
        if (path.size() >= MinPathPoints)
            ribbonCurves[pickedPath] = evalCatmullRomspline(path, EditSteps, false, 0.0f, 0.0f);
    }

    // Both stacks and the mode are put back as they were: the tab bar and the next scenes
    // draw with the fixed-function matrices too.
    GLint mode = GL_MODELVIEW;
    // The current matrix mode is saved so the last line can restore it after both pops.
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    glUseProgram(0);
    // These are the same projection and view that the pick ray is unprojected through, so the
    // drawn points line up with what a click hits.
    const Mat4f P = Mat4f::perspective(camera->m_fov, camera->m_near, camera->m_far, camera->m_aspectRatio);
    const Mat4f V = camera->getWorldToCamera();
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadMatrixf(P.getPtr());
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadMatrixf(V.getPtr());

    glLineWidth(20.5f);
    glBegin(GL_LINES);
    for (size_t i = 0; i < ribbonCurves.size(); ++i) {
        const F32* c = DebugColors[i % 4];
        glColor3f(c[0], c[1], c[2]);
        // Each pair of consecutive samples becomes one line segment. A curve with fewer than two
        // samples draws nothing.
        for (size_t k = 1; k < ribbonCurves[i].size(); ++k) {
            const Vec3f& a = ribbonCurves[i][k - 1].V;
            const Vec3f& b = ribbonCurves[i][k].V;
            glVertex3f(a.x, a.y, a.z);
            glVertex3f(b.x, b.y, b.z);
        }
    }
    glEnd();
    glColor3f(1.0f, 0.0f, 0.0f);
    glPointSize(7.0f);
    // The control points themselves are drawn as red dots on top of the curves.
    glBegin(GL_POINTS);
    for (const std::vector<Vec3f>& path : ribbonPaths)
        for (const Vec3f& p : path)
            glVertex3f(p.x, p.y, p.z);
    glEnd();
    // Colour, line width and point size go back to their defaults so that later fixed-function
    // drawing is unaffected.
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glLineWidth(1.0f);
    glPointSize(1.0f);

    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode((GLenum)mode);
}

void TessellationTestScene::pickRibbonPoint(Vec2i mouse)
{
    // Uses the client size last stored in viewSize.
    pickRibbonPoint(mouse, viewSize);
}

void TessellationTestScene::pickRibbonPoint(Vec2i mouse, Vec2i windowSize)
{
    const Vec4f k6 = knobs[5];
    // Before the old pick is dropped, its point keeps the offset currently on knob 6, so the edit
    // made so far stays in place.
    if (pickIsValid())
        ribbonPaths[pickedPath][pickedPoint] = pickedBase + Vec3f(k6.x, k6.y, k6.z);
    pickedPath = pickedPoint = -1;
    knobs[5] = Vec4f(0.0f);
    // With a zero-sized client area there is no ray, and the pick stays cleared.
    if (windowSize.x <= 0 || windowSize.y <= 0)
        return;

    // The inverse of projection times view maps normalised device coordinates back to world space.
    const Mat4f M = (Mat4f::perspective(camera->m_fov, camera->m_near, camera->m_far, camera->m_aspectRatio) *
                     camera->getWorldToCamera())
                        .inverted();
    // Pixels become NDC with y flipped, because the mouse origin is at the top left. For example,
    // (400, 150) in an 800 x 600 window gives (0, 0.5).
    Vec2f ndc((F32)mouse.x / (F32)windowSize.x * 2.0f - 1.0f, 1.0f - (F32)mouse.y / (F32)windowSize.y * 2.0f);
    // The ray runs from depth 0 to the far plane at depth 1, which is why pickControlPoint accepts
    // only t in [0, 1].
    Vec4f o4 = M * Vec4f(ndc.x, ndc.y, 0.0f, 1.0f);
    Vec4f e4 = M * Vec4f(ndc.x, ndc.y, 1.0f, 1.0f);
    if (o4.w == 0.0f || e4.w == 0.0f)
        return;
    Vec3f o = o4.getXYZ() * (1.0f / o4.w);
    Vec3f e = e4.getXYZ() * (1.0f / e4.w);
    S32 path, point;
    // Passing e - o as the direction makes t = 1 land exactly on the far point.
    if (pickControlPoint(ribbonPaths, o, e - o, path, point)) {
        pickedPath = path;
        pickedPoint = point;
        pickedBase = ribbonPaths[path][point];
    }
}

// ---- Controls ----

void TessellationTestScene::onAction(const S32& code, Window& window, CommonControls& controls)
{
    (void)controls;
    switch (code) {
    case ActionCode_ReloadShaders:
        // The programs are rebuilt first, and then the submarine albedo is baked again with them.
        buildPrograms(window.getGL());
        bakeSubmarineAlbedo(window.getGL());
        break;
    case ActionCode_AddPathPoint:
        if (pathIndex >= 0 && pathIndex < (S32)ribbonPaths.size())
            ribbonPaths[pathIndex].push_back(camera->m_position);
        break;
    case ActionCode_PopPathPoint:
        popPathPoint();
        break;
    case ActionCode_DebugPaths:
        debugCurves = !debugCurves;
        // Turning the debug view on rebuilds every curve whose path has enough points, so points
        // added since are shown.
        if (debugCurves)
            for (size_t i = 0; i < ribbonPaths.size(); ++i)
                if (ribbonPaths[i].size() >= MinPathPoints)
                    ribbonCurves[i] = evalCatmullRomspline(ribbonPaths[i], EditSteps, false, 0.0f, 0.0f);
        break;
    case ActionCode_SavePaths:
        saveRibbonPaths();
        break;
    case ActionCode_PickPoint:
        // viewSize is refreshed so later single-argument picks use this client size.
        viewSize = window.getSize();
        pickRibbonPoint(window.getMousePos(), viewSize);
        break;
    default:
        break;
    }
}

void TessellationTestScene::activate(Window& window, CommonControls& controls)
{
    updateControls(window, controls);
}

void TessellationTestScene::updateControls(Window& window, CommonControls& controls)
{
    // Existing controls are removed first, so repeated calls do not add duplicate sliders.
    removeControls(window, controls);
    addKnobSliders(controls, knobs, knobRanges(KnobClass_TessellationTestScene));
    controls.beginSliderStack();
    controls.addSlider(&pathIndex, 0, (S32)ribbonPaths.size() - 1, false, "", "", "curve id = %d");
    controls.endSliderStack();
    controls.beginSliderStack();
    // The slider's range runs from no missile vertices up to all of them.
    controls.addSlider(&numTrigs, 0, missileVertexCount, false, "", "", "num trigs= %d");
    controls.endSliderStack();
    controls.addToggle(&g_sceneAction, ActionCode_AddPathPoint, "U+0056", actionTitle(ActionCode_AddPathPoint), true);
    controls.addToggle(&g_sceneAction, ActionCode_PopPathPoint, "", actionTitle(ActionCode_PopPathPoint), true);
    controls.addToggle(&g_sceneAction, ActionCode_DebugPaths, "", actionTitle(ActionCode_DebugPaths), true);
    controls.addToggle(&g_sceneAction, ActionCode_SavePaths, "", actionTitle(ActionCode_SavePaths), true);
}

void TessellationTestScene::removeControls(Window& window, CommonControls& controls)
{
    (void)window;
    removeKnobControls(controls, knobs, true);
    controls.removeControl(&pathIndex);
    controls.removeControl(&numTrigs);
}

} // namespace FW
