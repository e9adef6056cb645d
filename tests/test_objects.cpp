// The geometry object family with a real context: what each kind uploads (read back from
// its buffer), the empty and degenerate cases (no curve points, a cloud before its grid,
// refused steps, a second grid, short arrays, a moved-from mesh) and that each draw
// reaches the target.
#include "tests/support/GLTest.hpp"
#include "tests/support/TempDir.hpp"
#include "toolkit/render/Objects.hpp"
#include "toolkit/render/ProgramLoader.hpp"
#include <gtest/gtest.h>
#include <limits>
#include <memory>

using namespace FW;

namespace {

// Copies the first n elements of type T out of vbo through the GL_ARRAY_BUFFER binding, then
// unbinds it. The buffer must hold at least n * sizeof(T) bytes.
template <class T> std::vector<T> readBack(GLuint vbo, size_t n)
{
    std::vector<T> out(n);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glGetBufferSubData(GL_ARRAY_BUFFER, 0, (GLsizeiptr)(n * sizeof(T)), out.data());
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    return out;
}

// Point i sits at (i, 0, 0), so each uploaded x equals the index of the curve point it came from.
Curve curveOf(int n)
{
    Curve c(n);
    for (int i = 0; i < n; ++i)
        c[i].V = Vec3f((F32)i, 0, 0);
    return c;
}

// Each test gets a window, plus two programs built from shader files written into a scratch
// folder: prog for the point, curve and plane draws, and meshProg for the mesh draw.
class ObjectsTest : public vtest::GLTest {
protected:
    void SetUp() override
    {
        openWindow();
        // Attribute 0 as position (2D or 3D); named inputs for the mesh draw.
        std::string vs = dir.write("v.glsl", "layout(location = 0) in vec3 p;\n"
                                             "uniform mat4 toWorldUniform;\n"
                                             "void main() { gl_Position = toWorldUniform * vec4(p, 1.0); gl_PointSize = 1.0; }\n");
        std::string fs = dir.write("f.glsl", "layout(location = 0) out vec4 o;\nvoid main() { o = vec4(1, 0, 0, 1); }\n");
        // The mesh program adds the normal to the diffuse colour, so any normal other than (0, 0,
        // 0) shows up in the pixel checked below.
        std::string mvs = dir.write("mv.glsl", "in vec3 positionAttrib;\nin vec3 normalAttrib;\nout vec3 n;\n"
                                               "void main() { n = normalAttrib; gl_Position = vec4(positionAttrib, 1.0); }\n");
        std::string mfs = dir.write("mf.glsl", "in vec3 n;\nuniform vec4 diffuseUniform;\nlayout(location = 0) out vec4 o;\n"
                                               "void main() { o = vec4(diffuseUniform.rgb + n, 1.0); }\n");
        prog = loadProgram(gl, vs, fs, "objects_test");
        meshProg = loadProgram(gl, mvs, mfs, "objects_mesh_test");
    }
    vtest::TempDir dir{"objects"};
    GLContext::Program* prog = nullptr;
    GLContext::Program* meshProg = nullptr;
};

} // namespace

TEST_F(ObjectsTest, CurvesBecomeLineListsAndEmptyCurvesDrawNothing)
{
    CurveObject five(curveOf(5));
    // Five points make four segments of two vertices each, 4 * 2 = 8, and shared points repeat:
    // 0-1, 1-2, 2-3, 3-4.
    EXPECT_EQ(five.vertexCount, 8);
    std::vector<Vec3f> v = readBack<Vec3f>(five.vbo, 8);
    const F32 expected[8] = {0, 1, 1, 2, 2, 3, 3, 4};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(v[i].x, expected[i]) << i;
    EXPECT_EQ(five.toWorld, Mat4f());

    CurveObject one(curveOf(1)), none(curveOf(0));
    // A single point has no segment to draw. An empty curve does not even get a buffer, so its vbo
    // stays 0.
    EXPECT_EQ(one.vertexCount, 0);
    EXPECT_EQ(none.vertexCount, 0);
    EXPECT_EQ(none.vbo, 0u);
    vtest::ColourTarget target(8, 8);
    glClear(GL_COLOR_BUFFER_BIT);
    one.draw(gl, prog, Mat4f());
    none.draw(gl, prog, Mat4f());
    // Neither draw reached the cleared target, so the pixel keeps its cleared value.
    EXPECT_EQ(target.pixel(4, 4), 0u);
    GLContext::checkErrors();
}

TEST_F(ObjectsTest, PointGridsAndRefusedSteps)
{
    PointCloud empty;
    vtest::ColourTarget target(8, 8);
    glClear(GL_COLOR_BUFFER_BIT);
    empty.draw(gl, prog, Mat4f());   // before createGrid: nothing, no error
    GLContext::checkErrors();

    PointCloud cloud;
    // The two corners span 0 to 1 on each axis, and a step of 0.5 gives 3 points per axis, 3^3 =
    // 27. Points run from the low corner with z changing fastest, so the last one is the high
    // corner even though it was passed first.
    ASSERT_TRUE(cloud.createGrid(Vec3f(1, 1, 1), Vec3f(0, 0, 0), 0.5f));
    EXPECT_EQ(cloud.pointCount, 27);
    std::vector<Vec3f> p = readBack<Vec3f>(cloud.vbo, 27);
    EXPECT_EQ(p[0], Vec3f(0, 0, 0));
    EXPECT_EQ(p[1], Vec3f(0, 0, 0.5f));
    EXPECT_EQ(p[26], Vec3f(1, 1, 1));

    // A second grid replaces the first and frees its names.
    GLuint oldVbo = cloud.vbo, oldVao = cloud.vao;
    // The corners give x 0..1 (3 points), y 0..0.2 (1 point) and z 0..0 (1 point), so 3 * 1 * 1 =
    // 3.
    ASSERT_TRUE(cloud.createGrid(Vec3f(0, 0, 0), Vec3f(1, 0.2f, 0), 0.5f));
    EXPECT_EQ(cloud.pointCount, 3) << "an extent below the step keeps one point";
    // Each old name must either be gone or have been handed out again to the new grid.
    EXPECT_FALSE(glIsBuffer(oldVbo) && oldVbo != cloud.vbo);
    EXPECT_FALSE(glIsVertexArray(oldVao) && oldVao != cloud.vao);

    // Zero, negative and NaN steps are refused, and so are steps too small for the span. At 1e-3
    // over a span of 2, there would be 2001 points per axis, about 8e9 in all. A refusal also
    // drops the grid that was there before, so pointCount reads 0.
    for (F32 step : {0.0f, -1.0f, std::numeric_limits<F32>::quiet_NaN(), 1e-20f, 1e-3f}) {
        testing::internal::CaptureStdout();
        EXPECT_FALSE(cloud.createGrid(Vec3f(-1), Vec3f(1), step)) << step;
        EXPECT_NE(testing::internal::GetCapturedStdout().find("refused"), std::string::npos);
        EXPECT_EQ(cloud.pointCount, 0);
    }
    glClear(GL_COLOR_BUFFER_BIT);
    cloud.draw(gl, prog, Mat4f());
    EXPECT_EQ(target.pixel(4, 4), 0u);

    // A grid drawn through the matrix the cloud sends.
    ASSERT_TRUE(cloud.createGrid(Vec3f(0), Vec3f(0), 1.0f));
    // A single point at the origin falls on the edge between pixels 3 and 4. Moved by 0.05 in clip
    // space, (0.05 + 1) * 4 = 4.2 lands inside pixel 4. The identity passed to draw shows that the
    // cloud's own toWorld is the matrix sent.
    cloud.toWorld = Mat4f::translate(Vec3f(0.05f, 0.05f, 0));
    cloud.draw(gl, prog, Mat4f());
    glFinish();
    EXPECT_EQ(target.pixel(4, 4), 0xFF0000FFu);
    GLContext::checkErrors();
}

TEST_F(ObjectsTest, SurfacesFromMeshesAndIndexLists)
{
    MeshData m;
    for (int i = 0; i < 12; ++i)
        m.positions.push_back(Vec3f((F32)i, 0, 0));
    m.normals.resize(6, Vec3f(0, 0, 1));   // short: corners 6.. have none
    for (int t = 0; t < 4; ++t)
        m.triangles.push_back(Vec3i(3 * t, 3 * t + 1, t == 3 ? 99 : 3 * t + 2));
    // Triangles are flattened to three vertices each, 4 * 3 = 12.
    SurfaceObject s(m, 0);
    ASSERT_EQ(s.vertexCount, 12);
    std::vector<SurfaceVertex> v = readBack<SurfaceVertex>(s.vbo, 12);
    for (int t = 0; t < 4; ++t) {
        // The three corners of a triangle share one value. The test only checks that it lies
        // between 1 and 4.5.
        EXPECT_EQ(v[3 * t].value, v[3 * t + 1].value);
        EXPECT_EQ(v[3 * t].value, v[3 * t + 2].value);
        EXPECT_GE(v[3 * t].value, 1.0f);
        EXPECT_LE(v[3 * t].value, 4.5f);
    }
    EXPECT_EQ(v[1].normal, Vec3f(0, 0, 1));
    // Corner 7 falls beyond the 6 normals, so its normal reads as zero, and so does its texture
    // coordinate.
    EXPECT_EQ(v[7].normal, Vec3f(0, 0, 0));
    EXPECT_EQ(v[7].texCoord, Vec2f(0, 0));
    // Vertex 11 comes from index 99, which reads as position zero.
    EXPECT_EQ(v[11].position, Vec3f(0, 0, 0)) << "an index past the positions";

    SurfaceObject moved(m, 0, Mat4f::translate(Vec3f(1, 2, 3)));
    EXPECT_EQ(moved.toWorld, Mat4f::translate(Vec3f(1, 2, 3)));

    const VertexPosNormTex verts[2] = {{Vec3f(1, 2, 3), Vec3f(0, 1, 0), Vec2f(0.5f, 0.25f)},
                                       {Vec3f(4, 5, 6), Vec3f(1, 0, 0), Vec2f(1, 1)}};
    // The index list reorders the vertices (1 before 0). The out-of-range -1 becomes a zero
    // position, and list vertices carry a value of 0.
    const S32 idx[3] = {1, 0, -1};
    SurfaceObject fromList(verts, idx, 3, 0);
    std::vector<SurfaceVertex> w = readBack<SurfaceVertex>(fromList.vbo, 3);
    EXPECT_EQ(w[0].position, Vec3f(4, 5, 6));
    EXPECT_EQ(w[1].texCoord, Vec2f(0.5f, 0.25f));
    EXPECT_EQ(w[1].value, 0.0f);
    EXPECT_EQ(w[2].position, Vec3f(0, 0, 0));

    SurfaceObject none(MeshData(), 0);
    EXPECT_EQ(none.vertexCount, 0);
    vtest::ColourTarget target(8, 8);
    none.draw(gl, prog, Mat4f());
    GLContext::checkErrors();
}

TEST_F(ObjectsTest, MeshObjectsCopyMoveAndDrawWithoutNormals)
{
    // A full-screen square without normals; the program reads normalAttrib anyway.
    MeshBase* mesh = new MeshBase(false, false, false);
    mesh->resizeVertices(4);
    const Vec3f p[4] = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
    for (int i = 0; i < 4; ++i)
        mesh->setPosition(i, p[i]);
    mesh->addSubmesh();
    // These two triangles cover the whole clip-space square, so the centre pixel is drawn on.
    mesh->mutableIndices(0) = {Vec3i(0, 1, 2), Vec3i(0, 2, 3)};
    mesh->material(0).diffuse = Vec4f(0, 1, 0, 1);

    // The source lives on the heap so that it can be destroyed before the copy draws. This proves
    // the copy holds its own mesh. The copy does not take the source's toWorld and starts from
    // identity.
    std::unique_ptr<SimpleObject> source(new SimpleObject(mesh));
    source->toWorld = Mat4f::translate(Vec3f(1, 0, 0));
    SimpleObject copy(*source);
    EXPECT_NE(copy.mesh, source->mesh);
    EXPECT_EQ(copy.toWorld, Mat4f());
    source.reset();

    vtest::ColourTarget target(8, 8);
    glClear(GL_COLOR_BUFFER_BIT);
    copy.draw(gl, meshProg, Mat4f());
    glFinish();
    EXPECT_EQ(target.pixel(4, 4), 0xFF00FF00u) << "green, and normal (0, 0, 0) from the constant";

    // Moving takes the mesh and leaves a null one behind.
    SimpleObject taken(std::move(copy));
    EXPECT_EQ(copy.mesh, nullptr);
    glClear(GL_COLOR_BUFFER_BIT);
    copy.draw(gl, meshProg, Mat4f());
    EXPECT_EQ(target.pixel(4, 4), 0u) << "a moved-from object draws nothing";
    SimpleObject assigned(nullptr);
    // Copy-assignment builds a separate mesh. Move-assignment empties the source, as move
    // construction does.
    assigned = taken;
    EXPECT_NE(assigned.mesh, taken.mesh);
    assigned = std::move(taken);
    EXPECT_EQ(taken.mesh, nullptr);

    PlaneTestObject plane;
    prog->use();   // the plane sends no matrix: the program's own stands
    // The uniform is set to identity so that the plane lands untransformed. Red at both opposite
    // corners shows that it covers the whole target.
    glUniformMatrix4fv(prog->getUniformLoc("toWorldUniform"), 1, GL_FALSE, Mat4f().getPtr());
    glClear(GL_COLOR_BUFFER_BIT);
    plane.draw(gl, prog, Mat4f());
    glFinish();
    EXPECT_EQ(target.pixel(0, 0), 0xFF0000FFu);
    EXPECT_EQ(target.pixel(7, 7), 0xFF0000FFu);
    GLContext::checkErrors();
}
