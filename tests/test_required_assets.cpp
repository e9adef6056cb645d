// Loading what the program cannot draw without: a missing or damaged file stops it with one
// line naming the file and what is wrong, exit code 1, before anything uses it; a whole file
// loads without a word.
#include "tests/support/TempDir.hpp"
#include "toolkit/render/RequiredAssets.hpp"
#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>

using namespace FW;

namespace {

// The pattern of the line on standard output: the text, its regex characters escaped, with
// '@' for the temporary directory (the death test's child makes one of its own).
std::string line(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '@') {
            out += "[^\"']*";
            continue;
        }
        if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos)
            out += '\\';
        out += c;
    }
    return out + "\n";
}

class RequiredAssets : public ::testing::Test {
protected:
    void SetUp() override
    {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        ASSERT_FALSE(dir.path.empty());
    }
    vtest::TempDir dir{"required_assets"};
};

TEST_F(RequiredAssets, EachStopNamesTheFileAndWhatIsWrongWithIt)
{
    const std::string points = dir.write("points.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\n");
    const std::string shortPath = dir.write("short.txt", "3\n0 0 0\n1 1 1\n2 2 2\n");
    const std::string cut = dir.write("cut.txt", "5\n0 0 0\n1 1 1\n2 2 2\n3 3 3\n");
    const std::string absent = dir.file("absent.png");

    // The line goes to standard output; the child sends it where the death test reads.
    EXPECT_EXIT({ dup2(2, 1); loadMeshOrExit(points, "head mesh", "no triangles"); }, ::testing::ExitedWithCode(1),
                line("Could not load the head mesh \"@/points.obj\": Cannot import mesh '@/points.obj': the file holds no faces!"));
    EXPECT_EXIT({ dup2(2, 1); stopLoading("mesh", "a/b.obj", "its first material group has no triangles"); },
                ::testing::ExitedWithCode(1),
                line("Could not load the mesh \"a/b.obj\": its first material group has no triangles"));
    EXPECT_EXIT({ dup2(2, 1); stopLoading("image", "a.png", nullptr); }, ::testing::ExitedWithCode(1),
                line("Could not load the image \"a.png\": unknown error"));
    EXPECT_EXIT({ dup2(2, 1); checkCameraPathOrExit(cut); }, ::testing::ExitedWithCode(1),
                line("Could not load the camera path \"@/cut.txt\": fewer points than its count"));
    std::vector<Vec3f> got;
    EXPECT_EXIT({ dup2(2, 1); readPointFileOrExit(shortPath, 4, got); }, ::testing::ExitedWithCode(1),
                line("The point file \"@/short.txt\" holds 3 points; it needs 4 or more"));
    // The importer's own message follows the file's name.
    EXPECT_EXIT({ dup2(2, 1); loadImageOrExit(absent, "cube face"); }, ::testing::ExitedWithCode(1),
                line("Could not load the cube face \"@/absent.png\": Cannot open file '@/absent.png' for reading!"));
}

TEST_F(RequiredAssets, WholeFilesLoadWithoutAWord)
{
    const std::string tri = dir.write("tri.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    const std::string path = dir.write("path.txt", "4\n0 0 0\n1 1 1\n2 2 2\n3 3 3\n");
    ::testing::internal::CaptureStdout();
    std::unique_ptr<MeshBase> mesh(loadMeshOrExit(tri, "mesh", "no triangles"));
    checkCameraPathOrExit(path);
    std::vector<Vec3f> got;
    readPointFileOrExit(path, 4, got);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->numTriangles(), 1);
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[3], Vec3f(3.0f, 3.0f, 3.0f));
    EXPECT_EQ(getError(), nullptr);
}

} // namespace
