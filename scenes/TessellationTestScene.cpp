/*
 * Builds the GL resources of the underwater tessellation scene: shader programs, render targets on
 * textures from the pool, a random bokeh point field, ribbons swept from a star profile along
 * Catmull-Rom paths, the missile as a height-sorted triangle list, the city and logo meshes, the
 * submarine as surface particles with a baked colour, and the camera paths. prefetchAssets queues
 * slow reads and derived data under keys. The constructor later takes them back by those keys and
 * rebuilds the bokeh field itself when its prefetch is missing or the wrong size. The free
 * functions near the top are plain maths that the constructor's steps rely on.
 */
#include "scenes/TessellationTestScene.hpp"
#include "platform/Prefetch.hpp"
#include "runtime/Globals.hpp"
#include "runtime/Uniforms.hpp"
#include "scenes/TessellationTestSceneInternal.hpp"
#include "toolkit/compute/LdSamples.hpp"
#include "toolkit/compute/MeshParticles.hpp"
#include "toolkit/geometry/MeshData.hpp"
#include "toolkit/geometry/PointFile.hpp"
#include "toolkit/render/BufferTexture.hpp"
#include "toolkit/render/FullScreenQuad.hpp"
#include "toolkit/render/GaussianBlur.hpp"
#include "toolkit/render/ScreenScale.hpp"
#include "toolkit/render/ProgramTable.hpp"
#include "toolkit/render/RenderTarget.hpp"
#include "toolkit/render/RequiredAssets.hpp"
#include "toolkit/render/TexturePool.hpp"
#include <algorithm>

namespace FW {

namespace {

const char* const SparklePath = "assets/sparkle.png";
const char* const BokehPath = "assets/bokeh.png";
const char* const StarCurvePath = "assets/star_curve.txt";
const char* const MissilePath = "assets/AVMT300/AVMT300sub.obj";
const char* const CityPath = "assets/city/Scifi downtown city.obj";
const char* const SubmarinePath = "assets/Submarine/submarine.obj";
const char* const LogoPaths[2] = {"assets/city_logos/tevro.obj", "assets/city_logos/pelun.obj"};

// Four ribbons, read from assets/ribbon_path_1.txt through assets/ribbon_path_4.txt.
const S32 RibbonCount = 4;
// Camera paths, read by loadCameraPaths from cam_path_water_1.txt through cam_path_water_3.txt.
const S32 CameraPathCount = 3;
// Spline samples along each ribbon path. StarSteps is the sample count of the star cross-section,
// whose points StarScale multiplies by eight before the spline.
const U32 RibbonSteps = 240;
const U32 StarSteps = 20;
const F32 StarScale = 8.0f;
// Size of the bokeh field; createGeometryBuffers discards a prefetched field of any other size.
const S32 BokehCount = 240000;
// Per-triangle emission count for the submarine's surface particles.
const S32 SubmarineParticlesPerTriangle = 100;

// The shadow filter's four sets of 3 x 3 offsets, spread over [-6, 6] texels.
const U32 LdSampleGrid = 3;
// Scale 12 from offset -6 spans -6 to 6 texels.
const F32 LdSampleScale = 12.0f;
const F32 LdSampleOffset = -6.0f;

// Every mesh of the scene has to have something to draw: one without stops the program at
// its loading, with this.
const char* const NoTriangles = "it has no triangles";

// Each submesh's diffuse, normal and specular maps become GL textures now, once.
void makeMeshResident(MeshBase* mesh)
{
    // Hands the vertex buffer over to GL ownership before the submesh textures are created.
    mesh->getVBO().setOwner(Buffer::GL);
    for (int s = 0; s < mesh->numSubmeshes(); ++s) {
        const MeshBase::Material& m = mesh->material(s);
        m.textures[MeshBase::TextureType_Diffuse].getGLTexture(ImageFormat_Own, true);
        m.textures[MeshBase::TextureType_Normal].getGLTexture(ImageFormat_Own, true);
        m.textures[MeshBase::TextureType_Specular].getGLTexture(ImageFormat_Own, true);
    }
}

// The sampled ribbon vertex: position and u, normal and v.
struct RibbonVertex {
    // Two vec4 per vertex pack tightly into 32 bytes, matching the two attribute pointers below;
    // the missile's buffer uses the same layout.
    Vec4f posU;
    Vec4f normalV;
};
static_assert(sizeof(RibbonVertex) == 32, "ribbonVertex is two vec4");

// Attribute 0 reads posU at offset 0 and attribute 1 reads normalV at offset 16, both with a
// 32-byte stride. The target VAO and its vertex buffer must be bound when this is called.
void setRibbonVertexAttributes()
{
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, sizeof(RibbonVertex), (const void*)0);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, sizeof(RibbonVertex), (const void*)16);
}

} // namespace

// ---- Pure maths ----

std::vector<Vec4f> makeBokehField(S32 count, U32 seed)
{
    Random rnd;
    // Resetting to the seed gives the prefetched field and the fallback in createGeometryBuffers
    // the same points.
    rnd.reset(seed);
    // Each U32 in [0, 2^32) is scaled so that x and z cover about [-8000, 8000) and y about [20,
    // 13000); w is fixed at 200.
    const F32 c1 = 16000.0f / 4294967296.0f;
    const F32 c2 = 12980.0f / 4294967296.0f;
    // A negative count gives an empty field rather than a huge allocation.
    std::vector<Vec4f> field((size_t)std::max(count, 0));
    for (Vec4f& p : field) {
        F32 a = (F32)rnd.getU32();
        F32 b = (F32)rnd.getU32();
        F32 c = (F32)rnd.getU32();
        p = Vec4f(a * c1 - 8000.0f, b * c2 + 20.0f, c * c1 - 8000.0f, 200.0f);
    }
    return field;
}

// Read right to left: move the box centre to the origin, turn a quarter turn about Y, then push 13
// units along -Z. A box from (0,0,0) to (2,4,6) first shifts by (-1,-2,-3).
Mat4f missileMeshTransform(const Vec3f& lo, const Vec3f& hi)
{
    Vec3f c = (lo + hi) * 0.5f;
    return Mat4f::translate(Vec3f(0.0f, 0.0f, -13.0f)) * rotationY(1.5707964f) * Mat4f::translate(-c);
}

// Orders triangles from highest to lowest by the sum of their corner z values, which ranks them as
// their centroids would; std::sort is not stable, so equal heights end up in any order.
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

// Picks the front-face winding of a swept tube from its first ring-to-ring strip of
// 2·(pointsPerRing − 1) triangles, for example 38 for a 20-point ring. Each triangle's geometric
// normal is dotted with the sum of its vertex normals, and a non-negative total means
// counter-clockwise faces the normals' side. With fewer than two points per ring, or no triangles,
// the total stays zero and the result is GL_CCW.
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

// Projects each negated normal onto the direction from the profile's centroid to its point; a
// negative sum means -N mostly points toward the centre. An empty profile counts as outward.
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

namespace {

// Index 0 maps to assets/ribbon_path_1.txt, because the file numbers start at one.
std::string ribbonPathFile(S32 i) { return "assets/ribbon_path_" + std::to_string(i + 1) + ".txt"; }
// These keys tie each prefetched sweep to its ribbon when createRibbons takes it.
std::string ribbonSweepKey(S32 i) { return "water ribbon " + std::to_string(i); }
const char* const BokehFieldKey = "water bokeh field";

} // namespace

// Builds the star profile with StarSteps samples and StarScale scaling, the same as createRibbons
// builds from the point file.
bool readStarProfile(Curve& out) { return readCatmullRomCurve(StarCurvePath, StarSteps, StarScale, out); }

// Queues work whose results the constructor takes back by key. The lambda copies i, so each queued
// sweep reads its own path file, and it reports success only when both the profile and the path
// were read.
void TessellationTestScene::prefetchAssets()
{
    prefetchImage(SparklePath);
    for (S32 i = 0; i < RibbonCount; ++i)
        prefetchSweep(ribbonSweepKey(i), [i](Curve& profile, Curve& path) {
            return readStarProfile(profile) && readCatmullRomCurve(ribbonPathFile(i), RibbonSteps, 1.0f, path);
        });
    // The bokeh field is built here under BokehFieldKey, for createGeometryBuffers to take.
    prefetch<std::vector<Vec4f>>(BokehFieldKey, [] { return makeBokehField(BokehCount, BokehSeed); });
    prefetchImage(BokehPath);
    for (const char* path : {MissilePath, CityPath, SubmarinePath, LogoPaths[0], LogoPaths[1]})
        prefetchMesh(path);
}

// Programs come first, then targets and textures, geometry, ribbons, meshes, the submarine
// particles and the camera paths. The submarine's albedo bake reads particle buffers that
// loadSubmarine creates just before it. Every pointer and GL name starts at null or zero.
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
      particleAlbedoBuffer(0),
      starPointCount(0),
      starRadius(0.0f),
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
    // Every knob starts at zero, and knobs[1].x is set to 0.6 once the geometry buffers exist.
    for (Vec4f& k : knobs)
        k = Vec4f(0.0f);
    buildPrograms(gl);

    gbuffer = new GBuffer(width, height);
    // lightTarget gets a depth texture of its own, while the particle and godray targets share the
    // G-buffer's depth and so test against what was drawn into it.
    GLuint depth = g_texturePool->acquire({GL_DEPTH_COMPONENT32F, width, height, GL_DEPTH_COMPONENT, GL_FLOAT})->glTexture;
    lightTarget = new RenderTarget(depth);
    particleTarget = new RenderTarget(gbuffer->depth);
    godrayTarget = new RenderTarget(gbuffer->depth);
    blur = new GaussianBlur(gl, Vec2i(width, height));
    blur->spread = sceneScale(width);

    const TextureDesc colorDesc = {GL_RGBA32F, width, height, GL_RGBA, GL_FLOAT};
    GLuint lightTex = g_texturePool->acquire(colorDesc)->glTexture;
    GLuint particleTex = g_texturePool->acquire(colorDesc)->glTexture;
    godrayColorTex = g_texturePool->acquire(colorDesc)->glTexture;
    blurredGodrayTex = g_texturePool->acquire(colorDesc)->glTexture;
    blurredParticleTex = g_texturePool->acquire(colorDesc)->glTexture;

    // The submarine's godray target shares lightTarget's depth texture and gets its own colour
    // texture from the pool.
    submarineGodrayTarget = new RenderTarget(depth);
    submarineGodrayTarget->addColorAttachment(0, g_texturePool->acquire(colorDesc)->glTexture);

    // Repeat wrapping is set on five of the float colour textures; the submarine's godray colour
    // texture is not among them.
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
    sparkleTex = loadTextureOrExit(SparklePath);
    createRibbons();
    bokehTex = loadTextureOrExit(BokehPath);
    loadMissile();

    cityMesh = loadMeshOrExit(CityPath, "mesh", NoTriangles);
    makeMeshResident(cityMesh);

    loadSubmarine(gl);
    loadCameraPaths();

    for (S32 i = 0; i < 2; ++i) {
        logoMeshes[i] = loadMeshOrExit(LogoPaths[i], "mesh", NoTriangles);
        makeMeshResident(logoMeshes[i]);
    }
}

// Frees the objects made with new, the albedo buffer and the three buffer textures.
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
    glDeleteBuffers(1, &particleAlbedoBuffer);
    releaseBufferTexture(ribbonTexture);
    releaseBufferTexture(submarineRecordTexture);
    releaseBufferTexture(submarineAlbedoTexture);
    delete logoMeshes[0];
    delete logoMeshes[1];
}

void TessellationTestScene::buildPrograms(GLContext* gl)
{
    const ShaderFiles decl = {"shaders/raymarch/decl.glsl", "shaders/raymarch/noise.glsl",
                              "shaders/raymarch/knobs.glsl"};
    // Copies decl and appends the stage's own file, so that stage compiles decl.glsl, noise.glsl,
    // knobs.glsl and then its own file, in that order.
    auto withDecl = [&](const std::string& file) {
        ShaderFiles files = decl;
        files.push_back(file);
        return files;
    };
    const std::string t = "shaders/tessellation/";
    const std::string disp = "shaders/common/display_vertex.glsl";
    const std::string thinning = "shaders/common/grid_thinning.glsl";
    const std::string ribbon = "shaders/common/ribbon_vertex.glsl";
    const std::string records = "shaders/common/particle_records.glsl";
    const std::string mesh = "shaders/common/static_mesh_vertex.glsl";
    const std::string meshLight = "shaders/common/static_mesh_light_vertex.glsl";
    const std::string lightDistance = "shaders/common/light_distance.glsl";
    const std::string patches = "shaders/common/patch_grid.glsl";
    typedef ProgramRow R;
    // One row per program slot, Program_Count in all. Each row names its slot, its program name
    // and its stage files, and loadPrograms then builds them from this table.
    const auto table = programTable<Program_Count>(
        R::tessellation(programs[Program_TessTest], name, {patches, t + "simple_vertex.glsl"}, {t + "simple_tess_control.glsl"},
                        withDecl(t + "simple_tess_eval.glsl"), withDecl(t + "simple_fragment.glsl")),
        R::tessellation(programs[Program_WaterSurface], "water_surface_render_tess", {patches, t + "water_vertex.glsl"},
                        {t + "water_tess_control.glsl"}, {t + "water_tess_eval.glsl"}, {t + "water_fragment.glsl"}),
        R::vertexFragment(programs[Program_Display], "tessDisplayProgram", {disp},
                          {"shaders/common/display_fragment.glsl"}),
        R::vertexFragment(programs[Program_GodrayBlur], "godray_blur_name_tess", {disp}, {t + "godray_blur_frag.glsl"}),
        R::vertexFragment(programs[Program_GodrayRaymarch], "godray_raymarch_tess", {disp},
                          {t + "godray_raymarch_fragment.glsl"}),
        R::tessellation(programs[Program_TessLight], "tessLightRender", {patches, t + "light_vertex.glsl"},
                        {t + "light_tess_control.glsl"}, withDecl(t + "light_tess_eval.glsl"),
                        {lightDistance, t + "light_fragment.glsl"}),
        R::vertexFragment(programs[Program_Combine], "tessCombine", {t + "combine_vertex.glsl"},
                          {t + "combine_fragment.glsl"}),
        R::vertexFragment(programs[Program_StaticMesh], "tessStaticMeshRender", {mesh, t + "mesh_render_vertex.glsl"},
                          {t + "mesh_render_fragment.glsl"}),
        R::vertexFragment(programs[Program_StaticMeshLight], "tessStaticMeshLightRender",
                          {meshLight, t + "mesh_render_light_vertex.glsl"}, {lightDistance, t + "mesh_render_light_fragment.glsl"}),
        R::vertexFragment(programs[Program_CurveNoTess], "renderCurveNoTessProgram",
                          {"shaders/curve_render/catmull_rom_vertex_no_tess.glsl"},
                          {"shaders/curve_render/catmull_rom_frag_no_tess.glsl"}),
        R::vertexFragment(programs[Program_Missile], "missileProgram", {"shaders/missile/missile_vertex.glsl"},
                          {"shaders/missile/missile_fragment.glsl"}),
        R::vertexFragment(programs[Program_MissileLight], "mMissileLightProgramName",
                          {"shaders/missile/missile_light_vertex.glsl"},
                          {lightDistance, "shaders/missile/missile_light_fragment.glsl"}),
        R::vertexFragment(programs[Program_CityLight], "mCityLightProgramName",
                          {meshLight, "shaders/city_mesh/city_light_vertex.glsl"},
                          {lightDistance, "shaders/city_mesh/city_light_fragment.glsl"}),
        R::vertexFragment(programs[Program_City], "mCityProgramName", {mesh, "shaders/city_mesh/city_vertex.glsl"},
                          {"shaders/city_mesh/city_fragment.glsl"}),
        R::vertexFragment(programs[Program_CityLogo], "mCityAuthorLogoProgramName",
                          {mesh, "shaders/city_mesh/city_logo_vert.glsl"}, {"shaders/city_mesh/city_logo_frag.glsl"}),
        R::vertexFragment(programs[Program_BokehRender], "underwater_particle_render",
                          {"shaders/underwater/render_vert.glsl"}, {"shaders/underwater/render_frag.glsl"}),
        R::compute(programs[Program_BokehUpdate], "underwater_particle_update", {"shaders/underwater/update_cs.glsl"}),
        R::vertexFragment(programs[Program_Submarine], "render_submarine", {"shaders/submarine/render_vert.glsl"},
                          {"shaders/submarine/render_frag.glsl"}),
        R::vertexFragment(programs[Program_SubmarineLight], "render_light_submarine",
                          {"shaders/submarine/render_light_vert.glsl"}, {lightDistance, "shaders/submarine/render_light_frag.glsl"}),
        R::compute(programs[Program_SubmarineMove], "submarine_sdf_move", {records, "shaders/submarine/sdf_move.glsl"}),
        R::vertexFragment(programs[Program_Ribbon], "underwater_mesh_curve_render",
                          {thinning, ribbon, "shaders/mesh_curves/mesh_curve_vert.glsl"},
                          {"shaders/mesh_curves/mesh_curve_frag.glsl"}),
        R::vertexFragment(programs[Program_RibbonLight], "underwater_mesh_curve_render_light",
                          {thinning, ribbon, "shaders/mesh_curves/mesh_curve_light_vert.glsl"},
                          {lightDistance, "shaders/mesh_curves/mesh_curve_light_frag.glsl"}),
        R::vertexFragment(programs[Program_SubmarineGodray], "submarine_godray_city_scene", {disp},
                          {"shaders/submarine/godray_blur_frag.glsl"}),
        R::vertexFragment(programs[Program_LensFlare], "billboard_lens_city",
                          {"shaders/curve_render/billboard_lens_vert.glsl"},
                          {"shaders/curve_render/billboard_lens_frag.glsl"}));

    loadPrograms(gl, table);
    // One table, fresh scrambles with every build, for the three programs that filter their
    // shadow lookups with it.
    std::vector<Vec2f> samples = makeLdSampleTable(LdSampleGrid, LdSampleScale, LdSampleOffset);
    // Sent after loadPrograms, with each program made current first, because a plain uniform call
    // sets the uniform of the program in use.
    for (S32 slot : {Program_TessTest, Program_StaticMesh, Program_City}) {
        programs[slot].program->use();
        sendUniform2fv(programs[slot].program, "ldSamples", (S32)samples.size(), samples.data());
    }
    glUseProgram(0);
    gl->checkErrors();
}

void TessellationTestScene::createGeometryBuffers()
{
    createFullScreenQuad(quadVao, quadVbo);

    bokehCount = BokehCount;
    {
        std::vector<Vec4f> field;
        // Computes the field here when the prefetch is absent or its size differs, so the buffer
        // always holds exactly bokehCount points.
        if (!takePrefetched(BokehFieldKey, field) || (S32)field.size() != bokehCount)
            field = makeBokehField(bokehCount, BokehSeed);
        glGenVertexArrays(1, &bokehVao);
        glBindVertexArray(bokehVao);
        glGenBuffers(1, &bokehVbo);
        glBindBuffer(GL_ARRAY_BUFFER, bokehVbo);
        glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)(field.size() * sizeof(Vec4f)), field.data(), GL_STATIC_DRAW);
        glEnableVertexAttribArray(0);
        // Stride 0 reads tightly packed vec4 positions on attribute 0.
        glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 0, nullptr);
    }

    glGenVertexArrays(1, &flareVao);
    glBindVertexArray(flareVao);
    glGenBuffers(1, &flareVbo);
    glBindBuffer(GL_ARRAY_BUFFER, flareVbo);
    // Space for four vec4 with no contents yet; attribute 0 reads them tightly packed.
    glBufferData(GL_ARRAY_BUFFER, 4 * sizeof(Vec4f), nullptr, GL_DYNAMIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 0, nullptr);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindVertexArray(0);
}

void TessellationTestScene::readPointFile(const std::string& path, std::vector<Vec3f>& points, size_t minPoints)
{
    // Ends the program with a message when the file yields fewer than minPoints points.
    FW::readPointFile(path, points);
    if (points.size() < minPoints)
        exitWithMessage("Could not load the point file \"%s\": it needs at least %d points, it has %d\n", path.c_str(),
                        (int)minPoints, (int)points.size());
}

void TessellationTestScene::createRibbons()
{
    ribbonPaths.assign(RibbonCount, std::vector<Vec3f>());
    ribbonCurves.assign(RibbonCount, Curve());
    for (S32 i = 0; i < RibbonCount; ++i) {
        readPointFile(ribbonPathFile(i), ribbonPaths[i]);
        // Each path is sampled as a Catmull-Rom spline at RibbonSteps steps, and the size of the
        // result later becomes that ribbon's ribbonSamples.
        ribbonCurves[i] = evalCatmullRomspline(ribbonPaths[i], RibbonSteps, false, 0.0f, 0.0f);
    }

    std::vector<Vec3f> star;
    readPointFile(StarCurvePath, star);
    // The points are scaled before the spline, so starRadius, measured on the sampled profile, is
    // in scaled units.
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
    ribbonDeviations.assign(n, std::vector<std::vector<F32>>());
    starRadius = 0.0f;
    // Largest distance of any profile point from the profile's origin.
    for (const CurvePoint& p : starProfile)
        starRadius = std::max(starRadius, p.V.length());
    sectionDeviations = ribbonSectionDeviations(starProfile);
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
        // Decided after the normal flip, since outwardWinding compares the winding against the
        // normals.
        ribbonFrontFaces[k] = outwardWinding(m, starPointCount);
        ribbonSamples[k] = (S32)ribbonCurves[k].size();
        ribbonDeviations[k].resize(RibbonStrideCount);
        // One deviation per stride for this ribbon, measured on the swept positions with
        // starPointCount points per ring.
        for (S32 i = 0; i < RibbonStrideCount; ++i)
            ribbonDeviations[k][i] = ribbonStrideDeviation(m.positions, starPointCount, RibbonStrides[i]);
        std::vector<RibbonVertex> verts(m.positions.size());
        for (size_t v = 0; v < verts.size(); ++v) {
            // Vertices past the end of the texture coordinates get a zero UV.
            Vec2f uv = v < m.texCoords.size() ? m.texCoords[v] : Vec2f(0.0f);
            verts[v].posU = Vec4f(m.positions[v], uv.x);
            verts[v].normalV = Vec4f(m.normals[v], uv.y);
        }
        glBindVertexArray(ribbonVaos[k]);
        // The index-buffer binding is stored in the VAO while it is bound. The element binding is
        // reset only at the end, after the last VAO is unbound, so the reset never detaches a
        // ribbon's indices.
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
    missileMesh = loadMeshOrExit(MissilePath, "mesh", NoTriangles);
    // Only submesh 0 becomes the missile's draw buffer, so it must have triangles even when other
    // groups do.
    if (missileMesh->numSubmeshes() < 1 || missileMesh->indices(0).empty())
        stopLoading("mesh", MissilePath, "its first material group has no triangles");

    Vec3f lo, hi;
    missileMesh->getBBox(lo, hi);
    // The mesh is transformed in place before positions are read, so the sort and the buffer use
    // the moved coordinates.
    missileMesh->xform(missileMeshTransform(lo, hi));

    std::vector<Vec3f> positions((size_t)missileMesh->numVertices());
    for (int v = 0; v < missileMesh->numVertices(); ++v)
        positions[v] = missileMesh->getPosition(v);
    // A copy of the first group's triangles, sorted so the highest are written first.
    std::vector<Vec3i> tris = missileMesh->indices(0);
    sortTrianglesByHeight(tris, positions);

    std::vector<RibbonVertex> verts;
    verts.reserve(tris.size() * 3);
    // Expanded to a plain triangle list: every corner is copied, so missileVertexCount is three
    // times the triangle count and no index buffer is needed.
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
    // Specular colour with glossiness in w, taken from the first material.
    missileSpecular = Vec4f(mat.specular, mat.glossiness);
}

void TessellationTestScene::loadSubmarine(GLContext* gl)
{
    submarineMesh = loadMeshOrExit(SubmarinePath, "mesh", NoTriangles);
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

    glGenBuffers(1, &particleAlbedoBuffer);
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, particleAlbedoBuffer);
    // Sixteen bytes per particle, with room for at least one record so the buffer is never sized
    // zero.
    glBufferData(GL_SHADER_STORAGE_BUFFER, (GLsizeiptr)std::max(particleCount, 1) * 16, nullptr, GL_STATIC_DRAW);
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, 0);
    // The bake runs right after the buffers exist, since it reads the particle buffer and writes
    // this one.
    bakeSubmarineAlbedo(gl);
}

void TessellationTestScene::bakeSubmarineAlbedo(GLContext* gl)
{
    // A particle keeps its material and its place in the texture as it drifts, so its colour
    // is read once here rather than by the draw at every point of every frame, where choosing
    // the texture by constant index made every point read all four, in a vertex stage that
    // runs on one thread. The shader reload bakes it again, so an edit of the shader shows.
    const ShaderFiles albedo = {"shaders/common/particle_records.glsl", "shaders/submarine/albedo.glsl"};
    GLContext::Program* p = loadComputeProgram(gl, albedo, "submarine_albedo");
    // Nothing is baked when the program fails to build or the albedo buffer was never made.
    if (!p || !particleAlbedoBuffer)
        return;
    // Rebuilds a set from the scene's stored handles so the material binding helpers can be used,
    // and releases it after the dispatch.
    MeshParticleSet set = meshParticleSet(particleCount, particleVao, particleBuffer, materialBuffer, textureHandles);
    p->use();
    sendUniform1i(p, "numParticles", particleCount);
    bindParticleMaterials(set, p);
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 1, particleBuffer);
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 2, particleAlbedoBuffer);
    // One invocation per particle in groups of 128, rounded up, with particles on binding 1 and
    // colours on binding 2.
    glDispatchCompute((GLuint)((particleCount + 127) / 128), 1, 1);
    // The barrier makes the baked colours visible to the later reads of the albedo buffer.
    glMemoryBarrier(GL_ALL_BARRIER_BITS);
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 2, 0);
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 1, 0);
    releaseParticleMaterials(set);
    glUseProgram(0);
}

void TessellationTestScene::loadCameraPaths()
{
    cameraPaths.assign(CameraPathCount, std::vector<Vec3f>());
    // The file names number the paths from one, and the paths are stored from index zero.
    for (S32 n = 1; n <= CameraPathCount; ++n)
        readPointFile("assets/cam_path_water_" + std::to_string(n) + ".txt", cameraPaths[n - 1]);
}

} // namespace FW
