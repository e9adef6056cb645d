// Writes the logo mesh of the particle logo scene.
//
//   tool_logo [--check] [DIR]
//
// DIR defaults to assets/logo (run from the repository root); the files are
// DIR/logo8.obj and DIR/logo8.mtl. --check writes nothing and fails when they differ
// from what this tool would write. Prints the triangle counts and the spread of the
// triangle areas. How the mesh is built is described in LogoMesh.hpp.
#define STB_TRUETYPE_IMPLEMENTATION
#include "tools/common/ToolFiles.hpp"
#include "tools/logo/LogoMesh.hpp"

#include <cstdio>
#include <string>

static const char* kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

int main(int argc, char** argv)
{
    bool check = false;
    const char* dir = "assets/logo";
    if (!tool::parseCheckArgs(argc, argv, "[--check] [DIR]", check, &dir, 1))
        return 2;

    std::string font;
    stbtt_fontinfo info;
    if (!tool::readFile(kFont, font) ||
        !stbtt_InitFont(&info, (const unsigned char*)font.data(), 0)) {
        std::fprintf(stderr, "tool_logo: cannot read the font %s (package fonts-dejavu-core)\n", kFont);
        return 1;
    }
    logo::Params params;
    logo::Mesh mesh;
    if (!logo::buildLogo(info, params, mesh)) {
        std::fprintf(stderr, "tool_logo: an outline could not be triangulated\n");
        return 1;
    }
    logo::Stats s = logo::statsOf(mesh);
    std::printf("triangles: %d front, %d side, %d back, %d in all\n", s.triangles[0], s.triangles[1],
                s.triangles[2], s.triangles[0] + s.triangles[1] + s.triangles[2]);
    std::printf("extent: x %.3f..%.3f  y %.3f..%.3f  z %.3f..%.3f\n", mesh.lo.x, mesh.hi.x, mesh.lo.y,
                mesh.hi.y, mesh.lo.z, mesh.hi.z);
    std::printf("area: mean %.5f  min %.3f x mean  max %.3f x mean  5%%..95%% %.3f..%.3f x mean\n",
                s.meanArea, s.minArea / s.meanArea, s.maxArea / s.meanArea, s.p05 / s.meanArea,
                s.p95 / s.meanArea);

    std::string obj;
    logo::writeObj(mesh, "logo8.mtl", obj);
    const std::string files[2][2] = {{std::string(dir) + "/logo8.obj", obj},
                                     {std::string(dir) + "/logo8.mtl", logo::mtlText()}};
    int differing = 0;
    for (const auto& f : files)
        if (!tool::writeOrCheck("tool_logo", check, f[0], f[1], differing))
            return 1;
    return differing ? 1 : 0;
}
