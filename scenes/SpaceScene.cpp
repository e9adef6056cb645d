// The space scene's construction and resources: its programs, the head's particles, the
// background images and the sky cube, the ribbon meshes, and the files they come from.
#include "scenes/SpaceScene.hpp"
#include "platform/File.hpp"
#include "platform/Image.hpp"
#include "platform/Random.hpp"
#include "runtime/Globals.hpp"
#include "scenes/SpaceSceneInternal.hpp"
#include "toolkit/compute/MeshParticles.hpp"
#include "toolkit/compute/TetrahedraMarcher.hpp"
#include "toolkit/geometry/Curve.hpp"
#include "toolkit/geometry/MeshData.hpp"
#include "toolkit/geometry/PointFile.hpp"
#include "toolkit/render/FullScreenQuad.hpp"
#include "toolkit/render/GaussianBlur.hpp"
#include "toolkit/render/ProgramTable.hpp"
#include "toolkit/render/RenderTarget.hpp"
#include "toolkit/render/RequiredAssets.hpp"
#include "toolkit/render/ScreenScale.hpp"
#include "toolkit/render/TexturePool.hpp"

namespace FW {

namespace {

const char* const HeadMeshPath = "assets/kalsera/kalsera5.obj";
const char* const NebulaPath = "assets/skybox/nebula.png";
const char* const StarfieldPath = "assets/skybox/starfield.png";
const char* const StarCurvePath = "assets/star_curve.txt";

const S32 ParticlesPerTriangle = 30;
const S32 CloudParticles = 1000000;
const F32 StarCurveScale = 68.0f;

const Attractor Attractors[7] = {
    {Vec3f(0.0f, 0.0f, 0.0f), 50.0f},  {Vec3f(1.0f, 1.0f, -1.0f), 50.0f}, {Vec3f(3.0f, 2.5f, -2.0f), 50.0f},
    {Vec3f(-3.0f, -2.0f, 1.0f), 50.0f}, {Vec3f(5.0f, -4.0f, 1.0f), 50.0f}, {Vec3f(4.0f, 4.0f, 3.0f), 50.0f},
    {Vec3f(4.0f, 0.0f, 4.0f), 50.0f},
};

std::string skyboxFacePath(S32 face) { return "assets/skybox/" + std::to_string(face) + ".png"; }

// One track scrolls the background sideways; the images wrap horizontally.
GLuint loadBackgroundTexture(const char* path)
{
    GLuint tex = loadTextureOrExit(path);
    glBindTexture(GL_TEXTURE_2D, tex);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, 0);
    return tex;
}

} // namespace

std::string checkCubeFaces(const std::vector<Vec2i>& sizes, const std::vector<S32>& formats,
                           const std::vector<std::string>& paths)
{
    for (size_t i = 0; i < sizes.size(); ++i) {
        if (sizes[i].x <= 0 || sizes[i].x != sizes[i].y)
            return "The cube face \"" + paths[i] + "\" is " + std::to_string(sizes[i].x) + " x " +
                   std::to_string(sizes[i].y) + "; cube faces must be square";
        if (i > 0 && (sizes[i] != sizes[0] || formats[i] != formats[0]))
            return "The cube face \"" + paths[i] + "\" differs in size or format from \"" + paths[0] + "\"";
    }
    return std::string();
}

namespace {

std::string spaceRibbonFile(S32 i) { return "assets/space_ribbon_path_" + std::to_string(i) + ".txt"; }
std::string spaceRibbonKey(size_t k) { return "space ribbon " + std::to_string(k); }

} // namespace

void SpaceScene::prefetchAssets()
{
    prefetchImage(NebulaPath);
    prefetchImage(StarfieldPath);
    prefetchMesh(HeadMeshPath);
    for (S32 i = 1; i <= 2; ++i)
        prefetchSweep(spaceRibbonKey((size_t)i - 1), [i](Curve& profile, Curve& path) {
            return readCatmullRomCurve(StarCurvePath, 30, StarCurveScale, profile) &&
                   readCatmullRomCurve(spaceRibbonFile(i), 80, 1.0f, path);
        });
    for (S32 i = 0; i < 6; ++i)
        prefetchImage(skyboxFacePath(i).c_str());
}

SpaceScene::SpaceScene(GLContext* gl, S32 w, S32 h, RenderTarget* outTarget, CameraControls* cam)
    : out(outTarget), headMesh(nullptr), particleVao(0), particleBuffer(0), materialBuffer(0), particleCount(0),
      gbufferTarget(nullptr), quadVao(0), quadVbo(0), nebulaTex(0), starfieldTex(0), cloudCount(0), cloudBuffer(0),
      cloudVao(0), marcher(nullptr), camera(cam), pickedPoint(-1), pickedPath(-1), pickedBase(0.0f), width(w),
      height(h), starPointCount(0), surfaceProgram(nullptr), godrayParticleProgram(nullptr),
      godrayGeometryProgram(nullptr), godrayBlurProgram(nullptr), skyboxTex(0), godrayOcclusionTarget(nullptr),
      godrayTarget(nullptr), blur(nullptr), blurredGodrayTex(0), attractorBuffer(0), attractorCount(0),
      debugKnobTaken(false), debugKnob(0.0f)
{
    for (Vec4f& k : knobs)
        k = Vec4f(0.0f);

    buildPrograms(gl);

    GLuint depth = g_texturePool->acquire({GL_DEPTH_COMPONENT32F, width, height, GL_DEPTH_COMPONENT, GL_FLOAT})->glTexture;
    const TextureDesc colorDesc = {GL_RGBA32F, width, height, GL_RGBA, GL_FLOAT};
    gbufferTarget = new RenderTarget(depth);
    for (S32 i = 0; i < 3; ++i)
        gbufferTarget->addColorAttachment(i, g_texturePool->acquire(colorDesc)->glTexture);

    createBackgroundResources();
    createMeshParticles();
    marcher = new TetrahedraMarcher(gl, Vec4f(-20.0f, -20.0f, -20.0f, 0.625f), SdfPath);
    createRibbons();

    godrayOcclusionTarget = new RenderTarget(depth);
    godrayOcclusionTarget->addColorAttachment(0, gbufferTarget->getTexture(0));
    godrayTarget = new RenderTarget(depth);
    godrayTarget->addColorAttachment(0, g_texturePool->acquire(colorDesc)->glTexture);
    blurredGodrayTex = g_texturePool->acquire(colorDesc)->glTexture;
    blur = new GaussianBlur(gl, Vec2i(width, height));
    blur->spread = sceneScale(width);

    glEnable(GL_TEXTURE_CUBE_MAP_SEAMLESS);
    loadSkybox();
}

SpaceScene::~SpaceScene()
{
    delete blur;
    delete godrayTarget;
    delete godrayOcclusionTarget;
    delete marcher;
    delete gbufferTarget;
    delete headMesh;
}

void SpaceScene::buildPrograms(GLContext* gl)
{
    if (marcher)
        marcher->buildPrograms(gl);
    const std::string d = "shaders/kalsera_scene/";
    const std::string decl = "shaders/raymarch/decl.glsl", records = "shaders/common/particle_records.glsl";
    const std::string step = "shaders/common/space_particle_step.glsl";
    const std::string display = "shaders/common/display_vertex.glsl";
    typedef ProgramRow R;
    loadPrograms(gl, programTable<ProgramRowCount>(
        R::vertexFragment(programs[Program_ObjectMesh], "kalsera_object_mesh", {d + "mesh_object_vert.glsl"},
                          {decl, d + "mesh_object_frag.glsl"}),
        R::vertexFragment(programs[Program_RenderHead], "render_kalsera_head", {decl, records, d + "render_kalsera_vert.glsl"},
                          {d + "render_kalsera_frag.glsl"}),
        R::vertexFragment(programs[Program_RenderCloud], "render_particle_cloud_kalsera",
                          {decl, d + "render_particle_cloud_vert.glsl"}, {d + "render_particle_cloud_frag.glsl"}),
        R::vertexFragment(programs[Program_Display], "kalsera_display", {display},
                          {"shaders/common/display_fragment.glsl"}),
        R::vertexFragment(programs[Program_Background], "background_kalsera", {d + "background_vertex.glsl"},
                          {d + "background_fragment.glsl"}),
        R::vertexFragment(programs[Program_Combine], "combine_kalsera", {d + "combine_vertex.glsl"},
                          {d + "combine_fragment.glsl"}),
        R::compute(programs[Program_MoveCloud], "particle_cloud_kalsera_move", {records, step, d + "particle_cloud_cs.glsl"}),
        R::compute(programs[Program_MoveHead], "kalsera_move_program", {records, step, d + "particle_kalsera_cs.glsl"}),
        R::vertexFragment(surfaceProgram, "kalsera_surface_program_asd", {d + "surface_vert.glsl"},
                          {decl, d + "surface_frag.glsl"}),
        R::vertexFragment(godrayGeometryProgram, "kalsera_godray_geometry", {d + "godray_pass_vert.glsl"},
                          {d + "godray_pass_frag.glsl"}),
        R::vertexFragment(godrayParticleProgram, "kalsera_godray_particle_geometry",
                          {d + "godray_pass_particle_vert.glsl"}, {d + "godray_pass_frag.glsl"}),
        R::vertexFragment(godrayBlurProgram, "godray_blur_kalsera", {display}, {d + "godray_blur_frag.glsl"})));
}

void SpaceScene::createBackgroundResources()
{
    createFullScreenQuad(quadVao, quadVbo);
    nebulaTex = loadBackgroundTexture(NebulaPath);
    starfieldTex = loadBackgroundTexture(StarfieldPath);
    createParticleCloud();
}

void SpaceScene::createParticleCloud()
{
    // No frame draws the cloud: its million records are made by the first operation that
    // uses it, not at start-up, where they cost seconds and 48 MB for nothing.
    cloudCount = CloudParticles;
}

void SpaceScene::buildParticleCloud()
{
    if (cloudVao)
        return;
    Random rnd;
    rnd.resetTime();
    auto r = [&] { return (F32)rnd.getU32() * (1.0f / 4294967296.0f); };
    std::vector<MeshParticle> cloud((size_t)cloudCount);
    const F32 twoPi = 6.28318530717958647692f;
    for (MeshParticle& p : cloud) {
        F32 theta = r() * twoPi;
        F32 phi = r() * 0.4f - 0.2f;
        F32 radius = r() * 5.0f + 10.0f;
        F32 jx = r() - 0.5f, jy = r() - 0.5f, jz = r() - 0.5f;
        Vec3f pos(radius * std::cos(phi) * std::sin(theta) + jx, radius * std::sin(phi) * std::sin(theta) + jy,
                  radius * std::cos(theta) + jz);
        p.position = pos;
        p.u = 1.0f;
        p.normal = pos.normalized();
        p.v = 0.0f;
        p.submesh = 0.0f;
        p.restPosition = pos;
    }
    glGenVertexArrays(1, &cloudVao);
    glBindVertexArray(cloudVao);
    glGenBuffers(1, &cloudBuffer);
    glBindBuffer(GL_ARRAY_BUFFER, cloudBuffer);
    glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)(cloud.size() * sizeof(MeshParticle)), cloud.data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, sizeof(MeshParticle), (const void*)0);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, sizeof(MeshParticle), (const void*)16);
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 1, GL_FLOAT, GL_FALSE, sizeof(MeshParticle), (const void*)32);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindVertexArray(0);
}

void SpaceScene::createMeshParticles()
{
    headMesh = loadMeshOrExit(HeadMeshPath, "head mesh", "no triangles");
    Vec3f lo, hi;
    headMesh->getBBox(lo, hi);
    Vec3f c = (lo + hi) * 0.5f;
    Vec3f e3 = hi - lo;
    F32 e = std::max(e3.x, std::max(e3.y, e3.z));
    F32 s = e > 0.0f ? 2.0f / e : 1.0f;
    headMesh->xform(Mat4f::scale(Vec3f(s)) * Mat4f::translate(-c));

    MeshParticleSet set;
    emitMeshParticles(set, *headMesh, Emission_PerTriangle, ParticlesPerTriangle);
    particleCount = set.particleCount;
    particleVao = set.particleVao;
    particleBuffer = set.particleBuffer;
    materialBuffer = set.materialBuffer;
    textureHandles = set.textureHandles;

    attractorCount = 7;
    glGenBuffers(1, &attractorBuffer);
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, attractorBuffer);
    glBufferData(GL_SHADER_STORAGE_BUFFER, sizeof(Attractors), Attractors, GL_STATIC_DRAW);
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, 0);
}

void SpaceScene::createRibbons()
{
    // Every file is checked before any is used: the curve evaluator would stop without
    // naming the file, and a short file would read as points at the origin.
    ribbonPaths.resize(2);
    for (S32 i = 1; i <= 2; ++i)
        readPointFileOrExit(spaceRibbonFile(i), 4, ribbonPaths[(size_t)i - 1]);
    std::vector<Vec3f> star;
    readPointFileOrExit(StarCurvePath, 4, star);
    for (Vec3f& p : star)
        p *= StarCurveScale;
    Curve profile = evalCatmullRomspline(star, 30, false, 0.0f, 0.0f);
    starPointCount = (S32)profile.size();

    size_t n = ribbonPaths.size();
    ribbonVaos.resize(n);
    ribbonVbos.resize(n);
    ribbonIbos.resize(n);
    ribbonTriangleCounts.resize(n);
    glGenVertexArrays((GLsizei)n, ribbonVaos.data());
    glGenBuffers((GLsizei)n, ribbonVbos.data());
    glGenBuffers((GLsizei)n, ribbonIbos.data());
    for (size_t k = 0; k < n; ++k) {
        Curve pathCurve = evalCatmullRomspline(ribbonPaths[k], 80, false, 0.0f, 0.0f);
        MeshData mesh = takeSweep(spaceRibbonKey(k), profile, pathCurve);
        ribbonTriangleCounts[k] = (S32)mesh.triangles.size();
        std::vector<F32> verts;
        verts.reserve(mesh.positions.size() * 8);
        for (size_t v = 0; v < mesh.positions.size(); ++v) {
            Vec2f uv = v < mesh.texCoords.size() ? mesh.texCoords[v] : Vec2f(0.0f);
            Vec3f nn = v < mesh.normals.size() ? mesh.normals[v] : Vec3f(0.0f);
            const Vec3f& p = mesh.positions[v];
            F32 rec[8] = {p.x, p.y, p.z, uv.x, nn.x, nn.y, nn.z, uv.y};
            verts.insert(verts.end(), rec, rec + 8);
        }
        glBindVertexArray(ribbonVaos[k]);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ribbonIbos[k]);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, (GLsizeiptr)(mesh.triangles.size() * sizeof(Vec3i)),
                     mesh.triangles.data(), GL_STATIC_DRAW);
        glBindBuffer(GL_ARRAY_BUFFER, ribbonVbos[k]);
        glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)(verts.size() * sizeof(F32)), verts.data(), GL_STATIC_DRAW);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 32, (const void*)0);
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, 32, (const void*)16);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glBindVertexArray(0);
    }
}

void SpaceScene::loadSkybox()
{
    // All six faces are read and checked before the cube map gets any of them.
    std::vector<Image*> faces(6, nullptr);
    std::vector<Vec2i> sizes(6);
    std::vector<S32> formats(6);
    std::vector<std::string> paths(6);
    for (S32 i = 0; i < 6; ++i) {
        paths[(size_t)i] = skyboxFacePath(i);
        faces[(size_t)i] = loadImageOrExit(paths[(size_t)i], "cube face");
        sizes[(size_t)i] = faces[(size_t)i]->getSize();
        formats[(size_t)i] = (S32)faces[(size_t)i]->getFormat();
    }
    std::string bad = checkCubeFaces(sizes, formats, paths);
    if (!bad.empty())
        exitWithMessage("%s\n", bad.c_str());

    glGenTextures(1, &skyboxTex);
    glBindTexture(GL_TEXTURE_CUBE_MAP, skyboxTex);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // No anisotropic filtering: on this software rasteriser it makes the mesh pass about
    // eight times dearer, and the reflections are soft anyway.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (S32 i = 0; i < 6; ++i) {
        GLint internalFormat;
        GLenum format, type;
        faces[(size_t)i]->getGLFormat(internalFormat, format, type);
        glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + i, 0, internalFormat, sizes[(size_t)i].x, sizes[(size_t)i].y, 0,
                     format, type, faces[(size_t)i]->getPtr());
        uploadMipmaps(GL_TEXTURE_CUBE_MAP_POSITIVE_X + i, *faces[(size_t)i]);
        delete faces[(size_t)i];
    }
    // The chains are averaged on the CPU above: the driver would draw every level of every
    // face itself, at each face's upload. From here on mipmaps follow every upload.
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_GENERATE_MIPMAP, GL_TRUE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
}

} // namespace FW
