// Writes the two ribbon control polygons of the space scene.
//
//   tool_ribbons [--check] [DIR]
//
// DIR defaults to assets (run from the repository root); the files are
// DIR/space_ribbon_path_1.txt and DIR/space_ribbon_path_2.txt, point lists in world units.
// Where the loops run is described in RibbonPaths.hpp.
#include "tools/common/ToolFiles.hpp"
#include "tools/ribbons/RibbonPaths.hpp"

#include <string>

int main(int argc, char** argv)
{
    bool check = false;
    const char* dir = "assets";
    if (!tool::parseCheckArgs(argc, argv, "[--check] [DIR]", check, &dir, 1))
        return 2;

    int differing = 0;
    for (int i = 1; i <= 2; ++i) {
        std::string path = std::string(dir) + "/space_ribbon_path_" + std::to_string(i) + ".txt";
        if (!tool::writeOrCheck("tool_ribbons", check, path, ribbons::ribbonPathText(i), differing))
            return 1;
    }
    return differing ? 1 : 0;
}
