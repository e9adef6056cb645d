// The camera point path: quaternions from matrices, the playback rules (segment ends,
// past the end, before the start, antipodal keys), the save-load round trip of quarter-turn
// keys staying finite and unit, damaged files, and too few keys.
#include "tests/support/TempDir.hpp"
#include "toolkit/geometry/CameraPath.hpp"
#include <cmath>
#include <gtest/gtest.h>

using namespace FW;

namespace {

// Builds a camera pose: a rotation of yawRadians about the y axis, with p written into column 3 as
// the translation.
Mat4f pose(const Vec3f& p, F32 yawRadians)
{
    Mat4f m(Mat3f::rotation(Vec3f(0, 1, 0), yawRadians));
    m.setCol(3, Vec4f(p, 1));
    return m;
}

// Seven keys turning a quarter turn each about y, along a wavy line.
CameraPath quarterTurns()
{
    CameraPath path;
    // Key i sits at x = i, y alternating 0 and 1, z = -2i, turned i quarter turns, so seven keys
    // give two four-key segments that share key 3.
    for (int i = 0; i < 7; ++i)
        path.addPoint(pose(Vec3f((F32)i, (F32)(i % 2), -2.0f * i), FW_PI * 0.5f * i));
    return path;
}

void expectMatNear(const Mat4f& a, const Mat4f& b, F32 tol, const std::string& what)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(a.m[i], b.m[i], tol) << what << " element " << i;
}

} // namespace

TEST(CameraPath, QuaternionsFromMatricesRoundTrip)
{
    CameraPath p;
    p.addPoint(Mat4f());
    EXPECT_EQ(p.positions[0], Vec3f(0, 0, 0));
    // The quaternion is stored with w last, so the identity comes out as (0, 0, 0, 1).
    EXPECT_EQ(p.rotations[0], Vec4f(0, 0, 0, 1));
    // Every branch of the conversion: identity, half turns about each axis, and a mix.
    const Mat3f cases[] = {Mat3f(), Mat3f::rotation(Vec3f(1, 0, 0), FW_PI), Mat3f::rotation(Vec3f(0, 1, 0), FW_PI),
                           Mat3f::rotation(Vec3f(0, 0, 1), FW_PI), Mat3f::rotation(Vec3f(1, 2, 3).normalized(), 2.5f)};
    for (const Mat3f& m : cases) {
        Vec4f q = quaternionFromMatrix(m);
        EXPECT_NEAR(q.length(), 1.0f, 1e-5f);
        Mat3f back = matrixFromQuaternion(q);
        for (int i = 0; i < 9; ++i)
            EXPECT_NEAR(back.m[i], m.m[i], 1e-5f);
    }
}

TEST(CameraPath, PlaybackFollowsSegmentsAndClampsAtBothEnds)
{
    CameraPath path = quarterTurns();
    for (int i = 0; i < 3; ++i) {
        Mat4f m = path.evaluate((F32)i);
        // Whole times land on segment ends: t = i reaches key 3i, whose yaw is 3i quarter turns,
        // e.g. t = 2 gives key 6 at 3π.
        Mat4f key = pose(path.positions[3 * i], FW_PI * 1.5f * i);
        expectMatNear(m, key, 1e-5f, "key " + std::to_string(3 * i));
    }
    // t = 1.5 is halfway along the second segment, so the position must equal the Bezier point of
    // keys 3 to 6 at 0.5.
    Vec3f half = bezierPoint(path.positions[3], path.positions[4], path.positions[5], path.positions[6], 0.5f);
    EXPECT_EQ(path.evaluate(1.5f).getCol(3).getXYZ(), half);
    // Any time from 2 on, including infinity, must give the last key.
    for (F32 t : {2.0f, 2.7f, 100.0f, 1e30f, INFINITY})
        expectMatNear(path.evaluate(t), pose(path.positions[6], FW_PI * 3.0f), 1e-5f, "past the end");
    // Negative times and NaN must give exactly the pose at 0.
    for (F32 t : {-0.5f, -1e30f, NAN})
        EXPECT_EQ(path.evaluate(t), path.evaluate(0.0f)) << t;

    // q and -q are one orientation: every s gives it.
    CameraPath flip;
    for (int i = 0; i < 4; ++i)
        flip.addPoint(pose(Vec3f((F32)i, 0, 0), 0.8f));
    // Negating the last key's quaternion changes its sign but not the orientation; since every key
    // holds yaw 0.8, every sampled s must still give that rotation.
    flip.rotations[3] = -flip.rotations[3];
    for (F32 s : {0.0f, 0.3f, 0.9f})
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                EXPECT_NEAR(flip.evaluate(s)(i, j), pose(Vec3f(), 0.8f)(i, j), 1e-5f);

    EXPECT_FALSE(path.toCurve().empty());
}

TEST(CameraPath, SaveLoadRoundTripOfQuarterTurnsStaysFiniteAndUnit)
{
    vtest::TempDir dir("camera_path");
    CameraPath path = quarterTurns();
    ASSERT_TRUE(path.save(dir.file("path.txt")));
    CameraPath back(dir.file("path.txt"));
    ASSERT_EQ(back.positions.size(), 7u);
    for (size_t i = 0; i < 7; ++i)
        for (int c = 0; c < 4; ++c) {
            EXPECT_NEAR(back.rotations[i][c], path.rotations[i][c], 1e-5f);
            if (c < 3) {
                EXPECT_NEAR(back.positions[i][c], path.positions[i][c], 1e-5f);
            }
        }
    // Six digits make the keys slightly off unit: every pose must stay a finite rotation.
    for (int k = 0; k <= 300; ++k) {
        Mat4f m = back.evaluate(k * 0.01f);
        for (int i = 0; i < 16; ++i)
            ASSERT_TRUE(std::isfinite(m.m[i])) << k;
        // A determinant near 1 means the 3x3 part neither scales nor mirrors.
        ASSERT_NEAR(m.getXYZ().det(), 1.0f, 1e-4f) << k;
    }
    // Two equal keys whose dot product rounds above 1.
    CameraPath same;
    for (int i = 0; i < 4; ++i)
        same.addPoint(pose(Vec3f(), 0.0f));
    // Two equal keys whose components are each slightly off unit, so their dot product can exceed
    // 1, where an arc cosine would give NaN.
    same.rotations[0] = same.rotations[3] = Vec4f(0, 0.7071068f, 0, 0.7071069f);
    for (F32 t : {0.0f, 0.5f, 1.0f})
        for (int i = 0; i < 16; ++i)
            ASSERT_TRUE(std::isfinite(same.evaluate(t).m[i]));
}

TEST(CameraPath, DamagedFilesKeepOnlyWholeKeys)
{
    vtest::TempDir dir("camera_path_bad");
    struct Case { const char* what; std::string text; size_t keys; bool ok; };
    const Case cases[] = {
        {"good", "1\n1 2 3\n0 0 0 1\n", 1, true},
        {"short: one whole key of two", "2\n1 2 3\n0 0 0 1\n4 5 6\n0 0\n", 1, false},
        {"huge count", "999999999999\n1 2 3\n0 0 0 1\n", 0, false},
        {"negative count", "-3\n", 0, false},
        {"not a number", "seven\n", 0, false},
        {"empty", "", 0, false},
    };
    for (const Case& c : cases) {
        CameraPath p;
        // One key is added before loading, so a failed load that leaves zero keys shows the old
        // key was dropped.
        p.addPoint(Mat4f());
        testing::internal::CaptureStdout();
        EXPECT_EQ(p.load(dir.write("p.txt", c.text)), c.ok) << c.what;
        std::string said = testing::internal::GetCapturedStdout();
        EXPECT_EQ(p.positions.size(), c.keys) << c.what;
        EXPECT_EQ(p.rotations.size(), c.keys) << c.what;
        if (!c.ok) {
            // Every failed load must name the file in its printed message.
            EXPECT_NE(said.find("p.txt"), std::string::npos) << c.what << ": " << said;
        }
    }
    testing::internal::CaptureStdout();
    CameraPath missing(dir.file("none.txt"));
    // The constructor given a missing file prints a message and leaves the path empty.
    EXPECT_NE(testing::internal::GetCapturedStdout().find("could not open"), std::string::npos);
    EXPECT_TRUE(missing.positions.empty());

    testing::internal::CaptureStdout();
    CameraPath empty;
    empty.removeLastPoint();
    // Removing from an empty path prints the key count, 0, and nothing else.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "0\n");
    // Saving into a directory that does not exist must report failure.
    EXPECT_FALSE(empty.save("/nonexistent_dir/path.txt"));
}

TEST(CameraPathDeath, FewerThanFourKeysSayWhy)
{
    CameraPath p;
    for (int i = 0; i < 3; ++i)
        p.addPoint(Mat4f());
    // Playback needs four keys; with three, evaluate ends the process with exit code 1 and a
    // message saying so.
    EXPECT_EXIT(p.evaluate(0.5f), testing::ExitedWithCode(1), "at least 4 key points");
}
