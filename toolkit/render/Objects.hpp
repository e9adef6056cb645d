#pragma once
// A small family of drawable geometry: a model matrix and one draw with the caller's
// program. Each kind owns its GL vertex data and sets only its own uniforms:
//   CurveObject      a curve as a line list (no uniforms)
//   SimpleObject     an imported mesh with its materials (material uniforms)
//   PlaneTestObject  the square [-1, 1]^2 as two triangles (no uniforms)
//   PointCloud       the points of a regular 3D grid ("toWorldUniform", "normalToWorldUniform")
//   SurfaceObject    a triangle soup with one texture (the same two matrices)
// An object without vertex data (an empty curve, a cloud before createGrid, a moved-from
// mesh) draws nothing.
#include "platform/GLContext.hpp"
#include "platform/Mesh.hpp"
#include "toolkit/geometry/Curve.hpp"
#include "toolkit/geometry/MeshData.hpp"
#include <cstddef>

namespace FW {

class Object {
public:
    virtual void draw(GLContext* gl, GLContext::Program* program, const Mat4f& parentToWorld) = 0;
    virtual ~Object() {}

    Mat4f toWorld;   // identity
};

class CurveObject : public Object {
public:
    // The first point, every inner point twice, the last: 2n - 2 vertices, the n - 1
    // segments. One point is uploaded twice and draws nothing; no point uploads nothing.
    explicit CurveObject(const Curve& curve);
    ~CurveObject() override;
    CurveObject(const CurveObject&) = delete;
    CurveObject& operator=(const CurveObject&) = delete;
    void draw(GLContext* gl, GLContext::Program* program, const Mat4f& parentToWorld) override;

    S32 vertexCount = 0;
    GLuint vao = 0, vbo = 0;
};

class SimpleObject : public Object {
public:
    explicit SimpleObject(MeshBase* mesh);   // takes ownership
    SimpleObject(const SimpleObject& other);
    SimpleObject(SimpleObject&& other) noexcept;
    SimpleObject& operator=(const SimpleObject& other);
    SimpleObject& operator=(SimpleObject&& other) noexcept;
    ~SimpleObject() override;
    void draw(GLContext* gl, GLContext::Program* program, const Mat4f& parentToWorld) override;

    MeshBase* mesh = nullptr;
};

class PlaneTestObject : public Object {
public:
    PlaneTestObject();
    ~PlaneTestObject() override;
    PlaneTestObject(const PlaneTestObject&) = delete;
    PlaneTestObject& operator=(const PlaneTestObject&) = delete;
    void draw(GLContext* gl, GLContext::Program* program, const Mat4f& parentToWorld) override;

    GLuint vao = 0, vbo = 0;
};

// Largest point grid createGrid builds (192 MiB of positions).
const S64 kMaxPointCloudPoints = S64(1) << 24;

class PointCloud : public Object {
public:
    PointCloud() = default;
    ~PointCloud() override;
    PointCloud(const PointCloud&) = delete;
    PointCloud& operator=(const PointCloud&) = delete;
    // Points lo + (i, j, k) x step over the box of the two corners, x slowest, z fastest.
    // Replaces an earlier grid. A step that is not a positive number, or a grid of more
    // than kMaxPointCloudPoints, is refused with a message and leaves the cloud empty.
    // False when refused.
    bool createGrid(Vec3f cornerA, Vec3f cornerB, F32 step);
    void draw(GLContext* gl, GLContext::Program* program, const Mat4f& parentToWorld) override;

    GLuint vao = 0, vbo = 0;
    S32 pointCount = 0;
};

struct VertexPosNormTex {
    Vec3f position;
    Vec3f normal;
    Vec2f texCoord;
};

// 36 bytes: attributes 0 (position), 1 (normal), 3 (texture coordinate), 4 (triangle value).
struct SurfaceVertex {
    Vec3f position;
    Vec3f normal;
    Vec2f texCoord;
    F32 value;
};
static_assert(sizeof(SurfaceVertex) == 36 && offsetof(SurfaceVertex, texCoord) == 24 &&
                  offsetof(SurfaceVertex, value) == 32,
              "SurfaceVertex layout");

class SurfaceObject : public Object {
public:
    // One vertex per index; a negative index reads as a zero vertex. Triangle value 0.
    SurfaceObject(const VertexPosNormTex* vertices, const S32* indices, S32 indexCount, GLuint texture);
    // One vertex per triangle corner, each triangle sharing one value r in [1, 4.5] drawn
    // from a clock-seeded generator. Normals or texture coordinates the mesh lacks (arrays
    // shorter than its positions) and indices outside its positions read as zero.
    SurfaceObject(const MeshData& mesh, GLuint texture);
    SurfaceObject(const MeshData& mesh, GLuint texture, const Mat4f& toWorld);
    ~SurfaceObject() override;
    SurfaceObject(const SurfaceObject&) = delete;
    SurfaceObject& operator=(const SurfaceObject&) = delete;
    void draw(GLContext* gl, GLContext::Program* program, const Mat4f& parentToWorld) override;

    GLuint vao = 0, vbo = 0;
    GLuint texture = 0;      // not owned
    S64 vertexCount = 0;

private:
    void upload(const std::vector<SurfaceVertex>& vertices);
};

} // namespace FW
