// Compares frames of the production drawn by two GL drivers, or by two runs of one:
//     tool_frame_compare [--ratio=R] [--cell=C] REFERENCE_DIR OTHER_DIR NAME...
// reads REFERENCE_DIR/NAME.png and OTHER_DIR/NAME.png (what tools/stills writes) and prints,
// for each NAME, the two frames' mean luminance, their ratio and the largest difference of
// a cell's mean luminance on a 10 x 6 grid (FrameCompare.hpp). Exit code 1 when any pair
// differs by more than the tolerance: a ratio beyond 1 +- R (0.05) or a cell beyond C (0.08).
// Measured on the README's nine stills at 640x360: six llvmpipe runs against each other
// (fifteen pairs) differ by ratio 0.982 to 1.019 and by 0.047 in a cell at most, the final
// scene's particles the most; zink against llvmpipe stays within the same. Frames that lost
// their light shafts and glow (a blur that wrote zeros) came out at ratio 0.56 to 0.88 in
// the scenes with shafts (0.94 in the tunnel), their worst cells 0.11 to 0.51 darker.
#include "tools/frame_compare/FrameCompare.hpp"
#include <lodepng.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

int usage()
{
    std::printf("usage: tool_frame_compare [--ratio=R] [--cell=C] REFERENCE_DIR OTHER_DIR NAME...\n"
                "  compares REFERENCE_DIR/NAME.png with OTHER_DIR/NAME.png for each NAME\n");
    return 2;
}

bool load(const std::string& path, std::vector<uint8_t>& rgba, unsigned& w, unsigned& h)
{
    std::vector<unsigned char> px;
    unsigned err = lodepng::decode(px, w, h, path);
    if (err) {
        std::printf("tool_frame_compare: %s: %s\n", path.c_str(), lodepng_error_text(err));
        return false;
    }
    rgba.assign(px.begin(), px.end());
    return true;
}

bool parseTolerance(const char* arg, const char* name, double& out)
{
    const size_t n = std::strlen(name);
    if (std::strncmp(arg, name, n) != 0)
        return false;
    char* end = nullptr;
    const double v = std::strtod(arg + n, &end);
    if (end == arg + n || *end != '\0' || !(v >= 0.0))
        return false;
    out = v;
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    tool::FrameTolerance tol;
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--", 2) == 0) {
            if (!parseTolerance(argv[i], "--ratio=", tol.ratio) && !parseTolerance(argv[i], "--cell=", tol.cell)) {
                std::printf("tool_frame_compare: unknown option \"%s\"\n", argv[i]);
                return usage();
            }
        } else {
            args.push_back(argv[i]);
        }
    }
    if (args.size() < 3)
        return usage();
    int failed = 0;
    for (size_t i = 2; i < args.size(); ++i) {
        const std::string& name = args[i];
        std::vector<uint8_t> a, b;
        unsigned aw = 0, ah = 0, bw = 0, bh = 0;
        if (!load(args[0] + "/" + name + ".png", a, aw, ah) || !load(args[1] + "/" + name + ".png", b, bw, bh)) {
            ++failed;
            continue;
        }
        if (aw != bw || ah != bh) {
            std::printf("%s: %ux%u against %ux%u: DIFFERENT SIZES\n", name.c_str(), aw, ah, bw, bh);
            ++failed;
            continue;
        }
        const tool::FrameDifference d = tool::compareFrames(a, b, (int)aw, (int)ah);
        const bool alike = tool::framesAlike(d, tol);
        std::printf("%-12s luminance %.4f against %.4f, ratio %.3f; largest cell difference %.3f at (%d, %d): %s\n",
                    name.c_str(), d.referenceMean, d.otherMean, d.ratio, d.cell, d.cellX, d.cellY,
                    alike ? "alike" : "DIFFERENT");
        failed += !alike;
    }
    if (failed)
        std::printf("tool_frame_compare: %d of %zu frames differ beyond ratio 1 +- %.3f or cell %.3f\n", failed,
                    args.size() - 2, tol.ratio, tol.cell);
    return failed ? 1 : 0;
}
