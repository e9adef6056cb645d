#include "toolkit/geometry/PointFile.hpp"
#include "platform/File.hpp"
#include <cmath>
#include <cstdio>
#include <locale>
#include <sstream>

namespace FW {

namespace {

// The shortest a point can be in a file: "0 0 0" and a separator.
const size_t kMinBytesPerPoint = 6;

} // namespace

bool parsePointList(const std::string& text, std::vector<Vec3f>& points, std::string* problem)
{
    points.clear();
    if (problem)
        problem->clear();
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    U64 count = 0;
    if (!(in >> count)) {
        if (problem)
            *problem = "no point count on its first line; read as no points";
        return false;
    }

    // The count is only a claim: memory follows what the text can actually hold.
    size_t room = text.size() / kMinBytesPerPoint + 1;
    points.reserve((size_t)(count < (U64)room ? count : (U64)room));
    std::string badWord;   // the text where a coordinate failed to read, if it was not the end
    U64 badPoint = 0;      // its point, counted from 1
    U64 complete = 0;
    for (U64 i = 0; i < count; ++i) {
        // A coordinate that fails to read stays 0, and so does everything after it.
        Vec3f p(0.0f, 0.0f, 0.0f);
        int got = 0;
        for (int c = 0; c < 3; ++c) {
            std::streampos at = in.tellg();
            F32 v = 0.0f;
            // Whatever the library makes of "nan", "inf" or an overflowing exponent, a
            // coordinate is a finite number or the end of what the file gives.
            if (!(in >> v) || !std::isfinite(v)) {
                in.clear();
                in.seekg(at);
                if (in >> badWord && badWord.size() > 24)
                    badWord = badWord.substr(0, 24) + "...";
                badPoint = i + 1;
                break;
            }
            p[c] = v;
            ++got;
        }
        if (got > 0)
            points.push_back(p);
        if (got < 3)
            break;
        ++complete;
    }
    if (complete < count) {
        std::ostringstream why;
        if (!badWord.empty())
            why << "\"" << badWord << "\" in point " << badPoint << " is not a finite number; ";
        if (count <= (U64)kMaxPaddedPoints) {
            why << "holds " << complete << " whole points of its count of " << count << ", the rest read as 0";
            points.resize((size_t)count, Vec3f(0.0f, 0.0f, 0.0f));
        } else {
            why << "claims " << count << " points but holds " << points.size() << "; using those";
        }
        if (problem)
            *problem = why.str();
    }
    return true;
}

void readPointFileQuietly(const std::string& path, std::vector<Vec3f>& points, std::string& problem)
{
    points.clear();
    problem.clear();
    std::vector<U8> bytes;
    if (!readFileBytes(path, bytes, problem))
        return;
    std::string why;
    parsePointList(std::string(bytes.begin(), bytes.end()), points, &why);
    if (!why.empty())
        problem = "Point file \"" + path + "\": " + why;
}

void readPointFile(const std::string& path, std::vector<Vec3f>& points)
{
    std::string problem;
    readPointFileQuietly(path, points, problem);
    if (!problem.empty())
        std::fprintf(stderr, "%s\n", problem.c_str());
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

bool writePointFiles(const std::string& prefix, const std::vector<std::vector<Vec3f>>& lists)
{
    bool ok = true;
    for (size_t i = 0; i < lists.size(); ++i) {
        std::string path = prefix + std::to_string(i + 1) + ".txt";
        if (writePointFile(path, lists[i]))
            FW::printf("Saved %d points to \"%s\"\n", (int)lists[i].size(), path.c_str());
        else
            ok = false;
    }
    return ok;
}

bool readCatmullRomCurve(const std::string& path, U32 steps, F32 scale, Curve& out)
{
    // Run ahead on a worker: the scene's own reading of the file reports what is wrong.
    std::vector<Vec3f> points;
    std::string unused;
    readPointFileQuietly(path, points, unused);
    if (points.size() < 4)
        return false;
    for (Vec3f& p : points)
        p *= scale;
    out = evalCatmullRomspline(points, steps, false, 0.0f, 0.0f);
    return true;
}

} // namespace FW
