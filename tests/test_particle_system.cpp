// The GPU particle system: emission on a small mesh (counts rounded to whole triangles,
// points on their triangles), at a position, and on a mesh without triangles; the mode
// switch; the move step read back from the buffer; an adopted buffer smaller than its
// count; and the G-buffer draw.
#include "tests/support/GLTest.hpp"
#include "toolkit/compute/ParticleSystem.hpp"
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

using namespace FW;

namespace {

const char* kScene = "shaders/shading_comparison/particle_swirl.glsl";
const GLuint kNoBvh[4] = {0, 0, 0, 0};

// n triangles side by side in the z = 0 plane, normals +z.
MeshBase stripMesh(int n)
{
    MeshBase mesh(true, false, true);
    mesh.resizeVertices(3 * n);
    mesh.addSubmesh();
    for (int t = 0; t < n; ++t) {
        for (int k = 0; k < 3; ++k) {
            mesh.setPosition(3 * t + k, Vec3f((F32)t + (k == 1 ? 1.0f : 0.0f), k == 2 ? 1.0f : 0.0f, 0.0f));
            mesh.setNormal(3 * t + k, Vec3f(0, 0, 1));
        }
        mesh.mutableIndices(0).push_back(Vec3i(3 * t, 3 * t + 1, 3 * t + 2));
    }
    return mesh;
}

std::vector<GpuParticle> readBack(GLuint buffer, U32 n)
{
    std::vector<GpuParticle> out(n);
    // The move's writes reach a read-back only behind this barrier.
    glMemoryBarrier(GL_BUFFER_UPDATE_BARRIER_BIT);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glGetBufferSubData(GL_ARRAY_BUFFER, 0, (GLsizeiptr)(n * sizeof(GpuParticle)), out.data());
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    return out;
}

GLint64 bufferBytes(GLuint buffer)
{
    GLint64 bytes = -1;
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glGetBufferParameteri64v(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &bytes);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    return bytes;
}

class ParticleSystemTest : public vtest::GLTest {};

} // namespace

TEST_F(ParticleSystemTest, MeshEmissionRoundsToWholeTrianglesAndStaysOnThem)
{
    MeshBase mesh = stripMesh(10);
    struct Case { U32 requested, expected; };
    for (Case c : {Case{25, 30}, Case{5, 10}, Case{30, 30}}) {
        ParticleSystem ps(gl, kNoBvh, kScene, c.requested, &mesh);
        ASSERT_EQ(ps.numParticles, c.expected) << c.requested;
        EXPECT_EQ(bufferBytes(ps.particleBuffer), (GLint64)c.expected * 64);
        std::vector<GpuParticle> r = readBack(ps.particleBuffer, ps.numParticles);
        U32 per = c.expected / 10;
        for (U32 i = 0; i < ps.numParticles; ++i) {
            F32 t = (F32)(i / per);    // k consecutive records per triangle, in order
            Vec3f p = r[i].position.getXYZ();
            EXPECT_EQ(r[i].position.w, 1.0f);
            EXPECT_GE(p.x - t, -1e-5f) << i;
            EXPECT_GE(p.y, -1e-5f) << i;
            EXPECT_LE((p.x - t) + p.y, 1.0f + 1e-5f) << i;
            EXPECT_EQ(p.z, 0.0f);
            EXPECT_EQ(r[i].normal.getXYZ(), Vec3f(0, 0, 1));
            EXPECT_NEAR(r[i].direction.getXYZ().length(), 1.0f, 1e-5f);
            EXPECT_EQ(r[i].restPosition, r[i].position);
        }
    }
    EXPECT_EQ(getError(), nullptr);
}

TEST_F(ParticleSystemTest, PositionEmissionAndAMeshWithoutTriangles)
{
    ParticleSystem ps(gl, kNoBvh, kScene, 7, Vec3f(1, 2, 3));
    ASSERT_EQ(ps.numParticles, 7u);
    for (const GpuParticle& p : readBack(ps.particleBuffer, 7)) {
        EXPECT_EQ(p.position, Vec4f(1, 2, 3, 1));
        EXPECT_EQ(p.normal, Vec4f(0, 1, 0, 0));
    }
    EXPECT_FALSE(ps.enabled);
    EXPECT_EQ(ps.mode, 0);

    MeshBase empty(true, false, true);
    empty.addSubmesh();
    testing::internal::CaptureStdout();
    ParticleSystem none(gl, kNoBvh, kScene, 100, &empty);
    std::string said = testing::internal::GetCapturedStdout();
    EXPECT_EQ(none.numParticles, 0u);
    EXPECT_NE(said.find("no triangles"), std::string::npos) << said;
    none.setState(1, 0, 0, true);
    none.update(gl);
    none.render(gl, Mat4f());
    GLContext::checkErrors();
}

TEST_F(ParticleSystemTest, ModesAndTheMoveStep)
{
    ParticleSystem ps(gl, kNoBvh, kScene, 65, Vec3f(0, 0, 0));
    struct Case { F32 trans, scene; S32 mode; };
    const F32 nan = std::numeric_limits<F32>::quiet_NaN();
    for (Case c : {Case{2, 5, 1}, Case{0, 5, 2}, Case{0, 0, 0}, Case{nan, 0, 0}, Case{0, nan, 0}}) {
        ps.setState(c.trans, c.scene, 0, true);
        EXPECT_EQ(ps.mode, c.mode) << c.trans << " " << c.scene;
    }

    // Disabled: nothing moves.
    ps.setState(1, 0, 0, false);
    ps.update(gl);
    for (const GpuParticle& p : readBack(ps.particleBuffer, 65))
        ASSERT_EQ(p.position.getXYZ(), Vec3f(0, 0, 0));

    // Mode 1 carries every particle, the 65th (second work group) too, along -x, each
    // within a band around the common step, and never farther than the wrap distance.
    ps.setState(1, 0, 0, true);
    for (int step = 0; step < 10; ++step)
        ps.update(gl);
    std::vector<GpuParticle> r = readBack(ps.particleBuffer, 65);
    for (int i = 0; i < 65; ++i) {
        Vec3f p = r[i].position.getXYZ();
        EXPECT_LT(p.x, -10 * 11.0f * 0.4f / 60.0f) << i;
        EXPECT_GT(p.x, -10 * 11.0f * 1.6f / 60.0f) << i;
        EXPECT_LE(p.length(), 40.0f);
    }
    // Many steps: the stream wraps back and stays in bounds.
    for (int step = 0; step < 400; ++step)
        ps.update(gl);
    for (const GpuParticle& p : readBack(ps.particleBuffer, 65))
        ASSERT_LE((p.position - p.restPosition).getXYZ().length(), 40.0f);

    // Mode 2 runs the scene program without any BVH: particles leave their rest position.
    ps.setState(0, 1, 0, true);
    for (int step = 0; step < 5; ++step)
        ps.update(gl);
    int moved = 0;
    for (const GpuParticle& p : readBack(ps.particleBuffer, 65)) {
        moved += p.position.getXYZ() != p.restPosition.getXYZ();
        ASSERT_TRUE(std::isfinite(p.position.x));
    }
    EXPECT_GT(moved, 60);
    GLContext::checkErrors();
}

TEST_F(ParticleSystemTest, AnAdoptedBufferIsNeverReadPastItsEnd)
{
    // 10 records held, the owner claims 1000.
    std::vector<GpuParticle> recs(10, GpuParticle{Vec4f(0, 0, 0, 1), Vec4f(1, 0, 0, 0), Vec4f(0, 1, 0, 0),
                                                  Vec4f(0, 0, 0, 1)});
    GLuint buf = 0;
    glGenBuffers(1, &buf);
    glBindBuffer(GL_ARRAY_BUFFER, buf);
    glBufferData(GL_ARRAY_BUFFER, 10 * 64, recs.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    ParticleSystem ps(gl, kNoBvh, kScene, buf);
    EXPECT_EQ(ps.numParticles, 0u);
    ps.numParticles = 1000;
    EXPECT_EQ(ps.drawableCount(), 10u);
    ps.setState(1, 0, 0, true);
    ps.update(gl);
    vtest::ColourTarget target(16, 16);
    ps.render(gl, Mat4f());
    glFinish();
    GLContext::checkErrors();
    EXPECT_LT(readBack(buf, 10)[9].position.x, 0.0f);
    glDeleteBuffers(1, &buf);
}

// Each move pass writes the records the draw then reads as vertex attributes; under the
// driver stand-in (NativeBindless.*) a draw without the barrier for that use is an error.
TEST_F(ParticleSystemTest, BothMovesAreOrderedBeforeTheDrawThatReadsThem)
{
    const struct {
        const char* mode;
        F32 transFactor, sceneFactor;
    } cases[] = {{"the transform move", 1.0f, 0.0f}, {"the scene program's move", 0.0f, 1.0f}};
    vtest::ColourTarget target(16, 16);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        ParticleSystem ps(gl, kNoBvh, kScene, 64, Vec3f(0, 0, 0));
        ps.setState(c.transFactor, c.sceneFactor, 0.5f, true);
        ps.update(gl);
        ps.render(gl, Mat4f());
        EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
    }
}

TEST_F(ParticleSystemTest, RenderDrawsSoftPointsAndLeavesTheDefaultArraysOff)
{
    ParticleSystem ps(gl, kNoBvh, kScene, 50, Vec3f(0, 0, 0));
    vtest::ColourTarget target(16, 16);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    ps.render(gl, Mat4f());
    EXPECT_EQ(target.pixel(8, 8), 0u) << "a disabled system draws nothing";
    ps.setState(0, 0, 0.5f, true);
    ps.render(gl, Mat4f());
    glFinish();
    EXPECT_NE(target.pixel(8, 8) & 0xFFFFFF, 0u);
    EXPECT_EQ(target.pixel(0, 0), 0u);
    for (GLuint a = 0; a < 3; ++a) {
        GLint on = 1;
        glGetVertexAttribiv(a, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &on);
        EXPECT_EQ(on, 0) << a;
    }
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    GLContext::checkErrors();
}

TEST(ParticleSystemDeath, RecordAllocationFailuresEndThroughTheFatalPath)
{
    aligned_allocator<GpuParticle> alloc;
    EXPECT_EQ(alloc.allocate(0), nullptr);
    GpuParticle* p = alloc.allocate(3);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ((uintptr_t)p % 16, 0u);
    alloc.deallocate(p, 3);
    EXPECT_EXIT(alloc.allocate(SIZE_MAX / 8), testing::ExitedWithCode(1), "Integer overflow");
    EXPECT_EXIT(alloc.allocate(size_t(1) << 50), testing::ExitedWithCode(1), "out of memory");
}
