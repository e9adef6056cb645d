// Writes the six colour-grading tables of the tone mapper.
//
//   tool_lut [--check] [DIR]
//
// DIR defaults to assets/color_grading (run from the repository root); the tables are
// DIR/0.png to DIR/5.png. --check writes nothing and fails when a file there differs
// from what this tool would write. The layout, orientation and grades are described in
// LutGrades.hpp.
#include "tools/common/ToolFiles.hpp"
#include "tools/common/ToolPng.hpp"
#include "tools/lut/LutGrades.hpp"

#include <string>

int main(int argc, char** argv)
{
    bool check = false;
    const char* dir = "assets/color_grading";
    if (!tool::parseCheckArgs(argc, argv, "[--check] [DIR]", check, &dir, 1))
        return 2;

    int differing = 0;
    for (int t = 0; t < lut::kTableCount; ++t) {
        // Always RGB, whatever the pixels happen to allow.
        std::string png;
        if (!tool::encodePng("tool_lut", lut::buildTable(t), lut::kWidth, lut::kHeight, LCT_RGB, png))
            return 1;
        std::string path = std::string(dir) + "/" + std::to_string(t) + ".png";
        if (!tool::writeOrCheck("tool_lut", check, path, png, differing))
            return 1;
    }
    return differing ? 1 : 0;
}
