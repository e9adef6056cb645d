// Writes the sky of the space scene.
//
//   tool_skybox [--check] [DIR]
//
// DIR defaults to assets/skybox (run from the repository root). Files: 0.png to 5.png,
// the cube faces +X, -X, +Y, -Y, +Z, -Z (512 x 512 RGB), and nebula.png (1024 x 576) and
// starfield.png (3840 x 2160: the stars are seen pixel for pixel on a 4K screen, where a
// smaller image showed them as blurred diamonds), both RGB and wrapping horizontally. --check writes nothing
// and fails when a file differs from what this tool would write. How the sky is made is
// described in Sky.hpp.
#include "tools/common/ToolFiles.hpp"
#include "tools/common/ToolPng.hpp"
#include "tools/skybox/Sky.hpp"

#include <cstdio>
#include <string>

static const int kFace = 512;
static const int kNebulaW = 1024, kNebulaH = 576;
static const int kStarsW = 3840, kStarsH = 2160;

static bool emit(bool check, const std::string& path, const sky::Image& im, int& differing)
{
    std::string png;
    if (!tool::encodePng("tool_skybox", sky::toRgb8(im), (unsigned)im.w, (unsigned)im.h, LCT_RGB, png))
        return false;
    return tool::writeOrCheck("tool_skybox", check, path, png, differing);
}

int main(int argc, char** argv)
{
    bool check = false;
    const char* dir = "assets/skybox";
    if (!tool::parseCheckArgs(argc, argv, "[--check] [DIR]", check, &dir, 1))
        return 2;

    int differing = 0;
    std::vector<sky::Image> faces = sky::makeCube(kFace);
    for (int f = 0; f < 6; ++f)
        if (!emit(check, std::string(dir) + "/" + std::to_string(f) + ".png", faces[f], differing))
            return 1;
    if (!emit(check, std::string(dir) + "/nebula.png", sky::makeNebula(kNebulaW, kNebulaH), differing) ||
        !emit(check, std::string(dir) + "/starfield.png", sky::makeStarfield(kStarsW, kStarsH), differing))
        return 1;
    return differing ? 1 : 0;
}
