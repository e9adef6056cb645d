// Writes the six text overlays of the tone mapper.
//
//   tool_overlays [--check] [DIR]
//
// DIR defaults to assets/overlays (run from the repository root); the overlays are
// DIR/1.png to DIR/6.png. --check writes nothing and fails when a file there differs
// from what this tool would write. Format, orientation and the cards are described in
// Overlays.hpp.
#define STB_TRUETYPE_IMPLEMENTATION
#include "tools/overlays/Overlays.hpp"

#include <lodepng.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

static const char* kFontDir = "/usr/share/fonts/truetype/dejavu";

static bool encodePng(const std::vector<uint8_t>& px, std::vector<unsigned char>& png)
{
    lodepng::State state;
    state.info_raw.colortype = LCT_RGBA;
    state.info_raw.bitdepth = 8;
    state.info_png.color.colortype = LCT_RGBA;
    state.info_png.color.bitdepth = 8;
    state.encoder.auto_convert = 0;   // always RGBA, so the importer always sees alpha
    unsigned err = lodepng::encode(png, px, overlays::kWidth, overlays::kHeight, state);
    if (err)
        std::fprintf(stderr, "tool_overlays: PNG encoding failed: %s\n", lodepng_error_text(err));
    return err == 0;
}

int main(int argc, char** argv)
{
    bool check = false;
    std::string dir = "assets/overlays";
    int positional = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--check") == 0)
            check = true;
        else if (argv[i][0] == '-' || positional == 1) {
            std::fprintf(stderr, "usage: %s [--check] [DIR]\n", argv[0]);
            return 2;
        } else {
            dir = argv[i];
            ++positional;
        }
    }

    overlays::Fonts fonts;
    if (!fonts.load(kFontDir)) {
        std::fprintf(stderr, "tool_overlays: cannot read the DejaVu fonts in %s (package fonts-dejavu-core)\n",
                     kFontDir);
        return 1;
    }
    int differing = 0;
    for (int i = 1; i <= overlays::kCount; ++i) {
        std::vector<unsigned char> png;
        if (!encodePng(overlays::render(overlays::card(fonts, i)), png))
            return 1;
        std::string path = dir + "/" + std::to_string(i) + ".png";
        if (check) {
            std::vector<unsigned char> old;
            if (lodepng::load_file(old, path) != 0 || old != png) {
                std::printf("%s differs\n", path.c_str());
                ++differing;
            }
        } else if (lodepng::save_file(png, path) != 0) {
            std::fprintf(stderr, "tool_overlays: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return differing ? 1 : 0;
}
