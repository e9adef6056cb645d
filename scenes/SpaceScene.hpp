#pragma once
// The third scene: a head made of particles on its surface, pulled about by seven
// attractors, in front of a scrolling nebula, with god rays from its silhouette; in the
// frames where kal_p_step is exactly 0 the particles rest and a distance field animated
// by sdf_1 .. sdf_16 is meshed on the GPU and drawn reflecting a sky cube.
//
// Construction and resources are in SpaceScene.cpp, the frame in SpaceSceneFrame.cpp, the
// controls, path editing and the parts no frame draws in SpaceSceneDevelopment.cpp.
#include "platform/Mesh.hpp"
#include "runtime/Scene.hpp"
#include "toolkit/render/ProgramTable.hpp"
#include <string>
#include <vector>

namespace FW {

class GaussianBlur;
class RenderTarget;
class TetrahedraMarcher;

// The normal matrix of a uniform scale s: the inverse transpose (1/s) I, normalised to
// sign(s) I since every shader normalises normals. Scale 0 (and NaN) has no inverse; it
// gives the identity instead of infinities.
Mat4f uniformScaleNormalMatrix(F32 s);

// Index range of the rings trunc(start) .. trunc(end) of a swept ribbon with
// pointsPerRing samples per ring (6 (pointsPerRing - 1) indices per strip between rings),
// clamped to the ribbon's 3 x triangles indices. False (and count 0) when nothing is left:
// empty or reversed ranges, ranges past the end, non-finite tracks.
bool ribbonIndexRange(F32 start, F32 end, S32 pointsPerRing, S32 triangles, S32& first, S32& count);

// The control point under the mouse: the nearest (in depth) of the points between the near
// and far planes whose screen position lies within radiusPx pixels of the mouse (client
// pixels, origin top left); of equal depths the later point in path-then-point order.
// False when there is none.
bool pickScreenPoint(const std::vector<std::vector<Vec3f>>& paths, const Mat4f& toScreen, Vec2i mouse,
                     Vec2i size, F32 radiusPx, S32& path, S32& point);

// Six cube faces must be square and alike in size and format: empty when they are,
// otherwise the message naming the first face that is not.
std::string checkCubeFaces(const std::vector<Vec2i>& sizes, const std::vector<S32>& formats,
                           const std::vector<std::string>& paths);

class SpaceScene : public Scene {
public:
    enum ProgramSlot {
        Program_RenderHead = 0,
        Program_RenderCloud,
        Program_MoveCloud,
        Program_MoveHead,
        Program_Combine,
        Program_Display,
        Program_Background,
        Program_ObjectMesh,
        Program_Count,
    };
    // Rows of the program table: the slots, and the four programs kept as members below.
    static const S32 ProgramRowCount = Program_Count + 4;

    // Starts reading the files the constructor loads (meshes, images) on workers, so that
    // it finds them decoded; the constructor reports a missing file just the same.
    static void prefetchAssets();
    SpaceScene(GLContext* gl, S32 width, S32 height, RenderTarget* out, CameraControls* camera);
    ~SpaceScene() override;

    void render(Window& window, CameraControls& camera) override;
    void onAction(const S32& code, Window& window, CommonControls& controls) override;
    void activate(Window& window, CommonControls& controls) override;
    void updateControls(Window& window, CommonControls& controls) override;
    void removeControls(Window& window, CommonControls& controls) override;

    void buildPrograms(GLContext* gl);
    void createBackgroundResources();
    void createParticleCloud();
    void buildParticleCloud();
    void createMeshParticles();
    void createRibbons();
    void loadSkybox();

    void moveParticles(GLContext* gl);
    // One compute step of a particle set (the head or the cloud) under the attractors.
    void moveUnderAttractors(GLContext::Program* p, GLuint particles, S32 count, F32 curlStep, F32 integrationStep);
    void renderGodrays(GLContext* gl, const Mat4f& particleMvp, const Mat4f& meshMvp);
    void renderBackground(GLContext* gl);
    void renderMeshParticles(GLContext* gl, const Mat4f& mvp, const Mat4f& posToWorld, const Mat4f& normalToWorld,
                             const Vec3f& cameraPos);
    void renderSdfMesh(GLContext* gl, const Mat4f& mvp, const Mat4f& posToWorld, const Mat4f& normalToWorld,
                       const Vec3f& cameraPos);

    // Development side: the ribbon paths, their picking and saving, and the parts of the
    // scene no frame draws.
    bool saveRibbonPaths();
    void pickRibbonPoint(Vec2i mouse);
    void renderParticleCloud(GLContext* gl, const Mat4f& mvp, const Mat4f& posToWorld, const Mat4f& normalToWorld,
                             const Vec3f& cameraPos);
    void moveParticleCloud(GLContext* gl);
    void renderRibbons(GLContext* gl, const Mat4f& mvp);
    void drawRibbonPaths();

    static Vec3f getLightPosition(S32 i);
    static Vec3f getLightColor(S32 i);
    static Vec3f getLightDirection(S32 i);
    static Vec3f getCameraPosition();
    static Vec3f getCameraForward();
    static Mat4f getIdentity();

    Mat4f toScreenMatrix() const;

    Vec4f knobs[10];
    RenderTarget* out;
    ProgramEntry programs[Program_Count];
    MeshBase* headMesh;
    GLuint particleVao;
    GLuint particleBuffer;
    GLuint materialBuffer;
    S32 particleCount;
    std::vector<GLuint64> textureHandles;
    RenderTarget* gbufferTarget;
    GLuint quadVao;
    GLuint quadVbo;
    GLuint nebulaTex;
    GLuint starfieldTex;
    S32 cloudCount;
    GLuint cloudBuffer;
    GLuint cloudVao;
    TetrahedraMarcher* marcher;
    CameraControls* camera;
    std::vector<std::vector<Vec3f>> ribbonPaths;
    std::vector<GLuint> ribbonVaos;
    std::vector<GLuint> ribbonVbos;
    std::vector<GLuint> ribbonIbos;
    std::vector<S32> ribbonTriangleCounts;
    S32 pickedPoint;
    S32 pickedPath;
    Vec3f pickedBase;
    S32 width;
    S32 height;
    S32 starPointCount;
    GLContext::Program* surfaceProgram;
    GLContext::Program* godrayParticleProgram;
    GLContext::Program* godrayGeometryProgram;
    GLContext::Program* godrayBlurProgram;
    GLuint skyboxTex;
    RenderTarget* godrayOcclusionTarget;
    RenderTarget* godrayTarget;
    GaussianBlur* blur;
    GLuint blurredGodrayTex;
    GLuint attractorBuffer;
    S32 attractorCount;

    // drawRibbonPaths' own copy of knob 6, taken at its first call.
    bool debugKnobTaken;
    Vec4f debugKnob;
};

} // namespace FW
