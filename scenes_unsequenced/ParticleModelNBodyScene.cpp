/*
 * Loads an imported mesh, spreads particles over its triangles and keeps one attractor in a shader
 * storage buffer; the constructor builds the programs, emits the particles, creates the attractor
 * and sets the default time step, in that order. Each render runs the compute move step first,
 * with the particle records on storage binding 0 and the attractor on binding 1. It then clears
 * the bound framebuffer and, when there are particles, draws them as point sprites. knobs[0] is
 * shared by both passes: its y is the time step, and the whole vector goes to the move shader as
 * knob1.
 */
#include "scenes_unsequenced/ParticleModelNBodyScene.hpp"
#include "runtime/Uniforms.hpp"
#include "toolkit/render/ProgramTable.hpp"

namespace FW {

ParticleModelNBodyScene::ParticleModelNBodyScene(const std::string& meshPath, GLContext* gl)
    : renderProgramName("particle_nbody_render_particles"), moveProgramName("particle_nbody_move_particles")
{
    // Every knob starts at zero; only knobs[0].y gets a value, at the end of the constructor.
    for (Vec4f& k : knobs)
        k = Vec4f(0.0f);
    mesh = importMesh(String(meshPath));
    if (!mesh) {
        const char* err = getError();
        FW::printf("ParticleModelNBodyScene: cannot load the mesh \"%s\"%s%s; the scene has no particles\n",
                   meshPath.c_str(), err ? ": " : "", err ? err : "");
        // Reported here, and the scene goes on without particles.
        clearError();
    }
    buildPrograms(gl);
    emitParticlesOnMesh();
    createAttractors();
    // The default time step: moveParticles sends it as dtUniform and keeps it as the next step's
    // previousDt.
    knobs[0].y = 0.05f;
}

ParticleModelNBodyScene::~ParticleModelNBodyScene() { delete mesh; }

void ParticleModelNBodyScene::buildPrograms(GLContext* gl)
{
    typedef ProgramRow R;
    const std::string d = "shaders/mesh_particle_nbody/", records = "shaders/common/particle_records.glsl";
    loadPrograms(gl, programTable<ProgramRowCount>(
        R::vertexFragment(nullptr, renderProgramName, {records, d + "render_vert.glsl"},
                          {d + "render_frag.glsl"}),
        R::compute(nullptr, moveProgramName, {records, d + "attractor_cs.glsl"})));
}

void ParticleModelNBodyScene::emitParticlesOnMesh()
{
    // With no mesh the set is reset to a default one, and moveParticles and render both return
    // early while its count is not positive.
    if (!mesh) {
        particles = MeshParticleSet();
        return;
    }
    emitMeshParticles(particles, *mesh, Emission_PerTriangle, 3);
}

void ParticleModelNBodyScene::createAttractors()
{
    // A single attractor at (0, 20, 0) with strength 250, uploaded once as a static buffer of one
    // struct and bound to storage binding 1 at each move step.
    Attractor a;
    a.position = Vec3f(0.0f, 20.0f, 0.0f);
    a.strength = 250.0f;
    glGenBuffers(1, &attractorBuffer);
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, attractorBuffer);
    glBufferData(GL_SHADER_STORAGE_BUFFER, sizeof(Attractor), &a, GL_STATIC_DRAW);
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, 0);
}

void ParticleModelNBodyScene::moveParticles(GLContext* gl)
{
    if (particles.particleCount <= 0)
        return;
    // By name at each use: another instance's rebuild replaces (and frees) the program.
    GLContext::Program* move = gl->getProgram(moveProgramName.c_str());
    if (!move)
        FW::fail("ParticleModelNBodyScene: program \"%s\" is not built", moveProgramName.c_str());
    move->use();
    // On the first step previousDt takes the current step, so dtPrevUniform is not the field's
    // initial 0.
    if (!movedOnce) {
        previousDt = knobs[0].y;
        movedOnce = true;
    }
    sendUniform1i(move, "numParticles", particles.particleCount);
    sendUniform4f(move, "knob1", knobs[0]);
    sendUniform1f(move, "dtUniform", knobs[0].y);
    sendUniform1f(move, "dtPrevUniform", previousDt);
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, particles.particleBuffer);
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 1, attractorBuffer);
    // Groups of 128 rounded up: 1000 particles give (1000 + 127) / 128 = 8 groups, 1024
    // invocations, 24 past numParticles.
    glDispatchCompute(moveGroups(particles.particleCount), 1, 1);
    // Every barrier bit, so the draw later in render sees the records written here, whichever path
    // it reads them by.
    glMemoryBarrier(GL_ALL_BARRIER_BITS);
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, 0);
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 1, 0);
    // Kept after the dispatch so the next step's dtPrevUniform is this step's dt, even if the knob
    // moves in between.
    previousDt = knobs[0].y;
}

void ParticleModelNBodyScene::render(Window& window, CameraControls& camera)
{
    GLContext* gl = window.getGL();
    moveParticles(gl);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    // The clear runs even with no particles, so an empty scene shows black rather than the last
    // frame.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (particles.particleCount <= 0)
        return;

    GLContext::Program* draw = gl->getProgram(renderProgramName.c_str());
    if (!draw)
        FW::fail("ParticleModelNBodyScene: program \"%s\" is not built", renderProgramName.c_str());
    draw->use();
    // A uniform scale of 0.15, so normalToWorld, the inverse transpose, scales by 1 / 0.15 ≈ 6.67;
    // the shader has to renormalise for the direction to be of unit length.
    Mat4f m = Mat4f::scale(Vec3f(0.15f));
    Mat4f p = Mat4f::perspective(camera.m_fov, camera.m_near, camera.m_far, camera.m_aspectRatio);
    Mat4f v = camera.getWorldToCamera();
    sendUniformMatrix4(draw, "toScreen", p * v * m);
    sendUniformMatrix4(draw, "posToWorld", m);
    sendUniformMatrix4(draw, "normalToWorld", m.inverted().transposed());
    // The light sits at the camera.
    sendUniform3f(draw, "lightPos", camera.m_position);

    // Point sprites for this draw only; whoever draws next finds the state as it was.
    GLboolean smooth = glIsEnabled(GL_POINT_SMOOTH);
    GLboolean programSize = glIsEnabled(GL_VERTEX_PROGRAM_POINT_SIZE);
    glEnable(GL_POINT_SMOOTH);
    glEnable(GL_VERTEX_PROGRAM_POINT_SIZE);
    drawParticlesWithMaterials(particles, draw);
    // Each state is turned off again only if it was off before this draw.
    if (!smooth)
        glDisable(GL_POINT_SMOOTH);
    if (!programSize)
        glDisable(GL_VERTEX_PROGRAM_POINT_SIZE);
}

void ParticleModelNBodyScene::onAction(const S32& code, Window& window, CommonControls&)
{
    // Only the programs are rebuilt; particles and the attractor buffer keep their state.
    if (code == ActionCode_ReloadShaders)
        buildPrograms(window.getGL());
}

void ParticleModelNBodyScene::activate(Window& window, CommonControls& controls) { updateControls(window, controls); }

void ParticleModelNBodyScene::updateControls(Window& window, CommonControls& controls)
{
    // Removing first keeps repeated calls from adding the sliders twice.
    removeControls(window, controls);
    addKnobSliders(controls, knobs, knobRanges(KnobClass_ParticleModelNBodyScene));
}

void ParticleModelNBodyScene::removeControls(Window&, CommonControls& controls)
{
    removeKnobControls(controls, knobs, false);
}

} // namespace FW
