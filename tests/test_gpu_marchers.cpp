// The GPU marching renderer and the distance-field mesh generator against the CPU marcher:
// a sphere field gives the same triangle count (the same cube split), outward normals on
// the surface; an empty field gives nothing and no draw; a field denser than the output
// stops at its capacity; refused grids; and the generator's separately linked programs.
#include "tests/support/GLTest.hpp"
#include "tests/support/TempDir.hpp"
#include "toolkit/compute/MarchingTetrahedraRenderer.hpp"
#include "toolkit/compute/PrefixScan.hpp"
#include "toolkit/compute/SdfMeshGenerator.hpp"
#include "toolkit/geometry/MarchingTetrahedra.hpp"
#include <cmath>
#include <gtest/gtest.h>
#include <memory>

using namespace FW;

namespace {

// Radius shared by the GLSL field text (through std::to_string) and the CPU lambdas, so the GPU
// and CPU march the same sphere.
const F32 kRadius = 0.71f;
// Cube edge; the low corner below puts each axis at -2 + 63 * 0.0625 = 1.9375 on the 64th corner.
const F32 kCell = 0.0625f;
const Vec3f kLo(-2.0f);

// The CPU marcher over the renderer's 64^3 grid of the same sphere: its triangle count.
size_t cpuSphereTriangles(S32 cubes)
{
    // hi is the last corner the CPU marcher reaches: cubes - 1 steps from kLo, e.g. 63 * 0.0625
    // past -2 for 64 cubes.
    Vec3f hi = kLo + Vec3f((F32)(cubes - 1) * kCell);
    // The same sphere as the GPU field, without the sync1.x term, which the sphere test reads back
    // as zero.
    MeshData m = marchTetrahedra(kLo, hi, kCell, [](Vec3f p) { return p.length() - kRadius; });
    return m.triangles.size();
}

// Reads the first n records of a storage buffer; n must not exceed what the buffer holds, and the
// binding is reset to 0 afterwards.
std::vector<TetrahedraVertex> readRecords(GLuint buffer, S32 n)
{
    std::vector<TetrahedraVertex> v((size_t)n);
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, buffer);
    glGetBufferSubData(GL_SHADER_STORAGE_BUFFER, 0, (GLsizeiptr)(v.size() * sizeof(TetrahedraVertex)), v.data());
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, 0);
    return v;
}

class GpuMarchers : public vtest::GLTest {
protected:
    // Each test needs a current context, so the window opens before anything touches gl.
    void SetUp() override { openWindow(Vec2i(32, 32)); }
    std::string field(const std::string& name, const std::string& body)
    {
        // Every field unit declares sync1 and wraps body in sdf; dir.write returns the path handed
        // to the renderer.
        return dir.write(name, "uniform vec4 sync1;\nfloat sdf(vec3 p) { " + body + " }\n");
    }
    vtest::TempDir dir{"gpu_marchers"};
};

} // namespace

TEST_F(GpuMarchers, RendererMatchesTheCpuMarcherOnASphere)
{
    // Adding sync1.x makes the field depend on a uniform, so the check below can show the march
    // leaves it at zero.
    std::string f = field("sphere.glsl", "return length(p) - " + std::to_string(kRadius) + " + sync1.x;");
    // The Vec4f packs the grid's low corner in xyz and the cube size in w.
    MarchingTetrahedraRenderer r(gl, Vec4f(kLo, kCell), f);
    EXPECT_EQ(r.vertexCount, 0);
    S32 n = r.march(gl);
    ASSERT_GT(n, 0);
    EXPECT_EQ(n % 3, 0);
    // A match needs the same grid, 64 cubes per axis, which the numCubes uniform read below
    // confirms.
    EXPECT_EQ((size_t)n / 3, cpuSphereTriangles(64));
    EXPECT_EQ(r.march(gl), n) << "a second march over stale entries past the grid";

    std::vector<TetrahedraVertex> v = readRecords(r.outputBuffer, n);
    for (S32 i = 0; i < n; ++i) {
        Vec3f p(v[i].position[0], v[i].position[1], v[i].position[2]);
        Vec3f nrm(v[i].normal[0], v[i].normal[1], v[i].normal[2]);
        // Every vertex lies within one cube edge of the radius, and its normal is within about 25
        // degrees of the radial direction (cos 25.8° ≈ 0.9).
        ASSERT_NEAR(p.length(), kRadius, kCell) << i;
        ASSERT_GT(nrm.dot(p.normalized()), 0.9f) << i;
    }
    GLuint h = gl->getProgram(f)->getHandle();
    // Prefilled with ones so an unread uniform cannot pass as zero.
    F32 sync[4] = {1, 1, 1, 1};
    glGetUniformfv(h, glGetUniformLocation(h, "sync1"), sync);
    EXPECT_EQ(Vec4f(sync[0], sync[1], sync[2], sync[3]), Vec4f(0, 0, 0, 0));
    GLint cubes[3] = {0, 0, 0};
    glGetUniformiv(h, glGetUniformLocation(h, "numCubes"), cubes);
    EXPECT_EQ(Vec3i(cubes[0], cubes[1], cubes[2]), Vec3i(64));

    // Drawn with the renderer's own program: the sphere covers the target's centre, and the
    // default vertex array is left as it was.
    GLContext::Program* prog = gl->getProgram("dmt_render");
    ASSERT_NE(prog, nullptr);
    prog->use();
    Mat4f id;
    for (const char* m : {"toScreen", "toCamera", "normalToCamera"})
        glUniformMatrix4fv(prog->getUniformLoc(m), 1, GL_FALSE, id.getPtr());
    vtest::ColourTarget target(16, 16);
    glClear(GL_COLOR_BUFFER_BIT);
    r.draw(gl, prog);
    glFinish();
    EXPECT_NE(target.pixel(8, 8) & 0xFFFFFF, 0u);
    EXPECT_EQ(target.pixel(0, 0), 0u);
    // Attributes 0 and 1 must come back disabled after the draw.
    for (GLuint a = 0; a < 2; ++a) {
        GLint on = 1;
        glGetVertexAttribiv(a, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &on);
        EXPECT_EQ(on, 0) << a;
    }
    // The shadow draw is only checked for GL errors.
    r.drawShadow(gl, prog);
    GLContext::checkErrors();
}

TEST_F(GpuMarchers, RendererEmptyFieldAndCapacity)
{
    // A constant 1.0 never changes sign, so no cube is cut.
    MarchingTetrahedraRenderer empty(gl, Vec4f(kLo, kCell), field("empty.glsl", "return 1.0;"));
    EXPECT_EQ(empty.march(gl), 0);
    GLuint q = 0;
    glGenQueries(1, &q);
    vtest::ColourTarget target(8, 8);
    // Counts primitives the draw generates; prims starts at 1 so a query that wrote nothing cannot
    // read as zero.
    glBeginQuery(GL_PRIMITIVES_GENERATED, q);
    empty.draw(gl, gl->getProgram("dmt_render"));
    glEndQuery(GL_PRIMITIVES_GENERATED);
    GLuint prims = 1;
    glGetQueryObjectuiv(q, GL_QUERY_RESULT, &prims);
    EXPECT_EQ(prims, 0u);
    glDeleteQueries(1, &q);

    // A field cut in most cubes asks for more vertices than the output holds at first: the
    // output grows and not one is cut.
    MarchingTetrahedraRenderer dense(gl, Vec4f(Vec3f(0.013f), 0.5f),
                                     field("dense.glsl", "return sin(p.x * 0.6) * sin(p.y * 0.5) * sin(p.z * 0.75);"));
    // Origin 0.013 with step 0.5 keeps every corner coordinate off 0, where all three sine factors
    // vanish at once.
    S32 n = dense.march(gl);
    // Exceeding DmtVertexCapacity shows the output had to grow.
    EXPECT_GT(n, DmtVertexCapacity);
    // The scan total over every cube is the count pass's sum; equality means march returned all of
    // it.
    EXPECT_EQ(n, readScanTotal(gl, dense.blockSumsBuffer, MarchCubeCount)) << "every vertex counted";
    ASSERT_GE(dense.outputCapacity, n);
    TetrahedraVertex last[3];
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, dense.outputBuffer);
    // Records are read at a 64-byte stride, so (n - 3) * 64 is the start of the last triangle.
    glGetBufferSubData(GL_SHADER_STORAGE_BUFFER, (GLintptr)(n - 3) * 64, sizeof last, last);
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, 0);
    for (const TetrahedraVertex& v : last)
        EXPECT_EQ(v.w, 1.0f) << "the last triangle written";
    // The grown buffer is kept, so the second march gives the same count.
    EXPECT_EQ(dense.march(gl), n) << "a second march fits the grown output";
    GLContext::checkErrors();
}

namespace {

// A field unit for the generator: it declares what it uses from the library units.
std::string generatorField(vtest::TempDir& dir, const std::string& name, const std::string& body)
{
    // Only the prototype of fSphere appears here; its body must come from the library units linked
    // with this one.
    return dir.write(name, "float fSphere(vec3 p, float r);\nfloat sdf(vec3 p) { " + body + " }\n");
}

// Two vec4 per vertex, 32 bytes, the stride used to read the generator's vertex buffer.
struct GenVertex {
    Vec4f position, normal;
};

} // namespace

TEST_F(GpuMarchers, GeneratorMatchesTheCpuMarcherAndLinksPerCall)
{
    std::string f = generatorField(dir, "gen_sphere.glsl", "return fSphere(p, " + std::to_string(kRadius) + ");");
    // Each generate prints "linked" once, so two lines prove a separate link per call.
    testing::internal::CaptureStdout();
    SdfMeshGenerator gen(gl);
    SdfMeshRequest req;
    for (int i = 0; i < 8; ++i)
        req.payload[i] = Vec4f((F32)i, 2.0f * i, -1.0f, 0.5f);
    req.sdfFile = f;
    req.origin = kLo;
    req.numCubes = Vec3i(65, 64, 63);   // 65 along x: 17 groups there
    req.cubeSize = kCell;
    GeneratedMesh a, b;
    ASSERT_TRUE(gen.generate(gl, req, a));
    ASSERT_TRUE(gen.generate(gl, req, b));
    std::string said = testing::internal::GetCapturedStdout();
    EXPECT_EQ(said, "linked\nlinked\n");

    // hi is kLo + (numCubes - 1) * kCell per axis: (64, 63, 62) for the request's (65, 64, 63).
    MeshData cpu = marchTetrahedra(kLo, kLo + Vec3f(64, 63, 62) * kCell, kCell,
                                   [](Vec3f p) { return p.length() - kRadius; });
    EXPECT_EQ((size_t)a.vertexCount / 3, cpu.triangles.size());
    EXPECT_EQ(a.vertexCount, b.vertexCount) << "the counts are cleared between calls";
    // Each call owns its own vertex array and buffer.
    EXPECT_NE(a.vao, b.vao);
    EXPECT_NE(a.vbo, b.vbo);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(a.payload[i], req.payload[i]);

    std::vector<GenVertex> v((size_t)a.vertexCount);
    glBindBuffer(GL_ARRAY_BUFFER, a.vbo);
    glGetBufferSubData(GL_ARRAY_BUFFER, 0, (GLsizeiptr)(v.size() * sizeof(GenVertex)), v.data());
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    for (size_t i = 0; i < v.size(); ++i) {
        Vec3f p = v[i].position.getXYZ();
        ASSERT_NEAR(p.length(), kRadius, kCell) << i;
        ASSERT_GT(v[i].normal.getXYZ().dot(p.normalized()), 0.9f) << i;
    }
    for (size_t t = 0; t < v.size(); t += 3) {
        Vec3f p0 = v[t].position.getXYZ(), p1 = v[t + 1].position.getXYZ(), p2 = v[t + 2].position.getXYZ();
        // The face normal dotted with a vertex position (the sphere is centred at the origin) is
        // non-negative only when the face points outwards.
        ASSERT_GE((p1 - p0).cross(p2 - p0).dot(p0), 0.0f) << "counter-clockwise from outside, triangle " << t / 3;
    }
    // release zeroes the handles it frees.
    SdfMeshGenerator::release(a);
    SdfMeshGenerator::release(b);
    EXPECT_EQ(a.vao, 0u);

    // The shipped coral field links its unit with the library units it calls.
    SdfMeshRequest coral;
    // A path relative to the working directory.
    coral.sdfFile = "shaders/geometry_generation/sdf_coral.glsl";
    coral.origin = Vec3f(-1.2f);
    coral.numCubes = Vec3i(48);
    // 2.4 / 48 = 0.05, so 48 cubes span -1.2 to 1.2.
    coral.cubeSize = 2.4f / 48.0f;
    testing::internal::CaptureStdout();
    ASSERT_TRUE(gen.generate(gl, coral, a));
    testing::internal::GetCapturedStdout();
    EXPECT_GT(a.vertexCount, 3000);
    SdfMeshGenerator::release(a);
    GLContext::checkErrors();
}

// A field that is not a distance (the sphere scaled) loses no cube unless it declares a
// bound; a bound it declares is honoured, even a wrong one.
TEST_F(GpuMarchers, GeneratorSkipsCubesOnlyUnderTheFieldsDeclaredBound)
{
    // (scale, declared bound or 0 for none): complete unless the bound is below the scale.
    const Vec2f cases[] = {{1.0f, 0.0f}, {3.0f, 0.0f}, {10.0f, 0.0f}, {10.0f, 10.0f}, {1.0f, 1.0f}, {10.0f, 1.0f}};
    // The parser finds the define after leading spaces and reads the number after it.
    EXPECT_EQ(declaredGradientBound("float sdf(vec3 p);\n  #define MARCH_GRADIENT_BOUND 2.5\n"), 2.5f);
    // Commented out, misspelled, negative or non-numeric declarations all read as no bound.
    for (const char* none : {"", "// #define MARCH_GRADIENT_BOUND 2\n", "#define MARCH_GRADIENT_BOUNDS 2\n",
                             "#define MARCH_GRADIENT_BOUND -1\n", "#define MARCH_GRADIENT_BOUND x\n"})
        EXPECT_EQ(declaredGradientBound(none), 0.0f) << none;
    const size_t cpu = cpuSphereTriangles(64);
    SdfMeshGenerator gen(gl);
    int k = 0;
    for (Vec2f c : cases) {
        const F32 scale = c.x, bound = c.y;
        std::string decl = bound > 0.0f ? "#define MARCH_GRADIENT_BOUND " + std::to_string(bound) + "\n" : "";
        SdfMeshRequest req;
        // k gives each case its own file.
        req.sdfFile = dir.write("gen_scaled" + std::to_string(k++) + ".glsl",
                                "float fSphere(vec3 p, float r);\n" + decl + "float sdf(vec3 p) { return " +
                                    std::to_string(scale) + " * fSphere(p, " + std::to_string(kRadius) + "); }\n");
        req.origin = kLo;
        req.numCubes = Vec3i(64);
        req.cubeSize = kCell;
        GeneratedMesh m;
        testing::internal::CaptureStdout();
        ASSERT_TRUE(gen.generate(gl, req, m));
        testing::internal::GetCapturedStdout();
        // Scaling by s multiplies the gradient by s: (10, 10) and (1, 1) stay complete, while (10,
        // 1) must lose more than a quarter of the CPU triangles.
        if (bound == 0.0f || bound >= scale)
            EXPECT_EQ((size_t)m.vertexCount / 3, cpu) << "x" << scale << " bound " << bound;
        else
            EXPECT_LT((size_t)m.vertexCount / 3, cpu * 3 / 4) << "a declared bound is what the march trusts";
        SdfMeshGenerator::release(m);
    }
    GLContext::checkErrors();
}

TEST_F(GpuMarchers, GeneratorRefusesBadGridsAndReturnsEmptyFields)
{
    SdfMeshGenerator gen(gl);
    SdfMeshRequest req;
    req.sdfFile = generatorField(dir, "gen_empty.glsl", "return fSphere(p, 0.5) + 10.0;");
    req.origin = kLo;
    req.numCubes = Vec3i(16);
    req.cubeSize = kCell;
    GeneratedMesh out;
    // Preset to 77 so the check below shows a failed generate clears it.
    out.vao = 77;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(gen.generate(gl, req, out)) << "no surface: the caller decides, the process goes on";
    EXPECT_EQ(out.vertexCount, 0);
    EXPECT_EQ(out.vao, 0u);
    // The failure is reported on stdout rather than ending the process.
    EXPECT_NE(testing::internal::GetCapturedStdout().find("no surface"), std::string::npos);

    struct Case { Vec3i cubes; F32 size; };
    // 65 * 64 * 64 = 266,240 cubes exceeds 64^3 = 262,144, whereas 65 * 64 * 63 = 262,080,
    // accepted above, does not; 2,000,000 cubed overflows 32 bits; a zero or NaN cube size is
    // refused too.
    const Case bad[] = {{Vec3i(0, 4, 4), kCell}, {Vec3i(4, -1, 4), kCell}, {Vec3i(65, 64, 64), kCell},
                        {Vec3i(2000000, 2000000, 2000000), kCell}, {Vec3i(4), 0.0f}, {Vec3i(4), NAN}};
    for (const Case& c : bad) {
        req.numCubes = c.cubes;
        req.cubeSize = c.size;
        testing::internal::CaptureStdout();
        EXPECT_FALSE(gen.generate(gl, req, out));
        std::string said = testing::internal::GetCapturedStdout();
        EXPECT_NE(said.find("refused"), std::string::npos) << said;
        // No "linked" line means no program was built for a refused grid.
        EXPECT_EQ(said.find("linked"), std::string::npos) << "refused before any GL work";
    }
    GLContext::checkErrors();
}

TEST(GpuMarchersDeath, AFieldThatDoesNotCompileIsFatalAndNamed)
{
    vtest::useThreadsafeDeathTests();
    // The child builds its own window and context, since the fixture is not used; compiling the
    // undefined oops must exit with code 1 and name the failure.
    EXPECT_EXIT(
        {
            vtest::GLWindow w;
            vtest::TempDir dir("gen_bad");
            SdfMeshGenerator gen(w.gl);
            SdfMeshRequest req;
            req.sdfFile = dir.write("broken.glsl", "float sdf(vec3 p) { return oops; }\n");
            req.numCubes = Vec3i(4);
            req.cubeSize = 0.1f;
            GeneratedMesh out;
            gen.generate(w.gl, req, out);
        },
        testing::ExitedWithCode(1), "Fatal, need a shader to draw");
}
