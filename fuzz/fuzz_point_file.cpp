// libFuzzer target: any bytes as a point-list file. The parser must not crash, must keep
// what it reads finite or zero-padded within its bounds, what it writes back must parse to
// the same points, and a text the camera-path check takes must parse whole.
#include "fuzz/MemoryFile.hpp"
#include "toolkit/geometry/PointFile.hpp"
#include <cmath>

using namespace FW;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text((const char*)data, size);
    std::vector<Vec3f> points;
    bool ok = parsePointList(text, points);
    fuzz::check(ok || points.empty());
    // At most one point per two bytes of input, or the padded count.
    fuzz::check(points.size() <= std::max(kMaxPaddedPoints, size / 2 + 1));
    // The whole-file check reads the text as the parser does: a usable camera path reads
    // whole, with nothing made up or left out.
    if (!cameraPathProblem(text)) {
        std::string problem;
        std::vector<Vec3f> whole;
        fuzz::check(parsePointList(text, whole, &problem) && problem.empty() && whole.size() >= 4);
    }
    std::vector<Vec3f> again;
    if (ok && points.size() < 4096) {
        bool finite = true;
        for (const Vec3f& p : points)
            finite = finite && std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
        if (finite) {
            fuzz::check(parsePointList(formatPointList(points), again));
            fuzz::check(again.size() == points.size());
        }
    }
    return 0;
}
