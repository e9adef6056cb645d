// The particle-model N-body scene: three particles per triangle of the lantern and the
// dispatch over them, the two time steps each scene sends (its own, not shared), the pull
// towards the attractor, a second scene's rebuild not breaking the first, and a missing
// mesh that leaves a scene without particles.
#include "platform/Mesh.hpp"
#include "scenes_unsequenced/ParticleModelNBodyScene.hpp"
#include "tests/support/UnsequencedOwner.hpp"
#include <gtest/gtest.h>
#include <memory>

using namespace FW;

namespace {

const char* Lantern = "assets/lantern/lantern.obj";

F32 uniformValue(GLContext* gl, const char* program, const char* name)
{
    GLContext::Program* p = gl->getProgram(program);
    F32 v = -1.0f;
    glGetUniformfv(p->getHandle(), p->getUniformLoc(name), &v);
    return v;
}

std::vector<MeshParticle> readParticles(const MeshParticleSet& set)
{
    std::vector<MeshParticle> out((size_t)set.particleCount);
    glBindBuffer(GL_ARRAY_BUFFER, set.particleBuffer);
    glGetBufferSubData(GL_ARRAY_BUFFER, 0, (GLsizeiptr)(out.size() * sizeof(MeshParticle)), out.data());
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    return out;
}

TEST(ParticleModelNBodyScene, ThreeParticlesPerTriangleDrawnIntoTheBoundFramebuffer)
{
    NEED_DISPLAY();
    vtest::UnsequencedOwner owner;
    ParticleModelNBodyScene scene(Lantern, owner.gl);
    owner.bindTarget();
    ASSERT_NE(scene.mesh, nullptr);
    const S32 t = scene.mesh->numTriangles();
    EXPECT_EQ(scene.particles.particleCount, 3 * t);
    EXPECT_EQ(ParticleModelNBodyScene::moveGroups(3 * t), (U32)((3 * t + 127) / 128));
    EXPECT_EQ(ParticleModelNBodyScene::moveGroups(128), 1u);
    EXPECT_EQ(ParticleModelNBodyScene::moveGroups(129), 2u);
    // Two materials share one texture and the glass has none: one handle.
    EXPECT_EQ(scene.particles.textureHandles.size(), 1u);

    owner.camera.m_position = Vec3f(0.0f, 1.0f, 5.0f);
    owner.camera.m_forward = Vec3f(0.0f, 0.0f, -1.0f);
    owner.frame(scene);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
    int lit = 0;
    for (int y = 0; y < owner.size.y; ++y)
        for (int x = 0; x < owner.size.x; ++x)
            lit += (owner.target->pixel(x, y) & 0xFFFFFF) != 0;
    EXPECT_GT(lit, 20);
    EXPECT_FALSE(glIsEnabled(GL_POINT_SMOOTH));
}

TEST(ParticleModelNBodyScene, EachSceneSendsItsOwnTimeSteps)
{
    NEED_DISPLAY();
    vtest::UnsequencedOwner owner;
    ParticleModelNBodyScene a(Lantern, owner.gl), b(Lantern, owner.gl);
    const char* move = "particle_nbody_move_particles";
    a.moveParticles(owner.gl);
    EXPECT_FLOAT_EQ(uniformValue(owner.gl, move, "dtUniform"), 0.05f);
    EXPECT_FLOAT_EQ(uniformValue(owner.gl, move, "dtPrevUniform"), 0.05f);
    a.knobs[0].y = 0.2f;
    a.moveParticles(owner.gl);
    EXPECT_FLOAT_EQ(uniformValue(owner.gl, move, "dtUniform"), 0.2f);
    EXPECT_FLOAT_EQ(uniformValue(owner.gl, move, "dtPrevUniform"), 0.05f);
    // The second scene's first step is its own first: both values its own knob.
    b.knobs[0].y = 0.1f;
    b.moveParticles(owner.gl);
    EXPECT_FLOAT_EQ(uniformValue(owner.gl, move, "dtUniform"), 0.1f);
    EXPECT_FLOAT_EQ(uniformValue(owner.gl, move, "dtPrevUniform"), 0.1f);
}

TEST(ParticleModelNBodyScene, TheAttractorPullsAtTheStartingKnobsAndTheSpringHolds)
{
    NEED_DISPLAY();
    vtest::UnsequencedOwner owner;
    ParticleModelNBodyScene scene(Lantern, owner.gl);
    const Vec3f attractor(0.0f, 20.0f, 0.0f);
    std::vector<MeshParticle> start = readParticles(scene.particles);
    auto closer = [&](const std::vector<MeshParticle>& now, F32 by) {
        int n = 0;
        for (size_t i = 0; i < start.size(); ++i)
            n += (now[i].position - attractor).length() < (start[i].position - attractor).length() - by;
        return n;
    };
    // The knobs as the scene starts: the model streams towards the attractor.
    for (int i = 0; i < 10; ++i)
        scene.moveParticles(owner.gl);
    EXPECT_GT(closer(readParticles(scene.particles), 0.5f), (int)start.size() * 9 / 10);

    scene.knobs[0].x = 20.0f;   // tears it further
    std::vector<MeshParticle> before = readParticles(scene.particles);
    for (int i = 0; i < 10; ++i)
        scene.moveParticles(owner.gl);
    std::vector<MeshParticle> pulled = readParticles(scene.particles);
    int further = 0;
    for (size_t i = 0; i < start.size(); ++i)
        further += (pulled[i].position - attractor).length() < (before[i].position - attractor).length() - 0.1f;
    EXPECT_GT(further, (int)start.size() * 9 / 10);

    scene.knobs[0].x = -1.0f;   // no pull: the spring brings the model back
    for (int i = 0; i < 400; ++i)
        scene.moveParticles(owner.gl);
    std::vector<MeshParticle> back = readParticles(scene.particles);
    for (size_t i = 0; i < start.size(); i += 97)
        EXPECT_NEAR((back[i].position - start[i].position).length(), 0.0f, 0.05f) << i;
}

TEST(ParticleModelNBodyScene, ASecondScenesRebuildLeavesTheFirstWorking)
{
    NEED_DISPLAY();
    vtest::UnsequencedOwner owner;
    ParticleModelNBodyScene a(Lantern, owner.gl);
    {
        ParticleModelNBodyScene b(Lantern, owner.gl);
        owner.act(b, ActionCode_ReloadShaders);   // replaces and frees the programs a saw built
    }
    owner.bindTarget();
    owner.frame(a);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

TEST(ParticleModelNBodyScene, AMissingMeshLeavesTheSceneWithoutParticles)
{
    NEED_DISPLAY();
    vtest::UnsequencedOwner owner;
    ::testing::internal::CaptureStdout();
    ParticleModelNBodyScene scene("assets/lantern/missing.obj", owner.gl);
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("\"assets/lantern/missing.obj\""), std::string::npos) << out;
    EXPECT_EQ(getError(), nullptr);
    EXPECT_EQ(scene.particles.particleCount, 0);
    owner.bindTarget();
    owner.frame(scene);   // clears, draws nothing
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
    EXPECT_EQ(owner.target->pixel(10, 10) & 0xFFFFFF, 0u);
}

} // namespace
