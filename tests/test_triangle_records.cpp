// Triangle records and the two-triangle full-screen quad: the barycentric transform, flat
// normals of a triangle soup, degenerate and partial input, meshes of any layout, the
// record layout as a compute shader reads it, and the quad built once.
#include "tests/support/GLTest.hpp"
#include "toolkit/geometry/TriangleRecords.hpp"
#include "toolkit/render/FullScreenQuad.hpp"
#include "toolkit/render/ProgramLoader.hpp"
#include "tests/support/TempDir.hpp"
#include <cstddef>
#include <gtest/gtest.h>

using namespace FW;

namespace {

// Builds a vertex at p with normal +z, texture coordinate equal to p's x and y, and colour (1, 1,
// 1); the later checks on colour.y and on the shader's w value rely on that white colour.
TriangleVertex tv(Vec3f p) { return TriangleVertex{p, Vec3f(0, 0, 1), Vec2f(p.x, p.y), Vec3f(1, 1, 1)}; }

// Applies the record's affine map, matrix times point plus offset, giving barycentric u and v and
// the height h above the triangle's plane.
Vec3f toUvh(const TriangleRecord& r, Vec3f x) { return r.toBarycentric * x + r.offset; }

void expectNear(Vec3f a, Vec3f b, const char* what)
{
    EXPECT_NEAR(a.x, b.x, 1e-5f) << what;
    EXPECT_NEAR(a.y, b.y, 1e-5f) << what;
    EXPECT_NEAR(a.z, b.z, 1e-5f) << what;
}

} // namespace

TEST(TriangleRecords, BarycentricTransformAndFlatNormals)
{
    // A counter-clockwise unit triangle in the xy plane gets normal +z and an identity map, so
    // (0.25, 0.5, 2) comes back unchanged.
    TriangleRecord r = makeTriangleRecord(tv(Vec3f(0, 0, 0)), tv(Vec3f(1, 0, 0)), tv(Vec3f(0, 1, 0)));
    EXPECT_EQ(r.faceNormal(), Vec3f(0, 0, 1));
    expectNear(toUvh(r, Vec3f(0.25f, 0.5f, 2)), Vec3f(0.25f, 0.5f, 2), "unit triangle");

    // A slanted, shifted triangle: the corners map to (0,0,0), (1,0,0), (0,1,0).
    Vec3f a(2, 1, -1), b(4, 2, 0), c(1, 3, 1);
    TriangleRecord s = makeTriangleRecord(tv(a), tv(b), tv(c));
    expectNear(toUvh(s, a), Vec3f(0, 0, 0), "p0");
    expectNear(toUvh(s, b), Vec3f(1, 0, 0), "p1");
    expectNear(toUvh(s, c), Vec3f(0, 1, 0), "p2");
    // Stepping 3 along the face normal from p0 gives h = 3, so the normal is unit length and the
    // map's third row measures distance along it.
    expectNear(toUvh(s, a + s.faceNormal() * 3.0f), Vec3f(0, 0, 3), "height");

    // The same corner order that gave the record a +z normal gives the soup's flat normals -z;
    // each corner gets a texture coordinate and aux stays empty.
    MeshData m = meshFromTriangleSoup({Vec3f(0, 0, 0), Vec3f(1, 0, 0), Vec3f(0, 1, 0)});
    ASSERT_EQ(m.normals.size(), 3u);
    for (const Vec3f& n : m.normals)
        EXPECT_EQ(n, Vec3f(0, 0, -1));
    EXPECT_EQ(m.texCoords.size(), 3u);
    EXPECT_TRUE(m.aux.empty());
}

TEST(TriangleRecords, DegenerateEmptyAndPartialInput)
{
    // Collinear corners span no area: the record has a zero normal, a zero matrix and a zero
    // offset rather than non-finite values, and the soup path likewise yields a zero normal.
    TriangleRecord d = makeTriangleRecord(tv(Vec3f(0, 0, 0)), tv(Vec3f(1, 1, 1)), tv(Vec3f(2, 2, 2)));
    EXPECT_EQ(d.faceNormal(), Vec3f(0, 0, 0));
    Mat3f zero;
    zero.setZero();
    EXPECT_EQ(d.toBarycentric, zero);
    EXPECT_EQ(d.offset, Vec3f(0, 0, 0));
    EXPECT_EQ(meshFromTriangleSoup({Vec3f(0), Vec3f(1), Vec3f(2)}).normals[0], Vec3f(0, 0, 0));

    MeshData empty = meshFromTriangleSoup({});
    EXPECT_TRUE(empty.positions.empty() && empty.triangles.empty());
    // Eight corners: two triangles, the last two corners ignored.
    MeshData partial = meshFromTriangleSoup(std::vector<Vec3f>(8, Vec3f(1, 2, 3)));
    // Eight corners make 8 / 3 = 2 whole triangles, so 6 positions and 6 normals.
    EXPECT_EQ(partial.triangles.size(), 2u);
    EXPECT_EQ(partial.positions.size(), 6u);
    EXPECT_EQ(partial.normals.size(), 6u);
}

TEST(TriangleRecords, MeshesOfAnyLayoutAreReadThroughTheirOwnLayout)
{
    // The import layout (no colour, stride 32), two submeshes, one index past the end.
    MeshBase mesh(true, false, true);
    mesh.resizeVertices(4);
    const Vec3f p[4] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    for (int i = 0; i < 4; ++i) {
        mesh.setPosition(i, p[i]);
        mesh.setNormal(i, Vec3f(0, 0, 1));
        mesh.setTexCoord(i, Vec2f(p[i].x, p[i].y));
    }
    mesh.addSubmesh();
    mesh.addSubmesh();
    mesh.mutableIndices(0).push_back(Vec3i(0, 1, 2));
    mesh.mutableIndices(1).push_back(Vec3i(1, 3, 2));
    // Index 99 is past the four vertices; the record is still built rather than dropped, as the
    // count of 3 below shows.
    mesh.mutableIndices(1).push_back(Vec3i(1, 3, 99));
    std::vector<TriangleRecord> records;
    std::vector<const MeshBase::Material*> materials;
    // One record per triangle, submesh by submesh in order, and one material pointer per submesh.
    buildTriangleRecords(mesh, records, materials);
    ASSERT_EQ(records.size(), 3u);
    ASSERT_EQ(materials.size(), 2u);
    EXPECT_EQ(materials[1], &mesh.material(1));
    EXPECT_EQ(records[0].material, &mesh.material(0));
    EXPECT_EQ(records[1].material, &mesh.material(1));
    EXPECT_EQ(records[1].indices, Vec3i(1, 3, 2));
    EXPECT_EQ(records[1].vertices[1].position, Vec3f(1, 1, 0));
    EXPECT_EQ(records[1].vertices[1].texCoord, Vec2f(1, 1));
    // The layout carries no colour, yet the record's vertex reads white.
    EXPECT_EQ(records[1].vertices[1].color, Vec3f(1, 1, 1));
    EXPECT_EQ(records[2].vertices[2].position, Vec3f(0, 0, 0)) << "an index past the end reads as zero";
}

namespace {
// The fixture supplies the GL context used as gl below.
class TriangleRecordsGL : public vtest::GLTest {};
}

TEST_F(TriangleRecordsGL, RecordLayoutSeenFromAComputeShader)
{
    // The records go to the GPU as raw bytes; a shader reads them at the byte offsets the
    // struct has and maps each record's own third corner to barycentric (0, 1, 0).
    std::vector<TriangleRecord> recs = {
        makeTriangleRecord(tv(Vec3f(0, 0, 0)), tv(Vec3f(1, 0, 0)), tv(Vec3f(0, 1, 0))),
        makeTriangleRecord(tv(Vec3f(2, 1, -1)), tv(Vec3f(4, 2, 0)), tv(Vec3f(1, 3, 1)))};
    // The shader reads this third index back with floatBitsToInt, so 9 must come out exactly.
    recs[1].indices = Vec3i(7, 8, 9);
    vtest::TempDir dir("triangle_records");
    std::string cs = dir.write(
        "records.glsl",
        "layout(local_size_x = 1) in;\n"
        "layout(std430, binding = 0) readonly buffer Records { float f[]; };\n"
        "layout(std430, binding = 1) buffer Out { vec4 result[]; };\n"
        "uniform int stride, vertexStride, toBary, offset, indices;\n"
        "void main() {\n"
        "  int base = int(gl_GlobalInvocationID.x) * stride;\n"
        "  vec3 p2 = vec3(f[base + 2 * vertexStride], f[base + 2 * vertexStride + 1], f[base + 2 * vertexStride + 2]);\n"
        "  mat3 m = mat3(f[base + toBary], f[base + toBary + 1], f[base + toBary + 2], f[base + toBary + 3],\n"
        "                f[base + toBary + 4], f[base + toBary + 5], f[base + toBary + 6], f[base + toBary + 7],\n"
        "                f[base + toBary + 8]);\n"
        "  vec3 o = vec3(f[base + offset], f[base + offset + 1], f[base + offset + 2]);\n"
        "  result[2 * gl_GlobalInvocationID.x] = vec4(m * p2 + o, f[base + vertexStride + 9]);\n"
        "  result[2 * gl_GlobalInvocationID.x + 1] = vec4(floatBitsToInt(f[base + indices + 2]));\n"
        "}\n");
    GLContext::Program* prog = loadComputeProgram(gl, cs, "triangle_records_test");
    prog->use();
    // Dividing byte sizes and offsets by 4 turns them into indices into the shader's float array,
    // so the shader reads each field where the C++ struct puts it.
    glUniform1i(prog->getUniformLoc("stride"), (GLint)(sizeof(TriangleRecord) / 4));
    glUniform1i(prog->getUniformLoc("vertexStride"), (GLint)(sizeof(TriangleVertex) / 4));
    glUniform1i(prog->getUniformLoc("toBary"), (GLint)(offsetof(TriangleRecord, toBarycentric) / 4));
    glUniform1i(prog->getUniformLoc("offset"), (GLint)(offsetof(TriangleRecord, offset) / 4));
    glUniform1i(prog->getUniformLoc("indices"), (GLint)(offsetof(TriangleRecord, indices) / 4));
    GLuint bufs[2];
    glGenBuffers(2, bufs);
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, bufs[0]);
    // The records are uploaded as raw bytes, with no repacking.
    glBufferData(GL_SHADER_STORAGE_BUFFER, (GLsizeiptr)(recs.size() * sizeof(TriangleRecord)), recs.data(),
                 GL_STATIC_DRAW);
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, bufs[1]);
    // Room for four vec4 results, two per record.
    glBufferData(GL_SHADER_STORAGE_BUFFER, 4 * 16, nullptr, GL_STATIC_DRAW);
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, bufs[0]);
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 1, bufs[1]);
    // One invocation per record, since the local size is 1.
    glDispatchCompute(2, 1, 1);
    // The shader's writes must be visible before the buffer is read back.
    glMemoryBarrier(GL_ALL_BARRIER_BITS);
    Vec4f out[4];
    // bufs[1] is still bound to GL_SHADER_STORAGE_BUFFER from the earlier bind, so this reads the
    // output buffer.
    glGetBufferSubData(GL_SHADER_STORAGE_BUFFER, 0, sizeof(out), out);
    for (int i = 0; i < 2; ++i) {
        expectNear(out[2 * i].getXYZ(), Vec3f(0, 1, 0), "third corner");
        // Float 9 of vertex 1 comes after position (3), normal (3) and texture coordinate (2),
        // which makes it colour.y.
        EXPECT_EQ(out[2 * i].w, recs[i].vertices[1].color.y);
    }
    // out[3] is record 1's index result, and its x holds the third index, 9.
    EXPECT_EQ(out[3].x, 9.0f);
    glDeleteBuffers(2, bufs);
    GLContext::checkErrors();
}

TEST_F(TriangleRecordsGL, FullscreenQuadIsBuiltOnceAndCoversTheTarget)
{
    GLuint vao1 = 0, vbo1 = 0, vao2 = 0, vbo2 = 0;
    getFullscreenQuad(vao1, vbo1);
    // A second call must hand back the same handles, because the quad is built only once.
    getFullscreenQuad(vao2, vbo2);
    EXPECT_NE(vao1, 0u);
    EXPECT_EQ(vao1, vao2);
    EXPECT_EQ(vbo1, vbo2);
    GLint bytes = 0;
    glBindBuffer(GL_ARRAY_BUFFER, vbo1);
    glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &bytes);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    // 48 bytes fits six corners of two floats each, matching the vec2 the vertex shader reads at
    // location 0.
    EXPECT_EQ(bytes, 48);

    vtest::TempDir dir("quad");
    std::string vs = dir.write("v.glsl", "layout(location = 0) in vec2 p;\nvoid main() { gl_Position = vec4(p, 0, 1); }\n");
    std::string fs = dir.write("f.glsl", "layout(location = 0) out vec4 o;\nvoid main() { o = vec4(1, 0, 0, 1); }\n");
    loadProgram(gl, vs, fs, "quad_test")->use();
    vtest::ColourTarget target(8, 8);
    glClear(GL_COLOR_BUFFER_BIT);
    drawFullscreenQuad(vao1, vbo1);
    // All four corner pixels must show the shader's red, so the two triangles reach the target's
    // edges.
    for (int y : {0, 7})
        for (int x : {0, 7})
            EXPECT_EQ(target.pixel(x, y), 0xFF0000FFu) << x << " " << y;
    glBindVertexArray(vao1);
    // The query starts at 1, so it has to actually report 0 for the check to pass.
    GLint on = 1;
    glGetVertexAttribiv(0, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &on);
    glBindVertexArray(0);
    // After drawing, attribute 0 of the quad's vertex array is disabled again.
    EXPECT_EQ(on, 0);
    GLContext::checkErrors();
}
