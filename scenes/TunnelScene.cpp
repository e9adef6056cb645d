/*
 * Runs the tunnel scene: city particles that a compute pass moves, an additive meteor ribbon, and
 * optional god rays, all composited into the output target. The constructor takes textures from
 * the shared pool and builds the programs, meshes, particles and camera paths. The tube and ribbon
 * sweeps are fetched under the same keys that prefetchAssets registered them with. Each frame,
 * render moves the particles, sets the camera from tracks, draws the background, particles and
 * ribbon into sceneTarget, optionally makes blurred god rays from that colour, and blends them
 * into out. The star profile, point files, light and city transforms, the quad, and the control
 * panel all come from the tessellation scene passed in.
 */
#include "scenes/TunnelScene.hpp"
#include "runtime/Globals.hpp"
#include "runtime/SyncTracks.hpp"
#include "runtime/Uniforms.hpp"
#include "scenes/ParticleLogoSDF.hpp"
#include "scenes/TessellationTestScene.hpp"
#include "scenes/TunnelGeometry.hpp"
#include "toolkit/compute/MeshParticles.hpp"
#include "toolkit/render/FullScreenQuad.hpp"
#include "toolkit/render/GaussianBlur.hpp"
#include "toolkit/render/PassTimer.hpp"
#include "toolkit/render/ProgramTable.hpp"
#include "toolkit/render/RenderTarget.hpp"
#include "toolkit/render/RequiredAssets.hpp"
#include "toolkit/render/ScreenScale.hpp"
#include "toolkit/render/TexturePool.hpp"
#include <algorithm>
#include <cmath>
#include <cstddef>

namespace FW {

namespace {

const char* const CityMeshPath = "assets/city/city_lightmapped.obj";
const char* const CameraPathPrefix = "assets/particle_city/cam_path_water_";
// The paths are read from files numbered 1 to 8, but only the seventh (index 6) moves the camera.
const S32 CameraPathCount = 8;
// The tube's metal (diffuse, normal, specular), then the two bokeh sprites.
const char* const TextureFiles[5] = {"assets/tunnel/synthetic_metal_04_diffuse.png",
                                     "assets/tunnel/synthetic_metal_04_normal.png",
                                     "assets/tunnel/synthetic_metal_04_specular.png", "assets/bokeh.png",
                                     "assets/bokeh2.png"};
// The particle count is this number times the city's triangle count.
const S32 ParticlesPerTriangle = 19;
// The move dispatch rounds up to whole groups of this size; for example, 1000 particles give (1000
// + 127) / 128 = 8 groups.
const S32 MoveGroupSize = 128;

const F32 FarPlane = 400000.0f;
const Vec3f BackgroundColor(0.0005f, 0.0005f, 0.003f);
const Vec3f CityLightColor(0.5f, 0.2f, 0.2f);
const Vec3f FogColor(0.0005f, 0.0005f, 0.003f);
const S32 GodrayBlurPasses = 2;

const F32 MeteorProfileScale = 3.5f;

// Vertex of the swept tube and ribbon: (position, u), (normal, v).
struct SweptVertex {
    // Attribute 0 holds the position, with texture u in w.
    Vec4f positionU;
    Vec4f normalV;
};
// The attribute offsets and the stride of 32 bytes depend on this layout.
static_assert(sizeof(SweptVertex) == 32, "swept vertices are two vec4");

// Interleaves the mesh into SweptVertex records and creates the VAO with its vertex and index
// buffers. The element buffer is bound while the VAO is bound, so the VAO keeps it. Unbinding the
// array buffer afterwards leaves the recorded attributes in place. Indices are uploaded as whole
// Vec3i triangles and drawn as unsigned ints.
void uploadSweptMesh(const MeshData& m, bool normalizeNormals, GLuint& vao, GLuint& vbo, GLuint& ibo)
{
    std::vector<SweptVertex> verts(m.positions.size());
    for (size_t i = 0; i < verts.size(); ++i) {
        // The tube's normals are renormalized; the ribbon's are passed through as the sweep made
        // them.
        Vec3f n = normalizeNormals ? m.normals[i].normalized() : m.normals[i];
        verts[i].positionU = Vec4f(m.positions[i], m.texCoords[i].x);
        verts[i].normalV = Vec4f(n, m.texCoords[i].y);
    }
    glGenVertexArrays(1, &vao);
    glGenBuffers(1, &vbo);
    glGenBuffers(1, &ibo);
    glBindVertexArray(vao);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, (GLsizeiptr)(m.triangles.size() * sizeof(Vec3i)), m.triangles.data(),
                 GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)(verts.size() * sizeof(SweptVertex)), verts.data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, sizeof(SweptVertex), (const void*)offsetof(SweptVertex, positionU));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, sizeof(SweptVertex), (const void*)offsetof(SweptVertex, normalV));
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindVertexArray(0);
}

} // namespace

namespace {

// takeSweep must be given the same key that prefetchSweep registered, or the two will not match.
const char* const TubeSweepKey = "knot tube";
const char* const MeteorSweepKey = "meteor ribbon";

// Takes the curve by value and scales the copy, leaving the caller's profile as it was.
Curve meteorProfile(Curve star)
{
    for (CurvePoint& p : star)
        p.V = p.V * MeteorProfileScale;
    return star;
}

} // namespace

void TunnelScene::prefetchAssets()
{
    // The tube is swept with the surface-normal sweep. The meteor sweep uses the default sweep and
    // reports false when the star profile cannot be read.
    prefetchSweep(TubeSweepKey, [](Curve& profile, Curve& path) {
        profile = knotTubeProfile();
        path = knotTubePath();
        return true;
    }, sweepWithSurfaceNormals);
    for (const char* path : TextureFiles)
        prefetchImage(path);
    prefetchMesh(CityMeshPath);
    prefetchSweep(MeteorSweepKey, [](Curve& profile, Curve& path) {
        if (!readStarProfile(profile))
            return false;
        profile = meteorProfile(profile);
        path = meteorPath();
        return true;
    });
}

// Order matters here. The programs must exist before any drawing, buildRibbon needs the
// tessellation scene's star profile, and both sceneColorTarget and godrayTarget reuse the depth
// texture taken first.
TunnelScene::TunnelScene(GLContext* gl, S32 w, S32 h, RenderTarget* outTarget, CameraControls* cam,
                         TessellationTestScene* tessScene)
    : width(w), height(h), out(outTarget), camera(cam), sceneTarget(nullptr), sceneColorTarget(nullptr),
      combineProgram(nullptr), displayProgram(nullptr), tubeVao(0), tubeVertexBuffer(0), tubeIndexBuffer(0),
      tubeIndexCount(0), tubeRingSize(0), tubeRingCount(0), tubeDiffuseTex(0), tubeNormalTex(0),
      tubeSpecularTex(0), bokehTex(0), bokehStripTex(0),
      quadVao(0), quadVbo(0), tess(tessScene), particleCount(0), particleVao(0), particleBuffer(0),
      materialBuffer(0), particleProgram(nullptr), particleLightProgram(nullptr), ribbonProgram(nullptr),
      ribbonVao(0), ribbonVertexBuffer(0), ribbonIndexBuffer(0), ribbonTriangleCount(0), ribbonRings(0),
      moveProgram(nullptr), godrayTarget(nullptr), blur(nullptr), blurredGodrayTex(0), initialParticleBuffer(0),
      godrayProgram(nullptr), backgroundProgram(nullptr), cityMesh(nullptr), particleColorBuffer(0), trefoilSeen(false),
      previousTrefoil(0.0f), godraysDrawn(false)
{
    for (Vec4f& k : knobs)
        k = Vec4f(0.0f);
    // Seeds the scene's random generator from the clock.
    random.resetTime();

    const TextureDesc colorDesc = {GL_RGBA32F, width, height, GL_RGBA, GL_FLOAT};
    GLuint depth = g_texturePool->acquire({GL_DEPTH_COMPONENT32F, width, height, GL_DEPTH_COMPONENT, GL_FLOAT})->glTexture;
    GLuint color0 = g_texturePool->acquire(colorDesc)->glTexture;
    GLuint color1 = g_texturePool->acquire(colorDesc)->glTexture;
    // Taken and never used, as the scene's layout of the pool has it.
    g_texturePool->acquire({GL_RG16F, width, height, GL_RG, GL_FLOAT});
    g_texturePool->acquire(colorDesc);

    // Colour attachments 0 and 1 share one depth texture.
    sceneTarget = new RenderTarget(depth);
    sceneTarget->addColorAttachment(0, color0);
    sceneTarget->addColorAttachment(1, color1);

    buildPrograms(gl);
    buildQuad();
    buildTube();

    tubeDiffuseTex = loadTextureOrExit(TextureFiles[0]);
    tubeNormalTex = loadTextureOrExit(TextureFiles[1]);
    tubeSpecularTex = loadTextureOrExit(TextureFiles[2]);
    bokehTex = loadTextureOrExit(TextureFiles[3]);
    bokehStripTex = loadTextureOrExit(TextureFiles[4]);

    buildCityParticles();
    buildRibbon();
    loadCameraPaths();

    // This is a second framebuffer over the same depth and colour 0 but without attachment 1. The
    // god-ray pass samples its texture 0, which is the colour the scene pass wrote.
    sceneColorTarget = new RenderTarget(depth);
    sceneColorTarget->addColorAttachment(0, color0);

    // The god-ray texture and its blurred copy come from the pool after the scene's own textures.
    GLuint godrayTex = g_texturePool->acquire(colorDesc)->glTexture;
    godrayTarget = new RenderTarget(depth);
    godrayTarget->addColorAttachment(0, godrayTex);
    blurredGodrayTex = g_texturePool->acquire(colorDesc)->glTexture;
    blur = new GaussianBlur(gl, Vec2i(width, height));
    // The blur's spread grows with the output width.
    blur->spread = sceneScale(width);
}

TunnelScene::~TunnelScene()
{
    delete blur;
    delete godrayTarget;
    delete sceneColorTarget;
    delete sceneTarget;
    delete cityMesh;
}

// Also called when shaders are reloaded; each program pointer is filled from its listed shader
// files.
void TunnelScene::buildPrograms(GLContext* gl)
{
    const std::string city = "shaders/particle_city/";
    const std::string display = "shaders/common/display_vertex.glsl";
    const std::string decl = "shaders/raymarch/decl.glsl", records = "shaders/common/particle_records.glsl";
    typedef ProgramRow R;
    loadPrograms(gl, programTable<ProgramRowCount>(
        R::vertexFragment(combineProgram, "tunnel_combine", {"shaders/tunnel/combine_vertex.glsl"},
                          {"shaders/tunnel/combine_fragment.glsl"}),
        R::vertexFragment(displayProgram, "tunnel_display_program", {display},
                          {"shaders/common/display_fragment.glsl"}),
        R::vertexFragment(particleProgram, "particle_city_render..", {decl, city + "render_vert.glsl"},
                          {city + "render_frag.glsl"}),
        R::vertexFragment(particleLightProgram, "particle_city_light_render..", {city + "render_light_vert.glsl"},
                          {city + "render_light_frag.glsl"}),
        R::vertexFragment(ribbonProgram, "particle_city_ribbon_meteor", {city + "mesh_curve_vert.glsl"},
                          {city + "mesh_curve_frag.glsl"}),
        R::compute(moveProgram, "mesh_city_move_particles", {records, city + "move_particles.glsl"}),
        R::vertexFragment(godrayProgram, "godray_blur_city_particle", {display}, {city + "godray_blur_frag.glsl"}),
        R::vertexFragment(backgroundProgram, "particle_city_background", {display}, {city + "background.glsl"})));
}

void TunnelScene::buildQuad()
{
    createFullScreenQuad(quadVao, quadVbo);
}

void TunnelScene::buildTube()
{
    const Curve profile = knotTubeProfile();
    // The profile is kept here because its sample count is the ring size that is needed below.
    MeshData m = takeSweep(TubeSweepKey, profile, knotTubePath(), sweepWithSurfaceNormals);
    // triangles counts triangles, so each one adds three indices.
    tubeIndexCount = (S32)m.triangles.size() * 3;
    tubeRingSize = (S32)profile.size();
    // Integer division gives whole rings; an empty profile gives no rings.
    tubeRingCount = tubeRingSize > 0 ? (S32)(m.positions.size() / (size_t)tubeRingSize) : 0;
    // x holds the mean spacing round the rings and y the spacing from ring to ring, in mesh units.
    tubeSpacing = Vec2f(meanGridSpacing(m, tubeRingSize, false), meanGridSpacing(m, tubeRingSize, true));
    uploadSweptMesh(m, true, tubeVao, tubeVertexBuffer, tubeIndexBuffer);
}

void TunnelScene::buildRibbon()
{
    Curve path = meteorPath();
    Curve profile = meteorProfile(tess->starProfile);
    MeshData m = takeSweep(MeteorSweepKey, profile, path);
    // This counts triangles, not indices, unlike tubeIndexCount.
    ribbonTriangleCount = (S32)m.triangles.size();
    ribbonRings = (S32)path.size();
    uploadSweptMesh(m, false, ribbonVao, ribbonVertexBuffer, ribbonIndexBuffer);
}

void TunnelScene::loadCameraPaths()
{
    // The vector is sized first so that each read fills a slot that already exists: file i goes
    // into slot i - 1.
    cameraPaths.assign(CameraPathCount, std::vector<Vec3f>());
    for (S32 i = 1; i <= CameraPathCount; ++i) {
        const std::string path = CameraPathPrefix + std::to_string(i) + ".txt";
        checkCameraPathOrExit(path);
        tess->readPointFile(path, cameraPaths[i - 1]);
    }
}

void TunnelScene::buildCityParticles()
{
    cityMesh = loadMeshOrExit(CityMeshPath);
    // The product is taken in 64 bits, so a large city cannot overflow the count.
    const S64 n = (S64)ParticlesPerTriangle * cityMesh->numTriangles();

    std::vector<U64> textures;
    std::vector<ParticleMaterial> materials = buildParticleMaterials(
        *cityMesh, [](const Texture& t) { return (U64)t.getGLTexture(ImageFormat_Own, true); }, textures);
    textureHandles.clear();
    for (U64 name : textures)
        textureHandles.push_back(glGetTextureHandleARB((GLuint)name));

    Random rnd;
    rnd.resetTime();
    std::vector<MeshParticle> particles = emitByArea(*cityMesh, n, rnd);
    // The shaders see particle i as the i-th lowest point of the city.
    std::sort(particles.begin(), particles.end(),
              [](const MeshParticle& a, const MeshParticle& b) { return a.position.y < b.position.y; });

    MeshParticleSet set;
    // Only the GL names are kept from the set; renderParticles rebuilds a set from them.
    uploadMeshParticles(set, particles, materials);
    particleCount = set.particleCount;
    particleVao = set.particleVao;
    particleBuffer = set.particleBuffer;
    materialBuffer = set.materialBuffer;

    // The colours are built in the same sorted order as the particles, so colour i belongs to
    // particle i. They are added to the particle VAO as attribute 3.
    std::vector<Vec4f> colors(particles.size());
    for (size_t i = 0; i < particles.size(); ++i)
        colors[i] = Vec4f(lightmapTexel(*cityMesh, particles[i]), 1.0f);
    glGenBuffers(1, &particleColorBuffer);
    glBindVertexArray(particleVao);
    glBindBuffer(GL_ARRAY_BUFFER, particleColorBuffer);
    // With no particles, a one-element buffer with no data is made.
    glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)(colors.empty() ? sizeof(Vec4f) : colors.size() * sizeof(Vec4f)),
                 colors.empty() ? nullptr : colors.data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, 4, GL_FLOAT, GL_FALSE, sizeof(Vec4f), nullptr);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindVertexArray(0);

    // Holds the particles as first emitted, so resetParticles can copy them back over the buffer
    // the compute pass moves.
    glGenBuffers(1, &initialParticleBuffer);
    glBindBuffer(GL_ARRAY_BUFFER, initialParticleBuffer);
    glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)(particles.empty() ? sizeof(MeshParticle) : particles.size() * sizeof(MeshParticle)),
                 particles.empty() ? nullptr : particles.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

// Returns black for an out-of-range submesh and the material's diffuse colour when there is no
// diffuse image. Otherwise it returns the texel at the wrapped (u, v) times that colour. Only the
// first three bytes of the pixel are read, and rows are counted from the start of the image
// memory.
Vec3f lightmapTexel(const MeshBase& mesh, const MeshParticle& p)
{
    const S32 s = (S32)p.submesh;
    if (s < 0 || s >= mesh.numSubmeshes())
        return Vec3f(0.0f);
    const MeshBase::Material& m = mesh.material(s);
    const Vec3f kd = m.diffuse.getXYZ();
    const Image* img = m.textures[MeshBase::TextureType_Diffuse].getImage();
    if (!img || img->getSize().x <= 0 || img->getSize().y <= 0)
        return kd;
    const Vec2i size = img->getSize();
    auto wrap = [](F32 t, S32 n) {
        if (!std::isfinite(t))
            return 0;
        // Only the fractional part counts: with n = 512, u = 1.25 gives 128 and u = -0.25 gives
        // 384. The clamp catches a fraction that rounds up to n.
        S32 i = (S32)std::floor((t - std::floor(t)) * (F32)n);
        return clamp(i, 0, n - 1);
    };
    const S32 x = wrap(p.u, size.x), y = wrap(p.v, size.y);
    const U8* px = img->getPtr() + (size_t)y * (size_t)img->getStride() + (size_t)x * (size_t)img->getBytesPerPixel();
    return Vec3f(kd.x * px[0] / 255.0f, kd.y * px[1] / 255.0f, kd.z * px[2] / 255.0f);
}

void TunnelScene::resetParticles()
{
    glBindBuffer(GL_COPY_READ_BUFFER, initialParticleBuffer);
    glBindBuffer(GL_COPY_WRITE_BUFFER, particleBuffer);
    // Copies exactly particleCount records, the size both buffers were made for.
    glCopyBufferSubData(GL_COPY_READ_BUFFER, GL_COPY_WRITE_BUFFER, 0, 0, (GLsizeiptr)particleCount * sizeof(MeshParticle));
}

void TunnelScene::updateParticles(GLContext* gl)
{
    (void)gl;
    // A warm-up frame is no step of the play: it neither takes the track's value nor puts
    // the city back.
    if (!g_warmingUp) {
        // The first frame that is not a warm-up seeds the previous value, so the first comparison
        // is never made against the initial 0.
        if (!trefoilSeen) {
            previousTrefoil = g_track_trefoil_t;
            trefoilSeen = true;
        }
        if (trefoilJumped(previousTrefoil, g_track_trefoil_t))
            resetParticles();
        previousTrefoil = g_track_trefoil_t;
    }

    moveProgram->use();
    // The dispatch below still covers all particleCount particles, whatever count is sent here.
    sendUniform1i(moveProgram, "numParticles", particlesToMove(particleCount));
    sendUniform1f(moveProgram, "dtUniform", g_frameTime);
    sendUniform1i(moveProgram, "offset", 0);
    sendUniform1f(moveProgram, "curlStep", g_track_cloud_curl_step);
    sendUniform1f(moveProgram, "attractorStep", g_track_cloud_p_step);
    sendUniform1f(moveProgram, "invocationModulate", g_track_inv_mod);
    sendUniform1f(moveProgram, "invocationScale", g_track_inv_scale);
    sendUniform3f(moveProgram, "attractorPosition", Vec3f(g_track_attr_x, g_track_attr_y, g_track_attr_z));

    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, particleBuffer);
    glDispatchCompute((GLuint)((particleCount + MoveGroupSize - 1) / MoveGroupSize), 1, 1);
    // The moved positions must be visible before the draw that reads them.
    glMemoryBarrier(GL_ALL_BARRIER_BITS);
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, 0);
}

void TunnelScene::renderParticles(GLContext* gl, const Mat4f& viewProjection, const Vec3f& lightPosition,
                                  const Vec3f& lightDirection, const Vec3f& lightColor, const Vec3f& fogColor)
{
    (void)gl;
    // The particles are stored in city space. M places them, and normals use the inverse transpose
    // so that a non-uniform scale does not skew them.
    Mat4f M = tess->getCityTransform();
    particleProgram->use();
    sendUniformMatrix4(particleProgram, "toScreen", viewProjection * M);
    sendUniformMatrix4(particleProgram, "posToWorld", M);
    sendUniformMatrix4(particleProgram, "normalToWorld", M.inverted().transposed());
    sendUniform3f(particleProgram, "lightPos", lightPosition);
    sendUniform3f(particleProgram, "lightDirection", lightDirection);
    sendUniform3f(particleProgram, "cameraPosition", camera->m_position);
    sendUniform3f(particleProgram, "lightColor", lightColor);
    sendUniform3f(particleProgram, "fogColor", fogColor);
    sendUniform1f(particleProgram, "particleSize", g_track_particle_size);
    sendUniform1f(particleProgram, "particleDim", g_track_particle_dim);
    sendUniform1f(particleProgram, "sceneScale", sceneScale(width));

    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, bokehTex);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, bokehStripTex);
    sendSampler(particleProgram, "bokehTexture", GL_SAMPLER_2D, 0);
    sendSampler(particleProgram, "bokehTextureStrip", GL_SAMPLER_2D, 1);

    glEnable(GL_POINT_SPRITE);
    glDisable(GL_POINT_SMOOTH);
    // The sprites are drawn without writing or testing depth, alpha-blended in buffer order, which
    // is sorted by height.
    glDepthMask(GL_FALSE);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_VERTEX_PROGRAM_POINT_SIZE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

    MeshParticleSet set = meshParticleSet(particleCount, particleVao, particleBuffer, materialBuffer, textureHandles);
    drawParticlesWithMaterials(set, particleProgram);

    glDepthMask(GL_TRUE);
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    // The passes after this one (and the next scenes) expect the point states off.
    glDisable(GL_POINT_SPRITE);
    glDisable(GL_VERTEX_PROGRAM_POINT_SIZE);
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, 0);
}

void TunnelScene::renderRibbon(const Mat4f& viewProjection)
{
    glEnable(GL_BLEND);
    // Additive blending, with the simStep track as the ribbon's alpha.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    ribbonProgram->use();
    sendUniformMatrix4(ribbonProgram, "toScreen", viewProjection);
    sendUniform1f(ribbonProgram, "ribbonAlpha", g_track_simStep);
    sendUniform3f(ribbonProgram, "cameraPosition", camera->m_position);
    sendUniform1i(ribbonProgram, "ringSamples", tess->starPointCount);
    // Both rings clamped to the ribbon, so the draw stays inside its element buffer.
    RingRange range = ribbonRingRange(g_track_ribbon_start, g_track_ribbon_end, tess->starPointCount, ribbonRings);
    if (range.indexCount > 0) {
        sendUniform1f(ribbonProgram, "lastIndex", range.lastIndex);
        glBindVertexArray(ribbonVao);
        glDrawElements(GL_TRIANGLES, range.indexCount, GL_UNSIGNED_INT,
                       (const void*)(sizeof(U32) * (size_t)range.firstIndex));
        glBindVertexArray(0);
    }
    glDisable(GL_BLEND);
}

bool TunnelScene::renderGodrays(GLContext* gl, const Mat4f& viewProjection)
{
    // The rays stream from the world origin's place on the screen; with the origin on or
    // behind the camera plane there is no such place.
    Vec2f centre;
    // The screen position is found before anything is bound, so a failed lookup leaves the targets
    // untouched.
    if (!lightScreenPosition(viewProjection, Vec3f(0.0f), centre))
        return false;
    godrayTarget->bind();
    glViewport(0, 0, width, height);
    godrayProgram->use();
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, sceneColorTarget->getTexture(0));
    sendSampler(godrayProgram, "bwSmapler", GL_SAMPLER_2D, 0);
    sendUniform2f(godrayProgram, "lightPos", centre.x, centre.y);
    sendUniform1f(godrayProgram, "WEIGHT", g_track_godray_weight);
    sendUniform1f(godrayProgram, "time", g_frameTime);
    // godrayTarget shares the scene's depth, so the depth test is off while the quad is drawn over
    // it.
    glDisable(GL_DEPTH_TEST);
    drawFullScreenQuad(quadVao);
    glEnable(GL_DEPTH_TEST);
    glBindTexture(GL_TEXTURE_2D, 0);
    godrayTarget->unbind();
    passMark("godrays");
    // The blur reads the raw rays and writes into blurredGodrayTex, which combine samples.
    blur->apply(gl, godrayTarget->getTexture(0), blurredGodrayTex, GodrayBlurPasses);
    passMark("blur");
    return true;
}

Vec3f TunnelScene::computeCameraPosition()
{
    TunnelCameraTracks t;
    t.camIdx = g_track_cam_idx;
    t.camTime = g_track_cam_time;
    t.sphereR = g_track_sphere_r;
    t.sphereA = g_track_sphere_a;
    t.sphereTheta = g_track_sphere_theta;
    // Slot 6 is the seventh file. If that slot is missing, the empty path keeps the camera's
    // current position.
    return tunnelCameraPosition(t, cameraPaths.size() > 6 ? cameraPaths[6] : std::vector<Vec3f>(), camera->m_position);
}

Vec3f TunnelScene::computeLookDirection()
{
    return tunnelLookDirection(camera->m_position, Vec3f(g_track_look_at_x, g_track_look_at_y, g_track_look_at_z),
                               camera->m_forward);
}

// Unit direction of a closed-form vector function at s + 0.1. The factor of 3200 only scales the
// vector, so it does not change the direction.
Vec3f TunnelScene::knotCurvatureDirection(F32 s) const
{
    F32 a = s + 0.1f;
    Vec3f pp((-std::cos(a) - 16.0f * std::cos(2.0f * a) - 25.0f * std::cos(5.0f * a)) * 0.5f,
             (std::sin(a) - 16.0f * std::sin(2.0f * a) - 25.0f * std::sin(5.0f * a)) * 0.5f,
             -9.0f * std::sin(3.0f * a));
    return (pp * 3200.0f).normalized();
}

void TunnelScene::render(Window& window, CameraControls& cam)
{
    GLContext* gl = window.getGL();
    updateParticles(gl);
    passMark("move");

    // The far plane, position and forward are overwritten from the tracks on every frame.
    cam.m_far = FarPlane;
    cam.m_position = computeCameraPosition();
    cam.m_forward = computeLookDirection();
    const Mat4f viewProjection = Mat4f::perspective(cam.m_fov, cam.m_near, cam.m_far, cam.m_aspectRatio) *
                                 cam.getWorldToCamera();

    // The under-water scene's light, seen from the same place.
    Mat4f lightView, lightMatrix;
    tess->getLightTransform(lightView, lightMatrix);
    // The light's position is where the inverse of its view matrix sends the view-space origin.
    const Vec3f lightPosition = (lightView.inverted() * Vec4f(0.0f, 0.0f, 0.0f, 1.0f)).getXYZ();
    const Vec3f lightDirection = ((lightView * Vec4f(0.0f, 0.0f, 0.0f, 1.0f)).getXYZ() - lightPosition).normalized();

    sceneTarget->bind();
    glViewport(0, 0, width, height);
    glClearColor(BackgroundColor.x, BackgroundColor.y, BackgroundColor.z, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // The background fills the cleared target with the depth test off, so it never blocks the
    // passes that follow.
    glDisable(GL_DEPTH_TEST);
    backgroundProgram->use();
    sendUniformMatrix4(backgroundProgram, "invClip", viewProjection.inverted());
    // The background and combine passes draw the tessellation scene's quad, while the god-ray pass
    // draws this scene's own.
    drawFullScreenQuad(tess->quadVao);
    glEnable(GL_DEPTH_TEST);
    passMark("background");

    renderParticles(gl, viewProjection, lightPosition, lightDirection, CityLightColor, FogColor);
    passMark("particles");
    renderRibbon(viewProjection);
    passMark("ribbon");

    // A weight of zero or less skips renderGodrays entirely. The flag tells combine whether
    // blurredGodrayTex was written this frame.
    godraysDrawn = g_track_godray_weight > 0.0f && renderGodrays(gl, viewProjection);

    sceneTarget->unbind();
    // Depth stays off while combine draws its quad, and is turned back on afterwards.
    glDisable(GL_DEPTH_TEST);
    out->bind();
    glViewport(0, 0, width, height);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    combineProgram->use();
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, sceneTarget->getTexture(0));
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, blurredGodrayTex);
    sendSampler(combineProgram, "meshColorTex", GL_SAMPLER_2D, 0);
    sendSampler(combineProgram, "godrayColorTex", GL_SAMPLER_2D, 1);
    sendUniform1i(combineProgram, "useGodray", godraysDrawn ? 1 : 0);
    drawFullScreenQuad(tess->quadVao);
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, 0);
    out->unbind();
    glEnable(GL_DEPTH_TEST);
    // No program is left bound for the next scene.
    glUseProgram(0);
    passMark("combine");
}

void TunnelScene::onAction(const S32& code, Window& window, CommonControls& controls)
{
    (void)controls;
    switch (code) {
    case ActionCode_ReloadShaders:
        buildPrograms(window.getGL());
        break;
    case ActionCode_SavePaths:
        tess->saveRibbonPaths();
        break;
    case ActionCode_PickPoint:
        tess->pickRibbonPoint(window.getMousePos(), window.getSize());
        break;
    case ActionCode_RestartAnimation:
        // Puts the city back to its first emitted state.
        resetParticles();
        break;
    default:
        break;
    }
}

void TunnelScene::activate(Window& window, CommonControls& controls)
{
    // Activating the scene shows the tessellation scene's controls.
    updateControls(window, controls);
}

void TunnelScene::updateControls(Window& window, CommonControls& controls)
{
    // This scene shows the under-water scene's page: its knobs, sliders and path buttons.
    tess->updateControls(window, controls);
}

void TunnelScene::removeControls(Window& window, CommonControls& controls)
{
    // Removes the knob controls before handing the panel back to the tessellation scene.
    removeKnobControls(controls, knobs, true);
    // The page on the panel is the under-water scene's; leaving it would keep its sliders
    // and buttons in the next scene's panel.
    tess->removeControls(window, controls);
}

} // namespace FW
