#include "toolkit/geometry/PointFile.hpp"
#include "platform/File.hpp"
#include <fstream>
#include <iterator>
#include <locale>
#include <sstream>

namespace FW {

namespace {

// The shortest a point can be in a file: "0 0 0" and a separator.
const size_t kMinBytesPerPoint = 6;

} // namespace

bool parsePointList(const std::string& text, std::vector<Vec3f>& points)
{
    points.clear();
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    U64 count = 0;
    if (!(in >> count))
        return false;

    // The count is only a claim: memory follows what the text can actually hold.
    size_t room = text.size() / kMinBytesPerPoint + 1;
    points.reserve((size_t)(count < (U64)room ? count : (U64)room));
    for (U64 i = 0; i < count; ++i) {
        // A coordinate that fails to read stays 0, and so does everything after it.
        Vec3f p(0.0f, 0.0f, 0.0f);
        int got = 0;
        for (int c = 0; c < 3; ++c) {
            F32 v = 0.0f;
            if (!(in >> v))
                break;
            p[c] = v;
            ++got;
        }
        if (got > 0)
            points.push_back(p);
        if (got < 3)
            break;
    }
    if (points.size() < count) {
        if (count <= (U64)kMaxPaddedPoints)
            points.resize((size_t)count, Vec3f(0.0f, 0.0f, 0.0f));
        else
            FW::printf("Point file claims %llu points but holds %llu; using those.\n",
                       (unsigned long long)count, (unsigned long long)points.size());
    }
    return true;
}

void readPointFile(const std::string& path, std::vector<Vec3f>& points)
{
    points.clear();
    std::ifstream f(path, std::ios::in | std::ios::binary);
    if (!f)
        return;
    std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    parsePointList(text, points);
}

std::string formatPointList(const std::vector<Vec3f>& points)
{
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << points.size() << "\n";
    for (const Vec3f& p : points)
        out << p.x << " " << p.y << " " << p.z << "\n";
    return out.str();
}

bool writePointFile(const std::string& path, const std::vector<Vec3f>& points)
{
    std::string text = formatPointList(points);
    if (writeFileAtomic(path, text.data(), text.size()))
        return true;
    FW::printf("Could not save point file \"%s\"; the old file is unchanged.\n", path.c_str());
    return false;
}

bool readCatmullRomCurve(const std::string& path, U32 steps, F32 scale, Curve& out)
{
    std::vector<Vec3f> points;
    readPointFile(path, points);
    if (points.size() < 4)
        return false;
    for (Vec3f& p : points)
        p *= scale;
    out = evalCatmullRomspline(points, steps, false, 0.0f, 0.0f);
    return true;
}

} // namespace FW
