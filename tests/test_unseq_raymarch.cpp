// The ray-march scene and its slab-by-slab volume march: the counts-to-offsets walk and the
// normals dispatch on their own, then the march on the GPU against the CPU marcher on the
// same field, the knobs reaching the march, zero-sized volumes, the export file, the
// procedural-texture units and the owner's framebuffer.
#include "scenes_unsequenced/ProceduralTextureScene.hpp"
#include "scenes_unsequenced/RayMarchScene.hpp"
#include "scenes_unsequenced/VolumeMarch.hpp"
#include "tests/support/TempDir.hpp"
#include "tests/support/UnsequencedOwner.hpp"
#include "toolkit/geometry/MarchingTetrahedra.hpp"
#include <cmath>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>

using namespace FW;

namespace {

TEST(VolumeMarchMaths, CountsBecomeOffsetsAndBadCountsAreRefused)
{
    // countsToOffsets turns each count into the sum of those before it, in place: {2, 0, 3, 1}
    // becomes {0, 2, 2+0, 2+0+3} = {0, 2, 2, 5}. The sum of all four, 6, replaces the 99 put in
    // total.
    S32 counts[4] = {2, 0, 3, 1};
    U64 total = 99;
    size_t bad = 0;
    ASSERT_TRUE(countsToOffsets(counts, 4, total, bad));
    EXPECT_EQ(counts[0], 0);
    EXPECT_EQ(counts[1], 2);
    EXPECT_EQ(counts[2], 2);
    EXPECT_EQ(counts[3], 5);
    EXPECT_EQ(total, 6u);

    // A negative count, one past MaxMarchVerticesPerCell and the largest S32 are each refused. bad
    // names the offending index, 1, and c[0] still reading 3 shows that a refused walk writes
    // nothing into the array.
    for (S32 wrong : {-1, MaxMarchVerticesPerCell + 1, 0x7FFFFFFF}) {
        S32 c[3] = {3, wrong, 6};
        EXPECT_FALSE(countsToOffsets(c, 3, total, bad)) << wrong;
        EXPECT_EQ(bad, 1u);
        EXPECT_EQ(c[0], 3);   // untouched
    }
}

TEST(VolumeMarchMaths, TheNormalsDispatchLeavesNoRecordOut)
{
    struct Case { U64 vertices; U32 g; };
    // Each expected g is the smallest whose cube times 64 covers the vertices. 1·64 covers 64, so
    // 65 needs 2. 2³·64 = 512, so 513 needs 3. 46³·64 is exactly 6229504, so one vertex more needs
    // 47.
    for (Case c : {Case{0, 0}, Case{3, 1}, Case{64, 1}, Case{65, 2}, Case{512, 2}, Case{513, 3},
                   Case{6229504, 46}, Case{6229505, 47}}) {
        U32 g = normalsDispatchSize(c.vertices);
        EXPECT_EQ(g, c.g) << c.vertices;
        // Coverage is checked on its own as well, in U64, so that the product of the group count
        // cubed and 64 cannot wrap.
        EXPECT_GE((U64)g * g * g * 64, c.vertices) << c.vertices;
    }
    // What a float cube root of the whole groups gives: one record left out.
    EXPECT_EQ((U32)std::ceil(std::cbrtf((F32)(6229505u / 64u))), 46u);
}

TEST(VolumeMarchMaths, TheSlabLayout)
{
    // The expected numbers fit each group or slab spanning four cells, rounded up: 191/4 gives 48
    // groups in x, 145/4 gives 37 in z, 241/4 gives 61 slabs in y. Each slab has
    // groupsX·groupsZ·64 entries.
    VolumeMarchLayout l;
    ASSERT_TRUE(volumeMarchLayout(Vec3i(191, 241, 145), l));
    EXPECT_EQ(l.groupsX, 48);
    EXPECT_EQ(l.groupsZ, 37);
    EXPECT_EQ(l.entries, 48 * 37 * 64);
    EXPECT_EQ(l.slabs, 61);
    ASSERT_TRUE(volumeMarchLayout(Vec3i(4, 5, 4), l));
    // A height of 5 needs a second slab for its one leftover layer.
    EXPECT_EQ(l.slabs, 2);
    // A zero extent on any axis, or a negative one, is refused, and entries is left at 0 so that
    // nothing sized from the layout allocates.
    for (Vec3i empty : {Vec3i(0, 8, 8), Vec3i(8, 0, 8), Vec3i(8, 8, 0), Vec3i(-4, 8, 8)}) {
        EXPECT_FALSE(volumeMarchLayout(empty, l));
        EXPECT_EQ(l.entries, 0);
    }
}

// A sphere whose radius is knob1.x times 0.8, slightly off the grid's points.
const char* KnobSphere = "float map(vec3 p) { return length(p - vec3(0.05, 0.03, 0.02)) - 0.8 * knob1.x; }\n"
                         "float mapMaterial(vec3 p) { return p.y > 0.03 ? 1.0 : 0.0; }\n";

struct RayMarchTest : ::testing::Test {
    // Each test gets a fresh owner and a fresh scene on the knob sphere. The field file is written
    // into the working directory before the scene loads it.
    void SetUp() override
    {
        NEED_DISPLAY();
        owner.reset(new vtest::UnsequencedOwner(Vec2i(64, 36)));
        std::ofstream("knob_sphere.glsl") << KnobSphere;
        scene.reset(new RayMarchScene("knob_sphere.glsl", owner->gl));
        // An 8×8×8 grid of points from -1 with spacing 0.25, so the grid reaches -1 + 7·0.25 =
        // 0.75 on each axis and the sphere of radius 0.8 lies inside it.
        scene->volumeStart = Vec3f(-1.0f, -1.0f, -1.0f);
        scene->cubeLength = 0.25f;
        scene->volumeSize = Vec3i(8, 8, 8);
    }
    void TearDown() override
    {
        scene.reset();
        owner.reset();
    }
    // The march is run with stdout captured, so the tests can check its "done N" line exactly.
    std::vector<MarchedVertex> march(std::string& out)
    {
        ::testing::internal::CaptureStdout();
        std::vector<MarchedVertex> v = scene->marchVolume(owner->gl);
        out = ::testing::internal::GetCapturedStdout();
        return v;
    }
    std::unique_ptr<vtest::UnsequencedOwner> owner;
    std::unique_ptr<RayMarchScene> scene;
};

TEST_F(RayMarchTest, TheMarchMatchesTheCpuMarcherOnTheSameFieldWithTheKnobsTheScreenShows)
{
    std::string out;
    std::vector<MarchedVertex> v = march(out);
    EXPECT_FALSE(scene->lastMarchFailed);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);

    // The march reads knob1 = (1, 1, 1, 1): a sphere of radius 0.8. Without the knobs it
    // would mesh a sphere of radius 0, which has no surface at all.
    const F32 r = 0.8f * scene->knobs[0].x;
    SdfFunction sphere = [r](Vec3f p) { return (p - Vec3f(0.05f, 0.03f, 0.02f)).length() - r; };
    // The CPU marcher runs over the same eight points per axis, from -1 to 0.75 with the same
    // spacing, so equal vertex counts mean the same cells produced triangles.
    MeshData cpu = marchTetrahedra(Vec3f(-1.0f), Vec3f(-1.0f) + Vec3f(7 * 0.25f), 0.25f, sphere);
    ASSERT_GT(cpu.positions.size(), 100u);
    EXPECT_EQ(v.size(), cpu.positions.size());
    EXPECT_EQ(out, "done " + std::to_string(v.size()) + "\n");
    // The vertices form a plain triangle list, three per triangle with no index buffer.
    EXPECT_EQ(v.size() % 3, 0u);

    const Vec3f c(0.05f, 0.03f, 0.02f);
    for (const MarchedVertex& m : v) {
        // Every vertex lies on the sphere within a hundredth. The normal is unit length, and its
        // dot with the offset from the centre comes close to r only when it points outwards.
        EXPECT_NEAR((m.position - c).length(), r, 0.01f);
        EXPECT_NEAR(m.normal.length(), 1.0f, 1e-3f);
        EXPECT_GT(dot(m.normal, m.position - c), 0.9f * r);   // outwards
        // The material is mapMaterial's value at the vertex itself, split at y = 0.03.
        EXPECT_EQ(m.materialId, m.position.y > 0.03f ? 1.0f : 0.0f);
    }
}

// The same sphere scaled (no longer a distance): the CPU marcher's triangle count unless
// the field declares a bound, which the march then trusts, and every triangle faces out.
TEST_F(RayMarchTest, EveryCellOfAScaledFieldIsMarchedAndEveryTriangleFacesOut)
{
    // Scaling the distance leaves the zero set where it was, so a complete march must match the
    // CPU marcher's unscaled count. The last case declares a bound eight times too small, and
    // losing cells there shows the bound is taken at its word.
    struct Case {
        F32 scale;
        const char* declared;   // the field's MARCH_GRADIENT_BOUND, or none
        bool complete;          // every triangle of the CPU marcher
    };
    const Case cases[] = {{1.0f, nullptr, true}, {3.0f, nullptr, true},  {4.0f, nullptr, true},
                          {8.0f, nullptr, true}, {8.0f, "8.0", true},    {1.0f, "1.0", true},
                          {8.0f, "1.0", false}};
    const Vec3f c(0.05f, 0.03f, 0.02f);
    const F32 r = 0.8f, cell = 0.125f;
    // This reference uses 16 points per axis at spacing 0.125, from -1 to 0.875, the same grid
    // each case's scene is given below.
    MeshData cpu = marchTetrahedra(Vec3f(-1.0f), Vec3f(-1.0f) + Vec3f(15 * cell), cell,
                                   [&](Vec3f p) { return (p - c).length() - r; });
    ASSERT_GT(cpu.positions.size(), 1000u);
    vtest::TempDir dir("unseq_scaled");
    int k = 0;
    for (const Case& t : cases) {
        // The bound, when there is one, goes at the top of the field's source as a #define.
        std::string decl = t.declared ? std::string("#define MARCH_GRADIENT_BOUND ") + t.declared + "\n" : "";
        std::string name = dir.write("scaled" + std::to_string(k++) + ".glsl",
                                     decl + "float map(vec3 p) { return " + std::to_string(t.scale) +
                                         " * (length(p - vec3(0.05, 0.03, 0.02)) - 0.8); }\n"
                                         "float mapMaterial(vec3 p) { return 0.0; }\n");
        RayMarchScene s(name, owner->gl);
        s.volumeStart = Vec3f(-1.0f);
        s.cubeLength = cell;
        s.volumeSize = Vec3i(16);
        ::testing::internal::CaptureStdout();
        std::vector<MarchedVertex> v = s.marchVolume(owner->gl);
        ::testing::internal::GetCapturedStdout();
        const std::string what = "x" + std::to_string(t.scale) + " bound " + (t.declared ? t.declared : "-");
        if (!t.complete) {
            EXPECT_LT(v.size(), cpu.positions.size() * 3 / 4) << what << ": a declared bound is trusted";
            continue;
        }
        EXPECT_EQ(v.size(), cpu.positions.size()) << what;
        size_t inward = 0;
        // A triangle faces inwards when the normal from its winding, (b−a)×(e−a), points against
        // the offset from the sphere's centre to the triangle's centroid.
        for (size_t i = 0; i + 2 < v.size(); i += 3) {
            Vec3f a = v[i].position, b = v[i + 1].position, e = v[i + 2].position;
            inward += (b - a).cross(e - a).dot((a + b + e) * (1.0f / 3.0f) - c) < 0.0f;
        }
        EXPECT_EQ(inward, 0u) << what << ": triangles wound inwards, of " << v.size() / 3;
    }
}

TEST_F(RayMarchTest, ZeroSizedVolumesReportZeroAtOnce)
{
    // Each axis in turn is zero. The march must return at once with an empty list, still print
    // "done 0", and not count as a failure.
    for (Vec3i size : {Vec3i(8, 0, 8), Vec3i(0, 8, 8), Vec3i(8, 8, 0)}) {
        scene->volumeSize = size;
        std::string out;
        EXPECT_TRUE(march(out).empty());
        EXPECT_EQ(out, "done 0\n");
        EXPECT_FALSE(scene->lastMarchFailed);
        EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
    }
}

TEST_F(RayMarchTest, AVolumeWithoutSurfaceAllocatesNoVertices)
{
    // The grid now spans 5 to 6.75, where the sphere's distance is positive everywhere. The vertex
    // buffer's size of 0 below shows that an empty count makes no allocation.
    scene->volumeStart = Vec3f(5.0f, 5.0f, 5.0f);   // far outside the sphere
    std::string out;
    EXPECT_TRUE(march(out).empty());
    EXPECT_EQ(out, "done 0\n");
    GLint64 size = -1;
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, scene->vertexBuffer);
    glGetBufferParameteri64v(GL_SHADER_STORAGE_BUFFER, GL_BUFFER_SIZE, &size);
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, 0);
    EXPECT_EQ(size, 0);
}

// The export action writes out.obj into the working directory. Three "v " lines for every "f "
// line means each face has vertices of its own, and the printed count must equal the file's vertex
// count.
TEST_F(RayMarchTest, MarchWritesOutObjWithOneFacePerTriangle)
{
    ::testing::internal::CaptureStdout();
    owner->act(*scene, ActionCode_MarchVolume);
    std::string out = ::testing::internal::GetCapturedStdout();
    std::ifstream f("out.obj");
    ASSERT_TRUE(f.good());
    std::string line;
    std::getline(f, line);
    EXPECT_EQ(line, "mtllib tarmelin.mtl");
    size_t v = 0, faces = 0;
    while (std::getline(f, line)) {
        v += line.rfind("v ", 0) == 0;
        faces += line.rfind("f ", 0) == 0;
    }
    EXPECT_GT(v, 0u);
    EXPECT_EQ(faces * 3, v);
    EXPECT_EQ(out.rfind("done " + std::to_string(v) + "\n", 0), 0u) << out;
}

TEST_F(RayMarchTest, AnExportThatCannotBeWrittenSaysSo)
{
    // The folder does not exist, so opening the file fails. exportVolume returns false and the
    // message carries the path.
    scene->objPath = "no_such_folder/out.obj";
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(scene->exportVolume(owner->gl));
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("no_such_folder/out.obj"), std::string::npos) << out;
}

TEST_F(RayMarchTest, ProceduralTexturesTakeDenseUnitsAndThePassDrawsWhereTheOwnerAsked)
{
    // Both procedural scenes draw into 16×16 float textures owned by the test, and the textures
    // are placed in slots 3 and 7, with every other slot empty.
    GLuint t3 = owner->floatTexture(Vec2i(16, 16)), t7 = owner->floatTexture(Vec2i(16, 16));
    ProceduralTextureScene p3("shaders/raymarch/proc_hull_plates.glsl", owner->gl, Vec2i(16, 16), t3);
    ProceduralTextureScene p7("shaders/raymarch/proc_hull_plates.glsl", owner->gl, Vec2i(16, 16), t7);
    scene->procTex[3] = &p3;
    scene->procTex[7] = &p7;
    GLint fbo = owner->boundFramebuffer();
    std::vector<GLint> vp = owner->viewport();
    owner->frame(*scene);
    EXPECT_EQ(owner->boundFramebuffer(), fbo);
    EXPECT_EQ(owner->viewport(), vp);
    EXPECT_NE(owner->target->pixel(32, 30) & 0xFFFFFF, 0u);   // sky in the owner's target

    // Slot 3 on unit 2, slot 7 on unit 3, nothing further.
    GLuint expected[3] = {t3, t7, 0};
    for (int u = 0; u < 3; ++u) {
        GLint bound = -1;
        glActiveTexture(GL_TEXTURE2 + u);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        EXPECT_EQ((GLuint)bound, expected[u]) << "unit " << 2 + u;
    }
    // The active unit is put back to 0 so that later texture calls in this process do not land on
    // unit 4.
    glActiveTexture(GL_TEXTURE0);
}

// Stone ground under the camera takes its detail from the procedural textures the owner
// set, whichever slots they are in. The other units hold black, so only those can show;
// each slot gets a scene of its own, so no sampler keeps a unit from an earlier frame.
TEST_F(RayMarchTest, TheStoneSamplesTheProceduralTexturesInAnySlot)
{
    vtest::TempDir dir("unseq_stone");
    // A flat ground at y = -1. The camera stands at y = 1 looking down at 45 degrees, so most of
    // the 64×36 frame shows the ground.
    const std::string field = dir.write("ground.glsl", "float map(vec3 p) { return p.y + 1.0; }\n"
                                                       "float mapMaterial(vec3 p) { return 0.0; }\n");
    GLuint black = owner->floatTexture(Vec2i(8, 8));
    owner->upload(black, Vec2i(8, 8), std::vector<F32>(8 * 8 * 4, 0.0f));
    GLuint t = owner->floatTexture(Vec2i(16, 16));
    ProceduralTextureScene plates("shaders/raymarch/proc_hull_plates.glsl", owner->gl, Vec2i(16, 16), t);
    owner->camera.m_position = Vec3f(0.0f, 1.0f, 0.0f);
    owner->camera.m_forward = Vec3f(0.0f, -1.0f, -1.0f).normalized();
    auto image = [&](int slot) {
        RayMarchScene ground(field, owner->gl);
        // Both fixed textures are swapped for black, so any change from the bare image can come
        // only from the procedural texture.
        ground.hullTexture = ground.brokenGlassTexture = black;
        if (slot >= 0)
            ground.procTex[slot] = &plates;
        owner->frame(ground);
        std::vector<U32> px;
        for (int y = 0; y < 36; ++y)
            for (int x = 0; x < 64; ++x)
                px.push_back(owner->target->pixel(x, y) & 0xFFFFFF);
        return px;
    };
    // The bare image has no procedural slot set at all. Slots 3, 9 and 0 must each change more
    // than a third of its pixels.
    std::vector<U32> bare = image(-1);
    for (int slot : {3, 9, 0}) {
        std::vector<U32> textured = image(slot);
        size_t changed = 0;
        for (size_t i = 0; i < bare.size(); ++i)
            changed += textured[i] != bare[i];
        EXPECT_GT(changed, bare.size() / 3) << "slot " << slot;
    }
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

TEST_F(RayMarchTest, TheCameraAndVolumeUniforms)
{
    // A scene fresh from its constructor, so the volume uniforms hold its own starting values
    // rather than the fixture's 8³ grid.
    RayMarchScene fresh("knob_sphere.glsl", owner->gl);
    owner->camera.m_forward = Vec3f(0.0f, 2.0f, 0.0f);   // parallel to up, not unit
    fresh.setUniforms(*owner->window, owner->camera);
    GLContext::Program* p = owner->gl->getProgram(fresh.raymarchProgramName.c_str());
    F32 v[4] = {};
    // The test pass reads these; a uniform the shader dropped would read -1 here.
    ASSERT_NE(p->getUniformLoc("horizontal"), -1);
    glGetUniformfv(p->getHandle(), p->getUniformLoc("horizontal"), v);
    // A forward vector parallel to up gives a zero horizontal vector rather than a non-finite one.
    // The direction is sent as given, length 2 and not normalised.
    EXPECT_EQ(Vec3f(v[0], v[1], v[2]), Vec3f(0.0f));
    glGetUniformfv(p->getHandle(), p->getUniformLoc("direction"), v);
    EXPECT_EQ(Vec3f(v[0], v[1], v[2]), Vec3f(0.0f, 2.0f, 0.0f));
    glGetUniformfv(p->getHandle(), p->getUniformLoc("volumeStart"), v);
    EXPECT_EQ(Vec4f(v[0], v[1], v[2], v[3]), Vec4f(-10.2f, -6.849f, -6.62f, 0.087f));
    glGetUniformfv(p->getHandle(), p->getUniformLoc("volumeSize"), v);
    EXPECT_NEAR(v[0], 16.617f, 1e-3f);
    EXPECT_NEAR(v[1], 20.967f, 1e-3f);
    EXPECT_NEAR(v[2], 12.615f, 1e-3f);
    // volumeSize's fourth component is 0 while the volume sliders are hidden and 1 once
    // showVolumeSliders is set.
    EXPECT_EQ(v[3], 0.0f);
    fresh.showVolumeSliders = true;
    fresh.setUniforms(*owner->window, owner->camera);
    glGetUniformfv(p->getHandle(), p->getUniformLoc("volumeSize"), v);
    EXPECT_EQ(v[3], 1.0f);
}

TEST(RayMarchScene, TheReliquaryDrawsLitStoneAgainstTheSky)
{
    NEED_DISPLAY();
    vtest::UnsequencedOwner owner(Vec2i(64, 36));
    RayMarchScene scene("shaders/raymarch/sdf_reliquary.glsl", owner.gl);
    owner.camera.m_position = Vec3f(-1.9f, 2.0f, 30.0f);
    owner.camera.m_forward = Vec3f(0.0f, 0.0f, -1.0f);
    owner.frame(scene);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
    // The centre pixel must differ from the lower-left corner, so the frame is not one flat
    // colour.
    U32 centre = owner.target->pixel(32, 18), corner = owner.target->pixel(1, 34);
    EXPECT_NE(centre & 0xFFFFFF, corner & 0xFFFFFF);
}

} // namespace
