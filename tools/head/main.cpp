// Writes the head of the space scene.
//
//   tool_head [--check] [DIR]
//
// DIR defaults to assets/kalsera (run from the repository root); the files are
// DIR/kalsera5.obj and DIR/kalsera5.mtl. --check writes nothing and fails when they
// differ from what this tool would write. Prints the counts, the spread of the triangle
// areas and the closedness checks. The field is in HeadField.hpp, the meshing in Remesh.hpp.
#include "tools/common/ToolFiles.hpp"
#include "tools/head/Remesh.hpp"

#include <cstdio>
#include <string>

namespace {

const int kTargetTriangles = 3000;
const double kGrid = 0.07;

std::string fmt(const char* f, double a, double b, double c)
{
    char buf[96];
    std::snprintf(buf, sizeof buf, f, a, b, c);
    return buf;
}

std::string objText(const head::Mesh& m, const std::vector<head::V3>& normals, const std::vector<int>& material)
{
    std::string s = "# Velmora: the head of the space scene, a bust facing +z, y up.\n"
                    "# Triangles of near-equal area, grouped by material.\n"
                    "mtllib kalsera5.mtl\no kalsera\n";
    double ylo = 1e9, yhi = -1e9;
    for (const head::V3& p : m.v) {
        ylo = std::min(ylo, p.y);
        yhi = std::max(yhi, p.y);
    }
    for (const head::V3& p : m.v)
        s += fmt("v %.6f %.6f %.6f\n", p.x, p.y, p.z);
    // Cylindrical texture coordinates, for shaders that want a coordinate over the head.
    for (const head::V3& p : m.v)
        s += fmt("vt %.6f %.6f\n", std::atan2(p.x, p.z) / (2 * 3.14159265358979323846) + 0.5, (p.y - ylo) / (yhi - ylo), 0);
    for (const head::V3& n : normals)
        s += fmt("vn %.6f %.6f %.6f\n", n.x, n.y, n.z);
    for (int g = 0; g < head::MaterialCount; ++g) {
        s += std::string("usemtl ") + head::materialName(g) + "\n";
        for (size_t i = 0; i < m.t.size(); ++i)
            if (material[i] == g) {
                const head::Tri& t = m.t[i];
                s += "f";
                for (int k : t)
                    s += " " + std::to_string(k + 1) + "/" + std::to_string(k + 1) + "/" + std::to_string(k + 1);
                s += "\n";
            }
    }
    return s;
}

std::string mtlText()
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

} // namespace

int main(int argc, char** argv)
{
    bool check = false;
    const char* dir = "assets/kalsera";
    if (!tool::parseCheckArgs(argc, argv, "[--check] [DIR]", check, &dir, 1))
        return 2;

    using namespace head;
    Mesh m = marchTetrahedra(field, v3(-1.4, kBaseY - 0.1, -1.2), v3(1.4, 1.3, 1.3), kGrid);
    double area = statsOf(m).surfaceArea;
    // An equilateral triangle of edge L has area sqrt(3)/4 L^2.
    double edge = std::sqrt(4.0 * area / (std::sqrt(3.0) * kTargetTriangles));
    std::printf("marched: %zu triangles, area %.3f, target edge %.4f\n", m.t.size(), area, edge);
    remesh(m, edge, 20, project);
    for (int i = 0; i < 40; ++i)
        relax(m, 0.25, 0.3, edge * 0.25, project);

    std::vector<V3> normals(m.v.size());
    for (size_t i = 0; i < m.v.size(); ++i)
        normals[i] = normalize(gradient(m.v[i]));
    std::vector<int> material(m.t.size());
    int inward = 0;
    for (size_t i = 0; i < m.t.size(); ++i) {
        const Tri& t = m.t[i];
        V3 c = (m.v[t[0]] + m.v[t[1]] + m.v[t[2]]) * (1.0 / 3.0);
        material[i] = materialAt(c);
        inward += dot(triNormal(m, t), gradient(c)) <= 0;
    }
    smoothRegions(m, material, 3, Lips);

    Stats s = statsOf(m);
    std::printf("triangles %d, vertices %d, Euler characteristic %d, open edges %d, non-manifold edges %d, "
                "facing inward %d\n",
                s.triangles, s.vertices, s.euler, s.boundaryEdges, s.nonManifoldEdges, inward);
    std::printf("area: mean %.5f  min %.3f x mean  max %.3f x mean  5%%..95%% %.3f..%.3f  spread %.3f\n",
                s.meanArea, s.minRatio, s.maxRatio, s.p05, s.p95, s.stdRatio);
    int perMaterial[MaterialCount] = {0, 0, 0, 0};
    for (int g : material)
        ++perMaterial[g];
    std::printf("per material: skin %d, hair %d, lips %d, eyes %d\n", perMaterial[0], perMaterial[1],
                perMaterial[2], perMaterial[3]);
    if (s.boundaryEdges || s.nonManifoldEdges || inward || s.triangles < 2000 || s.triangles > 3500) {
        std::fprintf(stderr, "tool_head: the mesh failed its checks\n");
        return 1;
    }

    const std::string files[2][2] = {{std::string(dir) + "/kalsera5.obj", objText(m, normals, material)},
                                     {std::string(dir) + "/kalsera5.mtl", mtlText()}};
    int differing = 0;
    for (const auto& f : files)
        if (!tool::writeOrCheck("tool_head", check, f[0], f[1], differing))
            return 1;
    return differing ? 1 : 0;
}
