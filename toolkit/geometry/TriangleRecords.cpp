/*
 * Turns a mesh's indexed triangles into self-contained records. Each record holds three copied
 * corners, the submesh material pointer, the source indices and an affine map from world space to
 * (u, v, h) edge coordinates. readVertex copies a corner through the MeshBase accessors,
 * makeTriangleRecord derives the map, and buildTriangleRecords walks the submeshes in order.
 * meshFromTriangleSoup goes the other way and builds a flat-shaded, unshared-vertex MeshData from
 * consecutive corner triples.
 */
#include "toolkit/geometry/TriangleRecords.hpp"

namespace FW {

namespace {

TriangleVertex readVertex(const MeshBase& mesh, S32 i)
{
    TriangleVertex v{};
    // An out-of-range index yields the zero-initialised vertex instead of reading past the mesh.
    if (i < 0 || i >= mesh.numVertices())
        return v;
    v.position = mesh.getPosition(i);
    v.normal = mesh.getNormal(i);
    v.texCoord = mesh.getTexCoord(i);
    // Only the first three colour channels are kept, so alpha is dropped.
    v.color = mesh.getColor(i).getXYZ();
    return v;
}

} // namespace

Vec3f TriangleRecord::faceNormal() const
{
    const Vec3f& p0 = vertices[0].position;
    return (vertices[1].position - p0).cross(vertices[2].position - p0).normalized();
}

std::pair<Mat3f, Vec3f> inverseEdgeBasis(const Vec3f& p0, const Vec3f& p1, const Vec3f& p2, const Vec3f& n)
{
    Mat3f m;
    m.setCol(0, p1 - p0);
    m.setCol(1, p2 - p0);
    m.setCol(2, n);
    Mat3f inv = m.inverted();
    // With p0 = (1, 0, 0), p1 = (2, 0, 0), p2 = (1, 1, 0) and n = (0, 0, 1), inv is the identity
    // and the offset is (-1, 0, 0). The point (1.25, 0.5, 0) then maps to (u, v, h) = (0.25, 0.5,
    // 0).
    return {inv, -(inv * p0)};
}

TriangleRecord makeTriangleRecord(const TriangleVertex& a, const TriangleVertex& b, const TriangleVertex& c)
{
    TriangleRecord r;
    r.vertices[0] = a;
    r.vertices[1] = b;
    r.vertices[2] = c;
    // The corners must already be in r, because faceNormal reads them.
    std::pair<Mat3f, Vec3f> basis = inverseEdgeBasis(a.position, b.position, c.position, r.faceNormal());
    r.toBarycentric = basis.first;
    r.offset = basis.second;
    return r;
}

void buildTriangleRecords(const MeshBase& mesh, std::vector<TriangleRecord>& records,
                          std::vector<const MeshBase::Material*>& materials)
{
    records.clear();
    records.reserve((size_t)mesh.numTriangles());
    // One slot per submesh, filled in the loop with pointers into the mesh, which must outlive
    // both vectors.
    materials.resize((size_t)mesh.numSubmeshes());
    for (int s = 0; s < mesh.numSubmeshes(); ++s) {
        const MeshBase::Material* mat = &mesh.material(s);
        for (const Vec3i& t : mesh.indices(s)) {
            TriangleRecord r = makeTriangleRecord(readVertex(mesh, t.x), readVertex(mesh, t.y), readVertex(mesh, t.z));
            r.material = mat;
            r.indices = t;
            records.push_back(r);
        }
        materials[s] = mat;
    }
}

MeshData meshFromTriangleSoup(const std::vector<Vec3f>& corners)
{
    MeshData m;
    // For eight corners, tris is 2 and corners 6 and 7 are dropped.
    size_t tris = corners.size() / 3;
    m.positions.assign(corners.begin(), corners.begin() + (std::ptrdiff_t)(3 * tris));
    m.normals.resize(3 * tris);
    m.texCoords.resize(3 * tris);
    for (size_t t = 0; t < tris; ++t) {
        const Vec3f* p = &corners[3 * t];
        Vec3f n = (p[2] - p[0]).cross(p[1] - p[0]).normalized();
        for (int k = 0; k < 3; ++k)
            m.normals[3 * t + k] = n;
        m.triangles.push_back(Vec3i((S32)(3 * t), (S32)(3 * t + 1), (S32)(3 * t + 2)));
    }
    return m;
}

} // namespace FW
