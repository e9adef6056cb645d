// The forward-shading scene: the kernel and its buffer, the light, the shadow map really
// written under a mesh, the G-buffer and the composite in the owner's target, the slots
// (a marched mesh; marched particles without a marching renderer), the bounce values and
// the sample sets of each build.
#include "platform/Mesh.hpp"
#include "scenes_unsequenced/ForwardShadingScene.hpp"
#include "tests/support/UnsequencedOwner.hpp"
#include "toolkit/compute/MarchingTetrahedraRenderer.hpp"
#include "toolkit/compute/ParticleSystem.hpp"
#include "toolkit/render/RenderTarget.hpp"
#include <fstream>
#include <gtest/gtest.h>
#include <memory>

using namespace FW;

namespace {

const Vec2i Size(64, 36);

TEST(ForwardShadingMaths, KernelDirectionsAndTheLight)
{
    // A first argument of zero gives the zero vector whatever the other two are, so a zero draw
    // can never be turned into a direction.
    EXPECT_EQ(ssaoDirection(0.0f, 0.5f, 0.5f), Vec4f(0.0f));   // a zero draw stays zero
    // With 1 as the first argument the result has unit length in xyz, z = 1/√3 ≈ 0.577 and w = 0,
    // the same rules the fixture demands of every kernel entry.
    Vec4f d = ssaoDirection(1.0f, 1.0f, 0.0f);
    EXPECT_NEAR(Vec3f(d.x, d.y, d.z).length(), 1.0f, 1e-6f);
    EXPECT_NEAR(d.z, 1.0f / std::sqrt(3.0f), 1e-6f);
    EXPECT_EQ(d.w, 0.0f);

    // The light at (0, 25, 0) looks down: the origin is straight ahead at distance 25.
    Mat4f v = forwardLightView();
    Vec3f o = v.transformPoint(Vec3f(0.0f));
    EXPECT_NEAR(o.x, 0.0f, 1e-6f);
    EXPECT_NEAR(o.y, 0.0f, 1e-6f);
    EXPECT_NEAR(o.z, -25.0f, 1e-6f);
    // The light's own position lands on the view origin, since that is where the eye sits.
    EXPECT_NEAR(v.transformPoint(Vec3f(0.0f, 25.0f, 0.0f)).length(), 0.0f, 1e-6f);
    Vec3f up = v.transformVector(Vec3f(0.0f, 0.0f, -1.0f));   // -z is the light's up
    EXPECT_NEAR(up.y, 1.0f, 1e-6f);
}

// Each test gets its own owner and a forward scene at the owner's size, with the camera raised to
// y = 9, 26 back, and tilted down towards the origin.
struct ForwardFixture : ::testing::Test {
    void SetUp() override
    {
        NEED_DISPLAY();
        owner.reset(new vtest::UnsequencedOwner(Size));
        scene.reset(new ForwardShadingScene("forward_shading", owner->gl, Size.x, Size.y));
        // The owner's target is bound again after the scene is built, so the framebuffer checks
        // compare against the owner's target and not whatever was bound during construction.
        owner->bindTarget();
        owner->camera.m_position = Vec3f(0.0f, 9.0f, 26.0f);
        owner->camera.m_forward = Vec3f(0.0f, -0.3f, -1.0f).normalized();
    }
    void TearDown() override
    {
        // The scene goes first because its objects were made with the owner's context.
        scene.reset();
        owner.reset();
    }
    // Sums the red channel of the shadow map's level 0; a sum of 0 means nothing was written after
    // the map was cleared.
    F32 shadowSum()
    {
        F32 s = 0;
        std::vector<F32> px(Size.x * Size.y);
        glBindTexture(GL_TEXTURE_2D, scene->shadowTexture);
        // Reads Size.x * Size.y floats, so this relies on the shadow texture being exactly 64 x
        // 36.
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RED, GL_FLOAT, px.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        for (F32 v : px)
            s += v;
        return s;
    }
    std::unique_ptr<vtest::UnsequencedOwner> owner;
    std::unique_ptr<ForwardShadingScene> scene;
};

TEST_F(ForwardFixture, EmptySlotsClearTheMapsAndStillComposite)
{
    EXPECT_EQ(scene->bounceScale, 0.0f);
    EXPECT_EQ(scene->bounceTime, 0.0f);
    EXPECT_EQ(scene->bouncePeriod, 0.0f);
    ASSERT_EQ(scene->ssaoKernel.directions.size(), 16u);
    for (const Vec4f& d : scene->ssaoKernel.directions) {
        EXPECT_GE(d.z, 0.0f);
        EXPECT_EQ(d.w, 0.0f);
    }
    GLint64 bytes = 0;
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, scene->ssaoKernel.buffer);
    glGetBufferParameteri64v(GL_SHADER_STORAGE_BUFFER, GL_BUFFER_SIZE, &bytes);
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, 0);
    // 16 directions of four 4-byte floats each: 16 * 16 = 256 bytes.
    EXPECT_EQ(bytes, 256);

    // Taken before the frame so the frame can be shown to hand back the owner's framebuffer and
    // viewport.
    GLint fbo = owner->boundFramebuffer();
    std::vector<GLint> vp = owner->viewport();
    owner->frame(*scene);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
    EXPECT_EQ(owner->boundFramebuffer(), fbo);
    EXPECT_EQ(owner->viewport(), vp);
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    // With no mesh, marched mesh or particles in the slots, nothing is drawn into the shadow map.
    EXPECT_EQ(shadowSum(), 0.0f);
    GLContext::Program* ssao = owner->gl->getProgram("basic_ssao_program");
    GLint samples = 0;
    // The uniform must match the kernel's 16 entries.
    glGetUniformiv(ssao->getHandle(), ssao->getUniformLoc("numSSAOSamples"), &samples);
    EXPECT_EQ(samples, 16);
    // The floor, lit, in the owner's target.
    EXPECT_NE(owner->target->pixel(32, 4) & 0xFFFFFF, 0u);
}

TEST_F(ForwardFixture, AMeshCastsIntoTheShadowMapAndShadowsTheFloor)
{
    owner->frame(*scene);
    U32 before = owner->target->pixel(32, 8);
    scene->mesh = importMesh("assets/lantern/lantern.obj");
    ASSERT_NE(scene->mesh, nullptr);
    // No error may have been recorded by the import.
    ASSERT_EQ(getError(), nullptr);
    owner->frame(*scene);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
    // Seen from 25 above, the lantern's top is about 11 away, its foot about 25.
    F32 sum = shadowSum();
    EXPECT_GT(sum, 0.0f);
    std::vector<F32> px(Size.x * Size.y);
    glBindTexture(GL_TEXTURE_2D, scene->shadowTexture);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RED, GL_FLOAT, px.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    // Row 18, column 32: index 18 * 64 + 32 = 1184, a texel the lantern covers.
    F32 centre = px[(Size.y / 2) * Size.x + Size.x / 2];
    EXPECT_GT(centre, 10.0f);
    EXPECT_LT(centre, 26.0f);
    EXPECT_EQ(px[0], 0.0f);   // the corner sees past the lantern
    // The G-buffer holds the lantern and the picture changed.
    std::vector<F32> depth(Size.x * Size.y);
    glBindTexture(GL_TEXTURE_2D, scene->gbuffer->depthValue);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RED, GL_FLOAT, depth.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    // The G-buffer depth is read at the same size; the camera is about 27.5 from the origin, so
    // anything above 10 means the lantern was written.
    EXPECT_GT(depth[(Size.y / 2) * Size.x + Size.x / 2], 10.0f);
    EXPECT_NE(owner->target->pixel(32, 18), before);
}

TEST_F(ForwardFixture, AMarchedMeshIsDrawnFromItsSlot)
{
    // A sphere of radius 2.5 centred at (0, 3, 0), written into the working directory so the
    // renderer can load it by name.
    std::ofstream("blob.glsl") << "uniform vec4 sync1;\nfloat sdf(vec3 p) { return length(p - vec3(0.0, 3.0, 0.0)) - 2.5; }\n";
    scene->marchingRenderer = new MarchingTetrahedraRenderer(owner->gl, Vec4f(-4.0f, -1.0f, -4.0f, 0.125f), "blob.glsl");
    // Rebinding after the renderer is built, for the same reason as in SetUp.
    owner->bindTarget();
    owner->frame(*scene);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
    // A non-empty mesh that also reaches the shadow map shows the marched slot is both built and
    // cast.
    EXPECT_GT(scene->marchingRenderer->vertexCount, 0);
    EXPECT_GT(shadowSum(), 0.0f);
}

TEST_F(ForwardFixture, MarchedParticlesWithoutAMarchingRendererAreSkipped)
{
    // Four zero names: the particle system gets no bounding-volume buffers.
    const GLuint noBvh[4] = {0, 0, 0, 0};
    ParticleSystem ps(owner->gl, noBvh, "shaders/shading_comparison/particle_swirl.glsl", 64, Vec3f(0.0f));
    owner->bindTarget();
    scene->showMarchedMesh = false;
    scene->marchedParticles = &ps;
    owner->frame(*scene);   // no marching renderer: nothing to take the count from
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
    // Cleared before ps goes out of scope, since the scene lives on until TearDown.
    scene->marchedParticles = nullptr;
}

TEST_F(ForwardFixture, EachBuildSendsFreshSampleSets)
{
    GLContext::Program* p = owner->gl->getProgram("basic_ssao_program");
    // Fetches the program afresh on each call because a reload replaces it; 16 vec2 elements give
    // 32 floats.
    auto read = [&]() {
        GLContext::Program* q = owner->gl->getProgram("basic_ssao_program");
        std::vector<F32> v(32);
        for (int i = 0; i < 16; ++i)
            glGetUniformfv(q->getHandle(), q->getUniformLoc(sprintf("ldSamples[%d]", i)), &v[i * 2]);
        return v;
    };
    // -1 would mean the array is not an active uniform, and every read below would be meaningless.
    ASSERT_NE(p->getUniformLoc("ldSamples"), -1);
    std::vector<F32> first = read();
    owner->act(*scene, ActionCode_ReloadShaders);
    std::vector<F32> second = read();
    // A reload must upload a new sample set, and every component stays in [-1, 1].
    EXPECT_NE(first, second);
    for (F32 v : second) {
        EXPECT_GE(v, -1.0f);
        EXPECT_LE(v, 1.0f);
    }
}

} // namespace
