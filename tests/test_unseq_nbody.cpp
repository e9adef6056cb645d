// The N-body test: the starting bodies, one step (count and masses kept, bodies drawn
// together), the cube pass reading the state the step has just written, the trail
// starting black over reused pool textures, and no point state left behind.
#include "scenes_unsequenced/NBodyTest.hpp"
#include "tests/support/UnsequencedOwner.hpp"
#include "toolkit/render/ProgramLoader.hpp"
#include "toolkit/render/RenderTarget.hpp"
#include <cmath>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>

using namespace FW;

namespace {

const Vec2i Size(64, 36);
const Vec2i Bodies(120, 120);

struct NBodyFixture : ::testing::Test {
    void SetUp() override
    {
        NEED_DISPLAY();
        owner.reset(new vtest::UnsequencedOwner(Size));
    }
    void TearDown() override
    {
        scene.reset();
        owner.reset();
    }
    void make()
    {
        scene.reset(new NBodyTest(owner->gl, Size.x, Size.y));
        owner->bindTarget();
    }
    std::vector<F32> state(int i) { return owner->download(scene->bodyTextures[i], Bodies); }
    std::unique_ptr<vtest::UnsequencedOwner> owner;
    std::unique_ptr<NBodyTest> scene;
};

F32 meanRadius(const std::vector<F32>& s)
{
    double sum = 0;
    for (size_t i = 1; i < s.size() / 4; ++i)
        sum += std::sqrt(s[i * 4] * s[i * 4] + s[i * 4 + 1] * s[i * 4 + 1] + s[i * 4 + 2] * s[i * 4 + 2]);
    return (F32)(sum / (s.size() / 4 - 1));
}

TEST_F(NBodyFixture, BodiesStartOnTheSphereWithOneHeavyBodyInBothTextures)
{
    make();
    std::vector<F32> a = state(0), b = state(1);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a[3], 10000.0f);
    for (size_t i = 0; i < a.size() / 4; ++i) {
        if (i > 0) {
            ASSERT_EQ(a[i * 4 + 3], 0.01f) << i;
        }
        F32 r = std::sqrt(a[i * 4] * a[i * 4] + a[i * 4 + 1] * a[i * 4 + 1] + a[i * 4 + 2] * a[i * 4 + 2]);
        ASSERT_NEAR(r, 6.0f, 1e-4f) << i;
    }
}

TEST_F(NBodyFixture, AStepKeepsEveryBodyAndDrawsThemTogether)
{
    make();
    std::vector<F32> before = state(0);
    GLuint written = scene->bodyTextures[1];
    for (int i = 0; i < 9; ++i)
        scene->stepSimulation(owner->gl);
    EXPECT_EQ(scene->bodyTextures[0], written);   // nine swaps: the last step's output first
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
    std::vector<F32> after = state(0);
    ASSERT_EQ(after.size(), before.size());
    int moved = 0;
    for (size_t i = 0; i < after.size() / 4; ++i) {
        ASSERT_EQ(after[i * 4 + 3], before[i * 4 + 3]) << i;   // masses, so the count too
        ASSERT_TRUE(std::isfinite(after[i * 4]) && std::isfinite(after[i * 4 + 1]) && std::isfinite(after[i * 4 + 2]));
        moved += after[i * 4] != before[i * 4];
    }
    EXPECT_GT(moved, (int)(after.size() / 4) - 10);
    // The heavy body holds its place and the cloud contracts towards it.
    EXPECT_EQ(after[0], before[0]);
    EXPECT_LT(meanRadius(after), meanRadius(before) - 0.05f);
}

TEST_F(NBodyFixture, TheCubesAreDrawnFromTheStateTheStepHasJustWritten)
{
    make();
    // A step that sends every body far out of view: the frame after it must show none of
    // them, whatever the state before the step was.
    std::ofstream("away.glsl") << "layout(local_size_x = 20, local_size_y = 20) in;\n"
                                  "layout(rgba32f, binding = 1) writeonly uniform image2D nextState;\n"
                                  "uniform ivec2 imageSize;\n"
                                  "void main() {\n"
                                  "    ivec2 t = ivec2(gl_GlobalInvocationID.xy);\n"
                                  "    if (t.x < imageSize.x && t.y < imageSize.y)\n"
                                  "        imageStore(nextState, t, vec4(1000.0, 0.0, 0.0, 0.01));\n"
                                  "}\n";
    owner->frame(*scene);   // the real step: bodies on screen
    std::vector<F32> lit = owner->download(scene->gbuffer->diffuse, Size);
    F32 litSum = 0;
    for (size_t i = 0; i < lit.size(); i += 4)
        litSum += lit[i] + lit[i + 1] + lit[i + 2];
    EXPECT_GT(litSum, 1.0f);

    loadComputeProgram(owner->gl, "away.glsl", "nbodyComputeSimple");
    owner->frame(*scene);
    std::vector<F32> d = owner->download(scene->gbuffer->diffuse, Size);
    F32 sum = 0;
    for (size_t i = 0; i < d.size(); i += 4)
        sum += d[i] + d[i + 1] + d[i + 2];
    EXPECT_EQ(sum, 0.0f);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

TEST_F(NBodyFixture, TheTrailStartsBlackOverReusedPoolTextures)
{
    // Two G-buffers' worth of textures full of old colour, handed back to the pool: the
    // scene's G-buffers get exactly these.
    for (int k = 0; k < 2; ++k) {
        GBuffer old(Size.x, Size.y);
        glBindFramebuffer(GL_FRAMEBUFFER, old.framebuffer);
        glClearColor(0.7f, 0.7f, 0.7f, 0.7f);
        glClear(GL_COLOR_BUFFER_BIT);
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, owner->target->fbo);
    for (U32 i = 0; i < g_texturePool->count; ++i)
        g_texturePool->release(&g_texturePool->entries[i]);
    make();
    std::vector<F32> acc = owner->download(scene->accumulationBuffer->diffuse, Size);
    for (size_t i = 0; i < acc.size(); i += 4)
        ASSERT_EQ(acc[i], 0.0f) << i / 4;
}

TEST_F(NBodyFixture, NoPointStateIsLeftOnAndTheOwnersTargetShowsTheTrail)
{
    make();
    EXPECT_FALSE(glIsEnabled(GL_POINT_SMOOTH));
    EXPECT_FALSE(glIsEnabled(GL_VERTEX_PROGRAM_POINT_SIZE));
    GLint fbo = owner->boundFramebuffer();
    std::vector<GLint> vp = owner->viewport();
    owner->frame(*scene);
    EXPECT_FALSE(glIsEnabled(GL_POINT_SMOOTH));
    EXPECT_FALSE(glIsEnabled(GL_VERTEX_PROGRAM_POINT_SIZE));
    EXPECT_EQ(owner->boundFramebuffer(), fbo);
    EXPECT_EQ(owner->viewport(), vp);
    int lit = 0;
    for (int y = 0; y < Size.y; ++y)
        for (int x = 0; x < Size.x; ++x)
            lit += (owner->target->pixel(x, y) & 0xFFFFFF) != 0;
    EXPECT_GT(lit, 5);
}

} // namespace
