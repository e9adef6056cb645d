#pragma once
// Point-list text files: the count on the first line, then one "x y z" line per point.
// Camera paths, ribbon paths and the star cross-section are stored this way. Numbers are
// read and written in the classic "C" locale whatever the process locale is.
#include "platform/Math.hpp"
#include "toolkit/geometry/Curve.hpp"
#include <string>
#include <vector>

namespace FW {

// Counts up to this many are honoured even when the file holds fewer points: the missing
// points read as (0, 0, 0). A larger count is believed only as far as the file goes.
const size_t kMaxPaddedPoints = 65536;

// Replaces points with the file's points. Any white space separates numbers; text after
// the last counted point is ignored; once a number fails to read, the rest stay 0.
// A missing file, or one whose first token is no count, gives an empty list.
void readPointFile(const std::string& path, std::vector<Vec3f>& points);

// The Catmull-Rom curve (steps per segment) through the file's points times scale, the
// way the scenes evaluate their path files; false, and no curve, when the file holds
// fewer than four points. For work started before the scene reads the file itself.
bool readCatmullRomCurve(const std::string& path, U32 steps, F32 scale, Curve& out);

// Writes the points with 6 significant digits (%g). The file is replaced atomically:
// a save that fails leaves the old file as it was and prints a message. True on success.
bool writePointFile(const std::string& path, const std::vector<Vec3f>& points);

// The text writePointFile puts in the file.
std::string formatPointList(const std::vector<Vec3f>& points);
// Parses text laid out as a point-list file; false when there is no leading count.
bool parsePointList(const std::string& text, std::vector<Vec3f>& points);

} // namespace FW
