#pragma once
// The second scene: a city under the sea. Four star-section tubes grow along their paths
// between the towers, a missile rides the head of the first one and shows itself nose
// first, a submarine made of surface particles drifts and breaks apart, 240,000 bokeh
// sprites float in the water, light shafts fall from a fixed light above, and a combine
// with a colour gradient writes the picture into the shared render target.
//
// The tunnel and final scenes borrow this scene's quad, star profile, G-buffer, light and
// god-ray targets, blur, light and city matrices, controls, picking and path saving.
//
// Construction and resources are in TessellationTestScene.cpp; the frame, the particles, the
// ribbons with the missile and the city, and the controls with picking and path editing each
// have a file of their own: TessellationTestScene{Frame,Particles,Ribbons,Controls}.cpp.
#include "platform/Mesh.hpp"
#include "runtime/Scene.hpp"
#include "toolkit/geometry/Curve.hpp"
#include "toolkit/render/ProgramTable.hpp"
#include <string>
#include <vector>

namespace FW {

class GBuffer;
class GaussianBlur;
class RenderTarget;

// ---- Pure maths of the scene (no GL) ----

// The bokeh field: count points from a generator reset to seed, three draws per point
// (x, then y, then z): x and z in [-8000, 8000], y in [20, 13000], w = 200.
const U32 BokehSeed = 101778787;
std::vector<Vec4f> makeBokehField(S32 count, U32 seed);

// The index range of one tube that the tracks ribbon_start and ribbon_end show: the rings
// trunc(start) .. trunc(end) - 1, clamped to the rings the tube has (pathSamples - 1), so a
// range never runs backwards or past the index buffer.
struct RingRange {
    S32 firstRing;
    S32 endRing;       // one past the last ring drawn
    S32 firstIndex;    // 6 (s - 1) firstRing
    S32 indexCount;    // 6 (s - 1) (endRing - firstRing), never negative
    F32 lastIndex;     // s x endRing: the first vertex of the ring after the drawn ones
};
RingRange ribbonRingRange(F32 ribbonStart, F32 ribbonEnd, S32 starPointCount, S32 pathSamples);

// Thinning a tube along its path. Its rings lie a few units apart while the path bends over
// hundreds, so most strips of a stretch seen from afar lie flat against their neighbours'
// chord; yet each of their slivers costs the rasteriser a set-up. A stride k keeps every
// k-th ring of the tube (counted from ring 0, so the kept rings stay put as the stretch
// moves) and the stretch's two ends: every other vertex takes the record of the kept ring
// before it, so the strips between two kept rings lose their area (and their cost) and the
// strip from a kept ring spans up to the next one. The draw and its index range stay.
const S32 RibbonStrides[] = {2, 4, 8, 16};
const S32 RibbonStrideCount = 4;
// The same round the star section: a ring's 200 samples trace five tips a few pixels wide
// from most places, and a section stride keeps every k-th sample of a kept ring (and its
// last, which closes it), so the slivers between lose their area too. Each kept ring of the
// stretch has a section stride of its own, by its distance, for the first
// RibbonSectionRings rings of the stretch (the scene shows 90); the rest keep every sample.
// The vertices of a ring all move onto their kept ring and take its section stride, so two
// strips that share a ring share its outline and the tube stays closed.
const S32 RibbonSectionStrides[] = {2, 4, 5, 10};
const S32 RibbonSectionStrideCount = 4;
const S32 RibbonSectionRings = 128;
// The vertex drawn in place of vertex id of a tube of ringSize vertices a ring, with the
// rings firstRing and endRing of the stretch kept (thinnedGridSample on its ring) and, round
// the kept ring, every sectionStrides[kept - firstRing]-th sample and the last; strides of 1
// (or less), or a kept ring past the list, keep every vertex.
S32 ribbonRingVertex(S32 id, S32 ringSize, S32 stride, S32 firstRing, S32 endRing,
                     const std::vector<S32>& sectionStrides = std::vector<S32>());
// Per ring of a swept tube (positions ring after ring, ringSize a ring): how far its
// vertices lie, at most, from where stride k draws them (on the chord between the kept
// rings around it, the tube's last ring kept too), in the mesh's units.
std::vector<F32> ribbonStrideDeviation(const std::vector<Vec3f>& positions, S32 ringSize, S32 stride);
// The largest of the strides whose deviation, seen from camPos, stays within maxPixels for
// every ring firstRing .. endRing of the stretch; 1 when none does. centres are the path
// samples (the rings' centres), radius bounds a ring's vertices about its centre,
// pixelsAtUnit is the screen's pixels per unit of size at unit distance (half the height
// over tan(fov / 2)); deviations[i] belongs to RibbonStrides[i].
S32 pickRibbonStride(const std::vector<std::vector<F32>>& deviations, const Curve& centres, F32 radius,
                     S32 firstRing, S32 endRing, const Vec3f& camPos, F32 pixelsAtUnit, F32 maxPixels);
// The same pick from any rising list of strides; a deviation list of one value holds for
// every ring (the section's, which the sweep carries unchanged along the path).
S32 pickGridStride(const S32* strides, S32 strideCount, const std::vector<std::vector<F32>>& deviations,
                   const Curve& centres, F32 radius, S32 firstRing, S32 endRing, const Vec3f& camPos,
                   F32 pixelsAtUnit, F32 maxPixels);
// Per entry of RibbonSectionStrides, how far the profile's samples lie at most from the
// chords that section stride draws (ribbonStrideDeviation of the profile, one sample a ring).
std::vector<std::vector<F32>> ribbonSectionDeviations(const Curve& profile);
// The section stride of each ring firstRing .. endRing of a stretch (at most
// RibbonSectionRings of them): pickGridStride of that ring alone.
std::vector<S32> ribbonSectionStrides(const std::vector<std::vector<F32>>& deviations, const Curve& centres,
                                      F32 radius, S32 firstRing, S32 endRing, const Vec3f& camPos, F32 pixelsAtUnit,
                                      F32 maxPixels);

// Whether the swept tube's normals (the profile's -N) point into the tube, judged over the
// whole profile against its centre: a star drawn the other way round turns them in.
bool profileNormalsPointInward(const Curve& profile);

// The winding (GL_CCW or GL_CW) of a swept mesh's triangles seen from the side its normals
// point to, judged over the first strip.
struct MeshData;
GLenum outwardWinding(const MeshData& m, S32 pointsPerRing);

// The star cross-section as the constructor evaluates it from its file, for work started
// before the scene exists; false when the file cannot give one.
bool readStarProfile(Curve& out);

// Sample of the first ribbon curve that carries the missile: trunc(ribbonEnd) in [0, n - 1].
S32 missileSampleIndex(F32 ribbonEnd, S32 samples);
// Missile vertices drawn: trunc(rocketTriangles) in [0, vertexCount]; NaN draws nothing.
S32 missileDrawCount(F32 rocketTriangles, S32 vertexCount);
// The moving frame of one curve sample as a matrix: columns (B, 0), (N, 0), (T, 0), (V, 1).
Mat4f curveFrameMatrix(const CurvePoint& p);
// The missile's model matrix on a curve: the frame of its sample times Sc(20, 20, 29).
// An empty curve gives the bare scale.
Mat4f missileModelMatrix(const Curve& curve, F32 ribbonEnd);
// Puts the imported missile (bounding box lo, hi) nose first along +z with the nose near the
// origin: T(0, 0, -13) x Ry(pi / 2) x T(-centre).
Mat4f missileMeshTransform(const Vec3f& lo, const Vec3f& hi);
// Sorts triangles so the one with the largest summed z of its corners comes first.
void sortTrianglesByHeight(std::vector<Vec3i>& triangles, const std::vector<Vec3f>& positions);

// The submarine's model matrix by camera path (trunc(camIdx)), camTime, sub_off and knobs 1, 2.
Mat4f submarineTransform(F32 camIdx, F32 camTime, F32 subOff, const Vec4f& knob1, const Vec4f& knob2);

// The fixed light: lightView maps (x, y, z) to (x - 2100, z - 1900, y - 14000).
Mat4f underwaterLightView();
const Vec3f UnderwaterLightPos(2100.0f, 14000.0f, 1900.0f);
// The city's model matrix: a city vertex p lands at 50 (p + (50, 20, 66)).
Mat4f underwaterCityTransform();

// Camera on path trunc(camIdx) at camTime (uniform Catmull-Rom through the control points,
// one unit per segment). The index is clamped to the paths, a negative time to 0, a time
// past the end holds the last segment's end; with no path of four points, keep.
Vec3f cameraPathPosition(const std::vector<std::vector<Vec3f>>& paths, F32 camIdx, F32 camTime,
                         const Vec3f& keep);
// Look-at point on curve trunc(camIdx) (clamped to the curves) at ribbonEnd: with
// i = trunc(ribbonEnd) clamped to [1, n - 1] and f the fraction of ribbonEnd, between
// samples i - 1 and i at f (so 9.25 on seven samples is 0.75 V5 + 0.25 V6, 0.6 is
// 0.4 V0 + 0.6 V1). False when there is no curve of two samples to look at.
bool lookAtPoint(const std::vector<Curve>& curves, F32 camIdx, F32 ribbonEnd, Vec3f& out);
// Unit direction from camPos to the look-at point; zero when they coincide, keep when
// there is nothing to look at.
Vec3f cameraLookDirection(const std::vector<Curve>& curves, F32 camIdx, F32 ribbonEnd, const Vec3f& camPos,
                          const Vec3f& keep);

// Where the submarine's origin lands on the screen, in [0, 1] texture coordinates. False
// when it is on or behind the camera plane or the result is not finite.
bool submarineScreenPosition(const Mat4f& viewProj, const Mat4f& model, Vec2f& out);

// Which optional passes a frame runs.
struct UnderwaterFramePlan {
    bool missile;            // rr_alpha < 1: in the light view and in the G-buffer
    bool submarineShafts;    // lg_decay > 0 and the submarine in front of the camera
    S32 useSubmarineGodray;  // what the combine is told
};
UnderwaterFramePlan planUnderwaterFrame(F32 rrAlpha, F32 lgDecay, bool submarineOnScreen);

// Picking: the index of the control point whose sphere of radius 125 the ray o + t d
// (t in [0, 1]) enters first; ties go to the later point. False on a miss.
bool pickControlPoint(const std::vector<std::vector<Vec3f>>& paths, const Vec3f& o, const Vec3f& d,
                      S32& path, S32& point);

// A path needs four points for its curve: "Pop p" never takes it below that.
const size_t MinPathPoints = 4;

class TessellationTestScene : public Scene {
public:
    // The programs, in build order.
    enum ProgramSlot {
        Program_TessTest = 0,
        Program_WaterSurface,
        Program_Display,
        Program_GodrayBlur,
        Program_GodrayRaymarch,
        Program_TessLight,
        Program_Combine,
        Program_StaticMesh,
        Program_StaticMeshLight,
        Program_CurveNoTess,
        Program_Missile,
        Program_MissileLight,
        Program_CityLight,
        Program_City,
        Program_CityLogo,
        Program_BokehRender,
        Program_BokehUpdate,
        Program_Submarine,
        Program_SubmarineLight,
        Program_SubmarineMove,
        Program_Ribbon,
        Program_RibbonLight,
        Program_SubmarineGodray,
        Program_LensFlare,
        Program_Count,
    };

    // Starts reading the files the constructor loads (meshes, images) on workers, so that
    // it finds them decoded; the constructor reports a missing file just the same.
    static void prefetchAssets();
    TessellationTestScene(CameraControls* camera, const std::string& name, GLContext* gl, S32 width, S32 height,
                          RenderTarget* out);
    ~TessellationTestScene() override;

    void render(Window& window, CameraControls& controls) override;
    void onAction(const S32& code, Window& window, CommonControls& controls) override;
    void activate(Window& window, CommonControls& controls) override;
    void updateControls(Window& window, CommonControls& controls) override;
    void removeControls(Window& window, CommonControls& controls) override;

    // Construction steps.
    void buildPrograms(GLContext* gl);
    void createGeometryBuffers();
    void createRibbons();
    void loadMissile();
    void loadSubmarine(GLContext* gl);
    // Each submarine particle's material colour into particleAlbedoBuffer (again at a shader reload).
    void bakeSubmarineAlbedo(GLContext* gl);
    void loadCameraPaths();

    // Frame steps.
    void getLightTransform(Mat4f& lightView, Mat4f& lightMatrix);
    Mat4f getCityTransform() const { return underwaterCityTransform(); }
    Mat4f getSubmarineTransform() const;
    Vec3f computeCameraPosition() const;
    Vec3f computeCameraDirection() const;
    void renderLightPass(Window& window, CameraControls& controls);
    void setWaterUniforms(Window& window, CameraControls& controls);
    // The passes of render after the light view, in the order it runs them: the G-buffer
    // (the water's uniforms, the missile, the city, the submarine, the ribbons), the bokeh
    // layer, the light shafts (renderGodrays), the submarine's shafts and the combine, which
    // leaves the scene's output bound.
    void renderGBuffer(GLContext* gl, const Mat4f& VP, const Vec3f& lightPos, const Vec3f& lightDir,
                       const Vec3f& lightColor, const Vec3f& seaColor, const Vec3f& camPos, const Mat4f& lightMatrix,
                       const UnderwaterFramePlan& plan);
    void renderCity(GLContext* gl, const Mat4f& VP, const Vec3f& lightPos, const Vec3f& lightDir,
                    const Vec3f& lightColor, const Vec3f& seaColor, const Vec3f& camPos, const Mat4f& lightMatrix);
    void renderBokehLayer(GLContext* gl, const Mat4f& VP, const Vec3f& seaColor);
    void renderSubmarineShafts(const Vec2f& subScreen);
    void renderCombine(const UnderwaterFramePlan& plan);
    void renderGodrays(GLContext* gl, const Mat4f& VP, const Vec3f& lightColor, const Vec3f& seaColor,
                       const Vec3f& lightPos, const Mat4f& lightMatrix, const Vec3f& lightDir, const Vec3f& camPos);
    void moveParticles(GLContext* gl);
    void renderBokehParticles(GLContext* gl, const Mat4f& VP, const Vec3f& seaColor);
    void moveSubmarineParticles();
    void renderSubmarine(GLContext* gl, const Mat4f& VP, const Vec3f& lightPos, const Vec3f& lightDir,
                         const Vec3f& lightColor, const Vec3f& seaColor, const Vec3f& camPos);
    void renderRibbons(GLContext* gl, const Mat4f& VP, const Vec3f& lightPos, const Vec3f& lightDir,
                       const Vec3f& lightColor, const Vec3f& seaColor, const Vec3f& camPos);
    void renderRibbonsLight(GLContext* gl, const Mat4f& lightMatrix);
    // The visible stretch of every tube, thinned for an eye at `eye` that sees pixelsAtUnit
    // pixels per unit of size at unit distance.
    void drawVisibleRibbons(GLContext::Program* p, bool sendLastIndex, const Vec3f& eye, F32 pixelsAtUnit);
    void renderMissile(GLContext* gl, const Mat4f& VP, const Vec3f& lightColor, const Vec3f& seaColor,
                       const Vec3f& lightPos, const Vec3f& lightDir, const Vec3f& camPos);
    void renderMissileLight(GLContext* gl, const Mat4f& lightMatrix);
    void renderCityLogo(GLContext* gl, const Mat4f& VP, const Vec3f& lightPos, const Vec3f& lightDir,
                        const Vec3f& lightColor, const Vec3f& seaColor, const Vec3f& camPos);
    void renderLensFlares(GLContext* gl, const Mat4f& VP);

    // Ribbon editing and picking.
    void saveRibbonPaths();
    void drawRibbonPaths(GLContext* gl);
    // mouse in client pixels, origin top left; the ray is taken through the window's
    // current client size (viewSize, refreshed every frame and at every pick action).
    void pickRibbonPoint(Vec2i mouse);
    void pickRibbonPoint(Vec2i mouse, Vec2i windowSize);
    // "Pop p": false (and nothing changes) when the path would drop below four points.
    bool popPathPoint();
    // A pick that names no existing point is forgotten.
    bool pickIsValid() const;

    // A point-list file that must hold at least minPoints points: anything less stops the
    // program with a message naming the file (exit code 1).
    void readPointFile(const std::string& path, std::vector<Vec3f>& points, size_t minPoints = MinPathPoints);

    S32 width;
    S32 height;
    std::string name;
    S32 numInstancesX;
    F32 sideHalfLength;
    Vec4f knobs[10];
    CameraControls* camera;
    RenderTarget* out;

    ProgramEntry programs[Program_Count];   // slot 0 is registered under the scene's name

    GBuffer* gbuffer;
    RenderTarget* lightTarget;
    RenderTarget* particleTarget;
    RenderTarget* godrayTarget;
    RenderTarget* submarineGodrayTarget;
    GaussianBlur* blur;
    GLuint godrayColorTex;
    GLuint blurredGodrayTex;
    GLuint blurredParticleTex;
    GLuint quadVao;
    GLuint quadVbo;
    GLuint sparkleTex;
    GLuint flareVao;
    GLuint flareVbo;
    S32 bokehCount;
    GLuint bokehTex;
    GLuint bokehVao;
    GLuint bokehVbo;

    MeshBase* missileMesh;
    S32 missileVertexCount;
    S32 numTrigs;
    GLuint missileVao;
    GLuint missileVbo;
    GLuint missileTex;
    Vec4f missileSpecular;

    MeshBase* cityMesh;
    MeshBase* submarineMesh;
    S32 particleCount;
    F32 submarineParticleArea;        // hull area per particle, mesh units squared (thins the draw)
    GLuint particleVao;
    GLuint particleBuffer;
    GLuint materialBuffer;
    std::vector<GLuint64> textureHandles;
    GLuint particleAlbedoBuffer;      // each particle's material colour, vec4, made once after emission

    std::vector<std::vector<Vec3f>> cameraPaths;
    std::vector<std::vector<Vec3f>> ribbonPaths;
    std::vector<Curve> ribbonCurves;
    S32 starPointCount;
    Curve starProfile;
    std::vector<GLuint> ribbonVaos;
    std::vector<GLuint> ribbonVbos;
    GLuint ribbonTexture = 0;   // the tube drawn, as the vertex stage reads it
    GLuint submarineRecordTexture = 0, submarineAlbedoTexture = 0;   // the same for the submarine
    std::vector<GLuint> ribbonIbos;
    std::vector<S32> ribbonSamples;   // path samples each tube was built with
    std::vector<GLenum> ribbonFrontFaces;   // the winding of each tube's outer faces
    // Per tube, per entry of RibbonStrides, per ring: ribbonStrideDeviation.
    std::vector<std::vector<std::vector<F32>>> ribbonDeviations;
    std::vector<std::vector<F32>> sectionDeviations;   // ribbonSectionDeviations of starProfile
    F32 starRadius;                   // the star profile's largest distance from its centre
    MeshBase* logoMeshes[2];

    bool debugCurves;
    S32 pickedPath;
    S32 pickedPoint;
    Vec3f pickedBase;
    S32 pathIndex;
    Vec2i viewSize;                   // the window's client size when last seen
    Vec4f lastKnob6;
    bool lastKnob6Set;
    Mat4f lightProj;
    bool lightProjSet;
};

} // namespace FW
