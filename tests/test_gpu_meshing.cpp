// GPU prefix scan and tetrahedra marcher: the scan against a CPU scan over a table of
// lengths (block edges, the marchers' grid, the largest scan) with the total read back and
// stale block sums of a longer earlier scan, a buffer that ends inside a block; the
// harnesses; the marcher on a sphere field (whole triangles on the surface, outward unit
// normals, outward winding), an empty field, two marches alike, writes past a short output
// buffer refused, and every vertex the count pass counts written by the emit pass (the
// space field at its fullest, and a sphere); the outer faces alone drawn like the whole.
#include "platform/GLContext.hpp"
#include "tests/support/GLTest.hpp"
#include "tests/support/TempDir.hpp"
#include "toolkit/compute/PrefixScan.hpp"
#include "toolkit/compute/TetrahedraMarcher.hpp"
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <gtest/gtest.h>
#include <random>
#include <vector>

using namespace FW;

namespace {

GLuint makeBuffer(const std::vector<S32>& data)
{
    GLuint b = 0;
    glGenBuffers(1, &b);
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, b);
    glBufferData(GL_SHADER_STORAGE_BUFFER, (GLsizeiptr)data.size() * 4, data.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, 0);
    return b;
}

template <class T> std::vector<T> readBuffer(GLuint b, size_t count)
{
    std::vector<T> out(count);
    glMemoryBarrier(GL_BUFFER_UPDATE_BARRIER_BIT);
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, b);
    glGetBufferSubData(GL_SHADER_STORAGE_BUFFER, 0, (GLsizeiptr)(count * sizeof(T)), out.data());
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, 0);
    return out;
}

std::vector<S32> randomValues(size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::vector<S32> v(n);
    for (S32& x : v)
        x = (S32)(rng() % 32);
    return v;
}

class PrefixScanTest : public vtest::GLTest {
protected:
    void SetUp() override
    {
        openWindow();
        initPrefixScan(gl, PrefixScanFile, PrefixBlockAddFile);
        values = makeBuffer(std::vector<S32>(PrefixScanMaxValues, 0));
        sums = makeBuffer(std::vector<S32>(PrefixScanBlockSumsCount, 0));
    }
    void TearDown() override
    {
        glDeleteBuffers(1, &values);
        glDeleteBuffers(1, &sums);
        closeWindow();
    }

    // Scans the first n of `input` (laid over the whole values buffer) and checks every
    // scanned value and the total read back.
    void scanAndCheck(const std::vector<S32>& input, S32 n)
    {
        glBindBuffer(GL_SHADER_STORAGE_BUFFER, values);
        glBufferSubData(GL_SHADER_STORAGE_BUFFER, 0, (GLsizeiptr)input.size() * 4, input.data());
        glBindBuffer(GL_SHADER_STORAGE_BUFFER, 0);
        prefixScanInPlace(gl, values, sums, n);
        S32 total = readScanTotal(gl, sums, n);
        std::vector<S32> out = readBuffer<S32>(values, (size_t)n);
        S64 ref = 0;
        S32 firstBad = -1;
        for (S32 i = 0; i < n; ++i) {
            if (out[(size_t)i] != ref && firstBad < 0)
                firstBad = i;
            ref += input[(size_t)i];
        }
        EXPECT_EQ(firstBad, -1) << "n = " << n << ": first wrong value at " << firstBad;
        EXPECT_EQ(total, ref) << "n = " << n;
        EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
    }

    GLuint values = 0, sums = 0;
};

TEST_F(PrefixScanTest, MatchesACpuScanOverBlockEdgesAndTheLargestScan)
{
    const S32 lengths[] = {0, 1, 1023, 1024, 1025, 262144, 1048576};
    std::vector<S32> input = randomValues(PrefixScanMaxValues, 7);
    for (S32 n : lengths)
        scanAndCheck(input, n);
}

TEST_F(PrefixScanTest, TotalCountsValuesPastTheMarchersGrid)
{
    // Everything lies past index 262,143: a total read from block 256 would be 0.
    std::vector<S32> input(PrefixScanMaxValues, 0);
    for (size_t i = 262144; i < input.size(); i += 3)
        input[i] = 2;
    scanAndCheck(input, 1048576);
    scanAndCheck(input, 500000);
}

TEST_F(PrefixScanTest, StaleBlockSumsOfALongerScanChangeNothing)
{
    std::vector<S32> longer(PrefixScanMaxValues, 31);
    scanAndCheck(longer, 1048576);
    // Block sums 256 and on now hold totals of the long scan.
    std::vector<S32> input = randomValues(PrefixScanMaxValues, 11);
    scanAndCheck(input, 262144);
    scanAndCheck(input, 4097);
    std::vector<S32> zeros(PrefixScanMaxValues, 0);
    scanAndCheck(zeros, 262144);
}

// The kernels stay inside the bound buffer and scan it whole when it ends inside a block,
// also at a length no multiple of four (the block add steps through four values at once).
TEST_F(PrefixScanTest, ABufferEndingInsideABlockIsScannedWhole)
{
    const S32 lengths[] = {1027, 2049, 2050, 2051, 3071, 3072};
    for (S32 n : lengths) {
        std::vector<S32> input = randomValues((size_t)n, (unsigned)n);
        GLuint shortValues = makeBuffer(input);
        prefixScanInPlace(gl, shortValues, sums, n);
        EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR) << "n = " << n;
        std::vector<S32> out = readBuffer<S32>(shortValues, (size_t)n);
        S32 ref = 0, firstBad = -1;
        for (S32 i = 0; i < n; ++i) {
            if (out[(size_t)i] != ref && firstBad < 0)
                firstBad = i;
            ref += input[(size_t)i];
        }
        EXPECT_EQ(firstBad, -1) << "n = " << n << ": first wrong value at " << firstBad;
        glDeleteBuffers(1, &shortValues);
    }
}

TEST_F(PrefixScanTest, HarnessesTimeAndLeaveTheStandardProgramInstalled)
{
    GLContext::Program* standard = g_prefixScanProgram;
    testing::internal::CaptureStdout();
    testPrefixScanWorkEfficient(gl);
    std::string printed = testing::internal::GetCapturedStdout();
    size_t lines = 0;
    for (size_t p = printed.find("Time spent on the GPU: "); p != std::string::npos;
         p = printed.find("Time spent on the GPU: ", p + 1))
        ++lines;
    EXPECT_EQ(lines, 10u);
    EXPECT_EQ(printed.find("error"), std::string::npos) << printed;
    EXPECT_EQ(g_prefixScanProgram, standard);
    EXPECT_EQ(g_prefixScanProgram, gl->getProgram(PrefixScanFile));
    // The marchers' scan still works after it.
    scanAndCheck(randomValues(PrefixScanMaxValues, 3), 262144);

    testing::internal::CaptureStdout();
    testPrefixScan(gl);
    printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("Time spent on the GPU: "), std::string::npos);
    EXPECT_EQ(g_prefixScanProgram, gl->getProgram(PrefixScanFile));
}

TEST(MarchedVertexCount, ClampedToTheBufferInWholeTriangles)
{
    struct Case {
        S32 total, capacity, expected;
    } cases[] = {{0, 30, 0}, {-6, 30, 0}, {27, 30, 27}, {30, 30, 30}, {33, 30, 30}, {31, 30, 30},
                 {MarchVertexCapacity + 99, MarchVertexCapacity, MarchVertexCapacity}};
    for (const Case& c : cases)
        EXPECT_EQ(clampMarchedVertexCount(c.total, c.capacity), c.expected) << c.total << " of " << c.capacity;
}

TEST(MarchedVertexCount, TheOutputGrowsToHoldEveryCountedVertex)
{
    struct Case {
        S32 capacity, needed, expected;
    } cases[] = {{30, 0, 30},
                 {30, 30, 30},
                 {30, 33, 45},                                   // half as much again
                 {30, 100, 102},                                 // what is needed, whole triangles
                 {MarchVertexCapacity, MarchVertexCapacity + 3, MarchVertexCapacity * 3 / 2},
                 {MarchMaxVertices - 3, MarchMaxVertices, MarchMaxVertices},
                 {MarchVertexCapacity, 0x7FFFFFFF, MarchMaxVertices}};   // never past the worst case
    for (const Case& c : cases)
        EXPECT_EQ(grownMarchCapacity(c.capacity, c.needed), c.expected) << c.needed << " into " << c.capacity;
}

class MarcherTest : public vtest::GLTest {
protected:
    // A marcher over (-20, 20)^3 in cubes of 0.625 on a field written to a scratch file.
    TetrahedraMarcher* make(const std::string& body)
    {
        std::string path = dir.write("field_" + std::to_string(files++) + ".glsl", body);
        marchers.emplace_back(new TetrahedraMarcher(gl, Vec4f(-20, -20, -20, 0.625f), path));
        return marchers.back().get();
    }
    std::vector<TetrahedraVertex> vertices(const TetrahedraMarcher& m)
    {
        return readBuffer<TetrahedraVertex>(m.outputBuffer, (size_t)m.vertexCount);
    }
    void TearDown() override
    {
        marchers.clear();
        closeWindow();
    }

    vtest::TempDir dir{"marcher"};
    int files = 0;
    std::vector<std::unique_ptr<TetrahedraMarcher>> marchers;
};

const char* SphereField = "float sdf(vec3 p) { return length(p - vec3(1.3, -0.7, 0.4)) - 10.0; }\n";

TEST_F(MarcherTest, SphereGivesWholeTrianglesOnTheSurfaceWithOutwardNormals)
{
    TetrahedraMarcher* m = make(SphereField);
    S32 n = m->march(gl);
    ASSERT_GT(n, 3000);
    EXPECT_EQ(n % 3, 0);
    EXPECT_EQ(n, m->vertexCount);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
    std::vector<TetrahedraVertex> v = vertices(*m);
    const Vec3f c(1.3f, -0.7f, 0.4f);
    int far = 0, badNormal = 0, inward = 0, badWinding = 0;
    for (S32 i = 0; i < n; ++i) {
        Vec3f p(v[i].position[0], v[i].position[1], v[i].position[2]);
        Vec3f nn(v[i].normal[0], v[i].normal[1], v[i].normal[2]);
        Vec3f r = p - c;
        if (std::fabs(r.length() - 10.0f) > 0.05f)
            ++far;
        if (std::fabs(nn.length() - 1.0f) > 1e-3f)
            ++badNormal;
        if (dot(nn, r.normalized()) < 0.99f)
            ++inward;
    }
    for (S32 t = 0; t + 2 < n; t += 3) {
        Vec3f a(v[t].position[0], v[t].position[1], v[t].position[2]);
        Vec3f b(v[t + 1].position[0], v[t + 1].position[1], v[t + 1].position[2]);
        Vec3f d(v[t + 2].position[0], v[t + 2].position[1], v[t + 2].position[2]);
        Vec3f face = cross(b - a, d - a);
        if (dot(face, (a + b + d) * (1.0f / 3.0f) - c) < 0.0f)
            ++badWinding;
    }
    EXPECT_EQ(far, 0);
    EXPECT_EQ(badNormal, 0);
    EXPECT_EQ(inward, 0);
    EXPECT_EQ(badWinding, 0);
}

// A tilted plane crosses every block and the grid's own faces: each block's corners, those it
// shares with its neighbours and those on the grid's last faces, must all be the field's, so
// every vertex lies on the plane with the plane's normal.
TEST_F(MarcherTest, APlaneThroughTheWholeGridLiesOnItUpToTheGridsFaces)
{
    TetrahedraMarcher* m = make("float sdf(vec3 p) { return dot(p, vec3(0.8, 0.36, -0.48)) - 0.3; }\n");
    S32 n = m->march(gl);
    ASSERT_GT(n, 3000);
    std::vector<TetrahedraVertex> v = vertices(*m);
    const Vec3f normal(0.8f, 0.36f, -0.48f);
    int off = 0, badNormal = 0, atTheEnd = 0;
    for (const TetrahedraVertex& t : v) {
        Vec3f p(t.position[0], t.position[1], t.position[2]);
        if (std::fabs(dot(p, normal) - 0.3f) > 1e-3f)
            ++off;
        if (dot(Vec3f(t.normal[0], t.normal[1], t.normal[2]), normal) < 0.9999f)
            ++badNormal;
        if (p.x > 19.3f || p.y > 19.3f || p.z > 19.3f)
            ++atTheEnd;
    }
    EXPECT_GT(atTheEnd, 0) << "the plane reaches the grid's last cubes";
    EXPECT_EQ(off, 0);
    EXPECT_EQ(badNormal, 0);
}

TEST_F(MarcherTest, AMeshLargerThanTheOutputIsNeverCut)
{
    // More than the output holds at first.
    TetrahedraMarcher* m = make("float sdf(vec3 p) { return sin(p.x * 0.22) * sin(p.y * 0.19) * sin(p.z * 0.26); }\n");
    S32 n = m->march(gl);
    EXPECT_GT(n, MarchVertexCapacity);
    EXPECT_EQ(n, readScanTotal(gl, m->blockSumsBuffer, MarchCubeCount)) << "every vertex counted";
    ASSERT_GE(m->outputCapacity, n);
    // The last triangle is written, not left from the buffer's allocation.
    TetrahedraVertex last[3];
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, m->outputBuffer);
    glGetBufferSubData(GL_SHADER_STORAGE_BUFFER, (GLintptr)(n - 3) * 64, sizeof last, last);
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, 0);
    for (const TetrahedraVertex& v : last)
        EXPECT_EQ(v.w, 1.0f);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

TEST_F(MarcherTest, FieldWithoutSurfaceGivesNothing)
{
    // Outside everywhere, and inside everywhere.
    TetrahedraMarcher* m = make("float sdf(vec3 p) { return length(p) + 100.0; }\n");
    EXPECT_EQ(m->march(gl), 0);
    TetrahedraMarcher* inside = make("float sdf(vec3 p) { return -1.0; }\n");
    EXPECT_EQ(inside->march(gl), 0);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

// Drawn with its inner faces culled, a closed surface looks as it does drawn whole, from
// every side: the march winds every face outwards. Culling the wrong side would show the
// inside of the far wall over most of the surface, and a face wound inwards would leave a hole.
TEST_F(MarcherTest, ItsOuterFacesAloneLookLikeTheWholeSurfaceFromEverySide)
{
    TetrahedraMarcher* m =
        make("float sdf(vec3 p) { return min(min(length(p - vec3(4, 0, 0)) - 7.0, fTorus(p.xzy, 2.5, 14.0)),\n"
             "                           length(p + vec3(9, 6, 0)) - 4.0); }\n");
    ASSERT_GT(m->march(gl), 3000);
    const int W = 96, H = 96;
    vtest::ColourTarget target(W, H);
    GLuint depth = 0;
    glGenRenderbuffers(1, &depth);
    glBindRenderbuffer(GL_RENDERBUFFER, depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, W, H);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
    GLContext::Program prog("layout(location = 0) in vec3 pos;\n"
                            "layout(location = 1) in vec3 normal;\n"
                            "uniform mat4 toScreen;\n"
                            "out vec3 n;\n"
                            "void main() { n = normal; gl_Position = toScreen * vec4(pos, 1.0); }\n",
                            "in vec3 n;\n"
                            "out vec4 colour;\n"
                            "void main() { colour = vec4(normalize(n) * 0.5 + 0.5, 1.0); }\n");
    prog.use();
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    auto draw = [&](const Mat4f& toScreen, bool outsideOnly) {
        glUniformMatrix4fv(prog.getUniformLoc("toScreen"), 1, GL_FALSE, toScreen.m);
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        m->draw(outsideOnly);
        std::vector<U32> pixels((size_t)W * H);
        glReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    };
    const Vec3f eyes[] = {{0, 0, 60}, {0, 0, -60}, {60, 25, 0}, {-30, -50, 25}, {5, 62, 3}};
    for (const Vec3f& eye : eyes) {
        Vec3f f = (-eye).normalized();
        Vec3f r = cross(f, std::fabs(f.y) > 0.9f ? Vec3f(1, 0, 0) : Vec3f(0, 1, 0)).normalized();
        Vec3f u = cross(r, f);
        Mat4f view;
        view.setRow(0, Vec4f(r, -dot(r, eye)));
        view.setRow(1, Vec4f(u, -dot(u, eye)));
        view.setRow(2, Vec4f(-f, dot(f, eye)));
        Mat4f toScreen = Mat4f::perspective(50.0f, 1.0f, 200.0f, 1.0f) * view;
        std::vector<U32> whole = draw(toScreen, false), outer = draw(toScreen, true);
        size_t covered = 0, differing = 0;
        for (size_t i = 0; i < whole.size(); ++i) {
            covered += whole[i] != 0;
            for (int c = 0; c < 32; c += 8)
                if (std::abs((int)((whole[i] >> c) & 255) - (int)((outer[i] >> c) & 255)) > 2) {
                    ++differing;
                    break;
                }
        }
        EXPECT_GT(covered, whole.size() / 20) << "from " << eye.x << ", " << eye.y << ", " << eye.z;
        EXPECT_LE(differing, covered / 100) << "from " << eye.x << ", " << eye.y << ", " << eye.z;
    }
    glDisable(GL_DEPTH_TEST);
    glUseProgram(0);
    glDeleteRenderbuffers(1, &depth);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE)) << "the draw leaves culling as it found it";
}

TEST_F(MarcherTest, TwoMarchesWriteTheSameRecords)
{
    TetrahedraMarcher* m = make("float sdf(vec3 p) { return min(length(p) - 8.0, fTorus(p.xzy, 2.0, 13.0)); }\n");
    S32 first = m->march(gl);
    ASSERT_GT(first, 0);
    std::vector<TetrahedraVertex> a = vertices(*m);
    S32 second = m->march(gl);
    ASSERT_EQ(first, second);
    std::vector<TetrahedraVertex> b = vertices(*m);
    EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(TetrahedraVertex)), 0);
}

TEST_F(MarcherTest, EmitPassRefusesWritesPastTheBoundBuffer)
{
    TetrahedraMarcher* m = make(SphereField);
    ASSERT_GT(m->march(gl), 60);
    // Run the emit pass again into a buffer whose bound range holds 30 records, with
    // sentinels behind them.
    std::vector<TetrahedraVertex> init(40);
    for (TetrahedraVertex& t : init)
        std::memset(&t, 0x7f, sizeof t);
    GLuint small = 0;
    glGenBuffers(1, &small);
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, small);
    glBufferData(GL_SHADER_STORAGE_BUFFER, (GLsizeiptr)(init.size() * 64), init.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, 0);
    m->program->use();
    glUniform1i(m->program->getUniformLoc("isPrefixSumPass"), 0);
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 2, m->countsBuffer);
    glBindBufferRange(GL_SHADER_STORAGE_BUFFER, 1, small, 0, 30 * 64);
    glDispatchCompute(8, 8, 8);
    glMemoryBarrier(GL_ALL_BARRIER_BITS);
    std::vector<TetrahedraVertex> got = readBuffer<TetrahedraVertex>(small, init.size());
    EXPECT_NE(std::memcmp(&got[0], &init[0], 64), 0) << "the first records are written";
    EXPECT_EQ(std::memcmp(&got[30], &init[30], 10 * 64), 0) << "nothing past the bound range";
    glDeleteBuffers(1, &small);
}

TEST_F(MarcherTest, EmitPassWritesEveryCountedVertex)
{
    // The count pass counts from the corners' signs alone and the emit pass builds the
    // triangles; a record they disagree on keeps the sentinel the output is filled with.
    struct Case {
        const char* name;
        bool sceneField;
        Vec4f knobs[4];
    } cases[] = {
        {"sphere", false, {}},
        // The space field as the build-up ends: grown, melted, twisted, ridged, boiling.
        {"space field", true, {{9.0f, 6.0f, 0.5f, 6.0f}, {6.5f, 14.0f, 2.0f, 1.3f}, {13.0f, 3.2f, 0.2f, 0.2f},
                               {1.0f, 0.7f, -9.0f, 2.5f}}},
        // Half grown with a square core: the core's flat faces cut through grid corners.
        {"space field, square core", true, {{2.0f, 2.5f, 0.0f, 1.0f}, {5.0f, 15.0f, 1.4f, 0.9f},
                                            {16.0f, 2.6f, 0.0f, 1.0f}, {0.6f, 0.0f, -9.0f, 0.8f}}},
    };
    for (const Case& c : cases) {
        TetrahedraMarcher* m = c.sceneField
                                   ? marchers.emplace_back(new TetrahedraMarcher(gl, Vec4f(-20, -20, -20, 0.625f),
                                                                                 "shaders/kalsera_scene/sdf.glsl"))
                                         .get()
                                   : make(SphereField);
        const char* names[4] = {"knob0", "knob1", "knob2", "knob3"};
        m->program->use();
        for (int k = 0; k < 4; ++k) {
            S32 l = m->program->getUniformLoc(names[k]);
            if (l >= 0)
                glUniform4f(l, c.knobs[k].x, c.knobs[k].y, c.knobs[k].z, c.knobs[k].w);
        }
        std::vector<F32> sentinel((size_t)MarchVertexCapacity * 16, std::numeric_limits<F32>::quiet_NaN());
        glBindBuffer(GL_SHADER_STORAGE_BUFFER, m->outputBuffer);
        glBufferSubData(GL_SHADER_STORAGE_BUFFER, 0, (GLsizeiptr)(sentinel.size() * 4), sentinel.data());
        glBindBuffer(GL_SHADER_STORAGE_BUFFER, 0);

        S32 n = m->march(gl);
        ASSERT_GT(n, 3000) << c.name;
        ASSERT_LT(n, MarchVertexCapacity) << c.name << ": the mesh must fit to be checked whole";
        std::vector<TetrahedraVertex> v = vertices(*m);
        S32 unwritten = 0, badNormal = 0, outside = 0;
        for (const TetrahedraVertex& t : v) {
            bool finite = true;
            for (int k = 0; k < 3; ++k)
                finite = finite && std::isfinite(t.position[k]) && std::isfinite(t.normal[k]);
            if (!finite) {
                ++unwritten;
                continue;
            }
            Vec3f nn(t.normal[0], t.normal[1], t.normal[2]);
            if (std::fabs(nn.length() - 1.0f) > 1e-3f)
                ++badNormal;
            for (int k = 0; k < 3; ++k)
                if (t.position[k] < -20.0f - 1e-4f || t.position[k] > 20.0f + 1e-4f)
                    ++outside;
        }
        EXPECT_EQ(unwritten, 0) << c.name;
        EXPECT_EQ(badNormal, 0) << c.name;
        EXPECT_EQ(outside, 0) << c.name;
        EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR) << c.name;
    }
}

TEST_F(MarcherTest, BlocksSkippedFarFromTheSpaceFieldsSurfaceChangeNoRecord)
{
    // The space field bounds how fast it changes, and the count pass trusts that bound to
    // leave blocks far from the surface unevaluated. The same field without the bound marches
    // every block: a bound too tight would lose a piece of the surface, or flip a far block.
    std::string field;
    {
        FILE* f = std::fopen("shaders/kalsera_scene/sdf.glsl", "rb");
        ASSERT_NE(f, nullptr);
        char buf[4096];
        size_t got;
        while ((got = std::fread(buf, 1, sizeof buf, f)) > 0)
            field.append(buf, got);
        std::fclose(f);
    }
    ASSERT_NE(field.find("MARCH_FIELD_REACH"), std::string::npos) << "the field declares its bound";
    TetrahedraMarcher* bounded = marchers.emplace_back(new TetrahedraMarcher(gl, Vec4f(-20, -20, -20, 0.625f),
                                                                             "shaders/kalsera_scene/sdf.glsl"))
                                     .get();
    TetrahedraMarcher* whole = make(field + "\n#undef MARCH_FIELD_REACH\n");
    const Vec4f cases[][4] = {
        // As the build-up ends: grown, melted, twisted, ridged, boiling.
        {{9.0f, 6.0f, 0.5f, 6.0f}, {6.5f, 14.0f, 2.0f, 1.3f}, {13.0f, 3.2f, 0.2f, 0.2f}, {1.0f, 0.7f, -9.0f, 2.5f}},
        // Half grown, square core, nothing else.
        {{2.0f, 2.5f, 0.0f, 1.0f}, {5.0f, 15.0f, 1.4f, 0.9f}, {16.0f, 2.6f, 0.0f, 1.0f}, {0.6f, 0.0f, -9.0f, 0.8f}},
        // Far past what the tracks ask: a hard twist, deep ridges and loud noise.
        {{4.0f, 0.5f, 1.5f, 3.0f}, {6.0f, 16.0f, 1.0f, -0.7f}, {14.0f, 3.0f, 4.0f, 0.5f}, {1.0f, 2.0f, 3.0f, -1.0f}},
        // Not grown: no surface, every block far.
        {{0.0f, 1.0f, 0.0f, 0.0f}, {3.5f, 15.5f, 0.9f, 1.15f}, {16.0f, 1.8f, 0.0f, 0.0f}, {0.0f, 0.0f, -9.0f, 0.0f}},
    };
    const char* names[4] = {"knob0", "knob1", "knob2", "knob3"};
    for (size_t c = 0; c < sizeof cases / sizeof cases[0]; ++c) {
        S32 counts[2];
        std::vector<TetrahedraVertex> records[2];
        TetrahedraMarcher* ms[2] = {bounded, whole};
        for (int i = 0; i < 2; ++i) {
            ms[i]->program->use();
            for (int k = 0; k < 4; ++k)
                glUniform4f(ms[i]->program->getUniformLoc(names[k]), cases[c][k].x, cases[c][k].y, cases[c][k].z,
                            cases[c][k].w);
            counts[i] = ms[i]->march(gl);
            records[i] = vertices(*ms[i]);
        }
        ASSERT_EQ(counts[0], counts[1]) << "case " << c;
        if (c < 3) {
            EXPECT_GT(counts[0], 3000) << "case " << c;
        }
        S32 differ = 0;
        for (size_t v = 0; v < records[0].size(); ++v)
            differ += std::memcmp(&records[0][v], &records[1][v], 16) != 0 ||
                      std::memcmp(records[0][v].normal, records[1][v].normal, 12) != 0;
        EXPECT_EQ(differ, 0) << "case " << c;
    }
}

} // namespace
