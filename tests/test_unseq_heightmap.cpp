// The height-map scene: the triangulated grid and its file, a triangulation before any
// frame, the buffer kept over reloads, the frame, and the failures (a missing height
// image, a file that cannot be written).
#include "scenes_unsequenced/HeightMapScene.hpp"
#include "tests/support/UnsequencedOwner.hpp"
#include <fstream>
#include <gtest/gtest.h>
#include <memory>

using namespace FW;

namespace {

const char* Sdf = "shaders/raymarch/sdf_terrain.glsl";
const char* Heights = "assets/heightmap/terrain.png";

// A file that cannot be opened gives an empty vector, so the size assertion below catches a
// missing file.
std::vector<std::string> lines(const std::string& path)
{
    std::vector<std::string> out;
    std::ifstream f(path);
    for (std::string l; std::getline(f, l);)
        out.push_back(l);
    return out;
}

TEST(HeightMapScene, TriangulatingBeforeAnyFrameGivesTheGridAndItsFile)
{
    NEED_DISPLAY();
    vtest::UnsequencedOwner owner;
    HeightMapScene scene(Sdf, Heights, owner.gl);
    // 4 x 3 cells at 6 vertices each give 72 vertices.
    scene.gridSize = Vec2i(4, 3);   // a small grid; the step follows from the extent
    std::vector<TerrainVertex> v = scene.triangulate(owner.gl);
    ASSERT_EQ(v.size(), 4u * 3u * 6u);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);

    // The 500-unit extent over the grid: sx = 125, sz ≈ 166.67.
    const F32 sx = 500.0f / 4.0f, sz = 500.0f / 3.0f;
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 4; ++i) {
            // Cells run row by row with i fastest, 6 vertices each: cell (1, 2) starts at (2 * 4 +
            // 1) * 6 = 54.
            const TerrainVertex* c = &v[(size_t)(j * 4 + i) * 6];
            // The grid starts at 1, not 0: cell (1, 0) has x0 = 126.
            F32 x0 = 1.0f + i * sx, z0 = 1.0f + j * sz;
            SCOPED_TRACE(testing::Message() << "cell " << i << "," << j);
            EXPECT_NEAR(c[0].position.x, x0, 1e-3f);
            EXPECT_NEAR(c[0].position.z, z0, 1e-3f);
            // Vertex 0 is the near corner, vertex 1 is the far corner in z, vertex 2 is the far
            // corner in x, and vertex 5 is far in both.
            EXPECT_NEAR(c[2].position.x, x0 + sx, 1e-3f);   // the far corners of the cell
            EXPECT_NEAR(c[1].position.z, z0 + sz, 1e-3f);
            EXPECT_NEAR(c[5].position.x, x0 + sx, 1e-3f);
            EXPECT_NEAR(c[5].position.z, z0 + sz, 1e-3f);
            for (int k = 0; k < 6; ++k) {
                // Every height stays within [0, 64], and every normal is unit length and points
                // upwards.
                EXPECT_GE(c[k].position.y, 0.0f);
                EXPECT_LE(c[k].position.y, 64.0f);
                EXPECT_NEAR(c[k].normal.length(), 1.0f, 1e-3f);
                EXPECT_GT(c[k].normal.y, 0.0f);
            }
            // Neighbouring cells meet: the shared corner has one height.
            EXPECT_EQ(c[2].position.y, c[3].position.y);
        }

    owner.act(scene, ActionCode_Triangulate);   // the full 400 x 400 grid would be 60 MB
    std::vector<std::string> l = lines("terrain.obj");
    // 72 "v" lines, 72 "vn" lines and 72 / 3 = 24 faces.
    ASSERT_EQ(l.size(), 72u + 72u + 24u);
    EXPECT_EQ(l[0].rfind("v 1 ", 0), 0u) << l[0];
    EXPECT_EQ(l[72].rfind("vn ", 0), 0u);
    // Indices start at 1 and each vertex uses its own normal.
    EXPECT_EQ(l[144], "f 1//1 2//2 3//3");
    EXPECT_EQ(l.back(), "f 70//70 71//71 72//72");
}

TEST(HeightMapScene, ReloadingKeepsItsOneBuffer)
{
    NEED_DISPLAY();
    vtest::UnsequencedOwner owner;
    HeightMapScene scene(Sdf, Heights, owner.gl);
    GLuint buffer = scene.vertexBuffer;
    GLContext::Program* before = owner.gl->getProgram(Sdf);
    owner.act(scene, ActionCode_ReloadShaders);
    owner.act(scene, ActionCode_ReloadShaders);
    EXPECT_EQ(scene.vertexBuffer, buffer);
    EXPECT_NE(owner.gl->getProgram(Sdf), before);
    GLuint probe = 0;
    glGenBuffers(1, &probe);
    // Assumes the implementation hands out buffer names consecutively, so a reload that created a
    // buffer would show up as a gap.
    EXPECT_EQ(probe, buffer + 1);   // no names were taken in between
    glDeleteBuffers(1, &probe);
}

TEST(HeightMapScene, TheFrameShowsTerrainBelowTheSkyInTheOwnersTarget)
{
    NEED_DISPLAY();
    vtest::UnsequencedOwner owner;
    HeightMapScene scene(Sdf, Heights, owner.gl);
    // Above the middle of the 500-wide terrain, looking down and forward.
    owner.camera.m_position = Vec3f(250.0f, 75.0f, 330.0f);
    owner.camera.m_forward = Vec3f(0.0f, -0.35f, -1.0f).normalized();
    GLint fbo = owner.boundFramebuffer();
    owner.frame(scene);
    EXPECT_EQ(owner.boundFramebuffer(), fbo);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
    // Row 34 is near the top of the 36-row target and row 2 is near the bottom; the checks below
    // read bits 16–23 as blue and the low byte as red.
    U32 top = owner.target->pixel(32, 34), bottom = owner.target->pixel(32, 2);
    // Sky is blue over red; the ground below is not.
    EXPECT_GT((top >> 16) & 0xFF, top & 0xFF);
    EXPECT_NE(top & 0xFFFFFF, bottom & 0xFFFFFF);
}

TEST(HeightMapScene, AMissingHeightImageStopsWithItsName)
{
    NEED_DISPLAY();
    // The death test runs the block in a child process; the thread-safe style re-runs the test
    // there.
    vtest::useThreadsafeDeathTests();
    // The child must exit with code 1 and print the quoted path; the dot is escaped because the
    // message is a regular expression.
    EXPECT_EXIT(
        {
            vtest::UnsequencedOwner owner;
            HeightMapScene scene(Sdf, "assets/heightmap/missing.png", owner.gl);
        },
        ::testing::ExitedWithCode(1), "height image \"assets/heightmap/missing\\.png\"");
}

TEST(HeightMapScene, AFileThatCannotBeWrittenIsReported)
{
    // Three default vertices are enough, since only the write failure matters; the function
    // returns false and prints the path to stdout.
    std::vector<TerrainVertex> v(3);
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(HeightMapScene::writeTerrainObj(v, "/nonexistent_dir/terrain.obj"));
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("/nonexistent_dir/terrain.obj"), std::string::npos);
}

} // namespace
