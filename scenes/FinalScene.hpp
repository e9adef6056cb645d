#pragma once
// The last scene: the brushed-metal knot tube turning under a lamp straight above it, with
// its own shadow and light shafts marched through the lamp's depth image, until the end
// card. It owns no targets: it draws with the under-water scene's light target, G-buffer,
// light-shaft target, blur and quad, and with the tunnel scene's tube and metal textures.
#include "runtime/Scene.hpp"

#include <vector>

namespace FW {

class ParticleLogoSDF;
class RenderTarget;
class TessellationTestScene;
class TunnelScene;

// The tube's model matrix: T(0, 3500, 0) x Ry(knotRotate) x S(200).
Mat4f finalKnotTransform(F32 knotRotate);

class FinalScene : public Scene {
public:
    FinalScene(GLContext* gl, S32 width, S32 height, RenderTarget* out, CameraControls* camera, TunnelScene* tunnel,
               TessellationTestScene* tess, ParticleLogoSDF* logo);
    ~FinalScene() override;

    void render(Window& window, CameraControls& camera) override;
    void onAction(const S32& code, Window& window, CommonControls& controls) override;
    void activate(Window& window, CommonControls& controls) override;
    void updateControls(Window& window, CommonControls& controls) override;
    void removeControls(Window& window, CommonControls& controls) override;

    // Rows of the program table buildPrograms builds: displayProgram, godrayProgram,
    // meshProgram, meshLightProgram and combineProgram.
    static const S32 ProgramRowCount = 5;
    void buildPrograms(GLContext* gl);
    void renderLightPass(GLContext* gl);
    void getLightTransform(Mat4f& view, Mat4f& viewProjection);
    Vec3f presetPosition() const { return Vec3f(0.0f, 3500.0f, 25000.0f); }
    Vec3f presetDirection() const { return Vec3f(0.0f, 2500.0f, -25000.0f).normalized(); }
    // Samples of the tube one drawn vertex stands for, round its section (x) and along the
    // knot (y), at this screen's size and field of view.
    Vec2i tubeStrides() const;
    // The tube's vertex records with every vertex replaced by the one drawn in its place
    // (tubeGridVertex) at these strides: made the first time a stride pair is asked for and
    // kept, the last four pairs, since the field of view moves the strides back and forth.
    GLuint thinnedTube(const Vec2i& strides);

    S32 width, height;
    RenderTarget* out;
    Vec4f knobs[10];
    CameraControls* camera;
    GLContext::Program* displayProgram;
    GLContext::Program* godrayProgram;
    GLContext::Program* meshProgram;
    GLContext::Program* meshLightProgram;
    GLContext::Program* combineProgram;
    TunnelScene* tunnel;
    TessellationTestScene* tess;

private:
    std::vector<Vec4f> tubeRecords;   // the tube's vertex buffer as built, read once
    struct ThinnedTube {
        Vec2i strides;
        GLuint buffer;
    };
    static const size_t MaxThinnedTubes = 4;
    std::vector<ThinnedTube> thinnedTubes;
    GLuint tubeTexture = 0;   // the copy drawn, as the vertex stage reads it
};

} // namespace FW
