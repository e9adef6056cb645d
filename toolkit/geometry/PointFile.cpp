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

// One reading of point-list text, for the tolerant reader and for the checks that want a
// file whole.
struct PointListScan {
    bool hasCount = false;        // the first token reads as an unsigned 64-bit count
    U64 count = 0;
    // The same token as a signed 64-bit number, as the checks take it: a negative count, or
    // one beyond the signed range, is no count to them.
    bool hasSignedCount = false;
    long long signedCount = 0;
    U64 complete = 0;             // whole points before the first coordinate that failed
    bool stoppedAtText = false;   // that coordinate was text, not the end of the text
    std::string badWord;          // the text, cut to 24 characters
    U64 badPoint = 0;             // its point, counted from 1
};

// Reads the count, then up to count points into points (the one a failed coordinate ends
// included, its missing coordinates 0), stopping at the first coordinate that is not a
// finite number.
PointListScan scanPointList(const std::string& text, std::vector<Vec3f>& points)
{
    PointListScan scan;
    points.clear();
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    const std::streampos start = in.tellg();
    scan.hasSignedCount = (bool)(in >> scan.signedCount);
    in.clear();
    in.seekg(start);
    if (!(in >> scan.count)) {
        scan.hasCount = false;
        return scan;
    }
    scan.hasCount = true;

    // The count is only a claim: memory follows what the text can actually hold.
    size_t room = text.size() / kMinBytesPerPoint + 1;
    points.reserve((size_t)(scan.count < (U64)room ? scan.count : (U64)room));
    for (U64 i = 0; i < scan.count; ++i) {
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
                scan.stoppedAtText = (bool)(in >> scan.badWord);
                if (scan.badWord.size() > 24)
                    scan.badWord = scan.badWord.substr(0, 24) + "...";
                scan.badPoint = i + 1;
                break;
            }
            p[c] = v;
            ++got;
        }
        if (got > 0)
            points.push_back(p);
        if (got < 3)
            break;
        ++scan.complete;
    }
    return scan;
}

} // namespace

bool parsePointList(const std::string& text, std::vector<Vec3f>& points, std::string* problem)
{
    if (problem)
        problem->clear();
    const PointListScan scan = scanPointList(text, points);
    if (!scan.hasCount) {
        if (problem)
            *problem = "no point count on its first line; read as no points";
        return false;
    }
    if (scan.complete < scan.count) {
        std::ostringstream why;
        if (scan.stoppedAtText)
            why << "\"" << scan.badWord << "\" in point " << scan.badPoint << " is not a finite number; ";
        if (scan.count <= (U64)kMaxPaddedPoints) {
            why << "holds " << scan.complete << " whole points of its count of " << scan.count << ", the rest read as 0";
            points.resize((size_t)scan.count, Vec3f(0.0f, 0.0f, 0.0f));
        } else {
            why << "claims " << scan.count << " points but holds " << points.size() << "; using those";
        }
        if (problem)
            *problem = why.str();
    }
    return true;
}

const char* cameraPathProblem(const std::string& text)
{
    std::vector<Vec3f> points;
    const PointListScan scan = scanPointList(text, points);
    if (!scan.hasSignedCount)
        return "no point count on the first line";
    if (scan.signedCount < 4)
        return "fewer than four points";
    if (scan.complete < scan.count)
        return scan.stoppedAtText ? "a coordinate that is not a finite number" : "fewer points than its count";
    return nullptr;
}

bool readPointFileChecked(const std::string& path, S32 minPoints, std::vector<Vec3f>& points, std::string& why)
{
    points.clear();
    std::vector<U8> bytes;
    std::string error;
    if (!readFileBytes(path, bytes, error)) {
        why = "Could not read the point file \"" + path + "\": " + error;
        return false;
    }
    const PointListScan scan = scanPointList(std::string(bytes.begin(), bytes.end()), points);
    if (!scan.hasSignedCount || scan.signedCount < 0) {
        why = "The point file \"" + path + "\" does not start with a point count";
        points.clear();
        return false;
    }
    if (scan.signedCount < minPoints) {
        why = "The point file \"" + path + "\" holds " + std::to_string(scan.signedCount) + " points; it needs " +
              std::to_string(minPoints) + " or more";
        points.clear();
        return false;
    }
    // A file cut short would otherwise read as points at 0.
    if (scan.complete < scan.count) {
        why = "The point file \"" + path + "\" claims " + std::to_string(scan.signedCount) + " points but holds " +
              std::to_string(scan.complete) + " readable ones";
        points.clear();
        return false;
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
