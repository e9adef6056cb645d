// Writes the six text overlays of the tone mapper.
//
//   tool_overlays [--check] [DIR]
//
// DIR defaults to assets/overlays (run from the repository root); the overlays are
// DIR/1.png to DIR/6.png. --check writes nothing and fails when a file there differs
// from what this tool would write. Format, orientation and the cards are described in
// Overlays.hpp.
#define STB_TRUETYPE_IMPLEMENTATION
#include "tools/common/ToolFiles.hpp"
#include "tools/common/ToolPng.hpp"
#include "tools/overlays/Overlays.hpp"

#include <cstdio>
#include <string>

static const char* kFontDir = "/usr/share/fonts/truetype/dejavu";

int main(int argc, char** argv)
{
    bool check = false;
    const char* dir = "assets/overlays";
    if (!tool::parseCheckArgs(argc, argv, "[--check] [DIR]", check, &dir, 1))
        return 2;

    overlays::Fonts fonts;
    if (!fonts.load(kFontDir)) {
        std::fprintf(stderr, "tool_overlays: cannot read the DejaVu fonts in %s (package fonts-dejavu-core)\n",
                     kFontDir);
        return 1;
    }
    int differing = 0;
    for (int i = 1; i <= overlays::kCount; ++i) {
        // Always RGBA, so the importer always sees alpha.
        std::string png;
        if (!tool::encodePng("tool_overlays", overlays::render(overlays::card(fonts, i)), overlays::kWidth,
                             overlays::kHeight, LCT_RGBA, png))
            return 1;
        std::string path = std::string(dir) + "/" + std::to_string(i) + ".png";
        if (!tool::writeOrCheck("tool_overlays", check, path, png, differing))
            return 1;
    }
    return differing ? 1 : 0;
}
