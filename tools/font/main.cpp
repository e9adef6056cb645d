// Writes the 3D letter font: one solid mesh per character, the glyphs of DejaVu Sans Bold
// extruded with the logo's mesher (even triangles, smooth walls along curves).
//
//   tool_font [--check] [DIR]
//
// DIR defaults to assets/font. Files: DIR/a.obj ... DIR/z.obj, DIR/less.obj ('<'),
// DIR/3.obj and DIR/!.obj. --check writes nothing and fails when a file differs.
//
// The files are in the modelling frame the letter loader turns upright: it rotates a
// quarter turn about x, (x, y, z) -> (x, -z, y), lifts by 2.7 and the layout scales by 4.5
// and shifts every letter but 'i' 0.8 to the left in cells 2.5 wide. So a glyph point
// (gx, gy, gz) in the laid-out cell (baseline at gy = 0, the cell from gx = 0 to 2.5, the
// front face toward +gz) is stored as ((gx + 0.8) / 4.5, gz / 4.5, 2.7 - gy / 4.5), without
// the 0.8 for 'i', and a normal (nx, ny, nz) as (nx, nz, -ny). Each glyph's ink is centred
// in its cell, with one em of 2.6 layout units.
#define STB_TRUETYPE_IMPLEMENTATION
#include "tools/common/ToolFiles.hpp"
#include "tools/logo/LogoMesh.hpp"

#include <cstdio>
#include <map>
#include <string>

static const char* kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

namespace {

const double kEm = 2.6;          // layout units per em
const double kCell = 2.5;        // column advance of the layout
const double kDepth = 0.42;      // extrusion, layout units
const int kTargetTriangles = 260;

struct Glyph {
    char ch;
    const char* file;
};

// A glyph as a Layout of the logo mesher, in layout units relative to its cell.
logo::Layout glyphLayout(const stbtt_fontinfo& font, int cp)
{
    double scale = kEm * stbtt_ScaleForMappingEmToPixels(&font, 1.0f);
    int x0, y0, x1, y1;
    stbtt_GetCodepointBox(&font, cp, &x0, &y0, &x1, &y1);
    double inkW = (x1 - x0) * scale;
    logo::V2 origin{(kCell - inkW) * 0.5 - x0 * scale, 0.0};
    logo::Layout L;
    for (logo::Region& r : logo::regionsOf(logo::glyphLoops(font, cp, scale, origin, 0.01)))
        L.regions.push_back(r);
    for (const logo::Region& r : L.regions)
        for (const logo::Loop& l : r.loops) {
            L.frontArea += logo::signedArea(l);
            for (size_t i = 0, j = l.size() - 1; i < l.size(); j = i++)
                L.perimeter += logo::length(l[i] - l[j]);
        }
    return L;
}

bool buildGlyph(const stbtt_fontinfo& font, int cp, logo::Mesh& mesh)
{
    logo::Params prm;
    prm.depth = kDepth;
    prm.targetTriangles = kTargetTriangles;
    // A glyph is small: within 5 % of the goal count is close enough.
    return logo::buildMeshNearCount(glyphLayout(font, cp), prm, 20, mesh);
}

std::string objText(const logo::Mesh& m, char ch, const std::string& name)
{
    double shift = ch == 'i' ? 0.0 : 0.8;
    std::map<std::string, int> posIndex, uvIndex, nIndex;
    std::vector<std::string> pos, uvs, normals;
    auto indexOf = [](std::map<std::string, int>& idx, std::vector<std::string>& list, const std::string& s) {
        auto it = idx.find(s);
        if (it != idx.end())
            return it->second;
        list.push_back(s);
        return idx[s] = (int)list.size();
    };
    using logo::fmt;
    double w = m.hi.x - m.lo.x, h = m.hi.y - m.lo.y;
    std::string faces;
    int triangles = 0;
    for (int g = 0; g < 3; ++g)
        for (size_t i = 0; i < m.groups[g].size(); i += 3) {
            faces += "f";
            for (int k = 0; k < 3; ++k) {
                const logo::Vertex& v = m.groups[g][i + k];
                // Layout (x, y, z) to the modelling frame.
                int pi = indexOf(posIndex, pos,
                                 fmt((v.p.x + shift) / 4.5) + " " + fmt(v.p.z / 4.5) + " " + fmt(2.7 - v.p.y / 4.5));
                int ti = indexOf(uvIndex, uvs, fmt((v.p.x - m.lo.x) / w) + " " + fmt((v.p.y - m.lo.y) / h));
                int ni = indexOf(nIndex, normals, fmt(v.n.x) + " " + fmt(v.n.z) + " " + fmt(-v.n.y));
                faces += " " + std::to_string(pi) + "/" + std::to_string(ti) + "/" + std::to_string(ni);
            }
            faces += "\n";
            ++triangles;
        }
    std::string obj = "# Velmora 3D letter '" + std::string(1, ch) + "': DejaVu Sans Bold, extruded, " +
                      std::to_string(triangles) + " triangles.\n";
    obj += "# Modelling frame: height along -z from 2.7, depth along +y (the loader stands it up).\n";
    obj += "o letter_" + name + "\n";
    for (const auto& s : pos)
        obj += "v " + s + "\n";
    for (const auto& s : uvs)
        obj += "vt " + s + "\n";
    for (const auto& s : normals)
        obj += "vn " + s + "\n";
    obj += "s off\n";
    obj += faces;
    return obj;
}

} // namespace

int main(int argc, char** argv)
{
    bool check = false;
    const char* dir = "assets/font";
    if (!tool::parseCheckArgs(argc, argv, "[--check] [DIR]", check, &dir, 1))
        return 2;
    std::string font;
    stbtt_fontinfo info;
    if (!tool::readFile(kFont, font) || !stbtt_InitFont(&info, (const unsigned char*)font.data(), 0)) {
        std::fprintf(stderr, "tool_font: cannot read the font %s (package fonts-dejavu-core)\n", kFont);
        return 1;
    }
    std::vector<std::pair<char, std::string>> glyphs;
    for (char c = 'a'; c <= 'z'; ++c)
        glyphs.push_back({c, std::string(1, c)});
    glyphs.push_back({'<', "less"});
    glyphs.push_back({'3', "3"});
    glyphs.push_back({'!', "!"});
    int differing = 0, total = 0;
    for (const auto& g : glyphs) {
        logo::Mesh mesh;
        if (!buildGlyph(info, g.first, mesh)) {
            std::fprintf(stderr, "tool_font: the outline of '%c' could not be triangulated\n", g.first);
            return 1;
        }
        std::string obj = objText(mesh, g.first, g.second);
        total += (int)(mesh.groups[0].size() + mesh.groups[1].size() + mesh.groups[2].size()) / 3;
        if (!tool::writeOrCheck("tool_font", check, std::string(dir) + "/" + g.second + ".obj", obj, differing))
            return 1;
    }
    std::printf("%d letters, %d triangles\n", (int)glyphs.size(), total);
    return differing ? 1 : 0;
}
