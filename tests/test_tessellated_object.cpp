// The tessellated displaced-mesh object: its uniforms against the camera, a flat draw and a
// displaced one into a G-buffer (the displacement reads its map and moves the surface
// toward the camera), two objects under one name, and a null mesh.
#include "runtime/Globals.hpp"
#include "tests/support/GLTest.hpp"
#include "toolkit/render/RenderTarget.hpp"
#include "toolkit/render/TessellatedObject.hpp"
#include <gtest/gtest.h>

using namespace FW;

namespace {

// Runs TessellatedObject over a flat 2 x 2 square with the four displaced-surface shader stages,
// in a 64 x 64 GL window with the camera at z = 3 looking down -z. The first test draws into a
// GBuffer, reads the program's matrix uniforms back to compare them with matrices built from the
// camera and the model, and then compares the position buffer's depths before and after
// displacement is set. The second test builds two objects under one program name and checks the
// registered program changes. The third checks that a null mesh makes the process exit with code
// 1.
const char* kVs = "shaders/shading_comparison/displaced_vertex.glsl";
const char* kTcs = "shaders/shading_comparison/displaced_tess_control.glsl";
const char* kTes = "shaders/shading_comparison/displaced_tess_eval.glsl";
const char* kFs = "shaders/shading_comparison/displaced_fragment.glsl";

// A 2 x 2 square at z = 0 facing +z, one submesh of the default material.
MeshBase* squareMesh()
{
    MeshBase* m = new MeshBase(true, false, true);
    m->resizeVertices(4);
    const Vec3f p[4] = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
    for (int i = 0; i < 4; ++i) {
        m->setPosition(i, p[i]);
        m->setNormal(i, Vec3f(0, 0, 1));
        // Maps positions -1..1 to texture coordinates 0..1, so the whole map covers the square
        // once.
        m->setTexCoord(i, Vec2f(p[i].x * 0.5f + 0.5f, p[i].y * 0.5f + 0.5f));
    }
    m->addSubmesh();
    // Two triangles, both counter-clockwise when seen from +z, where the camera stands.
    m->mutableIndices(0) = {Vec3i(0, 1, 2), Vec3i(0, 2, 3)};
    return m;
}

// Reads a mat4 uniform of the linked program straight into the Mat4f's float storage.
Mat4f uniformMat4(GLuint prog, const char* name)
{
    Mat4f m;
    glGetUniformfv(prog, glGetUniformLocation(prog, name), m.getPtr());
    return m;
}

class TessellatedObjectTest : public vtest::GLTest {
protected:
    void SetUp() override
    {
        // The window size matches the 64 x 64 GBuffer and viewport used below.
        openWindow(Vec2i(64, 64));
        openTexturePool();
        // The camera is 3 units in front of the square and faces it along -z.
        camera.m_position = Vec3f(0, 0, 3);
        camera.m_forward = Vec3f(0, 0, -1);
        camera.m_aspectRatio = 1.0f;
        g_timer.start();
    }
    CameraControls camera;
};

} // namespace

TEST_F(TessellatedObjectTest, UniformsFollowTheCameraAndTheDisplacementStartsFlat)
{
    std::unique_ptr<MeshBase> mesh(squareMesh());
    TessellatedObject obj(gl, mesh.get(), kVs, kTcs, kTes, kFs, "tess_test");
    // A new object starts with no displacement.
    EXPECT_EQ(obj.displacement, Vec3f(0, 0, 0));
    GBuffer gb(64, 64);
    glBindFramebuffer(GL_FRAMEBUFFER, gb.framebuffer);
    glViewport(0, 0, 64, 64);
    glEnable(GL_DEPTH_TEST);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    // The square moves to z = 0.25, which puts it 3 - 0.25 = 2.75 in front of the camera.
    Mat4f model = Mat4f::translate(Vec3f(0, 0, 0.25f));
    obj.draw(gl, camera, model);
    GLuint h = gl->getProgram("tess_test")->getHandle();
    Mat4f V = camera.getWorldToCamera();
    // toScreen excludes the model matrix, which is checked separately as toWorld.
    Mat4f S = Mat4f::perspective(camera.m_fov, camera.m_near, camera.m_far, camera.m_aspectRatio) * V;
    EXPECT_EQ(uniformMat4(h, "toScreen"), S);
    EXPECT_EQ(uniformMat4(h, "toWorld"), model);
    EXPECT_EQ(uniformMat4(h, "toCamera"), V);
    // Normals are transformed by the inverse transpose of the world-to-camera matrix.
    EXPECT_EQ(uniformMat4(h, "normalToCamera"), V.inverted().transposed());
    // Sentinel values of 9 make a failed uniform read show up as a failure.
    F32 disp[3] = {9, 9, 9};
    glGetUniformfv(h, glGetUniformLocation(h, "dispUniform"), disp);
    EXPECT_EQ(disp[0], 0.0f);
    EXPECT_EQ(disp[2], 0.0f);

    // Flat: the square at z = 0.25, 2.75 in front of the camera.
    glFinish();
    std::vector<F32> flat = download(gb.position, Vec2i(64, 64));
    std::vector<F32> col = download(gb.diffuse, Vec2i(64, 64));
    // Texel (32, 32), 4 floats per texel.
    size_t centre = (32 * 64 + 32) * 4;
    // The position buffer holds camera-space points, and the camera looks down -z, so depth 2.75
    // appears as z = -2.75.
    EXPECT_NEAR(flat[centre + 2], -2.75f, 1e-3f);
    EXPECT_GT(col[centre], 0.3f);
    EXPECT_EQ(download(gb.diffuse, Vec2i(64, 64))[0], 0.0f) << "outside the square";

    // Displaced by up to 0.5 along +z: nearer the camera everywhere, by different amounts.
    obj.displacement = Vec3f(0.5f, 2.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    obj.draw(gl, camera, model);
    glFinish();
    std::vector<F32> moved = download(gb.position, Vec2i(64, 64));
    // Start outside any plausible depth so the first sample sets both bounds.
    F32 lo = 1e9f, hi = -1e9f;
    // A 6 x 6 grid of samples, all well inside the square's image.
    for (int y = 20; y < 44; y += 4)
        for (int x = 20; x < 44; x += 4) {
            F32 z = moved[(y * 64 + x) * 4 + 2];
            EXPECT_GT(z, -2.75f) << x << " " << y;
            // Every sample must be nearer than the flat surface at -2.75 and no nearer than -2.2.
            EXPECT_LT(z, -2.2f) << x << " " << y;
            lo = std::min(lo, z);
            hi = std::max(hi, z);
        }
    // A spread of more than 0.01 shows the height is read from a varying map and is not a uniform
    // shift.
    EXPECT_GT(hi - lo, 0.01f) << "the height varies over the surface";
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    GLContext::checkErrors();
}

TEST_F(TessellatedObjectTest, TwoObjectsUnderOneNameShareTheLaterProgram)
{
    std::unique_ptr<MeshBase> mesh(squareMesh());
    TessellatedObject a(gl, mesh.get(), kVs, kTcs, kTes, kFs, "tess_shared");
    // The first program is only compared afterwards, never used.
    GLContext::Program* first = gl->getProgram("tess_shared");
    TessellatedObject b(gl, mesh.get(), kVs, kTcs, kTes, kFs, "tess_shared");
    EXPECT_NE(gl->getProgram("tess_shared"), first);
    EXPECT_NE(gl->getProgram("tess_shared"), nullptr);
}

TEST(TessellatedObjectDeath, ANullMeshIsRefusedWithAMessage)
{
    vtest::useThreadsafeDeathTests();
    // Runs without the GL fixture and with a null context, so the test passes only if the mesh
    // check exits with code 1 before the context is touched.
    EXPECT_EXIT(TessellatedObject(nullptr, nullptr, kVs, kTcs, kTes, kFs, "tess_null"),
                testing::ExitedWithCode(1), "needs a mesh");
}
