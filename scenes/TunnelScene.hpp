#pragma once
// The fourth scene: a city made of glowing points sampled on a lightmapped city mesh, which
// a compute step carries off into the sky, a meteor ribbon falling into it, light shafts
// from the world origin and a combine into the shared render target. The camera flies a
// point path or orbits on a sphere or a cylinder, by tracks. The scene also builds the
// knot tube and its metal textures that the final scene draws, and it borrows the
// under-water scene's quad, star cross-section, light and city matrices, controls and
// path tools.
#include "platform/Mesh.hpp"
#include "platform/Random.hpp"
#include "runtime/Scene.hpp"
#include <vector>

namespace FW {

class GaussianBlur;
class RenderTarget;
class TessellationTestScene;
struct MeshParticle;

// The step's reset rule: the track trefoil_t rose by more than 0.5 since the previous step.
inline bool trefoilJumped(F32 previous, F32 current) { return previous + 0.5f < current; }

// The colour a particle takes from its submesh's diffuse texture: the texel under (u, v)
// (texture coordinates wrap; t = 0 is the image's first row) times the material's diffuse
// colour; the diffuse colour alone without a texture.
Vec3f lightmapTexel(const MeshBase& mesh, const MeshParticle& p);

class TunnelScene : public Scene {
public:
    // Starts reading the files the constructor loads (meshes, images) on workers, so that
    // it finds them decoded; the constructor reports a missing file just the same.
    static void prefetchAssets();
    TunnelScene(GLContext* gl, S32 width, S32 height, RenderTarget* out, CameraControls* camera,
                TessellationTestScene* tess);
    ~TunnelScene() override;

    void render(Window& window, CameraControls& camera) override;
    void onAction(const S32& code, Window& window, CommonControls& controls) override;
    void activate(Window& window, CommonControls& controls) override;
    void updateControls(Window& window, CommonControls& controls) override;
    void removeControls(Window& window, CommonControls& controls) override;

    // Rows of the program table buildPrograms builds: combineProgram, displayProgram,
    // particleProgram, particleLightProgram, ribbonProgram, moveProgram, godrayProgram and
    // backgroundProgram.
    static const S32 ProgramRowCount = 8;
    void buildPrograms(GLContext* gl);
    void buildQuad();
    void buildTube();
    void buildRibbon();
    void loadCameraPaths();
    void buildCityParticles();
    void updateParticles(GLContext* gl);
    void resetParticles();
    void renderParticles(GLContext* gl, const Mat4f& viewProjection, const Vec3f& lightPosition,
                         const Vec3f& lightDirection, const Vec3f& lightColor, const Vec3f& fogColor);
    void renderRibbon(const Mat4f& viewProjection);
    // False (nothing drawn) when the world origin has no place on the screen.
    bool renderGodrays(GLContext* gl, const Mat4f& viewProjection);
    Vec3f computeCameraPosition();
    Vec3f computeLookDirection();
    Vec3f knotCurvatureDirection(F32 s) const;

    S32 width, height;
    RenderTarget* out;
    CameraControls* camera;
    RenderTarget* sceneTarget;
    RenderTarget* sceneColorTarget;
    GLContext::Program* combineProgram;
    GLContext::Program* displayProgram;
    GLuint tubeVao, tubeVertexBuffer, tubeIndexBuffer;
    S32 tubeIndexCount;
    S32 tubeRingSize;          // vertices a ring of the tube (its section's samples)
    S32 tubeRingCount;         // rings along the knot
    Vec2f tubeSpacing;         // mean distance between samples round a ring and from ring
                               // to ring, in the tube's own units
    GLuint tubeDiffuseTex, tubeNormalTex, tubeSpecularTex;
    GLuint bokehTex, bokehStripTex;
    GLuint quadVao, quadVbo;
    Vec4f knobs[10];
    TessellationTestScene* tess;
    S32 particleCount;
    std::vector<GLuint64> textureHandles;
    GLuint particleVao, particleBuffer, materialBuffer;
    GLContext::Program* particleProgram;
    GLContext::Program* particleLightProgram;
    GLContext::Program* ribbonProgram;
    GLuint ribbonVao, ribbonVertexBuffer, ribbonIndexBuffer;
    S32 ribbonTriangleCount;
    S32 ribbonRings;             // path samples of the meteor: one ring each
    GLContext::Program* moveProgram;
    std::vector<std::vector<Vec3f>> cameraPaths;
    Random random;
    RenderTarget* godrayTarget;
    GaussianBlur* blur;
    GLuint blurredGodrayTex;
    GLuint initialParticleBuffer;
    GLContext::Program* godrayProgram;
    GLContext::Program* backgroundProgram;

    // The city mesh stays: its textures live as long as it does.
    MeshBase* cityMesh;
    // Each particle's texel of its lightmap, attribute 3 of particleVao. The records keep
    // their order for good (the step only moves them), so this is read once at
    // construction instead of once per particle in every frame.
    GLuint particleColorBuffer;

    // The trefoil_t seen by the previous step; one history per process.
    bool trefoilSeen;
    F32 previousTrefoil;
    // What the frame sent last, kept for tests and the benchmark.
    bool godraysDrawn;
};

} // namespace FW
