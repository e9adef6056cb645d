/*
 * Builds the GL vertex data of each drawable kind and draws it with the caller's program.
 * Constructors (and createGrid) turn curves, grid points or meshes into flat arrays and upload
 * them into one static buffer behind a vertex array. The draw methods make the program current,
 * send the world and normal matrices for the kinds that use them, and call drawArrays. drawArrays
 * enables the attribute arrays only for that one draw and unbinds everything afterwards, so no
 * object leaves GL state behind for the next. release frees whichever names exist and zeroes them,
 * so it works on objects that never uploaded and on names that are about to be replaced.
 */
#include "toolkit/render/Objects.hpp"
#include "platform/Random.hpp"
#include "runtime/Uniforms.hpp"
#include "toolkit/geometry/MarchingTetrahedra.hpp"
#include "toolkit/render/MeshDrawing.hpp"
#include <utility>
#include <vector>

namespace FW {

namespace {

// A vertex array over a new buffer holding bytes, attribute 0 = `components` floats.
void uploadPositions(GLuint& vao, GLuint& vbo, const void* data, size_t bytes, int components)
{
    // The attribute layout is recorded in the vertex array while the buffer is bound. Attribute 0
    // is left disabled here; drawArrays turns it on at draw time.
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    glGenBuffers(1, &vbo);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)bytes, data, GL_STATIC_DRAW);
    glVertexAttribPointer(0, components, GL_FLOAT, GL_FALSE, 0, nullptr);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindVertexArray(0);
}

void release(GLuint& vao, GLuint& vbo)
{
    // A name of 0 means nothing was ever created, so it is skipped. Both names are zeroed at the
    // end, so a second call does nothing.
    if (vbo)
        glDeleteBuffers(1, &vbo);
    if (vao)
        glDeleteVertexArrays(1, &vao);
    vao = vbo = 0;
}

void drawArrays(GLuint vao, GLuint vbo, GLenum mode, GLsizei count, std::initializer_list<GLuint> attribs)
{
    // The buffer is bound again alongside the vertex array. Only the listed attributes are enabled
    // and then disabled after the draw, so an array left enabled cannot leak into another object's
    // draw.
    glBindVertexArray(vao);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    for (GLuint a : attribs)
        glEnableVertexAttribArray(a);
    glDrawArrays(mode, 0, count);
    for (GLuint a : attribs)
        glDisableVertexAttribArray(a);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindVertexArray(0);
}

void sendMatrices(GLContext::Program* program, const Mat4f& m)
{
    // The inverse transpose keeps normals perpendicular to their surface under non-uniform scale.
    // Callers pass parentToWorld * toWorld, and the two uniforms are looked up by those exact
    // names.
    Mat4f normalToWorld = m.inverted().transposed();
    sendUniformMatrix4(program, "toWorldUniform", m);
    sendUniformMatrix4(program, "normalToWorldUniform", normalToWorld);
}

} // namespace

// ---------------------------------------------------------------------------------------

CurveObject::CurveObject(const Curve& curve)
{
    // An empty curve leaves vao at 0, which draw checks.
    if (curve.empty())
        return;
    std::vector<Vec3f> lines;
    lines.push_back(curve.front().V);
    // For 3 points this pushes p0, p1, p1, p2: 4 = 2*3 - 2 vertices, making the segments (p0,p1)
    // and (p1,p2). A single point pushes front and back, but vertexCount comes out as 0.
    for (size_t i = 1; i + 1 < curve.size(); ++i) {
        lines.push_back(curve[i].V);
        lines.push_back(curve[i].V);
    }
    lines.push_back(curve.back().V);
    vertexCount = (S32)(2 * curve.size() - 2);
    uploadPositions(vao, vbo, lines.data(), lines.size() * sizeof(Vec3f), 3);
}

CurveObject::~CurveObject() { release(vao, vbo); }

void CurveObject::draw(GLContext*, GLContext::Program* program, const Mat4f&)
{
    // The program is made current even when the method then returns without drawing. The matrix
    // argument is ignored: a curve sends no uniforms.
    program->use();
    if (vao == 0 || vertexCount <= 0)
        return;
    glLineWidth(5.0f);
    drawArrays(vao, vbo, GL_LINES, vertexCount, {0});
}

// ---------------------------------------------------------------------------------------

SimpleObject::SimpleObject(MeshBase* m) : mesh(m) {}
// A deep copy through MeshBase's copy constructor, so each object deletes only its own mesh.
SimpleObject::SimpleObject(const SimpleObject& other) : Object(), mesh(other.mesh ? new MeshBase(*other.mesh) : nullptr) {}
SimpleObject::SimpleObject(SimpleObject&& other) noexcept : Object(), mesh(other.mesh) { other.mesh = nullptr; }

SimpleObject& SimpleObject::operator=(const SimpleObject& other)
{
    // The self-check matters because the old mesh is deleted before the other one is copied.
    // Without it, self-assignment would copy from a deleted mesh.
    if (this != &other) {
        delete mesh;
        mesh = other.mesh ? new MeshBase(*other.mesh) : nullptr;
    }
    return *this;
}

SimpleObject& SimpleObject::operator=(SimpleObject&& other) noexcept
{
    // The other object's pointer is nulled, so its destructor deletes nothing and its draw returns
    // early.
    if (this != &other) {
        delete mesh;
        mesh = other.mesh;
        other.mesh = nullptr;
    }
    return *this;
}

SimpleObject::~SimpleObject() { delete mesh; }

void SimpleObject::draw(GLContext* gl, GLContext::Program* program, const Mat4f&)
{
    // The matrix is not used; only the material uniforms that drawMeshWithMaterials sends reach
    // the program.
    program->use();
    if (!mesh)
        return;
    drawMeshWithMaterials(gl, mesh, program);
}

// ---------------------------------------------------------------------------------------

PlaneTestObject::PlaneTestObject()
{
    // Six 2D corners make two triangles covering [-1, 1]^2: (-1,-1),(1,-1),(1,1) and
    // (-1,-1),(1,1),(-1,1).
    static const GLfloat corners[12] = {-1, -1, 1, -1, 1, 1, -1, -1, 1, 1, -1, 1};
    uploadPositions(vao, vbo, corners, sizeof(corners), 2);
}

PlaneTestObject::~PlaneTestObject() { release(vao, vbo); }

void PlaneTestObject::draw(GLContext*, GLContext::Program* program, const Mat4f&)
{
    program->use();
    // There is no empty check here, because the constructor always uploads.
    drawArrays(vao, vbo, GL_TRIANGLES, 6, {0});
}

// ---------------------------------------------------------------------------------------

PointCloud::~PointCloud() { release(vao, vbo); }

bool PointCloud::createGrid(Vec3f cornerA, Vec3f cornerB, F32 step)
{
    // The old grid is released first, so a refused call leaves the cloud empty rather than holding
    // the previous grid.
    release(vao, vbo);
    pointCount = 0;
    // The box is rebuilt from componentwise min and max, so the corners may be given in any order.
    Vec3f lo = min(cornerA, cornerB), hi = max(cornerA, cornerB);
    Vec3i n = regularGridSize(lo, hi, step, kMaxPointCloudPoints);
    // regularGridSize marks a refused step or size with n.x == 0.
    if (n.x == 0) {
        printf("PointCloud::createGrid: step %g is refused (not a positive number, or more than %lld points)\n",
               (double)step, (long long)kMaxPointCloudPoints);
        return false;
    }
    // The counts are multiplied in size_t, so the product does not overflow S32 before the
    // allocation.
    std::vector<Vec3f> points((size_t)n.x * n.y * n.z);
    // Index ((i*n.y)+j)*n.z+k puts z fastest: with n.y = 4 and n.z = 5, point (1,2,3) lands at
    // (1*4+2)*5+3 = 33.
    for (S32 i = 0; i < n.x; ++i)
        for (S32 j = 0; j < n.y; ++j)
            for (S32 k = 0; k < n.z; ++k)
                points[((size_t)i * n.y + j) * n.z + k] =
                    Vec3f(lo.x + (F32)i * step, lo.y + (F32)j * step, lo.z + (F32)k * step);
    pointCount = (S32)points.size();
    uploadPositions(vao, vbo, points.data(), points.size() * sizeof(Vec3f), 3);
    return true;
}

void PointCloud::draw(GLContext*, GLContext::Program* program, const Mat4f& parentToWorld)
{
    program->use();
    // The matrices are sent before the empty check, so the program's uniforms are set even when
    // nothing is drawn.
    sendMatrices(program, parentToWorld * toWorld);
    if (vao == 0 || pointCount <= 0)
        return;
    drawArrays(vao, vbo, GL_POINTS, pointCount, {0});
}

// ---------------------------------------------------------------------------------------

SurfaceObject::SurfaceObject(const VertexPosNormTex* vertices, const S32* indices, S32 indexCount, GLuint tex)
    : texture(tex)
{
    std::vector<SurfaceVertex> out;
    // A null array or a count of 0 or less uploads an empty buffer, and draw then skips the draw
    // call.
    if (vertices && indices && indexCount > 0) {
        out.resize((size_t)indexCount);
        for (S32 i = 0; i < indexCount; ++i) {
            SurfaceVertex v{};
            // A negative index keeps the value-initialised vertex: all zeros, value 0.
            if (indices[i] >= 0) {
                const VertexPosNormTex& src = vertices[indices[i]];
                v = SurfaceVertex{src.position, src.normal, src.texCoord, 0.0f};
            }
            out[(size_t)i] = v;
        }
    }
    upload(out);
}

SurfaceObject::SurfaceObject(const MeshData& mesh, GLuint tex) : texture(tex)
{
    // The generator is seeded from the clock, so the per-triangle values differ from run to run.
    Random rnd;
    rnd.resetTime();
    size_t n = mesh.positions.size();
    std::vector<SurfaceVertex> out;
    out.reserve(mesh.triangles.size() * 3);
    for (const Vec3i& t : mesh.triangles) {
        // getU32 / 2^32 lies in [0, 1), so r = 1 + 3.5 * u falls in [1, 4.5]. For example, u = 0.5
        // gives r = 2.75. All three corners of the triangle share this r.
        F32 r = 1.0f + 3.5f * ((F32)rnd.getU32() * (1.0f / 4294967296.0f));
        for (int k = 0; k < 3; ++k) {
            S32 idx = t[k];
            SurfaceVertex v{};
            v.value = r;
            // Out-of-range indices keep position, normal and texture coordinate at zero. The
            // normal and texture coordinate arrays are checked on their own, because they may be
            // shorter than the positions.
            if (idx >= 0 && (size_t)idx < n) {
                v.position = mesh.positions[idx];
                if ((size_t)idx < mesh.normals.size())
                    v.normal = mesh.normals[idx];
                if ((size_t)idx < mesh.texCoords.size())
                    v.texCoord = mesh.texCoords[idx];
            }
            out.push_back(v);
        }
    }
    upload(out);
}

SurfaceObject::SurfaceObject(const MeshData& mesh, GLuint tex, const Mat4f& m) : SurfaceObject(mesh, tex)
{
    toWorld = m;
}

void SurfaceObject::upload(const std::vector<SurfaceVertex>& vertices)
{
    // vertexCount is set before the upload, so an empty vector gives 0 and draw returns early.
    vertexCount = (S64)vertices.size();
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    glGenBuffers(1, &vbo);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)(vertices.size() * sizeof(SurfaceVertex)), vertices.data(),
                 GL_STATIC_DRAW);
    const GLsizei stride = (GLsizei)sizeof(SurfaceVertex);
    // Locations 0, 1, 3 and 4 match the enable list in draw; location 2 is unused. The offsets
    // follow the static_assert in the header: 0, 12, 24 and 32 within a 36-byte stride.
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, (const void*)offsetof(SurfaceVertex, position));
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, (const void*)offsetof(SurfaceVertex, normal));
    glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, stride, (const void*)offsetof(SurfaceVertex, texCoord));
    glVertexAttribPointer(4, 1, GL_FLOAT, GL_FALSE, stride, (const void*)offsetof(SurfaceVertex, value));
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindVertexArray(0);
}

SurfaceObject::~SurfaceObject() { release(vao, vbo); }

void SurfaceObject::draw(GLContext*, GLContext::Program* program, const Mat4f& parentToWorld)
{
    program->use();
    sendMatrices(program, parentToWorld * toWorld);
    if (vertexCount <= 0)
        return;
    // The texture is bound to unit 0 for this draw only and is unbound afterwards. The object does
    // not own the texture.
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    drawArrays(vao, vbo, GL_TRIANGLES, (GLsizei)vertexCount, {0, 1, 3, 4});
    glBindTexture(GL_TEXTURE_2D, 0);
}

} // namespace FW
