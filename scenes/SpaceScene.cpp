/*
 * Renders a space scene into the shared output target: the mesh at HeadMeshPath turned into
 * surface particles that a compute pass moves among seven attractors, a signed distance field
 * marched into a mesh, a scrolling nebula and starfield, and god rays, joined by one full-screen
 * combine. The track kal_p_step picks the mode each frame: above zero the particles move, and at
 * zero the field is marched and its mesh drawn. The g-buffer's first colour texture doubles as the
 * god-ray occlusion image, so the order of passes in render matters. Two ribbon paths are read,
 * checked, picked with the mouse, moved by knob 5 and saved back.
 */
#include "scenes/SpaceScene.hpp"
#include "platform/File.hpp"
#include "platform/Image.hpp"
#include "platform/Random.hpp"
#include "runtime/Globals.hpp"
#include "runtime/SyncTracks.hpp"
#include "runtime/Uniforms.hpp"
#include "toolkit/render/PointBatches.hpp"
#include "toolkit/render/ScreenScale.hpp"
#include "toolkit/compute/MeshParticles.hpp"
#include "toolkit/compute/TetrahedraMarcher.hpp"
#include "toolkit/geometry/Curve.hpp"
#include "toolkit/geometry/MeshData.hpp"
#include "toolkit/geometry/PointFile.hpp"
#include "toolkit/render/FullScreenQuad.hpp"
#include "toolkit/render/GaussianBlur.hpp"
#include "toolkit/render/PassTimer.hpp"
#include "toolkit/render/ProgramLoader.hpp"
#include "toolkit/render/RenderTarget.hpp"
#include "toolkit/render/TexturePool.hpp"
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <locale>
#include <sstream>

namespace FW {

namespace {

const char* const HeadMeshPath = "assets/kalsera/kalsera5.obj";
const char* const NebulaPath = "assets/skybox/nebula.png";
const char* const StarfieldPath = "assets/skybox/starfield.png";
const char* const StarCurvePath = "assets/star_curve.txt";
const char* const SdfPath = "shaders/kalsera_scene/sdf.glsl";

const S32 ParticlesPerTriangle = 30;
// Threads per compute group: the dispatch rounds the particle count up to whole groups, so 1000
// particles make (1000 + 127) / 128 = 8 groups.
const S32 MoveGroupSize = 128;
// Size of the cloud that buildParticleCloud makes on first use; createParticleCloud only records
// it.
const S32 CloudParticles = 1000000;
const F32 MeshScale = 90.0f;
const F32 StarCurveScale = 68.0f;
const S32 GodrayBlurPasses = 2;
// A control point is picked when it shows within this many pixels of the mouse.
const F32 PickRadiusPixels = 12.0f;

// render puts the camera here every frame looking at the origin, so getCameraForward's (0, 0, -1)
// is the same direction; near and far are written each frame too.
const Vec3f CameraPosition(0.0f, 0.0f, 4000.0f);
const F32 CameraNear = 30.0f;
const F32 CameraFar = 42000.0f;

// Both lights sit at fixed points; getLightDirection turns each into the unit vector from the
// light towards the origin, so (-30, 10, 12) gives (30, -10, -12) normalised.
const Vec3f LightPositions[2] = {Vec3f(-30.0f, 10.0f, 12.0f), Vec3f(30.0f, -10.0f, -40.0f)};
const Vec3f LightColors[2] = {Vec3f(0.0669f, 0.01255f, 0.15f), Vec3f(0.0334f, 0.0167f, 0.0794f)};

// Uploaded as they stand to the storage buffer on binding 1 of the move pass; createMeshParticles
// sets attractorCount to 7 to match this array's length.
const Attractor Attractors[7] = {
    {Vec3f(0.0f, 0.0f, 0.0f), 50.0f},  {Vec3f(1.0f, 1.0f, -1.0f), 50.0f}, {Vec3f(3.0f, 2.5f, -2.0f), 50.0f},
    {Vec3f(-3.0f, -2.0f, 1.0f), 50.0f}, {Vec3f(5.0f, -4.0f, 1.0f), 50.0f}, {Vec3f(4.0f, 4.0f, 3.0f), 50.0f},
    {Vec3f(4.0f, 0.0f, 4.0f), 50.0f},
};

// Registry name of each program slot, indexed by ProgramSlot; the constructor copies each into
// programs[] before buildPrograms loads under it.
const char* const ProgramNames[SpaceScene::Program_Count] = {
    "render_kalsera_head", "render_particle_cloud_kalsera", "particle_cloud_kalsera_move", "kalsera_move_program",
    "combine_kalsera",     "kalsera_display",               "background_kalsera",          "kalsera_object_mesh",
};

// Prints the message and exits with code 1, the same way the shared asset loaders stop.
[[noreturn]] void stopWith(const std::string& message)
{
    FW::printf("%s\n", message.c_str());
    std::exit(1);
}


// Sends both lights as the shaders' two-element arrays, taking the values from the static getters
// so every pass sees the same lights.
void setLights(const GLContext::Program* p)
{
    sendUniform3f(p, "lightPos[0]", SpaceScene::getLightPosition(0));
    sendUniform3f(p, "lightColor[0]", SpaceScene::getLightColor(0));
    sendUniform3f(p, "lightDirection[0]", SpaceScene::getLightDirection(0));
    sendUniform3f(p, "lightPos[1]", SpaceScene::getLightPosition(1));
    sendUniform3f(p, "lightColor[1]", SpaceScene::getLightColor(1));
    sendUniform3f(p, "lightDirection[1]", SpaceScene::getLightDirection(1));
}

// Point state is global GL state that outlives a pass: each point pass states all of it
// and puts back what it found, whatever the scene before left on.
struct PointPassState {
    // The previous states are read in the initialiser list, before the body changes them, so the
    // destructor at the end of the enclosing block can put them back.
    PointPassState(bool programSize, bool smooth, bool sprite)
        : wasProgramSize(glIsEnabled(GL_VERTEX_PROGRAM_POINT_SIZE)), wasSmooth(glIsEnabled(GL_POINT_SMOOTH)),
          wasSprite(glIsEnabled(GL_POINT_SPRITE))
    {
        enable(GL_VERTEX_PROGRAM_POINT_SIZE, programSize);
        enable(GL_POINT_SMOOTH, smooth);
        enable(GL_POINT_SPRITE, sprite);
    }
    ~PointPassState()
    {
        enable(GL_VERTEX_PROGRAM_POINT_SIZE, wasProgramSize);
        enable(GL_POINT_SMOOTH, wasSmooth);
        enable(GL_POINT_SPRITE, wasSprite);
    }
    static void enable(GLenum cap, bool on)
    {
        if (on)
            glEnable(cap);
        else
            glDisable(cap);
    }
    bool wasProgramSize, wasSmooth, wasSprite;
};

// Faces are numbered 0 to 5; loadSkybox uploads face i to GL_TEXTURE_CUBE_MAP_POSITIVE_X + i, so
// the number fixes which cube side a file becomes.
std::string skyboxFacePath(S32 face) { return "assets/skybox/" + std::to_string(face) + ".png"; }

// Stops the program when the image cannot be read; otherwise builds a mipmapped texture in the
// image's own format and frees the CPU copy at once.
GLuint loadImageTexture(const char* path, bool repeatS)
{
    Image* img = importImage(path);
    if (!img) {
        const char* err = getError();
        stopWith(String::sprintf("Could not load the image \"%s\": %s", path, err ? err : "unknown error").getPtr());
    }
    GLuint tex = img->createGLTexture(ImageFormat_Own, true);
    delete img;
    if (repeatS) {
        // One track scrolls the background sideways; the images wrap horizontally.
        glBindTexture(GL_TEXTURE_2D, tex);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    return tex;
}

} // namespace

Mat4f uniformScaleNormalMatrix(F32 s)
{
    if (s > 0.0f)
        return Mat4f();
    if (s < 0.0f)
        return Mat4f::scale(Vec3f(-1.0f));
    return Mat4f();
}

// Picks which whole strips of a swept ribbon to draw from the start and end tracks. One strip
// holds 6·(pointsPerRing − 1) indices; start and end are truncated and clamped to the number of
// complete strips. With pointsPerRing 31 and 3000 triangles: 180 indices a strip, 9000 indices, 50
// strips; start 2.7 and end 10.2 become 2 and 10, giving first 360 and count 1440. Returns false,
// with both outputs zero, for non-finite tracks, too few ring points, no triangles or an empty
// range.
bool ribbonIndexRange(F32 start, F32 end, S32 pointsPerRing, S32 triangles, S32& first, S32& count)
{
    first = 0;
    count = 0;
    if (pointsPerRing < 2 || triangles <= 0 || !std::isfinite(start) || !std::isfinite(end))
        return false;
    // The arithmetic is done in doubles, so 3·triangles cannot wrap before the clamp.
    const double perStrip = 6.0 * (pointsPerRing - 1);
    const double total = 3.0 * triangles;
    const double strips = std::floor(total / perStrip);
    double a = truncToInt(start), b = truncToInt(end);
    a = a < 0.0 ? 0.0 : (a > strips ? strips : a);
    b = b < 0.0 ? 0.0 : (b > strips ? strips : b);
    if (b <= a)
        return false;
    // first and count are in indices, not bytes; renderRibbons turns first into a byte offset.
    first = (S32)(a * perStrip);
    count = (S32)(b * perStrip) - first;
    return count > 0;
}

// Finds the ribbon control point nearest the viewer among those drawn within radiusPx of the
// mouse, giving its path and index, or false with both set to -1. Each point is projected with
// toScreen; x maps to [0, width] and y is flipped so it grows downwards like the mouse, which is
// compared at its pixel centre. best starts at 2, above any accepted depth, so the first hit is
// always taken; on equal depth the later point wins.
bool pickScreenPoint(const std::vector<std::vector<Vec3f>>& paths, const Mat4f& toScreen, Vec2i mouse, Vec2i size,
                     F32 radiusPx, S32& path, S32& point)
{
    path = -1;
    point = -1;
    if (size.x <= 0 || size.y <= 0)
        return false;
    F32 best = 2.0f;
    for (size_t i = 0; i < paths.size(); ++i)
        for (size_t j = 0; j < paths[i].size(); ++j) {
            Vec4f c = toScreen * Vec4f(paths[i][j], 1.0f);
            // Points on or behind the camera plane are skipped; the negated test also drops a NaN
            // w.
            if (!(c.w > 0.0f))
                continue;
            F32 depth = c.z / c.w;
            // Only points with z/w in [0, 1] count; written this way the test rejects NaN as well.
            if (!(depth >= 0.0f && depth <= 1.0f))
                continue;
            F32 px = (c.x / c.w * 0.5f + 0.5f) * (F32)size.x;
            F32 py = (0.5f - c.y / c.w * 0.5f) * (F32)size.y;
            F32 dx = px - ((F32)mouse.x + 0.5f), dy = py - ((F32)mouse.y + 0.5f);
            // Negated so that a NaN distance is skipped rather than accepted.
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

// Reads a point file whose first number is a count followed by that many x y z triples, and fills
// points only when the count is at least minPoints and every triple reads as finite numbers. On
// failure points is empty and why names the file and the problem: a file starting with 5 and
// holding two triples is reported as claiming 5 points but holding 2. The classic locale keeps '.'
// as the decimal point whatever the process locale is.
bool readPointFileChecked(const std::string& path, S32 minPoints, std::vector<Vec3f>& points, std::string& why)
{
    points.clear();
    std::vector<U8> bytes;
    std::string error;
    if (!readFileBytes(path, bytes, error)) {
        why = "Could not read the point file \"" + path + "\": " + error;
        return false;
    }
    std::string text(bytes.begin(), bytes.end());
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    long long count = 0;
    if (!(in >> count) || count < 0) {
        why = "The point file \"" + path + "\" does not start with a point count";
        return false;
    }
    if (count < minPoints) {
        why = "The point file \"" + path + "\" holds " + std::to_string(count) + " points; it needs " +
              std::to_string(minPoints) + " or more";
        return false;
    }
    // Counting complete triples: a file cut short would otherwise read as points at 0.
    long long complete = 0;
    for (; complete < count; ++complete) {
        F32 x, y, z;
        if (!(in >> x >> y >> z) || !std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z))
            break;
    }
    if (complete < count) {
        why = "The point file \"" + path + "\" claims " + std::to_string(count) + " points but holds " +
              std::to_string(complete) + " readable ones";
        return false;
    }
    // Only now, with the text known to be complete, is it parsed into points.
    parsePointList(text, points);
    return true;
}

// Returns an empty string when every face is square and matches face 0 in size and format, else a
// message naming the first face that does not. A 512 × 256 face fails the square test; a 256 × 256
// face among 512 × 512 ones fails the match. formats and paths must be at least as long as sizes.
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

// Only lights 0 and 1 exist; any other index yields the zero vector rather than reading past the
// arrays.
Vec3f SpaceScene::getLightPosition(S32 i) { return (i == 0 || i == 1) ? LightPositions[i] : Vec3f(0.0f); }
Vec3f SpaceScene::getLightColor(S32 i) { return (i == 0 || i == 1) ? LightColors[i] : Vec3f(0.0f); }
Vec3f SpaceScene::getLightDirection(S32 i)
{
    return (i == 0 || i == 1) ? -LightPositions[i].normalized() : Vec3f(0.0f);
}
Vec3f SpaceScene::getCameraPosition() { return CameraPosition; }
Vec3f SpaceScene::getCameraForward() { return Vec3f(0.0f, 0.0f, -1.0f); }
Mat4f SpaceScene::getIdentity() { return Mat4f(); }

namespace {

// Files are numbered from 1 and sweep keys from 0: file i pairs with key i − 1 both in
// prefetchAssets and in createRibbons, so takeSweep asks for the key the prefetch used.
std::string spaceRibbonFile(S32 i) { return "assets/space_ribbon_path_" + std::to_string(i) + ".txt"; }
std::string spaceRibbonKey(size_t k) { return "space ribbon " + std::to_string(k); }

} // namespace

// Starts the image and mesh reads and the two ribbon sweeps on workers before the constructor
// runs. The sweep parameters (30 profile samples at StarCurveScale, 80 path samples at scale 1)
// are those createRibbons builds with; the constructor still checks every file itself and stops on
// a bad one.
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

// Construction order: programs, then the g-buffer with one pooled depth texture and three RGBA32F
// colour textures, the background and the mesh particles, the marcher, the ribbons, and last the
// god-ray targets, which reuse that depth texture and the g-buffer's first colour texture.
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
    for (S32 i = 0; i < Program_Count; ++i)
        programs[i] = ProgramEntry{ProgramNames[i], nullptr};

    buildPrograms(gl);

    // This depth texture is attached to the g-buffer, the occlusion target and the god-ray target
    // alike.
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
    // The occlusion image is the g-buffer's colour 0 itself: it holds the occluders only between
    // renderGodrays and renderBackground, which clears it.
    godrayOcclusionTarget->addColorAttachment(0, gbufferTarget->getTexture(0));
    godrayTarget = new RenderTarget(depth);
    godrayTarget->addColorAttachment(0, g_texturePool->acquire(colorDesc)->glTexture);
    // The blur writes its result here; the combine pass reads it on texture unit 2.
    blurredGodrayTex = g_texturePool->acquire(colorDesc)->glTexture;
    blur = new GaussianBlur(gl, Vec2i(width, height));
    blur->spread = sceneScale(width);

    // Global state set once: cube map lookups filter across face edges for the skybox reflections.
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

// Loads every program of the scene under its registry name; also called on
// ActionCode_ReloadShaders. During construction marcher is still null, so only the scene's own
// programs are built; on a reload the marcher's are rebuilt first.
void SpaceScene::buildPrograms(GLContext* gl)
{
    if (marcher)
        marcher->buildPrograms(gl);
    const std::string d = "shaders/kalsera_scene/";
    // Shorthand so each load names the slot for both the program it stores and the registry name
    // it uses.
    auto slot = [&](ProgramSlot s) -> ProgramEntry& { return programs[s]; };
    slot(Program_ObjectMesh).program =
        loadProgram(gl, d + "mesh_object_vert.glsl", d + "mesh_object_frag.glsl", slot(Program_ObjectMesh).name);
    slot(Program_RenderHead).program =
        loadProgram(gl, d + "render_kalsera_vert.glsl", d + "render_kalsera_frag.glsl", slot(Program_RenderHead).name);
    slot(Program_RenderCloud).program = loadProgram(gl, d + "render_particle_cloud_vert.glsl",
                                                    d + "render_particle_cloud_frag.glsl", slot(Program_RenderCloud).name);
    slot(Program_Display).program = loadProgram(gl, "shaders/common/display_vertex.glsl",
                                                "shaders/common/display_fragment.glsl", slot(Program_Display).name);
    slot(Program_Background).program =
        loadProgram(gl, d + "background_vertex.glsl", d + "background_fragment.glsl", slot(Program_Background).name);
    slot(Program_Combine).program =
        loadProgram(gl, d + "combine_vertex.glsl", d + "combine_fragment.glsl", slot(Program_Combine).name);
    slot(Program_MoveCloud).program = loadComputeProgram(gl, d + "particle_cloud_cs.glsl", slot(Program_MoveCloud).name);
    slot(Program_MoveHead).program = loadComputeProgram(gl, d + "particle_kalsera_cs.glsl", slot(Program_MoveHead).name);
    // These four programs live in members of their own, each under a fixed registry name.
    surfaceProgram = loadProgram(gl, d + "surface_vert.glsl", d + "surface_frag.glsl", "kalsera_surface_program_asd");
    godrayGeometryProgram =
        loadProgram(gl, d + "godray_pass_vert.glsl", d + "godray_pass_frag.glsl", "kalsera_godray_geometry");
    godrayParticleProgram = loadProgram(gl, d + "godray_pass_particle_vert.glsl", d + "godray_pass_frag.glsl",
                                        "kalsera_godray_particle_geometry");
    godrayBlurProgram =
        loadProgram(gl, "shaders/common/display_vertex.glsl", d + "godray_blur_frag.glsl", "godray_blur_kalsera");
}

void SpaceScene::createBackgroundResources()
{
    createFullScreenQuad(quadVao, quadVbo);
    nebulaTex = loadImageTexture(NebulaPath, true);
    starfieldTex = loadImageTexture(StarfieldPath, true);
    createParticleCloud();
}

void SpaceScene::createParticleCloud()
{
    // No frame draws the cloud: its million records are made by the first operation that
    // uses it, not at start-up, where they cost seconds and 48 MB for nothing.
    cloudCount = CloudParticles;
}

// Builds the cloud once; later calls return at once because cloudVao is set. Each particle lies in
// a ring around the y axis: distance 10 to 15 from the origin, y at most about a fifth of that
// distance, plus up to ±0.5 of jitter on each axis. For theta = π/2, phi = 0 and radius 12 the
// point before jitter is (12, 0, 0). The generator is seeded from the time, so each run gives a
// different cloud.
void SpaceScene::buildParticleCloud()
{
    if (cloudVao)
        return;
    Random rnd;
    rnd.resetTime();
    // A uniform value in [0, 1): a 32-bit draw divided by 2^32.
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
    // Attribute 0 reads 16 bytes at offset 0 (position and u), attribute 1 at 16 (normal and v),
    // attribute 2 one float at 32 (submesh); the u, v and submesh values set above fill those
    // slots.
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, sizeof(MeshParticle), (const void*)0);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, sizeof(MeshParticle), (const void*)16);
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 1, GL_FLOAT, GL_FALSE, sizeof(MeshParticle), (const void*)32);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindVertexArray(0);
}

// Loads the mesh, stopping the program when it is missing or has no triangles, and fits it into a
// cube of side 2 at the origin before emitting particles on it. The bounding box centre moves to
// the origin and the largest extent is scaled to 2: a box from (0, 0, 0) to (4, 2, 1) has centre
// (2, 1, 0.5) and extent 4, so s = 0.5 and the result spans [-1, 1] × [-0.5, 0.5] × [-0.25, 0.25].
// A mesh with no extent keeps scale 1.
void SpaceScene::createMeshParticles()
{
    headMesh = importMesh(HeadMeshPath);
    if (!headMesh || headMesh->numTriangles() <= 0) {
        const char* err = getError();
        stopWith(String::sprintf("Could not load the head mesh \"%s\": %s", HeadMeshPath,
                                 err ? err : "no triangles").getPtr());
    }
    Vec3f lo, hi;
    headMesh->getBBox(lo, hi);
    Vec3f c = (lo + hi) * 0.5f;
    Vec3f e3 = hi - lo;
    F32 e = std::max(e3.x, std::max(e3.y, e3.z));
    F32 s = e > 0.0f ? 2.0f / e : 1.0f;
    headMesh->xform(Mat4f::scale(Vec3f(s)) * Mat4f::translate(-c));

    MeshParticleSet set;
    emitMeshParticles(set, *headMesh, Emission_PerTriangle, ParticlesPerTriangle);
    // The set's buffers, vertex array and texture handles become this scene's; moveParticles and
    // the point passes use them.
    particleCount = set.particleCount;
    particleVao = set.particleVao;
    particleBuffer = set.particleBuffer;
    materialBuffer = set.materialBuffer;
    textureHandles = set.textureHandles;

    attractorCount = 7;
    // The attractor buffer is filled once here and bound on slot 1 of every move dispatch.
    glGenBuffers(1, &attractorBuffer);
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, attractorBuffer);
    glBufferData(GL_SHADER_STORAGE_BUFFER, sizeof(Attractors), Attractors, GL_STATIC_DRAW);
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, 0);
}

// Builds one GPU ribbon per path by sweeping the star-shaped profile along each path's Catmull-Rom
// curve. starPointCount is the profile's point count, which ribbonIndexRange takes as points per
// ring.
void SpaceScene::createRibbons()
{
    // Every file is checked before any is used: the curve evaluator would stop without
    // naming the file, and a short file would read as points at the origin.
    std::string why;
    ribbonPaths.resize(2);
    for (S32 i = 1; i <= 2; ++i) {
        std::string path = spaceRibbonFile(i);
        if (!readPointFileChecked(path, 4, ribbonPaths[(size_t)i - 1], why))
            stopWith(why);
    }
    std::vector<Vec3f> star;
    if (!readPointFileChecked(StarCurvePath, 4, star, why))
        stopWith(why);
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
        // Each vertex is 8 floats, position then u then normal then v, read as two vec4 attributes
        // with stride 32; a vertex without texture coordinates or a normal gets zeros.
        verts.reserve(mesh.positions.size() * 8);
        for (size_t v = 0; v < mesh.positions.size(); ++v) {
            Vec2f uv = v < mesh.texCoords.size() ? mesh.texCoords[v] : Vec2f(0.0f);
            Vec3f nn = v < mesh.normals.size() ? mesh.normals[v] : Vec3f(0.0f);
            const Vec3f& p = mesh.positions[v];
            F32 rec[8] = {p.x, p.y, p.z, uv.x, nn.x, nn.y, nn.z, uv.y};
            verts.insert(verts.end(), rec, rec + 8);
        }
        glBindVertexArray(ribbonVaos[k]);
        // The index buffer is bound while the vertex array is bound, so the array keeps it for the
        // later glDrawElements.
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

// Reads all six faces and stops the program before creating the texture when any is missing or
// when checkCubeFaces finds one not square or unlike the first. Face i goes to
// GL_TEXTURE_CUBE_MAP_POSITIVE_X + i with its mipmap chain, and each CPU image is freed right
// after its upload.
void SpaceScene::loadSkybox()
{
    // All six faces are read and checked before the cube map gets any of them.
    std::vector<Image*> faces(6, nullptr);
    std::vector<Vec2i> sizes(6);
    std::vector<S32> formats(6);
    std::vector<std::string> paths(6);
    for (S32 i = 0; i < 6; ++i) {
        paths[(size_t)i] = skyboxFacePath(i);
        faces[(size_t)i] = importImage(paths[(size_t)i].c_str());
        if (!faces[(size_t)i]) {
            const char* err = getError();
            stopWith("Could not load the cube face \"" + paths[(size_t)i] + "\": " + (err ? err : "unknown error"));
        }
        sizes[(size_t)i] = faces[(size_t)i]->getSize();
        formats[(size_t)i] = (S32)faces[(size_t)i]->getFormat();
    }
    std::string bad = checkCubeFaces(sizes, formats, paths);
    if (!bad.empty())
        stopWith(bad);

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

// Projection from the camera's current settings times its world-to-camera matrix; render and the
// point picking both use this same matrix.
Mat4f SpaceScene::toScreenMatrix() const
{
    return Mat4f::perspective(camera->m_fov, camera->m_near, camera->m_far, camera->m_aspectRatio) *
           camera->getWorldToCamera();
}

// One frame: move or march depending on kal_p_step, then god rays, background, head points and, at
// step zero, the field's mesh into the g-buffer, then the combine into out. A negative step
// neither moves the particles nor marches; the occlusion pass still draws whatever mesh the
// marcher holds.
void SpaceScene::render(Window& window, CameraControls&)
{
    // Set every frame, so whatever another user of the camera left there is overwritten.
    camera->m_near = CameraNear;
    camera->m_far = CameraFar;
    GLContext* gl = window.getGL();
    const F32 step = g_track_kal_p_step;

    if (step > 0.0f) {
        moveParticles(gl);
        passMark("particle step");
    }
    // The camera is pinned to CameraPosition looking at the origin each frame; the forward works
    // out to (0, 0, -1).
    camera->m_position = CameraPosition;
    camera->m_forward = (Vec3f(0.0f) - CameraPosition).normalized();

    // The field's mesh lasts from frame to frame. A warm-up frame leaves the one there: it
    // marches only when there is none (the march's code was built when that one was made),
    // so that its draws are built too, and drops what it marched after the frame.
    const S32 keptMesh = marcher->vertexCount;
    // At step 0 an ordinary frame always marches; a warm-up frame marches only when vertexCount is
    // 0.
    if (step == 0.0f && !(g_warmingUp && keptMesh > 0)) {
        GLContext::Program* mp = gl->getProgram(SdfPath);
        mp->use();
        // The sixteen sdf tracks go to the field program as four vec4 knobs, looked up by SdfPath,
        // before the march runs it.
        sendUniform4f(mp, "knob0", Vec4f(g_track_sdf_1, g_track_sdf_2, g_track_sdf_3, g_track_sdf_4));
        sendUniform4f(mp, "knob1", Vec4f(g_track_sdf_5, g_track_sdf_6, g_track_sdf_7, g_track_sdf_8));
        sendUniform4f(mp, "knob2", Vec4f(g_track_sdf_9, g_track_sdf_10, g_track_sdf_11, g_track_sdf_12));
        sendUniform4f(mp, "knob3", Vec4f(g_track_sdf_13, g_track_sdf_14, g_track_sdf_15, g_track_sdf_16));
        marcher->march(gl);
        passMark("march total");
    }

    Mat4f toScreen = toScreenMatrix();
    // The particles sit in the side-2 cube made by createMeshParticles, so a morvu_scale of 40
    // draws the mesh at most 80 units across.
    Mat4f headModel = Mat4f::scale(Vec3f(g_track_morvu_scale));
    Mat4f headMvp = toScreen * headModel;
    Mat4f headNormal = uniformScaleNormalMatrix(g_track_morvu_scale);
    // The marched mesh is scaled by a fixed 90, independent of the head's track.
    Mat4f meshModel = Mat4f::scale(Vec3f(MeshScale));
    Mat4f meshMvp = toScreen * meshModel;
    Mat4f meshNormal = uniformScaleNormalMatrix(MeshScale);
    Vec3f cameraPos = camera->m_position;

    glViewport(0, 0, width, height);
    // The god rays run first: their occlusion pass draws into the g-buffer's colour 0, which
    // renderBackground then clears for the scene; swapping the two would erase the scene's colour.
    renderGodrays(gl, headMvp, meshMvp);
    renderBackground(gl);
    passMark("background");
    renderMeshParticles(gl, headMvp, headModel, headNormal, cameraPos);
    passMark("head points");
    if (step == 0.0f) {
        renderSdfMesh(gl, meshMvp, meshModel, meshNormal, cameraPos);
        passMark("mesh draw");
    }

    // The combine reads the g-buffer colour on unit 0 and the blurred rays on unit 2 and writes
    // the result into out.
    out->bind();
    glViewport(0, 0, width, height);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    GLContext::Program* combine = programs[Program_Combine].program;
    combine->use();
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, gbufferTarget->getTexture(0));
    sendSampler(combine, "meshColorTex", GL_SAMPLER_2D, 0);
    glActiveTexture(GL_TEXTURE2);
    glBindTexture(GL_TEXTURE_2D, blurredGodrayTex);
    sendSampler(combine, "godrayColorTex", GL_SAMPLER_2D, 2);
    // The combine covers every pixel; depth is of no use to it.
    glDisable(GL_DEPTH_TEST);
    drawFullScreenQuad(quadVao);
    glEnable(GL_DEPTH_TEST);
    // Unit 2 is still active, so this unbinds the rays first; then unit 0 is unbound and left
    // active.
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, 0);
    out->unbind();
    glUseProgram(0);
    passMark("combine");
    // After a warm-up frame the count goes back to what it was: 0 when the frame marched,
    // unchanged when it did not, so the warm-up's march never lasts into later frames.
    if (g_warmingUp)
        marcher->vertexCount = keptMesh;
}

// Moves the head particles with the kal curl and integration tracks; render calls this only when
// the step is positive.
void SpaceScene::moveParticles(GLContext*)
{
    moveUnderAttractors(programs[Program_MoveHead].program, particleBuffer, particleCount, g_track_kal_curl_step,
                        g_track_kal_p_step);
}

// Dispatches a move compute program over a particle buffer: particles on storage binding 0,
// attractors on 1, both unbound afterwards. numParticles is whatever particlesToMove gives for
// count, while the dispatch always covers count in groups of MoveGroupSize. Used for both the head
// particles and the cloud.
void SpaceScene::moveUnderAttractors(GLContext::Program* p, GLuint particles, S32 count, F32 curlStep,
                                     F32 integrationStep)
{
    p->use();
    sendUniform1i(p, "numParticles", particlesToMove(count));
    sendUniform1f(p, "curlStep", curlStep);
    sendUniform1f(p, "integrationStep", integrationStep);
    sendUniform1f(p, "dtUniform", g_frameTime);
    sendUniform1i(p, "numAttractors", attractorCount);
    sendUniform1f(p, "attractorPower", g_track_attractorPower);
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, particles);
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 1, attractorBuffer);
    glDispatchCompute((GLuint)((count + MoveGroupSize - 1) / MoveGroupSize), 1, 1);
    // Waits for the shader's writes before any later use of the buffer, including the point draws
    // that read it as vertices.
    glMemoryBarrier(GL_ALL_BARRIER_BITS);
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, 0);
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 1, 0);
}

// Makes the blurred god-ray texture in three stages: an occlusion image with the head points and
// the marched mesh in white over near-black, a radial pass from the projected origin into
// godrayTarget, and GodrayBlurPasses blur passes into blurredGodrayTex.
void SpaceScene::renderGodrays(GLContext* gl, const Mat4f& particleMvp, const Mat4f& meshMvp)
{
    godrayOcclusionTarget->bind();
    glViewport(0, 0, width, height);
    glClearColor(0.001f, 0.001f, 0.001f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    godrayParticleProgram->use();
    sendUniformMatrix4(godrayParticleProgram, "toScreen", particleMvp);
    sendUniform3f(godrayParticleProgram, "color", Vec3f(1.0f));
    sendUniform1f(godrayParticleProgram, "sceneLines", projectedLines(width));
    {
        PointPassState points(true, false, false);
        glBindVertexArray(particleVao);
        drawPointBatches(0, particleCount);
        glBindVertexArray(0);
    }
    passMark("head occluders");

    godrayGeometryProgram->use();
    sendUniformMatrix4(godrayGeometryProgram, "toScreen", meshMvp);
    sendUniform3f(godrayGeometryProgram, "color", Vec3f(1.0f));
    marcher->draw(true);
    godrayOcclusionTarget->unbind();
    passMark("mesh occluders");

    godrayTarget->bind();
    glViewport(0, 0, width, height);
    godrayBlurProgram->use();
    // The rays stream from the origin's screen position in [0, 1] texture coordinates: an origin
    // straight ahead gives clip x = y = 0 and so (0.5, 0.5). When w is near zero or negative the
    // centre is used.
    Vec4f c = meshMvp * Vec4f(0.0f, 0.0f, 0.0f, 1.0f);
    Vec2f lightPos(0.5f, 0.5f);
    if (c.w > 1e-6f)
        lightPos = Vec2f((c.x / c.w + 1.0f) * 0.5f, (c.y / c.w + 1.0f) * 0.5f);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, godrayOcclusionTarget->getTexture(0));
    sendSampler(godrayBlurProgram, "bwSmapler", GL_SAMPLER_2D, 0);
    sendUniform2f(godrayBlurProgram, "lightPos", lightPos);
    sendUniform1f(godrayBlurProgram, "WEIGHT", g_track_godray_weight);
    sendUniform1f(godrayBlurProgram, "frameHeight", frameHeight(width, height));
    // Depth is off for the full-screen pass so the depth left by the occluders in the shared depth
    // texture cannot reject any of its pixels.
    glDisable(GL_DEPTH_TEST);
    drawFullScreenQuad(quadVao);
    glEnable(GL_DEPTH_TEST);
    glBindTexture(GL_TEXTURE_2D, 0);
    godrayTarget->unbind();
    passMark("rays");

    blur->apply(gl, godrayTarget->getTexture(0), blurredGodrayTex, GodrayBlurPasses);
    glViewport(0, 0, width, height);
    passMark("blur");
}

// First draw into the g-buffer each frame: clears colour and depth, then fills every pixel with
// the nebula and starfield scrolled by overlay_a and faded by rr_alpha. Depth testing is off, so
// the quad writes no depth and the head points after it test against the cleared depth.
void SpaceScene::renderBackground(GLContext*)
{
    glDisable(GL_DEPTH_TEST);
    gbufferTarget->bind();
    glViewport(0, 0, width, height);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    GLContext::Program* p = programs[Program_Background].program;
    p->use();
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, nebulaTex);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, starfieldTex);
    sendSampler(p, "inTex", GL_SAMPLER_2D, 0);
    sendSampler(p, "inStarTex", GL_SAMPLER_2D, 1);
    sendUniform1f(p, "inScrollX", g_track_overlay_a);
    sendUniform1f(p, "inBackgroundFade", g_track_rr_alpha);
    sendUniform1f(p, "inAspect", 0.5625f);
    sendUniform1f(p, "screenAspect", (F32)height / (F32)width);
    drawFullScreenQuad(quadVao);
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, 0);
    gbufferTarget->unbind();
    glEnable(GL_DEPTH_TEST);
}

// Draws the head particles as point sprites into the g-buffer, lit by both lights, with
// per-particle materials from the storage buffer on binding 0. Blending is on only while the
// kalsera_alpha track is above zero; at zero or below the points are written without blending.
void SpaceScene::renderMeshParticles(GLContext*, const Mat4f& mvp, const Mat4f& posToWorld,
                                     const Mat4f& normalToWorld, const Vec3f& cameraPos)
{
    gbufferTarget->bind();
    glViewport(0, 0, width, height);
    GLContext::Program* p = programs[Program_RenderHead].program;
    p->use();
    sendUniformMatrix4(p, "toScreen", mvp);
    sendUniformMatrix4(p, "posToWorld", posToWorld);
    sendUniformMatrix4(p, "normalToWorld", normalToWorld);
    sendUniform3f(p, "cameraPos", cameraPos);
    setLights(p);
    sendUniform1f(p, "AlphaUniform", g_track_kalsera_alpha);
    sendUniform1f(p, "sceneLines", projectedLines(width));
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, materialBuffer);
    glBindVertexArray(particleVao);
    {
        // Square sprites of a disc's area, no smoothing: smoothed points cost this rasteriser
        // dozens of times more per point, and a discard would stop the early depth test.
        PointPassState points(true, false, true);
        bool blend = g_track_kalsera_alpha > 0.0f;
        if (blend)
            glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        drawPointBatches(0, particleCount);
        if (blend)
            glDisable(GL_BLEND);
    }
    glBindVertexArray(0);
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, 0);
    gbufferTarget->unbind();
}

// Draws the marched mesh into the g-buffer at MeshScale with the skybox cube map on unit 0 as
// envMapTex; render calls it only at step zero.
void SpaceScene::renderSdfMesh(GLContext*, const Mat4f& mvp, const Mat4f& posToWorld, const Mat4f& normalToWorld,
                               const Vec3f& cameraPos)
{
    gbufferTarget->bind();
    glViewport(0, 0, width, height);
    GLContext::Program* p = programs[Program_ObjectMesh].program;
    p->use();
    sendUniformMatrix4(p, "toScreen", mvp);
    sendUniformMatrix4(p, "posToWorld", posToWorld);
    sendUniformMatrix4(p, "normalToWorld", normalToWorld);
    sendUniform3f(p, "cameraPos", cameraPos);
    setLights(p);
    sendSampler(p, "envMapTex", GL_SAMPLER_CUBE, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_CUBE_MAP, skyboxTex);
    marcher->draw(true);
    glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
    gbufferTarget->unbind();
}

// ---- Controls and ribbon paths ----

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

// Removes the scene's controls first so that calling this again does not add the sliders twice,
// then adds the knob sliders and the save toggle.
void SpaceScene::updateControls(Window& window, CommonControls& controls)
{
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

// A new pick first commits the point being edited, its base plus knob 5's offset, then clears knob
// 5 so the next point starts with no offset. The bounds checks keep a stale pick from writing
// outside the paths. When nothing lies within PickRadiusPixels, no point stays picked.
void SpaceScene::pickRibbonPoint(Vec2i mouse)
{
    if (pickedPoint != -1 && pickedPath >= 0 && pickedPath < (S32)ribbonPaths.size() &&
        pickedPoint < (S32)ribbonPaths[(size_t)pickedPath].size())
        ribbonPaths[(size_t)pickedPath][(size_t)pickedPoint] = pickedBase + knobs[5].getXYZ();
    pickedPoint = pickedPath = -1;
    knobs[5] = Vec4f(0.0f);
    S32 path, point;
    if (pickScreenPoint(ribbonPaths, toScreenMatrix(), mouse, Vec2i(width, height), PickRadiusPixels, path, point)) {
        pickedPath = path;
        pickedPoint = point;
        pickedBase = ribbonPaths[(size_t)path][(size_t)point];
    }
}

// Draws the cloud, building it on first use, with smoothed points and screen blending, src·(1 −
// dst) + dst: a 0.5 point over 0.5 gives 0.75, and colours in [0, 1] stay in [0, 1].
void SpaceScene::renderParticleCloud(GLContext*, const Mat4f& mvp, const Mat4f& posToWorld,
                                     const Mat4f& normalToWorld, const Vec3f& cameraPos)
{
    gbufferTarget->bind();
    GLContext::Program* p = programs[Program_RenderCloud].program;
    p->use();
    sendUniformMatrix4(p, "toScreen", mvp);
    sendUniformMatrix4(p, "posToWorld", posToWorld);
    sendUniformMatrix4(p, "normalToWorld", normalToWorld);
    sendUniform3f(p, "cameraPos", cameraPos);
    setLights(p);
    buildParticleCloud();
    glBindVertexArray(cloudVao);
    {
        PointPassState points(true, true, false);
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE_MINUS_DST_COLOR, GL_ONE);
        drawPointBatches(0, cloudCount);
        glDisable(GL_BLEND);
    }
    glBindVertexArray(0);
    gbufferTarget->unbind();
}

void SpaceScene::moveParticleCloud(GLContext*)
{
    // Returns before building the cloud when the step is zero, negative or NaN, so this path never
    // makes a cloud it will not move.
    if (!(g_track_cloud_p_step > 0.0f))
        return;
    buildParticleCloud();
    moveUnderAttractors(programs[Program_MoveCloud].program, cloudBuffer, cloudCount, g_track_cloud_curl_step,
                        g_track_cloud_p_step);
}

// Draws each ribbon's strips between the ribbon_start and ribbon_end tracks; a ribbon whose range
// is empty is skipped.
void SpaceScene::renderRibbons(GLContext*, const Mat4f& mvp)
{
    gbufferTarget->bind();
    surfaceProgram->use();
    sendUniformMatrix4(surfaceProgram, "toScreen", mvp);
    setLights(surfaceProgram);
    for (size_t k = 0; k < ribbonVaos.size(); ++k) {
        S32 first, count;
        if (!ribbonIndexRange(g_track_ribbon_start, g_track_ribbon_end, starPointCount, ribbonTriangleCounts[k], first,
                              count))
            continue;
        glBindVertexArray(ribbonVaos[k]);
        // Indices are 32-bit, so the byte offset is first × 4: first 360 starts at byte 1440.
        glDrawElements(GL_TRIANGLES, count, GL_UNSIGNED_INT, (const void*)((size_t)first * 4));
    }
    glBindVertexArray(0);
    gbufferTarget->unbind();
}

// Draws the ribbon paths as curves and their control points in fixed-function immediate mode,
// saving and restoring the matrix mode, both matrices, line width and point size it changes. The
// first call takes knob 5 as the baseline; after that, any change of knob 5 while a point is
// picked moves that point to its base plus the knob's offset.
void SpaceScene::drawRibbonPaths()
{
    if (!debugKnobTaken) {
        debugKnob = knobs[5];
        debugKnobTaken = true;
    }
    if (knobs[5] != debugKnob && pickedPath != -1 && pickedPoint != -1) {
        debugKnob = knobs[5];
        ribbonPaths[(size_t)pickedPath][(size_t)pickedPoint] = pickedBase + knobs[5].getXYZ();
    }

    glUseProgram(0);
    GLint mode = GL_MODELVIEW;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    GLfloat lineWidth = 1.0f, pointSize = 1.0f;
    glGetFloatv(GL_LINE_WIDTH, &lineWidth);
    glGetFloatv(GL_POINT_SIZE, &pointSize);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    Mat4f proj = Mat4f::perspective(camera->m_fov, camera->m_near, camera->m_far, camera->m_aspectRatio);
    glLoadMatrixf(proj.getPtr());
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadMatrixf(camera->getWorldToCamera().getPtr());
    glLineWidth(2.5f);

    glBegin(GL_LINES);
    glColor3f(0.0f, 0.2f, 0.0f);
    for (const std::vector<Vec3f>& path : ribbonPaths) {
        // A path with fewer than four control points draws no curve, only its points below.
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
    // The current colour is left white for later fixed-function drawing.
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
