// 3D letters: the layout rules on a table of one small marker mesh (columns, blanks, lines,
// upper case, the 'i' shift, carriage returns, bytes above 127 and characters without a
// mesh), then the committed font: every file loads, stands upright with outward normals,
// and a missing folder is reported instead of used.
#include "tests/support/Shell.hpp"
#include "tests/support/SourceDir.hpp"
#include "toolkit/geometry/LetterMeshes.hpp"
#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>
#include <vector>

using namespace FW;

namespace {

// One triangle with its first corner at the origin.
MeshBase marker()
{
    MeshBase m(true, false, true);
    m.resizeVertices(3);
    m.setPosition(0, Vec3f(0, 0, 0));
    m.setPosition(1, Vec3f(0.1f, 0, 0));
    m.setPosition(2, Vec3f(0, 0.1f, 0));
    for (int i = 0; i < 3; ++i)
        m.setNormal(i, Vec3f(0, 0, 1));
    m.addSubmesh();
    m.mutableIndices(0).push_back(Vec3i(0, 1, 2));
    return m;
}

// Where each laid-out letter's origin landed, in order.
std::vector<Vec3f> origins(MeshBase* const table[128], const std::string& text)
{
    std::unique_ptr<MeshBase> m(buildTextMesh(table, text));
    std::vector<Vec3f> out;
    for (int s = 0; s < m->numSubmeshes(); ++s)
        out.push_back(m->getPosition(m->indices(s)[0].x));
    return out;
}

} // namespace

TEST(LetterMeshes, LayoutCases)
{
    MeshBase mark = marker();
    MeshBase* table[128] = {};
    for (char c = 'a'; c <= 'z'; ++c)
        table[(int)c] = &mark;
    table[(int)'!'] = &mark;
    const F32 line = (F32)3.7;
    struct Case { const char* what; std::string text; std::vector<Vec3f> expected; };
    const Case cases[] = {
        {"two letters", "ab", {{-0.8f, 0, 0}, {1.7f, 0, 0}}},
        {"a blank between", "a b", {{-0.8f, 0, 0}, {4.2f, 0, 0}}},
        {"a new line", "a\nb", {{-0.8f, 0, 0}, {-0.8f, -line, 0}}},
        {"carriage returns are ignored", "a\r\nb\r", {{-0.8f, 0, 0}, {-0.8f, -line, 0}}},
        {"upper case", "A", {{-0.8f, 0, 0}}},
        {"i sits 0.8 further right", "ji", {{-0.8f, 0, 0}, {2.5f, 0, 0}}},
        {"bytes above 127 and unknown characters leave their cell empty", "a\xC3\xA9#?\x7F!",
         {{-0.8f, 0, 0}, {2.5f * 6 - 0.8f, 0, 0}}},
        {"two lines down", "\n\nz", {{-0.8f, (F32)(-3.7 * 2), 0}}},
        {"empty", "", {}},
        {"blanks and newlines only", "  \n \n", {}},
    };
    for (const Case& c : cases) {
        std::vector<Vec3f> got = origins(table, c.text);
        ASSERT_EQ(got.size(), c.expected.size()) << c.what;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_NEAR(got[i].x, c.expected[i].x, 1e-5f) << c.what << " " << i;
            EXPECT_NEAR(got[i].y, c.expected[i].y, 1e-5f) << c.what << " " << i;
            EXPECT_NEAR(got[i].z, c.expected[i].z, 1e-5f) << c.what << " " << i;
        }
    }
    // Letters are scaled 4.5 and the result has the standard layout with colour.
    std::unique_ptr<MeshBase> m(buildTextMesh(table, "a"));
    EXPECT_NEAR(m->getPosition(1).x - m->getPosition(0).x, 0.45f, 1e-5f);
    EXPECT_GE(m->findAttrib(MeshBase::AttribType_Color), 0);
    std::unique_ptr<MeshBase> none(buildTextMesh(table, " \n"));
    EXPECT_EQ(none->numVertices(), 0);
}

TEST(LetterMeshes, TheCommittedFontLoadsUprightWithOutwardNormals)
{
    MeshBase* table[128] = {};
    ASSERT_EQ(loadLetterMeshes(table, vtest::sourceDir() + "/assets/font"), 29);
    EXPECT_EQ(getError(), nullptr);
    for (char c : std::string("abcdefghijklmnopqrstuvwxyz<3!")) {
        MeshBase* m = table[(int)c];
        ASSERT_NE(m, nullptr) << c;
        EXPECT_GT(m->numTriangles(), 50) << c;
        Vec3f lo, hi;
        m->getBBox(lo, hi);
        // Upright in the unscaled frame: about half a unit tall, thin in z.
        EXPECT_GT(hi.y - lo.y, 0.2f) << c;
        EXPECT_LT(hi.z - lo.z, 0.15f) << c;
        EXPECT_GT(hi.y - lo.y, hi.z - lo.z) << c;
        // Outward normals: the sum over faces of area x normal . (centroid - centre) is
        // positive for a closed solid whose normals point out.
        Vec3f centre = (lo + hi) * 0.5f;
        F32 flux = 0;
        for (int s = 0; s < m->numSubmeshes(); ++s)
            for (const Vec3i& t : m->indices(s)) {
                Vec3f a = m->getPosition(t.x), b = m->getPosition(t.y), d = m->getPosition(t.z);
                Vec3f n = m->getNormal(t.x) + m->getNormal(t.y) + m->getNormal(t.z);
                Vec3f geo = (b - a).cross(d - a);
                EXPECT_GE(geo.dot(n), -1e-6f) << c << ": winding agrees with the normals";
                flux += n.normalized().dot((a + b + d) / 3.0f - centre) * geo.length();
            }
        EXPECT_GT(flux, 0.0f) << c;
    }
    std::unique_ptr<MeshBase> text(buildTextMesh(table, "Velmora <3!"));
    Vec3f lo, hi;
    text->getBBox(lo, hi);
    EXPECT_GT(lo.x, -0.5f);
    EXPECT_LT(hi.x, 2.5f * 11);
    EXPECT_GT(lo.y, -1.5f);
    EXPECT_LT(hi.y, 3.0f);
    for (char c : std::string("abcdefghijklmnopqrstuvwxyz<3!"))
        delete table[(int)c];
}

TEST(LetterMeshes, AMissingFontFolderIsReportedAndSkipped)
{
    MeshBase* table[128] = {};
    testing::internal::CaptureStdout();
    EXPECT_EQ(loadLetterMeshes(table, "/nonexistent_font"), 0);
    std::string said = testing::internal::GetCapturedStdout();
    EXPECT_NE(said.find("/nonexistent_font/a.obj"), std::string::npos);
    EXPECT_NE(said.find("/nonexistent_font/less.obj"), std::string::npos);
    EXPECT_EQ(getError(), nullptr) << "reported here, not left for the start-up check";
    for (MeshBase* m : table)
        EXPECT_EQ(m, nullptr);
    std::unique_ptr<MeshBase> text(buildTextMesh(table, "abc"));
    EXPECT_EQ(text->numVertices(), 0);
}

TEST(LetterMeshes, TheCommittedFontIsWhatItsToolWrites)
{
    std::string bin = VELMORA_BINARY;
    std::string tool = bin.substr(0, bin.rfind('/')) + "/tools/font/tool_font";
    ASSERT_EQ(access(tool.c_str(), X_OK), 0) << tool << " is missing: build the target tool_font";
    EXPECT_EQ(vtest::runShell("cd '" + vtest::sourceDir() + "' && '" + tool + "' --check >/dev/null"), 0);
}
