#pragma once
// The head as the tool writes it: the field of HeadField.hpp meshed and remeshed by
// Remesh.hpp, normals from the field, one material per region, and the OBJ and MTL text.
#include "tools/head/Remesh.hpp"

#include <cstdio>
#include <string>
#include <vector>

namespace head {

const int kTargetTriangles = 2150;
const double kGrid = 0.07; // marching grid spacing: finer than the target edge, so features survive

inline std::string fmt(const char* f, double a, double b, double c)
{
    char buf[96];
    std::snprintf(buf, sizeof buf, f, a, b, c);
    return buf;
}

inline std::string objText(const Mesh& m, const std::vector<V3>& normals, const std::vector<int>& material)
{
    std::string s = "# Velmora: the head of the space scene, a bust facing +z, y up.\n"
                    "# Triangles of near-equal area, grouped by material.\n"
                    "mtllib kalsera5.mtl\no kalsera\n";
    double ylo = 1e9, yhi = -1e9;
    for (const V3& p : m.v) {
        ylo = std::min(ylo, p.y);
        yhi = std::max(yhi, p.y);
    }
    for (const V3& p : m.v)
        s += fmt("v %.6f %.6f %.6f\n", p.x, p.y, p.z);
    // Cylindrical texture coordinates, for shaders that want a coordinate over the head.
    for (const V3& p : m.v)
        s += fmt("vt %.6f %.6f\n", std::atan2(p.x, p.z) / (2 * 3.14159265358979323846) + 0.5, (p.y - ylo) / (yhi - ylo), 0);
    for (const V3& n : normals)
        s += fmt("vn %.6f %.6f %.6f\n", n.x, n.y, n.z);
    for (int g = 0; g < MaterialCount; ++g) {
        s += std::string("usemtl ") + materialName(g) + "\n";
        for (size_t i = 0; i < m.t.size(); ++i)
            if (material[i] == g) {
                const Tri& t = m.t[i];
                s += "f";
                for (int k : t)
                    s += " " + std::to_string(k + 1) + "/" + std::to_string(k + 1) + "/" + std::to_string(k + 1);
                s += "\n";
            }
    }
    return s;
}

inline std::string mtlText()
{
    return "# Velmora head materials: the particles take their colour from Kd.\n"
           "newmtl kalsera_skin\n"
           "Ka 0.000000 0.000000 0.000000\nKd 0.880000 0.780000 0.760000\nKs 0.600000 0.580000 0.620000\n"
           "Ns 48.000000\nd 1.000000\nillum 2\n\n"
           "newmtl kalsera_hair\n"
           "Ka 0.000000 0.000000 0.000000\nKd 0.300000 0.180000 0.420000\nKs 0.500000 0.420000 0.700000\n"
           "Ns 24.000000\nd 1.000000\nillum 2\n\n"
           "newmtl kalsera_lips\n"
           "Ka 0.000000 0.000000 0.000000\nKd 0.760000 0.400000 0.460000\nKs 0.700000 0.500000 0.550000\n"
           "Ns 64.000000\nd 1.000000\nillum 2\n\n"
           "newmtl kalsera_eyes\n"
           "Ka 0.000000 0.000000 0.000000\nKd 0.780000 0.860000 0.980000\nKs 1.000000 1.000000 1.000000\n"
           "Ns 96.000000\nd 1.000000\nillum 2\n";
}


struct Head {
    Mesh mesh;
    std::vector<V3> normals;   // per vertex, unit, from the field's gradient
    std::vector<int> material; // per triangle
    int inward = 0;            // triangles whose winding disagrees with the field's gradient
};

// The field is mirror-symmetric, so is the mesh: the half x >= 0 is meshed with its cut
// open and then reflected, which keeps the eyes, the lips and the ears alike on both sides.
inline Head buildHead(double* targetEdge = nullptr, size_t* marched = nullptr)
{
    Head h;
    Mesh half = marchTetrahedra(field, v3(0, kBaseY - 0.1, -1.5), v3(1.4, 1.3, 1.35), kGrid, true);
    double area = statsOf(half).surfaceArea;
    // An equilateral triangle of edge L has area sqrt(3)/4 L^2.
    double edge = std::sqrt(4.0 * area / (std::sqrt(3.0) * (kTargetTriangles / 2)));
    if (targetEdge)
        *targetEdge = edge;
    if (marched)
        *marched = half.t.size() * 2;
    remesh(half, edge, 20, project);
    for (int i = 0; i < 40; ++i)
        relax(half, 0.25, 0.3, edge * 0.25, project, edge * 0.15);

    std::vector<int> halfMaterial(half.t.size());
    for (size_t i = 0; i < half.t.size(); ++i) {
        const Tri& t = half.t[i];
        halfMaterial[i] = materialAt((half.v[t[0]] + half.v[t[1]] + half.v[t[2]]) * (1.0 / 3.0));
    }
    smoothRegions(half, halfMaterial, 10, Lips);

    Mesh& m = h.mesh;
    m = mirror(half);
    h.material = halfMaterial;
    h.material.insert(h.material.end(), halfMaterial.begin(), halfMaterial.end());
    h.normals.resize(m.v.size());
    for (size_t i = 0; i < m.v.size(); ++i)
        h.normals[i] = normalize(gradient(m.v[i]));
    for (const Tri& t : m.t) {
        V3 c = (m.v[t[0]] + m.v[t[1]] + m.v[t[2]]) * (1.0 / 3.0);
        h.inward += dot(triNormal(m, t), gradient(c)) <= 0;
    }
    return h;
}

} // namespace head
