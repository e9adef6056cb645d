#include "scenes/TessellationTestScene.hpp"
#include "platform/Prefetch.hpp"
#include "runtime/Globals.hpp"
#include "runtime/SyncTracks.hpp"
#include "toolkit/render/ScreenScale.hpp"
#include "toolkit/render/Uniforms.hpp"
#include "toolkit/compute/LdSamples.hpp"
#include "toolkit/compute/MeshParticles.hpp"
#include "toolkit/geometry/MeshData.hpp"
#include "toolkit/geometry/PointFile.hpp"
#include "toolkit/render/FullScreenQuad.hpp"
#include "toolkit/render/GaussianBlur.hpp"
#include "toolkit/render/MeshDrawing.hpp"
#include "toolkit/render/PassTimer.hpp"
#include "toolkit/render/ProgramLoader.hpp"
#include "toolkit/render/RenderTarget.hpp"
#include "toolkit/render/TexturePool.hpp"
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace FW {

namespace {

const char* const SparklePath = "assets/sparkle.png";
const char* const BokehPath = "assets/bokeh.png";
const char* const StarCurvePath = "assets/star_curve.txt";
const char* const MissilePath = "assets/AVMT300/AVMT300sub.obj";
const char* const CityPath = "assets/city/Scifi downtown city.obj";
const char* const SubmarinePath = "assets/Submarine/submarine.obj";
const char* const LogoPaths[2] = {"assets/city_logos/tevro.obj", "assets/city_logos/pelun.obj"};

const S32 RibbonCount = 4;
const S32 CameraPathCount = 3;
const U32 RibbonSteps = 240;
const U32 EditSteps = 80;
const U32 StarSteps = 20;
const F32 StarScale = 8.0f;
const S32 BokehCount = 240000;
const S32 SubmarineParticlesPerTriangle = 100;
const S32 ComputeGroupSize = 128;
const S32 GodrayBlurPasses = 6;
const S32 ParticleBlurPasses = 3;

// The shadow filter's four sets of 3 x 3 offsets, spread over [-6, 6] texels.
const U32 LdSampleGrid = 3;
const F32 LdSampleScale = 12.0f;
const F32 LdSampleOffset = -6.0f;

// The city's own textures take units 0 to 2 for every submesh: its shadow map sits above them.
const S32 CityShadowUnit = 3;

// Picking: the radius of each control point's sphere.
const F32 PickRadius = 125.0f;

const Vec3f LightColor(0.125f, 0.104f, 0.184f);
const Vec3f SeaColor(0.001242f, 0.0f, 0.007453f);

const F32 DebugColors[4][3] = {
    {0.3f, 0.45f, 1.0f}, {0.3f, 0.9f, 1.0f}, {1.0f, 0.2f, 0.45f}, {0.75f, 0.5f, 0.0f}};

[[noreturn]] void stopWith(const char* what, const char* path, const char* why)
{
    FW::printf("Could not load %s \"%s\": %s\n", what, path, why ? why : "unknown error");
    std::exit(1);
}

// A mesh the scene cannot do without: a file that does not import, or imports with a
// missing material or texture, or has nothing to draw, stops the program here, before
// anything can reach for it.
MeshBase* importRequiredMesh(const char* path)
{
    clearError();
    MeshBase* mesh = importMesh(path);
    if (!mesh)
        stopWith("the mesh", path, getError());
    if (const char* err = getError())
        stopWith("the mesh", path, err);
    if (mesh->numTriangles() <= 0)
        stopWith("the mesh", path, "it has no triangles");
    return mesh;
}

GLuint loadRequiredTexture(const char* path)
{
    clearError();
    Image* image = importImage(path);
    if (!image)
        stopWith("the image", path, getError());
    GLuint tex = image->createGLTexture(ImageFormat_Own, true);
    delete image;
    if (!tex)
        stopWith("the image", path, getError());
    return tex;
}

// Each submesh's diffuse, normal and specular maps become GL textures now, once.
void makeMeshResident(MeshBase* mesh)
{
    mesh->getVBO().setOwner(Buffer::GL);
    for (int s = 0; s < mesh->numSubmeshes(); ++s) {
        const MeshBase::Material& m = mesh->material(s);
        m.textures[MeshBase::TextureType_Diffuse].getGLTexture(ImageFormat_Own, true);
        m.textures[MeshBase::TextureType_Normal].getGLTexture(ImageFormat_Own, true);
        m.textures[MeshBase::TextureType_Specular].getGLTexture(ImageFormat_Own, true);
    }
}


void bindOutput(GLContext::Program* p, GLuint index, const char* name)
{
    if (p)
        glBindFragDataLocation(p->getHandle(), index, name);
}

// The G-buffer programs place their outputs at these numbers themselves.
void bindGBufferOutputs(GLContext::Program* p)
{
    bindOutput(p, 0, "diffuseColor");
    bindOutput(p, 1, "normal");
    bindOutput(p, 2, "position");
    bindOutput(p, 3, "outDepth");
}

void bindTexture(S32 unit, GLuint tex)
{
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_2D, tex);
}

// drawMeshWithMaterials and drawMeshGeometry leave the mesh's arrays on vertex array 0
// enabled and its buffer bound; the client-array draws after this scene expect neither.
void releaseMeshAttributes(const GLContext::Program* p)
{
    if (p) {
        for (const char* n : {"positionAttrib", "normalAttrib", "vcolorAttrib", "texCoordAttrib"}) {
            S32 l = p->getAttribLoc(n);
            if (l >= 0)
                glDisableVertexAttribArray((GLuint)l);
        }
    }
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

Mat4f rotationY(F32 radians)
{
    Mat3f r = Mat3f::rotation(Vec3f(1.0f, 0.0f, 0.0f), 0.0f) * Mat3f::rotation(Vec3f(0.0f, 1.0f, 0.0f), radians) *
              Mat3f::rotation(Vec3f(0.0f, 0.0f, 1.0f), 0.0f);
    return Mat4f(r);
}

S32 truncToInt(F32 v)
{
    if (!(v == v))
        return 0;
    if (v >= 2147483520.0f)
        return 0x7FFFFF80;
    if (v <= -2147483520.0f)
        return -0x7FFFFF80;
    return (S32)v;
}

F32 fractionOf(F32 v)
{
    if (!std::isfinite(v))
        return 0.0f;
    return v - std::trunc(v);
}

// The sampled ribbon vertex: position and u, normal and v.
struct RibbonVertex {
    Vec4f posU;
    Vec4f normalV;
};
static_assert(sizeof(RibbonVertex) == 32, "ribbonVertex is two vec4");

void setRibbonVertexAttributes()
{
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, sizeof(RibbonVertex), (const void*)0);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, sizeof(RibbonVertex), (const void*)16);
}

// One program of the table: its stages' files.
enum ProgramKind { Kind_VertexFragment, Kind_Tessellation, Kind_Compute };
struct ProgramSpec {
    ProgramKind kind;
    ShaderFiles vertex, control, evaluation, fragment;
};

ShaderFiles withIncludes(const std::string& file)
{
    return {"shaders/raymarch/decl.glsl", "shaders/raymarch/noise.glsl", "shaders/raymarch/knobs.glsl", file};
}

ProgramSpec vf(const std::string& v, const std::string& f) { return {Kind_VertexFragment, {v}, {}, {}, {f}}; }
ProgramSpec cs(const std::string& c) { return {Kind_Compute, {c}, {}, {}, {}}; }

const std::vector<ProgramSpec>& programSpecs()
{
    static const std::string t = "shaders/tessellation/";
    static const std::string disp = "shaders/common/display_vertex.glsl";
    static const std::vector<ProgramSpec> specs = {
        {Kind_Tessellation, {t + "simple_vertex.glsl"}, {t + "simple_tess_control.glsl"},
         withIncludes(t + "simple_tess_eval.glsl"), withIncludes(t + "simple_fragment.glsl")},
        {Kind_Tessellation, {t + "water_vertex.glsl"}, {t + "water_tess_control.glsl"}, {t + "water_tess_eval.glsl"},
         {t + "water_fragment.glsl"}},
        vf(disp, "shaders/common/display_fragment.glsl"),
        vf(disp, t + "godray_blur_frag.glsl"),
        vf(disp, t + "godray_raymarch_fragment.glsl"),
        {Kind_Tessellation, {t + "light_vertex.glsl"}, {t + "light_tess_control.glsl"},
         withIncludes(t + "light_tess_eval.glsl"), {t + "light_fragment.glsl"}},
        vf(t + "combine_vertex.glsl", t + "combine_fragment.glsl"),
        vf(t + "mesh_render_vertex.glsl", t + "mesh_render_fragment.glsl"),
        vf(t + "mesh_render_light_vertex.glsl", t + "mesh_render_light_fragment.glsl"),
        vf("shaders/curve_render/catmull_rom_vertex_no_tess.glsl", "shaders/curve_render/catmull_rom_frag_no_tess.glsl"),
        vf("shaders/missile/missile_vertex.glsl", "shaders/missile/missile_fragment.glsl"),
        vf("shaders/missile/missile_light_vertex.glsl", "shaders/missile/missile_light_fragment.glsl"),
        vf("shaders/city_mesh/city_light_vertex.glsl", "shaders/city_mesh/city_light_fragment.glsl"),
        vf("shaders/city_mesh/city_vertex.glsl", "shaders/city_mesh/city_fragment.glsl"),
        vf("shaders/city_mesh/city_logo_vert.glsl", "shaders/city_mesh/city_logo_frag.glsl"),
        vf("shaders/underwater/render_vert.glsl", "shaders/underwater/render_frag.glsl"),
        cs("shaders/underwater/update_cs.glsl"),
        vf("shaders/submarine/render_vert.glsl", "shaders/submarine/render_frag.glsl"),
        vf("shaders/submarine/render_light_vert.glsl", "shaders/submarine/render_light_frag.glsl"),
        cs("shaders/submarine/sdf_move.glsl"),
        vf("shaders/mesh_curves/mesh_curve_vert.glsl", "shaders/mesh_curves/mesh_curve_frag.glsl"),
        vf("shaders/mesh_curves/mesh_curve_light_vert.glsl", "shaders/mesh_curves/mesh_curve_light_frag.glsl"),
        vf(disp, "shaders/submarine/godray_blur_frag.glsl"),
        vf("shaders/curve_render/billboard_lens_vert.glsl", "shaders/curve_render/billboard_lens_frag.glsl"),
    };
    return specs;
}

const char* const FixedProgramNames[TessellationTestScene::Program_Count] = {
    nullptr,
    "water_surface_render_tess",
    "tessDisplayProgram",
    "godray_blur_name_tess",
    "godray_raymarch_tess",
    "tessLightRender",
    "tessCombine",
    "tessStaticMeshRender",
    "tessStaticMeshLightRender",
    "renderCurveNoTessProgram",
    "missileProgram",
    "mMissileLightProgramName",
    "mCityLightProgramName",
    "mCityProgramName",
    "mCityAuthorLogoProgramName",
    "underwater_particle_render",
    "underwater_particle_update",
    "render_submarine",
    "render_light_submarine",
    "submarine_sdf_move",
    "underwater_mesh_curve_render",
    "underwater_mesh_curve_render_light",
    "submarine_godray_city_scene",
    "billboard_lens_city",
};

} // namespace

// ---- Pure maths ----

std::vector<Vec4f> makeBokehField(S32 count, U32 seed)
{
    Random rnd;
    rnd.reset(seed);
    const F32 c1 = 16000.0f / 4294967296.0f;
    const F32 c2 = 12980.0f / 4294967296.0f;
    std::vector<Vec4f> field((size_t)std::max(count, 0));
    for (Vec4f& p : field) {
        F32 a = (F32)rnd.getU32();
        F32 b = (F32)rnd.getU32();
        F32 c = (F32)rnd.getU32();
        p = Vec4f(a * c1 - 8000.0f, b * c2 + 20.0f, c * c1 - 8000.0f, 200.0f);
    }
    return field;
}

RingRange ribbonRingRange(F32 ribbonStart, F32 ribbonEnd, S32 starPointCount, S32 pathSamples)
{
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

S32 missileSampleIndex(F32 ribbonEnd, S32 samples)
{
    if (samples <= 0)
        return 0;
    return std::min(std::max(truncToInt(ribbonEnd), 0), samples - 1);
}

S32 missileDrawCount(F32 rocketTriangles, S32 vertexCount)
{
    return std::min(std::max(truncToInt(rocketTriangles), 0), std::max(vertexCount, 0));
}

Mat4f curveFrameMatrix(const CurvePoint& p)
{
    Mat4f f;
    f.setCol(0, Vec4f(p.B, 0.0f));
    f.setCol(1, Vec4f(p.N, 0.0f));
    f.setCol(2, Vec4f(p.T, 0.0f));
    f.setCol(3, Vec4f(p.V, 1.0f));
    return f;
}

Mat4f missileModelMatrix(const Curve& curve, F32 ribbonEnd)
{
    Mat4f scale = Mat4f::scale(Vec3f(20.0f, 20.0f, 29.0f));
    if (curve.empty())
        return scale;
    return curveFrameMatrix(curve[missileSampleIndex(ribbonEnd, (S32)curve.size())]) * scale;
}

Mat4f missileMeshTransform(const Vec3f& lo, const Vec3f& hi)
{
    Vec3f c = (lo + hi) * 0.5f;
    return Mat4f::translate(Vec3f(0.0f, 0.0f, -13.0f)) * rotationY(1.5707964f) * Mat4f::translate(-c);
}

void sortTrianglesByHeight(std::vector<Vec3i>& triangles, const std::vector<Vec3f>& positions)
{
    auto height = [&](const Vec3i& t) {
        F32 s = positions[t.x].z;
        s += positions[t.y].z;
        s += positions[t.z].z;
        return s;
    };
    std::sort(triangles.begin(), triangles.end(),
              [&](const Vec3i& a, const Vec3i& b) { return height(a) > height(b); });
}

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

Mat4f underwaterLightView()
{
    Mat4f v;
    v.setCol(0, Vec4f(1.0f, 0.0f, 0.0f, 0.0f));
    v.setCol(1, Vec4f(0.0f, 0.0f, 1.0f, 0.0f));
    v.setCol(2, Vec4f(0.0f, 1.0f, 0.0f, 0.0f));
    v.setCol(3, Vec4f(-2100.0f, -1900.0f, -14000.0f, 1.0f));
    return v;
}

Mat4f underwaterCityTransform()
{
    return Mat4f::scale(Vec3f(50.0f)) * Mat4f::translate(Vec3f(50.0f, 20.0f, 66.0f));
}

Vec3f cameraPathPosition(const std::vector<std::vector<Vec3f>>& paths, F32 camIdx, F32 camTime, const Vec3f& keep)
{
    if (paths.empty())
        return keep;
    S32 k = std::min(std::max(truncToInt(camIdx), 0), (S32)paths.size() - 1);
    const std::vector<Vec3f>& p = paths[k];
    const S32 m = (S32)p.size();
    if (m < 4)
        return keep;
    // A negative time holds the start; NaN too.
    F32 time = camTime > 0.0f ? camTime : 0.0f;
    S32 c = truncToInt(time);
    F32 t = fractionOf(time);
    if (c + 3 >= m) {
        c = m - 4;
        t = 1.0f;
    }
    return catmullRomPoint(p[c], p[c + 1], p[c + 2], p[c + 3], t);
}

bool lookAtPoint(const std::vector<Curve>& curves, F32 camIdx, F32 ribbonEnd, Vec3f& out)
{
    if (curves.empty())
        return false;
    S32 k = std::min(std::max(truncToInt(camIdx), 0), (S32)curves.size() - 1);
    const Curve& r = curves[k];
    const S32 n = (S32)r.size();
    if (n < 2)
        return false;
    S32 e = truncToInt(ribbonEnd);
    F32 f = fractionOf(ribbonEnd);
    S32 i = std::min(std::max(e, 1), n - 1);
    // Inside [1, n) the point slides from sample e - 1 to sample e. Outside, the clamped
    // index no longer matches the fraction and the point would jump back a sample at each
    // whole value: below 1 it rests on the first sample, past the end on the last.
    if (e < 1)
        f = 0.0f;
    else if (e > n - 1)
        f = 1.0f;
    out = r[i - 1].V * (1.0f - f) + r[i].V * f;
    return true;
}

Vec3f cameraLookDirection(const std::vector<Curve>& curves, F32 camIdx, F32 ribbonEnd, const Vec3f& camPos,
                          const Vec3f& keep)
{
    Vec3f l;
    if (!lookAtPoint(curves, camIdx, ribbonEnd, l))
        return keep;
    Vec3f d = l - camPos;
    if (d.lenSqr() == 0.0f)
        return Vec3f(0.0f);
    return d.normalized();
}

bool submarineScreenPosition(const Mat4f& viewProj, const Mat4f& model, Vec2f& out)
{
    Vec4f s = viewProj * (model * Vec4f(0.0f, 0.0f, 0.0f, 1.0f));
    if (!(s.w > 1e-6f))
        return false;
    Vec2f r((s.x / s.w + 1.0f) * 0.5f, (s.y / s.w + 1.0f) * 0.5f);
    if (!std::isfinite(r.x) || !std::isfinite(r.y))
        return false;
    out = r;
    return true;
}

UnderwaterFramePlan planUnderwaterFrame(F32 rrAlpha, F32 lgDecay, bool submarineOnScreen)
{
    UnderwaterFramePlan p;
    p.missile = rrAlpha < 1.0f;
    p.submarineShafts = lgDecay > 0.0f && submarineOnScreen;
    p.useSubmarineGodray = p.submarineShafts ? 1 : 0;
    return p;
}

bool pickControlPoint(const std::vector<std::vector<Vec3f>>& paths, const Vec3f& o, const Vec3f& d, S32& path,
                      S32& point)
{
    path = point = -1;
    const F32 dd = d.dot(d);
    if (!(dd > 0.0f))
        return false;
    F32 best = 1.0f;
    for (size_t i = 0; i < paths.size(); ++i) {
        for (size_t j = 0; j < paths[i].size(); ++j) {
            Vec3f s = paths[i][j] - o;
            F32 b = -2.0f * d.dot(s);
            F32 c = s.dot(s) - PickRadius * PickRadius;
            F32 D = b * b - 4.0f * dd * c;
            if (!(D >= 0.0f))
                continue;
            F32 sq = std::sqrt(D);
            F32 t1 = (-b - sq) / (2.0f * dd);
            F32 t2 = (sq - b) / (2.0f * dd);
            bool hit = false;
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

GLenum outwardWinding(const MeshData& m, S32 pointsPerRing)
{
    // Over the first strip: which way round the triangles run, seen from the side the
    // normals point to.
    F32 facing = 0.0f;
    const size_t n = std::min(m.triangles.size(), (size_t)std::max(2 * (pointsPerRing - 1), 0));
    for (size_t t = 0; t < n; ++t) {
        const Vec3i& tri = m.triangles[t];
        Vec3f g = (m.positions[tri.y] - m.positions[tri.x]).cross(m.positions[tri.z] - m.positions[tri.x]);
        facing += g.dot(m.normals[tri.x] + m.normals[tri.y] + m.normals[tri.z]);
    }
    return facing >= 0.0f ? GL_CCW : GL_CW;
}

bool profileNormalsPointInward(const Curve& profile)
{
    if (profile.empty())
        return false;
    Vec3f centre(0.0f);
    for (const CurvePoint& p : profile)
        centre += p.V;
    centre *= 1.0f / (F32)profile.size();
    // The sweep puts -N on the surface: it points out where -N leads away from the centre.
    F32 outward = 0.0f;
    for (const CurvePoint& p : profile)
        outward += (-p.N).dot(p.V - centre);
    return outward < 0.0f;
}

// ---- The scene ----

std::string TessellationTestScene::programName(S32 slot, const std::string& sceneName)
{
    if (slot == Program_TessTest)
        return sceneName;
    return (slot > 0 && slot < Program_Count) ? FixedProgramNames[slot] : "";
}

namespace {

std::string ribbonPathFile(S32 i) { return "assets/ribbon_path_" + std::to_string(i + 1) + ".txt"; }
std::string ribbonSweepKey(S32 i) { return "water ribbon " + std::to_string(i); }
const char* const BokehFieldKey = "water bokeh field";

} // namespace

bool readStarProfile(Curve& out) { return readCatmullRomCurve(StarCurvePath, StarSteps, StarScale, out); }

void TessellationTestScene::prefetchAssets()
{
    prefetchImage(SparklePath);
    for (S32 i = 0; i < RibbonCount; ++i)
        prefetchSweep(ribbonSweepKey(i), [i](Curve& profile, Curve& path) {
            return readStarProfile(profile) && readCatmullRomCurve(ribbonPathFile(i), RibbonSteps, 1.0f, path);
        });
    prefetch<std::vector<Vec4f>>(BokehFieldKey, [] { return makeBokehField(BokehCount, BokehSeed); });
    prefetchImage(BokehPath);
    for (const char* path : {MissilePath, CityPath, SubmarinePath, LogoPaths[0], LogoPaths[1]})
        prefetchMesh(path);
}

TessellationTestScene::TessellationTestScene(CameraControls* cam, const std::string& sceneName, GLContext* gl,
                                             S32 w, S32 h, RenderTarget* outTarget)
    : width(w),
      height(h),
      name(sceneName),
      numInstancesX(40),
      sideHalfLength(60.0f),
      camera(cam),
      out(outTarget),
      gbuffer(nullptr),
      lightTarget(nullptr),
      particleTarget(nullptr),
      godrayTarget(nullptr),
      submarineGodrayTarget(nullptr),
      blur(nullptr),
      godrayColorTex(0),
      blurredGodrayTex(0),
      blurredParticleTex(0),
      quadVao(0),
      quadVbo(0),
      sparkleTex(0),
      flareVao(0),
      flareVbo(0),
      bokehCount(0),
      bokehTex(0),
      bokehVao(0),
      bokehVbo(0),
      missileMesh(nullptr),
      missileVertexCount(0),
      numTrigs(0),
      missileVao(0),
      missileVbo(0),
      missileTex(0),
      missileSpecular(0.0f),
      cityMesh(nullptr),
      submarineMesh(nullptr),
      particleCount(0),
      submarineParticleArea(0.0f),
      particleVao(0),
      particleBuffer(0),
      materialBuffer(0),
      starPointCount(0),
      logoMeshes{nullptr, nullptr},
      debugCurves(false),
      pickedPath(-1),
      pickedPoint(-1),
      pickedBase(0.0f),
      pathIndex(0),
      viewSize(w, h),
      lastKnob6(0.0f),
      lastKnob6Set(false),
      lightProjSet(false)
{
    for (Vec4f& k : knobs)
        k = Vec4f(0.0f);
    for (S32 i = 0; i < Program_Count; ++i) {
        programNames[i] = programName(i, name);
        programs[i] = nullptr;
    }

    buildPrograms(gl);

    gbuffer = new GBuffer(width, height);
    GLuint depth = g_texturePool->acquire({GL_DEPTH_COMPONENT32F, width, height, GL_DEPTH_COMPONENT, GL_FLOAT})->glTexture;
    lightTarget = new RenderTarget(depth);
    particleTarget = new RenderTarget(gbuffer->depth);
    godrayTarget = new RenderTarget(gbuffer->depth);
    blur = new GaussianBlur(gl, Vec2i(width, height));
    blur->spread = screenScale(height);

    const TextureDesc colorDesc = {GL_RGBA32F, width, height, GL_RGBA, GL_FLOAT};
    GLuint lightTex = g_texturePool->acquire(colorDesc)->glTexture;
    GLuint particleTex = g_texturePool->acquire(colorDesc)->glTexture;
    godrayColorTex = g_texturePool->acquire(colorDesc)->glTexture;
    blurredGodrayTex = g_texturePool->acquire(colorDesc)->glTexture;
    blurredParticleTex = g_texturePool->acquire(colorDesc)->glTexture;

    submarineGodrayTarget = new RenderTarget(depth);
    submarineGodrayTarget->addColorAttachment(0, g_texturePool->acquire(colorDesc)->glTexture);

    for (GLuint t : {lightTex, particleTex, blurredParticleTex, godrayColorTex, blurredGodrayTex}) {
        glBindTexture(GL_TEXTURE_2D, t);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    lightTarget->addColorAttachment(0, lightTex);
    particleTarget->addColorAttachment(0, particleTex);
    godrayTarget->addColorAttachment(0, godrayColorTex);

    createGeometryBuffers();
    knobs[1].x = 0.6f;
    sparkleTex = loadRequiredTexture(SparklePath);
    createRibbons();
    bokehTex = loadRequiredTexture(BokehPath);
    loadMissile();

    cityMesh = importRequiredMesh(CityPath);
    makeMeshResident(cityMesh);

    loadSubmarine();
    loadCameraPaths();

    for (S32 i = 0; i < 2; ++i) {
        logoMeshes[i] = importRequiredMesh(LogoPaths[i]);
        makeMeshResident(logoMeshes[i]);
    }
}

TessellationTestScene::~TessellationTestScene()
{
    delete gbuffer;
    delete lightTarget;
    delete particleTarget;
    delete godrayTarget;
    delete submarineGodrayTarget;
    delete blur;
    delete missileMesh;
    delete cityMesh;
    delete submarineMesh;
    delete logoMeshes[0];
    delete logoMeshes[1];
}

void TessellationTestScene::buildPrograms(GLContext* gl)
{
    const std::vector<ProgramSpec>& specs = programSpecs();
    for (S32 i = 0; i < Program_Count; ++i) {
        const ProgramSpec& s = specs[i];
        const std::string& n = programNames[i];
        if (i == Program_WaterSurface)
            programs[i] = loadTessellationProgram(gl, s.vertex[0], s.control[0], s.evaluation[0], s.fragment[0], n);
        else if (s.kind == Kind_Tessellation)
            programs[i] = loadTessellationProgram(gl, s.vertex, s.control, s.evaluation, s.fragment, n);
        else if (s.kind == Kind_Compute)
            programs[i] = loadComputeProgram(gl, s.vertex[0], n);
        else
            programs[i] = loadProgram(gl, s.vertex[0], s.fragment[0], n);

        if (i == Program_BokehUpdate) {
            // One table, fresh scrambles with every build, for the three programs that filter
            // their shadow lookups with it.
            std::vector<Vec2f> table = makeLdSampleTable(LdSampleGrid, LdSampleScale, LdSampleOffset);
            for (S32 slot : {Program_TessTest, Program_StaticMesh, Program_City}) {
                programs[slot]->use();
                S32 l = programs[slot]->getUniformLoc("ldSamples");
                if (l != -1)
                    glUniform2fv(l, (GLsizei)table.size(), &table[0].x);
            }
            glUseProgram(0);
        }
    }
    gl->checkErrors();
}

void TessellationTestScene::createGeometryBuffers()
{
    createFullScreenQuad(quadVao, quadVbo);

    bokehCount = BokehCount;
    {
        std::vector<Vec4f> field;
        if (!takePrefetched(BokehFieldKey, field) || (S32)field.size() != bokehCount)
            field = makeBokehField(bokehCount, BokehSeed);
        glGenVertexArrays(1, &bokehVao);
        glBindVertexArray(bokehVao);
        glGenBuffers(1, &bokehVbo);
        glBindBuffer(GL_ARRAY_BUFFER, bokehVbo);
        glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)(field.size() * sizeof(Vec4f)), field.data(), GL_STATIC_DRAW);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 0, nullptr);
    }

    glGenVertexArrays(1, &flareVao);
    glBindVertexArray(flareVao);
    glGenBuffers(1, &flareVbo);
    glBindBuffer(GL_ARRAY_BUFFER, flareVbo);
    glBufferData(GL_ARRAY_BUFFER, 4 * sizeof(Vec4f), nullptr, GL_DYNAMIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 0, nullptr);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindVertexArray(0);
}

void TessellationTestScene::readPointFile(const std::string& path, std::vector<Vec3f>& points, size_t minPoints)
{
    FW::readPointFile(path, points);
    if (points.size() < minPoints) {
        FW::printf("Could not load the point file \"%s\": it needs at least %d points, it has %d\n", path.c_str(),
                   (int)minPoints, (int)points.size());
        std::exit(1);
    }
}

void TessellationTestScene::createRibbons()
{
    ribbonPaths.assign(RibbonCount, std::vector<Vec3f>());
    ribbonCurves.assign(RibbonCount, Curve());
    for (S32 i = 0; i < RibbonCount; ++i) {
        readPointFile(ribbonPathFile(i), ribbonPaths[i]);
        ribbonCurves[i] = evalCatmullRomspline(ribbonPaths[i], RibbonSteps, false, 0.0f, 0.0f);
    }

    std::vector<Vec3f> star;
    readPointFile(StarCurvePath, star);
    for (Vec3f& p : star)
        p *= StarScale;
    starProfile = evalCatmullRomspline(star, StarSteps, false, 0.0f, 0.0f);
    starPointCount = (S32)starProfile.size();

    const size_t n = ribbonCurves.size();
    ribbonVaos.assign(n, 0);
    ribbonVbos.assign(n, 0);
    ribbonIbos.assign(n, 0);
    ribbonSamples.assign(n, 0);
    ribbonFrontFaces.assign(n, GL_CCW);
    glGenVertexArrays((GLsizei)n, ribbonVaos.data());
    glGenBuffers((GLsizei)n, ribbonVbos.data());
    glGenBuffers((GLsizei)n, ribbonIbos.data());

    // The sweep turns the profile's curve normals outward or inward depending on which way
    // the star file winds; the shading wants them out of the tube whichever way it was drawn.
    const F32 normalSign = profileNormalsPointInward(starProfile) ? -1.0f : 1.0f;
    for (size_t k = 0; k < n; ++k) {
        MeshData m = takeSweep(ribbonSweepKey((S32)k), starProfile, ribbonCurves[k]);
        if (normalSign < 0.0f)
            for (Vec3f& nv : m.normals)
                nv = -nv;
        ribbonFrontFaces[k] = outwardWinding(m, starPointCount);
        ribbonSamples[k] = (S32)ribbonCurves[k].size();
        std::vector<RibbonVertex> verts(m.positions.size());
        for (size_t v = 0; v < verts.size(); ++v) {
            Vec2f uv = v < m.texCoords.size() ? m.texCoords[v] : Vec2f(0.0f);
            verts[v].posU = Vec4f(m.positions[v], uv.x);
            verts[v].normalV = Vec4f(m.normals[v], uv.y);
        }
        glBindVertexArray(ribbonVaos[k]);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ribbonIbos[k]);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, (GLsizeiptr)(m.triangles.size() * sizeof(Vec3i)), m.triangles.data(),
                     GL_STATIC_DRAW);
        glBindBuffer(GL_ARRAY_BUFFER, ribbonVbos[k]);
        glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)(verts.size() * sizeof(RibbonVertex)), verts.data(), GL_STATIC_DRAW);
        setRibbonVertexAttributes();
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glBindVertexArray(0);
    }
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

void TessellationTestScene::loadMissile()
{
    missileMesh = importRequiredMesh(MissilePath);
    if (missileMesh->numSubmeshes() < 1 || missileMesh->indices(0).empty())
        stopWith("the mesh", MissilePath, "its first material group has no triangles");

    Vec3f lo, hi;
    missileMesh->getBBox(lo, hi);
    missileMesh->xform(missileMeshTransform(lo, hi));

    std::vector<Vec3f> positions((size_t)missileMesh->numVertices());
    for (int v = 0; v < missileMesh->numVertices(); ++v)
        positions[v] = missileMesh->getPosition(v);
    std::vector<Vec3i> tris = missileMesh->indices(0);
    sortTrianglesByHeight(tris, positions);

    std::vector<RibbonVertex> verts;
    verts.reserve(tris.size() * 3);
    for (const Vec3i& t : tris) {
        for (int c = 0; c < 3; ++c) {
            int v = t[c];
            Vec2f uv = missileMesh->getTexCoord(v);
            verts.push_back({Vec4f(missileMesh->getPosition(v), uv.x), Vec4f(missileMesh->getNormal(v), uv.y)});
        }
    }
    missileVertexCount = (S32)verts.size();
    glGenVertexArrays(1, &missileVao);
    glBindVertexArray(missileVao);
    glGenBuffers(1, &missileVbo);
    glBindBuffer(GL_ARRAY_BUFFER, missileVbo);
    glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)(verts.size() * sizeof(RibbonVertex)), verts.data(), GL_STATIC_DRAW);
    setRibbonVertexAttributes();
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindVertexArray(0);

    const MeshBase::Material& mat = missileMesh->material(0);
    missileTex = mat.textures[MeshBase::TextureType_Diffuse].getGLTexture(ImageFormat_Own, true);
    missileSpecular = Vec4f(mat.specular, mat.glossiness);
}

void TessellationTestScene::loadSubmarine()
{
    submarineMesh = importRequiredMesh(SubmarinePath);
    MeshParticleSet set;
    emitMeshParticles(set, *submarineMesh, Emission_PerTriangle, SubmarineParticlesPerTriangle);
    particleCount = set.particleCount;
    // The draw thins the particles by how many fall on a pixel, which starts from the hull
    // area each one stands for.
    F64 area = 0.0;
    for (int sm = 0; sm < submarineMesh->numSubmeshes(); ++sm)
        for (const Vec3i& t : submarineMesh->indices(sm)) {
            Vec3f p0 = submarineMesh->getPosition(t.x);
            area += 0.5 * (F64)cross(submarineMesh->getPosition(t.y) - p0, submarineMesh->getPosition(t.z) - p0).length();
        }
    submarineParticleArea = particleCount > 0 ? (F32)(area / (F64)particleCount) : 0.0f;
    particleVao = set.particleVao;
    particleBuffer = set.particleBuffer;
    materialBuffer = set.materialBuffer;
    textureHandles = set.textureHandles;
}

void TessellationTestScene::loadCameraPaths()
{
    cameraPaths.assign(CameraPathCount, std::vector<Vec3f>());
    for (S32 n = 1; n <= CameraPathCount; ++n)
        readPointFile("assets/cam_path_water_" + std::to_string(n) + ".txt", cameraPaths[n - 1]);
}

// ---- The frame ----

void TessellationTestScene::getLightTransform(Mat4f& lightView, Mat4f& lightMatrix)
{
    if (!lightProjSet) {
        lightProj = Mat4f::perspective(90.0f, 100.0f, 82000.0f, 1.0f);
        lightProjSet = true;
    }
    lightView = underwaterLightView();
    lightMatrix = lightProj * lightView;
}

Mat4f TessellationTestScene::getSubmarineTransform() const
{
    return submarineTransform(g_track_cam_idx, g_track_cam_time, g_track_sub_off, knobs[0], knobs[1]);
}

Vec3f TessellationTestScene::computeCameraPosition() const
{
    return cameraPathPosition(cameraPaths, g_track_cam_idx, g_track_cam_time, camera->m_position);
}

Vec3f TessellationTestScene::computeCameraDirection() const
{
    return cameraLookDirection(ribbonCurves, g_track_cam_idx, g_track_ribbon_end, camera->m_position,
                               camera->m_forward);
}

void TessellationTestScene::render(Window& window, CameraControls& controls)
{
    (void)controls;
    GLContext* gl = window.getGL();
    viewSize = window.getSize();
    camera->m_near = 0.5f;
    camera->m_far = 14950.0f;
    camera->m_position = computeCameraPosition();
    Vec3f dir = computeCameraDirection();
    // A zero direction would leave the view matrix undefined: keep looking where we looked.
    if (dir.lenSqr() > 0.0f)
        camera->m_forward = dir;

    const Vec3f lightColor = LightColor;
    const Vec3f seaColor = SeaColor;
    const Mat4f P = Mat4f::perspective(camera->m_fov, camera->m_near, camera->m_far, camera->m_aspectRatio);
    const Mat4f V = camera->getWorldToCamera();
    const Mat4f VP = P * V;
    const Vec3f camPos = camera->m_position;
    Mat4f lightView, lightMatrix;
    getLightTransform(lightView, lightMatrix);
    const Vec3f lightPos = lightView.inverted().transformPoint(Vec3f(0.0f));
    Vec3f toTarget = Vec3f(-2100.0f, -1900.0f, -14000.0f) - lightPos;
    const Vec3f lightDir = toTarget.lenSqr() > 0.0f ? toTarget.normalized() : Vec3f(0.0f);
    const S32 cw = viewSize.x, ch = viewSize.y;

    const Mat4f S = getSubmarineTransform();
    Vec2f subScreen(0.5f);
    bool subOnScreen = submarineScreenPosition(VP, S, subScreen);
    const UnderwaterFramePlan plan = planUnderwaterFrame(g_track_rr_alpha, g_track_lg_decay, subOnScreen);

    moveParticles(gl);
    passMark("bokeh move");
    glEnable(GL_DEPTH_TEST);
    renderLightPass(window, controls);
    passMark("light view ribbons");
    setWaterUniforms(window, controls);

    glViewport(0, 0, cw, ch);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, gbuffer->framebuffer);
    glClearColor(seaColor.x, seaColor.y, seaColor.z, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    GLContext::Program* tess = programs[Program_TessTest];
    uni::use(tess);
    bindGBufferOutputs(tess);
    uni::set1i(tess, "numInstancesX", numInstancesX);
    uni::set1f(tess, "sideHalfLength", sideHalfLength);
    uni::set3f(tess, "seaColor", seaColor);
    uni::set3f(tess, "lightColorUniform", lightColor);
    uni::set3f(tess, "lightDirectionUniform", lightDir);
    uni::set3f(tess, "lightPosUniform", lightPos);
    uni::setMat4(tess, "toLightScreen", lightMatrix);
    uni::set2f(tess, "screenSize", Vec2f((F32)cw, (F32)ch));
    uni::set1i(tess, "depthMap", 0);
    bindTexture(0, lightTarget->getTexture(0));

    if (plan.missile)
        renderMissile(gl, VP, lightColor, seaColor, lightPos, lightDir, camPos);

    {
        const Mat4f C = getCityTransform();
        GLContext::Program* city = programs[Program_City];
        uni::use(city);
        bindGBufferOutputs(city);
        uni::setMat4(city, "toScreen", VP * C);
        uni::setMat4(city, "toWorld", C);
        uni::setMat4(city, "normalToWorld", C);
        uni::set3f(city, "cameraPos", camPos);
        uni::set1f(city, "sineT", g_track_city_sine_t);
        uni::set3f(city, "seaColor", seaColor);
        uni::set3f(city, "lightColor", lightColor);
        uni::set3f(city, "lightDirection", lightDir);
        uni::set3f(city, "lightPosition", lightPos);
        uni::set3f(city, "cameraPosition", camPos);
        uni::setMat4(city, "toLightScreen", lightMatrix);
        uni::set2f(city, "screenSize", Vec2f((F32)cw, (F32)ch));
        uni::set1i(city, "depthMap", CityShadowUnit);
        bindTexture(CityShadowUnit, lightTarget->getTexture(0));
        glBindVertexArray(0);
        if (city)
            drawMeshWithMaterials(gl, cityMesh, city);
        releaseMeshAttributes(city);
        bindTexture(CityShadowUnit, 0);
    }
    passMark("g-buffer city");

    renderSubmarine(gl, VP, lightPos, lightDir, lightColor, seaColor, camPos);
    passMark("g-buffer submarine");
    renderRibbons(gl, VP, lightPos, lightDir, lightColor, seaColor, camPos);
    passMark("g-buffer ribbons");

    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    particleTarget->bind();
    glViewport(0, 0, cw, ch);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    renderBokehParticles(gl, VP, seaColor);
    particleTarget->unbind();
    passMark("bokeh");

    renderGodrays(gl, VP, lightColor, seaColor, lightPos, lightMatrix, lightDir, camPos);
    blur->apply(gl, particleTarget->getTexture(0), blurredParticleTex, ParticleBlurPasses);
    passMark("bokeh blur");

    // The shafts stream from the submarine's place on the screen; with the submarine on or
    // behind the camera plane there is no such place, and the pass is left out.
    if (plan.submarineShafts) {
        glDisable(GL_DEPTH_TEST);
        submarineGodrayTarget->bind();
        glClear(GL_COLOR_BUFFER_BIT);
        GLContext::Program* sg = programs[Program_SubmarineGodray];
        uni::use(sg);
        bindTexture(0, gbuffer->diffuse);
        uni::set1i(sg, "bwSampler", 0);
        uni::set2f(sg, "lightPos", subScreen);
        uni::set1f(sg, "DECAY", g_track_lg_decay);
        drawFullScreenQuad(quadVao);
        submarineGodrayTarget->unbind();
        glEnable(GL_DEPTH_TEST);
        passMark("submarine shafts");
    }

    glViewport(0, 0, cw, ch);
    glDisable(GL_DEPTH_TEST);
    out->bind();
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    GLContext::Program* comb = programs[Program_Combine];
    uni::use(comb);
    bindOutput(comb, 0, "color");
    uni::set1f(comb, "gradUniform", g_track_grad_mix);
    uni::set3f(comb, "gradBottom", Vec3f(g_track_grad_r, g_track_grad_g, g_track_grad_b));
    uni::set1i(comb, "terrainColorTex", 0);
    bindTexture(0, gbuffer->diffuse);
    uni::set1i(comb, "particleColorTex", 1);
    bindTexture(1, blurredParticleTex);
    uni::set1i(comb, "godrayBlurTex", 2);
    bindTexture(2, blurredGodrayTex);
    uni::set1i(comb, "useSubmarineGodray", plan.useSubmarineGodray);
    if (plan.useSubmarineGodray) {
        uni::set1i(comb, "submarineGodray", 3);
        bindTexture(3, submarineGodrayTarget->getTexture(0));
    }
    drawFullScreenQuad(quadVao);
    for (S32 u = 3; u >= 0; --u)
        bindTexture(u, 0);
    glUseProgram(0);
    passMark("combine");

    if (debugCurves)
        drawRibbonPaths(gl);

    out->unbind();
    glEnable(GL_DEPTH_TEST);
}

void TessellationTestScene::renderLightPass(Window& window, CameraControls& controls)
{
    (void)window;
    (void)controls;
    GLContext* gl = window.getGL();
    lightTarget->bind();
    glViewport(0, 0, width, height);
    Mat4f lightView, lightMatrix;
    getLightTransform(lightView, lightMatrix);

    GLContext::Program* tl = programs[Program_TessLight];
    uni::use(tl);
    if (tl)
        uploadKnobs(tl, knobs);
    uni::setMat4(tl, "toScreen", lightMatrix);
    uni::set1i(tl, "numInstancesX", numInstancesX);
    uni::set1f(tl, "sideHalfLength", sideHalfLength);

    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    bindOutput(tl, 0, "position");
    uni::use(programs[Program_StaticMeshLight]);
    bindOutput(programs[Program_StaticMeshLight], 0, "position");

    if (g_track_rr_alpha < 1.0f)
        renderMissileLight(gl, lightMatrix);

    const Mat4f C = getCityTransform();
    GLContext::Program* cl = programs[Program_CityLight];
    uni::use(cl);
    uni::setMat4(cl, "toScreen", lightMatrix * C);
    uni::setMat4(cl, "toWorld", C);
    glBindVertexArray(0);
    if (cl)
        drawMeshGeometry(gl, cityMesh, cl);
    releaseMeshAttributes(cl);
    passMark("light view city");

    const Mat4f S = getSubmarineTransform();
    GLContext::Program* sl = programs[Program_SubmarineLight];
    uni::use(sl);
    uni::setMat4(sl, "toScreen", lightMatrix * S);
    uni::setMat4(sl, "toWorld", S);
    glBindVertexArray(particleVao);
    glEnable(GL_VERTEX_PROGRAM_POINT_SIZE);
    glDrawArrays(GL_POINTS, 0, particleCount);
    glDisable(GL_VERTEX_PROGRAM_POINT_SIZE);
    glBindVertexArray(0);
    passMark("light view submarine");

    renderRibbonsLight(gl, lightMatrix);
    lightTarget->unbind();
}

void TessellationTestScene::setWaterUniforms(Window& window, CameraControls& controls)
{
    (void)window;
    (void)controls;
    GLContext::Program* p = programs[Program_TessTest];
    uni::use(p);
    const Mat4f P = Mat4f::perspective(camera->m_fov, camera->m_near, camera->m_far, camera->m_aspectRatio);
    const Mat4f V = camera->getWorldToCamera();
    uni::setMat4(p, "toCamera", V);
    uni::setMat4(p, "toScreen", P * V);
    uni::setMat4(p, "normalToCamera", V.inverted().transposed());
    if (p)
        uploadKnobs(p, knobs);
    uni::set1f(p, "time", (F32)g_timer.getElapsed());
}

void TessellationTestScene::renderGodrays(GLContext* gl, const Mat4f& VP, const Vec3f& lightColor,
                                          const Vec3f& seaColor, const Vec3f& lightPos, const Mat4f& lightMatrix,
                                          const Vec3f& lightDir, const Vec3f& camPos)
{
    (void)seaColor;
    godrayTarget->bind();
    glViewport(0, 0, width, height);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    GLContext::Program* p = programs[Program_GodrayRaymarch];
    uni::use(p);
    bindOutput(p, 0, "outColor");
    uni::set3f(p, "camPos", camPos);
    uni::set3f(p, "lightPos", lightPos);
    uni::set3f(p, "lightDir", lightDir);
    uni::setMat4(p, "toLightClip", lightMatrix);
    uni::set1i(p, "positionMap", 0);
    uni::set3f(p, "lightColor", lightColor);
    uni::setMat4(p, "toInvClip", VP.inverted());
    uni::set1i(p, "depthMap", 1);
    bindTexture(0, gbuffer->position);
    bindTexture(1, lightTarget->getTexture(0));
    drawFullScreenQuad(quadVao);
    bindTexture(1, 0);
    bindTexture(0, 0);
    godrayTarget->unbind();
    passMark("light shafts");
    blur->apply(gl, godrayColorTex, blurredGodrayTex, GodrayBlurPasses);
    passMark("shaft blur");
}

void TessellationTestScene::moveParticles(GLContext* gl)
{
    (void)gl;
    GLContext::Program* p = programs[Program_BokehUpdate];
    uni::use(p);
    uni::set1i(p, "numParticles", bokehCount);
    uni::set1f(p, "dtUniform", g_frameTime);
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, bokehVbo);
    glDispatchCompute((GLuint)((bokehCount + ComputeGroupSize - 1) / ComputeGroupSize), 1, 1);
    glMemoryBarrier(GL_ALL_BARRIER_BITS);
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, 0);
}

void TessellationTestScene::renderBokehParticles(GLContext* gl, const Mat4f& VP, const Vec3f& seaColor)
{
    (void)gl;
    GLContext::Program* p = programs[Program_BokehRender];
    uni::use(p);
    uni::setMat4(p, "toScreen", VP);
    uni::set1i(p, "bokehTexture", 0);
    uni::set3f(p, "seaColor", seaColor);
    uni::set1f(p, "screenScale", screenScale(height));
    bindTexture(0, bokehTex);
    glBindVertexArray(bokehVao);
    glEnable(GL_VERTEX_PROGRAM_POINT_SIZE);
    glEnable(GL_POINT_SPRITE);
    glDrawArrays(GL_POINTS, 0, bokehCount);
    glDisable(GL_VERTEX_PROGRAM_POINT_SIZE);
    glDisable(GL_POINT_SPRITE);
    glBindVertexArray(0);
    bindTexture(0, 0);
}

void TessellationTestScene::moveSubmarineParticles()
{
    GLContext::Program* p = programs[Program_SubmarineMove];
    uni::use(p);
    uni::set1i(p, "numParticles", particleCount);
    uni::set1f(p, "dtUniform", g_frameTime);
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, particleBuffer);
    glDispatchCompute((GLuint)((particleCount + ComputeGroupSize - 1) / ComputeGroupSize), 1, 1);
    glMemoryBarrier(GL_ALL_BARRIER_BITS);
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, 0);
}

void TessellationTestScene::renderSubmarine(GLContext* gl, const Mat4f& VP, const Vec3f& lightPos,
                                            const Vec3f& lightDir, const Vec3f& lightColor, const Vec3f& seaColor,
                                            const Vec3f& camPos)
{
    (void)gl;
    if (g_track_sub_expl > 0.0f)
        moveSubmarineParticles();
    const Mat4f S = getSubmarineTransform();
    GLContext::Program* p = programs[Program_Submarine];
    uni::use(p);
    bindGBufferOutputs(p);
    uni::setMat4(p, "toScreen", VP * S);
    uni::setMat4(p, "posToWorld", S);
    uni::setMat4(p, "normalToWorld", S.inverted().transposed());
    uni::set3f(p, "lightPos", lightPos);
    uni::set3f(p, "lightDirection", lightDir);
    uni::set3f(p, "cameraPosition", camPos);
    uni::set3f(p, "lightColor", lightColor);
    uni::set3f(p, "seaColor", seaColor);
    uni::set2f(p, "screenSize", Vec2f((F32)viewSize.x, (F32)viewSize.y));
    uni::set1f(p, "pixelScale", 0.5f * (F32)viewSize.y / std::tan(camera->m_fov * 0.5f * 3.14159265f / 180.0f));
    uni::set1f(p, "particleArea", submarineParticleArea);

    // Smoothing and program point size are this draw's alone: the passes after it (and the
    // frame's bloom and tone mapper) expect both off.
    GLboolean smooth = glIsEnabled(GL_POINT_SMOOTH);
    GLboolean programSize = glIsEnabled(GL_VERTEX_PROGRAM_POINT_SIZE);
    glEnable(GL_POINT_SMOOTH);
    glEnable(GL_VERTEX_PROGRAM_POINT_SIZE);
    MeshParticleSet set;
    set.particleCount = particleCount;
    set.particleVao = particleVao;
    set.particleBuffer = particleBuffer;
    set.materialBuffer = materialBuffer;
    set.textureHandles = textureHandles;
    // The shader reads each particle's rest position from the records on binding 1.
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 1, particleBuffer);
    drawParticlesWithMaterials(set, p);
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 1, 0);
    if (!smooth)
        glDisable(GL_POINT_SMOOTH);
    if (!programSize)
        glDisable(GL_VERTEX_PROGRAM_POINT_SIZE);
}

void TessellationTestScene::renderRibbons(GLContext* gl, const Mat4f& VP, const Vec3f& lightPos,
                                          const Vec3f& lightDir, const Vec3f& lightColor, const Vec3f& seaColor,
                                          const Vec3f& camPos)
{
    (void)gl;
    GLContext::Program* p = programs[Program_Ribbon];
    uni::use(p);
    bindGBufferOutputs(p);
    uni::setMat4(p, "toScreen", VP);
    uni::setMat4(p, "posToWorld", Mat4f());
    uni::setMat4(p, "normalToWorld", Mat4f());
    uni::set3f(p, "lightPos", lightPos);
    uni::set3f(p, "lightDirection", lightDir);
    uni::set3f(p, "cameraPosition", camPos);
    uni::set3f(p, "lightColor", lightColor);
    uni::set3f(p, "seaColor", seaColor);
    // The tubes are closed round their length: their inner faces never show, and culling
    // them halves the fill of a tube that passes close to the camera.
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    for (size_t k = 0; k < ribbonVaos.size(); ++k) {
        RingRange r = ribbonRingRange(g_track_ribbon_start, g_track_ribbon_end, starPointCount, ribbonSamples[k]);
        glBindVertexArray(ribbonVaos[k]);
        glFrontFace(ribbonFrontFaces[k]);
        uni::set1f(p, "lastIndex", r.lastIndex);
        glDrawElements(GL_TRIANGLES, r.indexCount, GL_UNSIGNED_INT, (const void*)(uintptr_t)(4 * (size_t)r.firstIndex));
    }
    glBindVertexArray(0);
    glFrontFace(GL_CCW);
    glDisable(GL_CULL_FACE);
}

void TessellationTestScene::renderRibbonsLight(GLContext* gl, const Mat4f& lightMatrix)
{
    (void)gl;
    GLContext::Program* p = programs[Program_RibbonLight];
    uni::use(p);
    uni::setMat4(p, "toScreen", lightMatrix);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    for (size_t k = 0; k < ribbonVaos.size(); ++k) {
        RingRange r = ribbonRingRange(g_track_ribbon_start, g_track_ribbon_end, starPointCount, ribbonSamples[k]);
        glBindVertexArray(ribbonVaos[k]);
        glFrontFace(ribbonFrontFaces[k]);
        glDrawElements(GL_TRIANGLES, r.indexCount, GL_UNSIGNED_INT, (const void*)(uintptr_t)(4 * (size_t)r.firstIndex));
    }
    glBindVertexArray(0);
    glFrontFace(GL_CCW);
    glDisable(GL_CULL_FACE);
}

void TessellationTestScene::renderMissile(GLContext* gl, const Mat4f& VP, const Vec3f& lightColor,
                                          const Vec3f& seaColor, const Vec3f& lightPos, const Vec3f& lightDir,
                                          const Vec3f& camPos)
{
    (void)gl;
    GLContext::Program* p = programs[Program_Missile];
    uni::use(p);
    bindGBufferOutputs(p);
    bindTexture(0, missileTex);
    uni::set1i(p, "diffuseTex", 0);
    uni::set4f(p, "specularColor", missileSpecular);
    uni::set3f(p, "lightColor", lightColor);
    uni::set3f(p, "seaColor", seaColor);
    uni::set3f(p, "lightPos", lightPos);
    uni::set3f(p, "lightDir", lightDir);
    uni::set3f(p, "cameraPosition", camPos);
    const Mat4f M = missileModelMatrix(ribbonCurves.empty() ? Curve() : ribbonCurves[0], g_track_ribbon_end);
    uni::setMat4(p, "toScreen", VP * M);
    uni::setMat4(p, "toWorld", M);
    uni::setMat4(p, "normalToWorld", M.inverted().transposed());
    glBindVertexArray(missileVao);
    glDrawArrays(GL_TRIANGLES, 0, missileDrawCount(g_track_rocket_triangles, missileVertexCount));
    glBindVertexArray(0);
    glBindTexture(GL_TEXTURE_2D, 0);
}

void TessellationTestScene::renderMissileLight(GLContext* gl, const Mat4f& lightMatrix)
{
    (void)gl;
    GLContext::Program* p = programs[Program_MissileLight];
    uni::use(p);
    bindOutput(p, 0, "position");
    const Mat4f M = missileModelMatrix(ribbonCurves.empty() ? Curve() : ribbonCurves[0], g_track_ribbon_end);
    uni::setMat4(p, "toScreen", lightMatrix * M);
    uni::setMat4(p, "toWorld", M);
    glBindVertexArray(missileVao);
    glDrawArrays(GL_TRIANGLES, 0, missileDrawCount(g_track_rocket_triangles, missileVertexCount));
    glBindVertexArray(0);
}

void TessellationTestScene::renderCityLogo(GLContext* gl, const Mat4f& VP, const Vec3f& lightPos,
                                           const Vec3f& lightDir, const Vec3f& lightColor, const Vec3f& seaColor,
                                           const Vec3f& camPos)
{
    const Vec4f& k6 = knobs[5];
    const Mat4f L = Mat4f::translate(Vec3f(k6.x + 3899.0f, k6.y + 5751.0f, k6.z + 1117.0f)) *
                    Mat4f::scale(Vec3f(40.0f)) * rotationY(2.24f);
    GLContext::Program* p = programs[Program_CityLogo];
    uni::use(p);
    uni::setMat4(p, "toWorld", L);
    uni::setMat4(p, "normalToWorld", L.inverted().transposed());
    uni::setMat4(p, "toScreen", VP * L);
    uni::set3f(p, "seaColor", seaColor);
    uni::set3f(p, "lightColor", lightColor);
    uni::set3f(p, "lightDirection", lightDir);
    uni::set3f(p, "lightPosition", lightPos);
    uni::set3f(p, "cameraPosition", camPos);
    glBindVertexArray(0);
    if (p)
        drawMeshWithMaterials(gl, logoMeshes[0], p);
    releaseMeshAttributes(p);
}

void TessellationTestScene::renderLensFlares(GLContext* gl, const Mat4f& VP)
{
    (void)gl;
    GLContext::Program* p = programs[Program_LensFlare];
    uni::use(p);
    bindTexture(0, sparkleTex);
    uni::setMat4(p, "toScreen", VP);
    uni::set1i(p, "flareTex", 0);
    uni::set1f(p, "screenScale", screenScale(height));
    Vec4f points[4];
    for (S32 i = 0; i < 4; ++i) {
        points[i] = Vec4f(0.0f, 0.0f, 0.0f, 1.0f);
        if (i >= (S32)ribbonCurves.size() || ribbonCurves[i].size() < 2)
            continue;
        const Curve& c = ribbonCurves[i];
        F32 h = g_track_ribbon_end + 1.0f;
        S32 e = truncToInt(h);
        F32 f = std::min(std::max(fractionOf(h), 0.0f), 1.0f);
        S32 j = std::min(std::max(e, 1), (S32)c.size() - 1);
        points[i] = Vec4f(c[j - 1].V * (1.0f - f) + c[j].V * f, 1.0f);
    }
    glBindVertexArray(flareVao);
    glBindBuffer(GL_ARRAY_BUFFER, flareVbo);
    glBufferData(GL_ARRAY_BUFFER, sizeof(points), points, GL_DYNAMIC_DRAW);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE_MINUS_DST_COLOR, GL_ONE);
    glEnable(GL_POINT_SPRITE);
    glEnable(GL_VERTEX_PROGRAM_POINT_SIZE);
    glDrawArrays(GL_POINTS, 0, 4);
    glDisable(GL_POINT_SPRITE);
    glDisable(GL_VERTEX_PROGRAM_POINT_SIZE);
    glDisable(GL_BLEND);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindVertexArray(0);
    glBindTexture(GL_TEXTURE_2D, 0);
}

// ---- Editing, picking, saving ----

bool TessellationTestScene::pickIsValid() const
{
    return pickedPath >= 0 && pickedPath < (S32)ribbonPaths.size() && pickedPoint >= 0 &&
           pickedPoint < (S32)ribbonPaths[pickedPath].size();
}

bool TessellationTestScene::popPathPoint()
{
    if (pathIndex < 0 || pathIndex >= (S32)ribbonPaths.size())
        return false;
    std::vector<Vec3f>& path = ribbonPaths[pathIndex];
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
    for (size_t i = 0; i < ribbonPaths.size(); ++i)
        writePointFile("assets/particle_city/cam_path_water_" + std::to_string(i + 1) + ".txt", ribbonPaths[i]);
}

void TessellationTestScene::drawRibbonPaths(GLContext* gl)
{
    (void)gl;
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
        path[pickedPoint] = pickedBase + Vec3f(k6.x, k6.y, k6.z);
        if (path.size() >= MinPathPoints)
            ribbonCurves[pickedPath] = evalCatmullRomspline(path, EditSteps, false, 0.0f, 0.0f);
    }

    // Both stacks and the mode are put back as they were: the tab bar and the next scenes
    // draw with the fixed-function matrices too.
    GLint mode = GL_MODELVIEW;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    glUseProgram(0);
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
    glBegin(GL_POINTS);
    for (const std::vector<Vec3f>& path : ribbonPaths)
        for (const Vec3f& p : path)
            glVertex3f(p.x, p.y, p.z);
    glEnd();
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
    pickRibbonPoint(mouse, viewSize);
}

void TessellationTestScene::pickRibbonPoint(Vec2i mouse, Vec2i windowSize)
{
    const Vec4f k6 = knobs[5];
    if (pickIsValid())
        ribbonPaths[pickedPath][pickedPoint] = pickedBase + Vec3f(k6.x, k6.y, k6.z);
    pickedPath = pickedPoint = -1;
    knobs[5] = Vec4f(0.0f);
    if (windowSize.x <= 0 || windowSize.y <= 0)
        return;

    const Mat4f M = (Mat4f::perspective(camera->m_fov, camera->m_near, camera->m_far, camera->m_aspectRatio) *
                     camera->getWorldToCamera())
                        .inverted();
    Vec2f ndc((F32)mouse.x / (F32)windowSize.x * 2.0f - 1.0f, 1.0f - (F32)mouse.y / (F32)windowSize.y * 2.0f);
    Vec4f o4 = M * Vec4f(ndc.x, ndc.y, 0.0f, 1.0f);
    Vec4f e4 = M * Vec4f(ndc.x, ndc.y, 1.0f, 1.0f);
    if (o4.w == 0.0f || e4.w == 0.0f)
        return;
    Vec3f o = o4.getXYZ() * (1.0f / o4.w);
    Vec3f e = e4.getXYZ() * (1.0f / e4.w);
    S32 path, point;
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
        buildPrograms(window.getGL());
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
        if (debugCurves)
            for (size_t i = 0; i < ribbonPaths.size(); ++i)
                if (ribbonPaths[i].size() >= MinPathPoints)
                    ribbonCurves[i] = evalCatmullRomspline(ribbonPaths[i], EditSteps, false, 0.0f, 0.0f);
        break;
    case ActionCode_SavePaths:
        saveRibbonPaths();
        break;
    case ActionCode_PickPoint:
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
    removeControls(window, controls);
    addKnobSliders(controls, knobs, knobRanges(KnobClass_TessellationTestScene));
    controls.beginSliderStack();
    controls.addSlider(&pathIndex, 0, (S32)ribbonPaths.size() - 1, false, "", "", "curve id = %d");
    controls.endSliderStack();
    controls.beginSliderStack();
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
