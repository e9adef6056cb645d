#pragma once
// An imported mesh turned into mesh-surface particles (three per triangle) that a compute
// step pulls towards one attractor and a spring holds to the surface; drawn as lit point
// sprites with their materials' textures into the bound framebuffer.
#include "runtime/Scene.hpp"
#include "toolkit/compute/MeshParticles.hpp"
#include <string>

namespace FW {

class ParticleModelNBodyScene : public Scene {
public:
    // A mesh that cannot be imported leaves the scene without particles: it says so once
    // and then draws nothing.
    ParticleModelNBodyScene(const std::string& meshPath, GLContext* gl);
    ~ParticleModelNBodyScene() override;

    void render(Window& window, CameraControls& camera) override;
    void onAction(const S32& code, Window& window, CommonControls& controls) override;
    void activate(Window& window, CommonControls& controls) override;
    void updateControls(Window& window, CommonControls& controls) override;
    void removeControls(Window& window, CommonControls& controls) override;

    // Rows of the program table buildPrograms builds: one for each of the names below
    // (renderProgramName and moveProgramName).
    static const S32 ProgramRowCount = 2;
    void buildPrograms(GLContext* gl);
    void emitParticlesOnMesh();
    void createAttractors();
    void moveParticles(GLContext* gl);
    // Work groups of 128 for the move step.
    static U32 moveGroups(S32 particles) { return (U32)((particles + 127) / 128); }

    std::string renderProgramName;   // "particle_nbody_render_particles"
    std::string moveProgramName;     // "particle_nbody_move_particles"
    MeshBase* mesh = nullptr;        // owned
    MeshParticleSet particles;       // count, vertex array, records, materials, handles
    GLuint attractorBuffer = 0;
    Vec4f knobs[10];
    // The previous step's time step: per scene, so two scenes do not share one.
    F32 previousDt = 0.0f;
    bool movedOnce = false;
};

} // namespace FW
