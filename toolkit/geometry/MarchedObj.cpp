/*
 * Exports a marching-cubes triangle soup as a Wavefront OBJ file. Each group of three vertices
 * forms a triangle that gets one material by majority. Triangles are sorted by material, then
 * written as position, normal and texture-coordinate blocks in the same order, so triangle k's
 * three entries share indices in every block. Faces switch material with usemtl only when the id
 * changes.
 */
#include "toolkit/geometry/MarchedObj.hpp"
#include "platform/Types.hpp"
#include <algorithm>
#include <cmath>
#include <fstream>

namespace FW {

S32 marchedMaterialId(F32 id)
{
    // Truncation of a NaN or of a value outside the int range is undefined behaviour.
    if (!(std::fabs(id) < 2147483520.0f))
        return 0;
    return (S32)id;
}

bool writeMarchedObj(const std::vector<MarchedVertex>& vertices, const std::string& path)
{
    std::ofstream out(path, std::ios::out | std::ios::trunc);
    if (!out) {
        printf("Could not open %s for writing\n", path.c_str());
        return false;
    }

    // One or two trailing vertices beyond a multiple of three are dropped.
    size_t count = vertices.size() / 3;
    std::vector<MarchedTriangle> tris(count);
    for (size_t t = 0; t < count; ++t) {
        MarchedTriangle& tri = tris[t];
        for (int k = 0; k < 3; ++k)
            tri.v[k] = vertices[3 * t + k];
        // Majority: two corners that agree outvote the first.
        if (tri.v[1].materialId == tri.v[2].materialId)
            tri.v[0].materialId = tri.v[2].materialId;
    }
    // Grouping by id means usemtl is written once per group; std::sort is not stable, so order
    // within a group may change.
    std::sort(tris.begin(), tris.end(), [](const MarchedTriangle& a, const MarchedTriangle& b) {
        return marchedMaterialId(a.v[0].materialId) < marchedMaterialId(b.v[0].materialId);
    });

    // std::endl on every line: a long export survives a crash up to its last line.
    out << "mtllib tarmelin.mtl" << std::endl;
    for (const MarchedTriangle& t : tris)
        for (const MarchedVertex& v : t.v)
            out << "v " << v.position.x << " " << v.position.y << " " << v.position.z << std::endl;
    for (const MarchedTriangle& t : tris)
        for (const MarchedVertex& v : t.v)
            out << "vn " << v.normal.x << " " << v.normal.y << " " << v.normal.z << std::endl;
    for (const MarchedTriangle& t : tris)
        for (const MarchedVertex& v : t.v)
            out << "vt " << v.texCoord.x << " " << v.texCoord.y << std::endl;
    S32 previous = -1;
    for (size_t k = 0; k < tris.size(); ++k) {
        S32 id = marchedMaterialId(tris[k].v[0].materialId);
        if (id != previous)
            out << "usemtl tarmelin" << id << std::endl;
        previous = id;
        // OBJ indices start at 1: triangle 0 uses 1, 2, 3 and triangle 1 uses 4, 5, 6.
        size_t a = 3 * k + 1, b = 3 * k + 2, c = 3 * k + 3;
        out << "f " << a << "/" << a << "/" << a << " " << b << "/" << b << "/" << b << " " << c << "/" << c
            << "/" << c << std::endl;
    }
    out.close();
    // close flushes the last lines; fail reports a failed flush or any earlier failed write.
    if (out.fail()) {
        printf("Could not write %s\n", path.c_str());
        return false;
    }
    return true;
}

} // namespace FW
