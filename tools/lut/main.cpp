// Writes the six colour-grading tables of the tone mapper.
//
//   tool_lut [--check] [DIR]
//
// DIR defaults to assets/color_grading (run from the repository root); the tables are
// DIR/0.png to DIR/5.png. --check writes nothing and fails when a file there differs
// from what this tool would write. The layout, orientation and grades are described in
// LutGrades.hpp.
#include "tools/lut/LutGrades.hpp"

#include <lodepng.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

static bool encodePng(const std::vector<uint8_t>& px, std::vector<unsigned char>& png)
{
    lodepng::State state;
    state.info_raw.colortype = LCT_RGB;
    state.info_raw.bitdepth = 8;
    state.info_png.color.colortype = LCT_RGB;
    state.info_png.color.bitdepth = 8;
    state.encoder.auto_convert = 0;   // always RGB, whatever the pixels happen to allow
    unsigned err = lodepng::encode(png, px, lut::kWidth, lut::kHeight, state);
    if (err)
        std::fprintf(stderr, "tool_lut: PNG encoding failed: %s\n", lodepng_error_text(err));
    return err == 0;
}

int main(int argc, char** argv)
{
    bool check = false;
    std::string dir = "assets/color_grading";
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

    int differing = 0;
    for (int t = 0; t < lut::kTableCount; ++t) {
        std::vector<unsigned char> png;
        if (!encodePng(lut::buildTable(t), png))
            return 1;
        std::string path = dir + "/" + std::to_string(t) + ".png";
        if (check) {
            std::vector<unsigned char> old;
            if (lodepng::load_file(old, path) != 0 || old != png) {
                std::printf("%s differs\n", path.c_str());
                ++differing;
            }
        } else if (lodepng::save_file(png, path) != 0) {
            std::fprintf(stderr, "tool_lut: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return differing ? 1 : 0;
}
