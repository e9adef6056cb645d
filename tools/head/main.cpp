// Writes the head of the space scene.
//
//   tool_head [--check] [DIR]
//
// DIR defaults to assets/kalsera (run from the repository root); the files are
// DIR/kalsera5.obj and DIR/kalsera5.mtl. --check writes nothing and fails when they
// differ from what this tool would write. Prints the counts, the spread of the triangle
// areas and the closedness checks. The field is in HeadField.hpp, the meshing in
// Remesh.hpp, the pipeline and the file text in HeadMesh.hpp.
#include "tools/common/ToolFiles.hpp"
#include "tools/head/HeadMesh.hpp"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    bool check = false;
    const char* dir = "assets/kalsera";
    if (!tool::parseCheckArgs(argc, argv, "[--check] [DIR]", check, &dir, 1))
        return 2;

    using namespace head;
    double edge = 0;
    size_t marched = 0;
    Head h = buildHead(&edge, &marched);
    const Mesh& m = h.mesh;
    std::printf("marched: %zu triangles, target edge %.4f\n", marched, edge);
    Stats s = statsOf(m);
    std::printf("triangles %d, vertices %d, Euler characteristic %d, open edges %d, non-manifold edges %d, "
                "facing inward %d\n",
                s.triangles, s.vertices, s.euler, s.boundaryEdges, s.nonManifoldEdges, h.inward);
    std::printf("area: mean %.5f  min %.3f x mean  max %.3f x mean  5%%..95%% %.3f..%.3f  spread %.3f\n",
                s.meanArea, s.minRatio, s.maxRatio, s.p05, s.p95, s.stdRatio);
    int perMaterial[MaterialCount] = {0, 0, 0, 0};
    for (int g : h.material)
        ++perMaterial[g];
    std::printf("per material: skin %d, hair %d, lips %d, eyes %d\n", perMaterial[0], perMaterial[1],
                perMaterial[2], perMaterial[3]);
    if (s.boundaryEdges || s.nonManifoldEdges || h.inward || s.euler != 2 || s.triangles < 2000 ||
        s.triangles > 3500) {
        std::fprintf(stderr, "tool_head: the mesh failed its checks\n");
        return 1;
    }

    const std::string files[2][2] = {{std::string(dir) + "/kalsera5.obj", objText(m, h.normals, h.material)},
                                     {std::string(dir) + "/kalsera5.mtl", mtlText()}};
    int differing = 0;
    for (const auto& f : files)
        if (!tool::writeOrCheck("tool_head", check, f[0], f[1], differing))
            return 1;
    return differing ? 1 : 0;
}
