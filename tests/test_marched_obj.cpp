// The OBJ export of marched vertices: the whole text for small inputs (empty, a left-over
// record, material order and majority, number format) and an unwritable path.
#include "tests/support/TempDir.hpp"
#include "toolkit/geometry/MarchedObj.hpp"
#include <cmath>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

using namespace FW;

namespace {

// Every record has y = 0.5, z = -1, an up normal and v = 0.25. Only x (which also becomes u) and
// the material id vary, so each expected v, vn and vt line can be written by hand.
MarchedVertex vtx(F32 x, F32 id)
{
    MarchedVertex v{};
    v.position = Vec3f(x, 0.5f, -1.0f);
    v.materialId = id;
    v.normal = Vec3f(0, 1, 0);
    v.texCoord = Vec2f(x, 0.25f);
    return v;
}

// Reads the whole file into one string, so a test can compare the exact text.
std::string readAll(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The face and usemtl lines only.
std::string faces(const std::string& text)
{
    std::istringstream in(text);
    std::string line, out;
    // rfind with position 0 can only match at the start, so it works as a prefix test.
    while (std::getline(in, line))
        if (line.rfind("f ", 0) == 0 || line.rfind("usemtl", 0) == 0)
            out += line + "\n";
    return out;
}

} // namespace

TEST(MarchedObj, GoldenText)
{
    vtest::TempDir dir("marched_obj");
    struct Case {
        const char* what;
        std::vector<MarchedVertex> records;
        std::string expected;      // whole file, or faces only when wholeFile is false
        bool wholeFile;
    };
    // Seven records make two whole triangles and one left-over record, and only the first six are
    // written.
    std::vector<MarchedVertex> seven;
    for (int i = 0; i < 7; ++i)
        seven.push_back(vtx((F32)i, 0));
    // Each triangle's ids repeat in x, so the vertex order shows the sort. Triangles come out
    // grouped by ascending material with one usemtl per group, and the faces are numbered 1 to 12
    // in output order.
    std::vector<MarchedVertex> order;   // ids 2, 0, 2, 1 by triangle
    for (F32 id : {2.0f, 0.0f, 2.0f, 1.0f})
        for (int k = 0; k < 3; ++k)
            order.push_back(vtx(id, id));
    const Case cases[] = {
        {"empty", {}, "mtllib tarmelin.mtl\n", true},
        {"seven records, the last ignored",
         {seven[0], seven[1], seven[2], seven[3], seven[4], seven[5], seven[6]},
         "mtllib tarmelin.mtl\n"
         "v 0 0.5 -1\nv 1 0.5 -1\nv 2 0.5 -1\nv 3 0.5 -1\nv 4 0.5 -1\nv 5 0.5 -1\n"
         "vn 0 1 0\nvn 0 1 0\nvn 0 1 0\nvn 0 1 0\nvn 0 1 0\nvn 0 1 0\n"
         "vt 0 0.25\nvt 1 0.25\nvt 2 0.25\nvt 3 0.25\nvt 4 0.25\nvt 5 0.25\n"
         "usemtl tarmelin0\nf 1/1/1 2/2/2 3/3/3\nf 4/4/4 5/5/5 6/6/6\n",
         true},
        {"ids 2 0 2 1 sorted", order,
         "usemtl tarmelin0\nf 1/1/1 2/2/2 3/3/3\nusemtl tarmelin1\nf 4/4/4 5/5/5 6/6/6\n"
         "usemtl tarmelin2\nf 7/7/7 8/8/8 9/9/9\nf 10/10/10 11/11/11 12/12/12\n",
         false},
        // (5, 3, 3) -> 3, (5, 5, 3) -> 5, (4, 3, 2) -> 4; 2.9 truncates to 2.
        {"majority and truncation",
         {vtx(0, 5), vtx(0, 3), vtx(0, 3), vtx(0, 5), vtx(0, 5), vtx(0, 3), vtx(0, 4), vtx(0, 3), vtx(0, 2),
          vtx(0, 2.9f), vtx(0, 1), vtx(0, 7)},
         "usemtl tarmelin2\nf 1/1/1 2/2/2 3/3/3\nusemtl tarmelin3\nf 4/4/4 5/5/5 6/6/6\n"
         "usemtl tarmelin4\nf 7/7/7 8/8/8 9/9/9\nusemtl tarmelin5\nf 10/10/10 11/11/11 12/12/12\n",
         false},
        // -1 leads without a usemtl line; -0.5 counts as 0; a NaN or huge id as 0.
        {"negative, NaN and huge ids",
         {vtx(0, -1), vtx(0, -1), vtx(0, -1), vtx(0, -0.5f), vtx(0, 9), vtx(0, 8), vtx(0, NAN), vtx(0, NAN),
          vtx(0, 1), vtx(0, 3e9f), vtx(0, 3e9f), vtx(0, 3e9f)},
         "f 1/1/1 2/2/2 3/3/3\nusemtl tarmelin0\nf 4/4/4 5/5/5 6/6/6\nf 7/7/7 8/8/8 9/9/9\n"
         "f 10/10/10 11/11/11 12/12/12\n",
         false},
    };
    // Each case writes the same path, and the whole-file check needs each write to replace the
    // file, not append to it.
    for (const Case& c : cases) {
        std::string path = dir.file("out.obj");
        ASSERT_TRUE(writeMarchedObj(c.records, path)) << c.what;
        std::string text = readAll(path);
        EXPECT_EQ(c.wholeFile ? text : faces(text), c.expected) << c.what;
    }

    // Numbers: six significant digits, exponent below 1e-4 and from 1e6 on.
    std::vector<MarchedVertex> v = {vtx(0.5f, 0), vtx(1e-7f, 0), vtx(100000.0f, 0), vtx(1.5e6f, 0),
                                    vtx(3.14159265f, 0), vtx(-0.0001f, 0)};
    // Checks how numbers are printed, including 1e-07 in both a v line and a vt line.
    ASSERT_TRUE(writeMarchedObj(v, dir.file("numbers.obj")));
    std::string text = readAll(dir.file("numbers.obj"));
    for (const char* line : {"v 0.5 0.5 -1\n", "v 1e-07 0.5 -1\n", "v 100000 0.5 -1\n", "v 1.5e+06 0.5 -1\n",
                             "v 3.14159 0.5 -1\n", "v -0.0001 0.5 -1\n", "vt 1e-07 0.25\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
}

TEST(MarchedObj, AnUnwritablePathIsReportedNotSilent)
{
    // The failure is reported on standard output and must name the path.
    testing::internal::CaptureStdout();
    EXPECT_FALSE(writeMarchedObj({vtx(0, 0), vtx(1, 0), vtx(2, 0)}, "/nonexistent_dir/out.obj"));
    std::string said = testing::internal::GetCapturedStdout();
    EXPECT_NE(said.find("/nonexistent_dir/out.obj"), std::string::npos) << said;
}
