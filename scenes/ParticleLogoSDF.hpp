#pragma once
// The first scene: the logo as a cloud of particles on its surface, moved by a curl field
// on the track curlStep, drawn as point sprites over a background, lit by one point light
// with a shadow map seen from that light, with screen-space god rays from a bright sprite
// behind the logo and a colour gradient, combined into the shared render target.
#include "platform/Mesh.hpp"
#include "runtime/Scene.hpp"
#include "toolkit/render/ProgramTable.hpp"
#include <string>
#include <vector>

namespace FW {

class GBuffer;
class GaussianBlur;
class RenderTarget;

// The light's view and projection: a look-at from lightPos towards the origin (the light
// looks down its own -z, as every view matrix of the program does), then a 90 degree
// square perspective with near 1 and far 150. A light at the origin looks down -z.
Mat4f computeLightMatrix(const Vec3f& lightPos);

// Where point p lands on the screen, in [0, 1] texture coordinates. False when p is on or
// behind the camera plane (w not positive) or the result is not finite: then there is no
// screen position to stream rays from.
bool lightScreenPosition(const Mat4f& mvp, const Vec3f& p, Vec2f& out);

// The relative change of the curl step since the previous frame: 1 when the previous step
// is too small to divide by, bounded to [-MaxCurlRatio, MaxCurlRatio] so that a step leaving
// zero cannot throw the particles to infinity.
const F32 MaxCurlRatio = 4.0f;
F32 curlRatio(F32 current, F32 previous);

class ParticleLogoSDF : public Scene {
public:
    // The programs, in build order.
    enum ProgramSlot {
        Program_RenderParticles = 0,
        Program_RenderShadowmapParticles,
        Program_CombineResult,
        Program_MoveParticles,
        Program_DisplayResult,
        Program_Background,
        Program_Godray,
        Program_GodrayBlur,
        Program_Count,
    };

    // Starts reading the files the constructor loads (meshes, images) on workers, so that
    // it finds them decoded; the constructor reports a missing file just the same.
    static void prefetchAssets();
    ParticleLogoSDF(GLContext* gl, S32 particlesPerTriangle, RenderTarget* out, S32 width, S32 height,
                    CameraControls* camera);
    ~ParticleLogoSDF() override;

    void render(Window& window, CameraControls& camera) override;
    void onAction(const S32& code, Window& window, CommonControls& controls) override;
    void activate(Window& window, CommonControls& controls) override;
    void updateControls(Window& window, CommonControls& controls) override;
    void removeControls(Window& window, CommonControls& controls) override;

    void buildPrograms(GLContext* gl);
    void emitParticlesOnMesh(S32 particlesPerTriangle);
    void createQuad();
    void moveParticles(GLContext* gl);
    Mat4f computeLightMatrix() const { return FW::computeLightMatrix(lightPos); }
    void renderShadowMap(GLContext* gl, const Mat4f& lightModel, const Mat4f& model);
    void renderShadowParticles(const Mat4f& lightModel, const Mat4f& model);
    void renderBackground();
    void renderParticles(const Mat4f& mvp, const Mat4f& model, const Mat4f& lightModel, const Vec3f& cameraDir);
    void renderGodrays(GLContext* gl, const Mat4f& mvp);
    void combineResult();

    // Takes each slot's program from the registry again: another class may have registered
    // a program under one of these names since the last build, freeing the one kept here.
    void refreshPrograms(GLContext* gl);

    // The curl step the previous move step saw: one history for every call of every
    // instance, taken at the first step.
    struct CurlHistory {
        bool started = false;
        F32 previous = 0.0f;
    };
    static CurlHistory s_curlHistory;

    MeshBase* mesh;
    ProgramEntry programs[Program_Count];
    S32 particleCount;
    GLuint particleVao;
    GLuint particleBuffer;
    GLuint materialBuffer;
    std::vector<GLuint64> textureHandles;
    GBuffer* gbuffer;
    RenderTarget* out;
    Vec4f knobs[10];
    GLuint quadVao;
    GLuint quadVbo;
    Vec3f lightPos;
    Vec3f lightColor;
    GaussianBlur* blur;
    RenderTarget* shadowTarget;
    RenderTarget* godrayTarget;
    RenderTarget* godrayBlurTarget;
    S32 width;
    S32 height;
    GLuint godrayBlurTex;
    CameraControls* camera;
};

} // namespace FW
