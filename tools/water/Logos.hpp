/*
 * Turns a font and a word into an extruded-text mesh, then into OBJ text with three material
 * groups and a matching MTL. build sets the text and a 1200-triangle budget and returns
 * logo::buildLogo's result. obj walks the mesh's face, side and back vertex groups in that order.
 * mtl defines the three materials that obj names.
 */
#pragma once
// The two extruded-text signs of the under-water city, assets/city_logos/tevro.obj and
// pelun.obj: the logo tool's solid text (tools/logo) set with other words, written with
// materials of their own. 10 units wide, centred, front face toward +z.
#include "tools/common/ToolObj.hpp"
#include "tools/logo/LogoMesh.hpp"

#include <string>

namespace logos {

inline bool build(const stbtt_fontinfo& font, const char* text, logo::Mesh& mesh)
{
    logo::Params p;
    p.text = text;
    p.targetTriangles = 1200;
    return logo::buildLogo(font, p, mesh);
}

inline std::string obj(const logo::Mesh& m, const std::string& name, int& triangles)
{
    // The index g selects both the name and m.groups[g], and these names must match the newmtl
    // entries in mtl.
    static const char* groups[3] = {"sign_face", "sign_side", "sign_back"};
    tool::ObjWriter o(5);
    // The texture coordinates span the mesh's bounding box, so lo maps to 0 and hi to 1; a vertex
    // at lo.x + w/2 gets u = 0.5.
    double w = m.hi.x - m.lo.x, h = m.hi.y - m.lo.y;
    for (int g = 0; g < 3; ++g) {
        o.group(groups[g]);
        // Vertices are read three at a time, and one or two leftover vertices at the end of a
        // group are dropped.
        for (size_t i = 0; i + 2 < m.groups[g].size(); i += 3) {
            tool::ObjCorner c[3];
            for (int k = 0; k < 3; ++k) {
                const logo::Vertex& v = m.groups[g][i + k];
                c[k] = {{v.p.x, v.p.y, v.p.z}, {(v.p.x - m.lo.x) / w, (v.p.y - m.lo.y) / h}, {v.n.x, v.n.y, v.n.z}};
            }
            o.triangle(c[0], c[1], c[2]);
        }
    }
    triangles = o.triangles();
    // The OBJ refers to name + ".mtl", so the output of mtl(name) has to be saved under that file
    // name.
    return o.text("City sign \"" + name + "\": extruded text between two bars, front face toward +z.", name + ".mtl",
                  name);
}

inline std::string mtl(const std::string& name)
{
    return "# City sign " + name + ": a glowing face on dark metal.\n"
           "newmtl sign_face\nKa 0.000000 0.000000 0.000000\nKd 0.450000 0.950000 1.000000\n"
           "Ks 0.900000 0.950000 1.000000\nNs 96.000000\nd 1.000000\nillum 2\n\n"
           "newmtl sign_side\nKa 0.000000 0.000000 0.000000\nKd 0.180000 0.200000 0.260000\n"
           "Ks 0.600000 0.600000 0.650000\nNs 64.000000\nd 1.000000\nillum 2\n\n"
           "newmtl sign_back\nKa 0.000000 0.000000 0.000000\nKd 0.120000 0.130000 0.160000\n"
           "Ks 0.300000 0.300000 0.350000\nNs 16.000000\nd 1.000000\nillum 2\n";
}

} // namespace logos
